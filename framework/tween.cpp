#include "framework/tween.h"

#include <cmath>

#include "engine/log.h"

namespace {
bool SameHandle(engine::Entity a, engine::Entity b) { return a.id == b.id && a.gen == b.gen; }
}  // namespace

ProcessorTween::ProcessorTween() : nativeTwin_(kCapacity) {
  Require<ComponentTween>();
  use = this;
}

ProcessorTween::~ProcessorTween() {
  OnDispose();
  if (use == this) use = nullptr;
}

void ProcessorTween::OnDispose() { jobHandle_.Complete(); }

bool ProcessorTween::FallsBack(TypeTween t) {
  return t == TypeTween::OutSine || t == TypeTween::InOutSine || t == TypeTween::OutQuart ||
         t == TypeTween::OutInCubic;
}

void ProcessorTween::OnAdd(std::span<const engine::Entity> joined) {
  changed_ = true;
  if (source.size() <= kCapacity) return;
  // Past the array's room: the newest tweens are ended at once, so their owners
  // see them finished instead of waiting for a value that never comes.
  auto& w = engine::World::Get();
  size_t over = source.size() - kCapacity;
  engine::Log().warn("tweens: {} over the limit of {}, ended at once", over, kCapacity);
  for (size_t k = joined.size(); k-- > 0 && over > 0; --over) w.Release(joined[k]);
}

void ProcessorTween::OnRemove(std::span<const engine::Entity>) { changed_ = true; }

void ProcessorTween::Tick() {
  queued_ = 0;  // everything set before this tick has joined by now
  if (source.empty()) {
    restarted_.clear();
    return;
  }
  jobHandle_.Complete();

  auto& world = engine::World::Get();
  // Copy back by the handle each slot carries: an owner's release earlier in
  // the frame shifts group positions but must not cost the others a frame.
  for (size_t s = 0; s < packed_; ++s) {
    const Twin& r = nativeTwin_[s];
    if (r.param.y == 0.0f || !world.Has<ComponentTween>(r.entity)) continue;
    ComponentTween& c = world.GetComp<ComponentTween>(r.entity);
    if (!SameHandle(c.twin.entity, r.entity) || WasRestarted(r.entity)) continue;
    c.twin = r;
  }
  restarted_.clear();
  // Finished tweens leave the group at once; walk by position.
  for (size_t i = 0; i < source.size();) {
    engine::Entity e = source[i];
    ComponentTween& c = world.GetComp<ComponentTween>(e);
    const Twin& t = c.twin;
    bool done = !(t.param.w < 1.0f) || (FallsBack(t.typeTween) && t.param.z >= 1.0f);
    if (done) {
      c.twin = Twin{};
      world.Release(e);
      changed_ = true;
      continue;
    }
    ++i;
  }
  FlushJoins();
  if (changed_) {
    for (size_t i = 0; i < source.size() && i < kCapacity; ++i)
      nativeTwin_[i] = world.GetComp<ComponentTween>(source[i]).twin;
    changed_ = false;
  }
  packed_ = source.size() < kCapacity ? source.size() : kCapacity;
  if (packed_ == 0) return;
  jobTweenUpdate_.nativeParam = nativeTwin_.data();
  jobTweenUpdate_.delta = layer ? layer->DeltaTime() : 0.0f;
  jobHandle_ = jobTweenUpdate_.Schedule(packed_, JobTweenUpdate::kBatch);
}

void ProcessorTween::NoteRestarted(engine::Entity e) {
  restarted_.push_back(e);
  changed_ = true;  // re-pack from the components, which hold the new start
}

bool ProcessorTween::WasRestarted(engine::Entity e) const {
  for (engine::Entity r : restarted_)
    if (SameHandle(r, e)) return true;
  return false;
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
  c.twin.entity = entity;
  c.twin.typeTween = typeTween;
  c.twin.param = {timeTo, 0, 0, 0};
  if (p && w.LayerOf(entity) == p->layer) {
    if (had) p->NoteRestarted(entity);
    else p->NoteQueued();
  }
  return true;
}

bool ease::GetTween(engine::Entity entity, float& value) {
  value = 0;
  auto& w = engine::World::Get();
  if (!w.Has<ComponentTween>(entity)) return false;
  value = w.GetComp<ComponentTween>(entity).twin.param.w;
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
