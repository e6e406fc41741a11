/*
 * Hands out entity ids and tells an entity's layer when it is created, changes components or is
 * released. Released ids wait in free_ for reuse, and the generation tells their users apart. A
 * new id starts at generation 1, Release makes it 2 and the next Create 3, so the first handle
 * stays dead.
 */
#include "engine/entity.h"

#include <stdexcept>

#include "engine/layer.h"

namespace engine {

uint32_t detail::NextComponentTypeId() {
  static uint32_t next = 0;
  if (next >= kMaxComponentTypes) throw std::length_error("too many component types");
  return next++;
}

World& World::Get() {
  static World world;
  return world;
}

Entity World::Create(Layer* layer) {
  uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<uint32_t>(records_.size());
    records_.emplace_back();
  }
  auto& r = records_[id];
  // Skips 0 when the counter wraps, since 0 marks the empty entity.
  r.gen = r.gen + 1 == 0 ? 1 : r.gen + 1;
  r.layer = layer;
  r.mask.reset();
  ++alive_;
  Entity e{id, r.gen};
  if (layer) layer->EntityCreated(e);
  return e;
}

void World::Release(Entity e) {
  if (!IsAlive(e)) return;
  auto& r = records_[e.id];
  ComponentMask old = r.mask;
  r.mask.reset();
  // Must come before the resets, so the layer can still read the components being lost.
  if (old.any()) MaskChanged(e, old, r.mask);
  for (size_t t = 0; t < storages_.size(); ++t)
    if (old.test(t) && storages_[t]) storages_[t]->Reset(e.id);
  if (r.layer) r.layer->EntityReleased(e);
  // Bump the generation now so stale handles read as dead at once.
  r.gen = r.gen + 1 == 0 ? 1 : r.gen + 1;
  r.layer = nullptr;
  free_.push_back(e.id);
  --alive_;
}

void World::MaskChanged(Entity e, const ComponentMask& old, const ComponentMask& now) {
  if (Layer* layer = records_[e.id].layer) layer->EntityMaskChanged(e, old, now);
}

}  // namespace engine
