/*
 * Implements two kinds of tagged notice, each an entity whose tag is kept in ComponentTags.
 * Setting one creates the entity on a processor's layer, that processor's Tick counts it down and
 * releases it, and the Exist calls search by tag. Marks are looked up in the processor's group
 * plus its `fresh` list. Flags are looked up in one static list shared by all layers, which
 * setting, expiry and processor teardown must keep in step.
 */
#include "framework/marks.h"

#include <algorithm>

#include "engine/log.h"
#include "framework/tween.h"

using engine::Entity;
using engine::World;

void Tags::Add(Entity e, int tag) {
  auto& w = World::Get();
  if (!w.IsAlive(e)) return;
  auto& t = w.Add<ComponentTags>(e).tags;
  if (std::find(t.begin(), t.end(), tag) == t.end()) t.push_back(tag);
}

bool Tags::Has(Entity e, int tag) {
  auto& w = World::Get();
  if (!w.Has<ComponentTags>(e)) return false;
  auto& t = w.GetComp<ComponentTags>(e).tags;
  return std::find(t.begin(), t.end(), tag) != t.end();
}

ProcessorMarks::ProcessorMarks() {
  Require<ComponentMarks>();
  use = this;
}

ProcessorMarks::~ProcessorMarks() {
  // A newer processor may already have replaced this one in `use`; its registration must survive.
  if (use == this) use = nullptr;
}

void ProcessorMarks::Tick() {
  fresh.clear();  // they have joined the group by now
  auto& w = World::Get();
  for (size_t i = 0; i < source.size();) {
    Entity e = source[i];
    auto& m = w.GetComp<ComponentMarks>(e);
    // A mark starts at 1: the first tick lowers it to 0, the second releases it. A long mark
    // passes through whatever its count.
    if (m.stepLive != 0 || m.onLongMark) {
      --m.stepLive;
      ++i;
    } else {
      w.Release(e);  // leaves the group now; the next one moves up
    }
  }
}

Entity Check::SetGlobalMark(int tag, bool onLongMark) {
  ProcessorMarks* p = ProcessorMarks::use;
  engine::Layer* l = p ? p->layer : (ProcessorTween::use ? ProcessorTween::use->layer : nullptr);
  if (!l) {
    engine::Log().error("mark {} set without a marks layer", tag);
    return {};
  }
  Entity e = l->CreateEntity();
  auto& m = World::Get().Add<ComponentMarks>(e);
  m.stepLive = 1;
  m.onLongMark = onLongMark;
  Tags::Add(e, tag);
  if (p && p->layer == l) p->fresh.push_back(e);
  return e;
}

bool Check::ExistGlobalMark(int tag) {
  ProcessorMarks* p = ProcessorMarks::use;
  if (!p) return false;
  for (Entity e : p->source)
    if (Tags::Has(e, tag)) return true;
  for (Entity e : p->fresh)
    if (Tags::Has(e, tag)) return true;
  return false;
}

namespace Core {

ProcessorFlags::ProcessorFlags() {
  Require<ComponentFlag>();
  live_.push_back(this);
  inst = this;
}

ProcessorFlags::~ProcessorFlags() {
  live_.erase(std::remove(live_.begin(), live_.end(), this), live_.end());
  // Falls back to the latest registered processor still alive, so flags can still be set after the
  // newest layer goes.
  if (inst == this) inst = live_.empty() ? nullptr : live_.back();
  // The layer has released its entities by now: drop those, keep other layers' flags.
  auto& w = World::Get();
  auto& list = HelpersFlags::flags;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](Entity e) { return !w.IsAlive(e) || w.LayerOf(e) == layer; }),
             list.end());
}

void ProcessorFlags::Tick() {
  auto& w = World::Get();
  for (size_t i = 0; i < source.size();) {
    Entity e = source[i];
    auto& f = w.GetComp<ComponentFlag>(e);
    if (f.stepLive == -1) {
      ++i;
      continue;
    }
    // The clamp matters for 0, which would otherwise become -1 and live for good. A flag set with
    // 3 goes 2, 1, 0 and is released on its third tick.
    f.stepLive = std::max<int32_t>(0, f.stepLive - 1);
    if (f.stepLive == 0) {
      auto& list = HelpersFlags::flags;
      list.erase(std::remove(list.begin(), list.end(), e), list.end());
      w.Release(e);
      continue;
    }
    ++i;
  }
}

Entity HelpersFlags::SetFlagNew(int tag, int32_t frameLive) {
  ProcessorFlags* p = ProcessorFlags::inst;
  if (!p || !p->layer) {
    engine::Log().error("flag {} set without a flags processor", tag);
    return {};
  }
  Entity e = p->layer->CreateEntity();
  World::Get().Add<ComponentFlag>(e).stepLive = frameLive;
  // Lookups read this list, not the group, so the flag is found at once.
  flags.push_back(e);
  Tags::Add(e, tag);
  return e;
}

bool HelpersFlags::ExistFlagNew(int tag) {
  Entity e;
  return ExistFlagNew(tag, e);
}

bool HelpersFlags::ExistFlagNew(int tag, Entity& found) {
  found = {};
  // Newest first: when several flags share a tag, `found` is the one set last.
  for (size_t i = flags.size(); i-- > 0;) {
    if (Tags::Has(flags[i], tag)) {  // a flag released by other means reads as absent
      found = flags[i];
      return true;
    }
  }
  return false;
}

}  // namespace Core
