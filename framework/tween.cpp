#include "framework/tween.h"

#include <cmath>

#include "engine/log.h"

namespace {
bool SameHandle(engine::Entity a, engine::Entity b) { return a.id == b.id && a.gen == b.gen; }
}  // namespace

ProcessorTween::ProcessorTween()
    : keysA_(kCapacity), keysB_(kCapacity), clocksA_(kCapacity), clocksB_(kCapacity) {
  keys_ = keysA_.data();
  keysBack_ = keysB_.data();
  front_ = clocksA_.data();
  back_ = clocksB_.data();
  Require<ComponentTween>();
  use = this;
}

ProcessorTween::~ProcessorTween() {
  OnDispose();
  if (use == this) use = nullptr;
}

void ProcessorTween::OnDispose() { jobHandle_.Complete(); }

Twin ProcessorTween::Live(const ComponentTween& c, engine::Entity e) const {
  if (c.owner == this && c.slot < packed_ && SameHandle(keys_[c.slot].entity, e)) return Slot(c.slot);
  return c.twin;
}

void ProcessorTween::OnAdd(std::span<const engine::Entity> joined) {
  changed_ = true;
  auto& w = engine::World::Get();
  // A record set behind the helpers' back may be over already: it goes at this tick.
  for (engine::Entity e : joined)
    if (Done(w.GetComp<ComponentTween>(e).twin)) sweep_ = true;
  if (source.size() <= kCapacity) return;
  // Past the array's room: the newest tweens are ended at once, so their owners
  // see them finished instead of waiting for a value that never comes.
  size_t over = source.size() - kCapacity;
  engine::Log().warn("tweens: {} over the limit of {}, ended at once", over, kCapacity);
  for (size_t k = joined.size(); k-- > 0 && over > 0; --over) w.Release(joined[k]);
}

void ProcessorTween::OnRemove(std::span<const engine::Entity> left) {
  changed_ = true;
  // No component keeps pointing at this processor's slots once it left.
  auto& w = engine::World::Get();
  for (engine::Entity e : left) {
    ComponentTween& c = w.GetComp<ComponentTween>(e);
    if (c.owner == this) c.owner = nullptr;
  }
}

void ProcessorTween::Tick() {
  queued_ = 0;  // everything set before this tick has joined by now
  if (source.empty()) return;
  jobHandle_.Complete();
  if (pending_) {
    std::swap(front_, back_);  // the job's step is this frame's value
    pending_ = false;
  }

  auto& world = engine::World::Get();
  // Finished tweens leave the group at once; walk by position. Only a frame in
  // which some record is over needs the walk at all.
  if (anyDone_.exchange(false, std::memory_order_relaxed) || sweep_ || strays_) {
    sweep_ = false;
    for (size_t i = 0; i < source.size();) {
      engine::Entity e = source[i];
      ComponentTween& c = world.GetComp<ComponentTween>(e);
      if (Done(Live(c, e))) {
        c = ComponentTween{};
        world.Release(e);
        changed_ = true;
        continue;
      }
      ++i;
    }
  }
  FlushJoins();
  if (changed_) Repack();
  if (packed_ == 0) return;
  delta_ = layer ? layer->DeltaTime() : 0.0f;
  jobHandle_ = engine::ScheduleParallelFor(packed_, JobTweenUpdate::kBatch, [this](size_t begin, size_t end) {
    const bool over = AdvanceTweenParams(keys_, front_, back_, begin, end, delta_);
    if (over && !anyDone_.load(std::memory_order_relaxed)) anyDone_.store(true, std::memory_order_relaxed);
  }, kJobCores);
  pending_ = true;
}

void ProcessorTween::Repack() {
  auto& world = engine::World::Get();
  const size_t n = source.size() < kCapacity ? source.size() : kCapacity;
  strays_ = false;
  // Slots go by curve (in group order within one), so the job steps long runs
  // of one curve instead of picking the curve per tween.
  constexpr size_t kKinds = 13;  // the curves, then any unknown type
  const auto kind = [](TypeTween t) {
    const auto k = static_cast<uint16_t>(t);
    return k < kKinds - 1 ? k : kKinds - 1;
  };
  size_t at[kKinds] = {};
  for (size_t i = 0; i < n; ++i) {
    const engine::Entity e = source[i];
    ++at[kind(Live(world.GetComp<ComponentTween>(e), e).typeTween)];
  }
  for (size_t k = 0, sum = 0; k < kKinds; ++k) {
    const size_t c = at[k];
    at[k] = sum;
    sum += c;
  }
  for (size_t i = 0; i < n; ++i) {
    engine::Entity e = source[i];
    ComponentTween& c = world.GetComp<ComponentTween>(e);
    const Twin t = Live(c, e);
    const size_t slot = at[kind(t.typeTween)]++;
    keysBack_[slot] = {t.entity, t.typeTween};
    back_[slot] = t.param;
    c.owner = this;
    c.slot = static_cast<uint32_t>(slot);
    // A record naming another entity never links to its slot: the walk reads it each frame.
    if (!SameHandle(t.entity, e)) strays_ = true;
  }
  std::swap(keys_, keysBack_);
  std::swap(front_, back_);
  packed_ = n;
  changed_ = false;
}

bool ease::SetTween(engine::Entity entity, TypeTween typeTween, float timeTo) {
  auto& w = engine::World::Get();
  if (!w.IsAlive(entity)) return false;
  bool had = w.Has<ComponentTween>(entity);
  ProcessorTween* p = ProcessorTween::use;
  if (!had && p && p->Full()) {
    engine::Log().warn("tween refused: {} tweens alive, the limit", ProcessorTween::kCapacity);
    return false;
  }
  ComponentTween& c = w.Add<ComponentTween>(entity);
  // A restart unlinks the slot: the pending job's step for the old tween must
  // not overwrite the new start, and owners read the start until the re-pack.
  ProcessorTween* holder = c.owner;
  c.owner = nullptr;
  c.slot = 0;
  c.twin.entity = entity;
  c.twin.typeTween = typeTween;
  c.twin.param = {timeTo, 0, 0, 0};
  if (had && holder) {
    holder->NoteRestarted();
  } else if (p && w.LayerOf(entity) == p->layer) {
    if (had) p->NoteRestarted();
    else p->NoteQueued();
  }
  return true;
}

bool ease::GetTween(engine::Entity entity, float& value) {
  value = 0;
  auto& w = engine::World::Get();
  if (!w.Has<ComponentTween>(entity)) return false;
  const ComponentTween& c = w.GetComp<ComponentTween>(entity);
  value = c.owner ? c.owner->Live(c, entity).param.w : c.twin.param.w;
  return true;
}

engine::Entity ease::StartTween(TypeTween typeTween, float timeTo) {
  ProcessorTween* p = ProcessorTween::use;
  if (!p || !p->layer) {
    engine::Log().error("tween started without a tween processor");
    return {};
  }
  if (p->Full()) {
    engine::Log().warn("tween refused: {} tweens alive, the limit", ProcessorTween::kCapacity);
    return {};
  }
  engine::Entity e = p->layer->CreateEntity();
  ease::SetTween(e, typeTween, timeTo);
  return e;
}
