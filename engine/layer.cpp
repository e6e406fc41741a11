/*
 * Keeps each processor's group in step with the component masks of a layer's entities, and runs
 * the layer's frame and its end. A mask change queues a join or makes the entity leave at once;
 * queued joins enter the group just before that processor's next tick. TickProcessors must come
 * before StepRoutines, which reuses the scaled delta it stores. Teardown empties the groups before
 * it releases the entities.
 */
#include "engine/layer.h"

#include <algorithm>

#include "engine/object.h"

namespace engine {

void Processor::Leave(Entity e) {
  auto pend = std::find(pending_.begin(), pending_.end(), e);
  if (pend != pending_.end()) {
    pending_.erase(pend);
    return;
  }
  auto it = index_.find(e.id);
  if (it == index_.end()) return;
  // The entity is still in source during this call, unlike in LeaveAll, where source is already
  // empty. One that was only pending never had OnAdd, so it gets no OnRemove.
  OnRemove(std::span<const Entity>(&e, 1));
  // Swap with the last: leaving stays cheap in big groups (tweens end by the hundred).
  uint32_t pos = it->second;
  index_.erase(it);
  if (pos + 1 != source.size()) {
    source[pos] = source.back();
    index_[source[pos].id] = pos;
  }
  source.pop_back();
}

void Processor::LeaveAll() {
  pending_.clear();
  if (source.empty()) return;
  auto leaving = std::move(source);
  source.clear();
  index_.clear();
  OnRemove(leaving);
}

void Processor::FlushJoins() {
  if (pending_.empty()) return;
  std::vector<Entity> joined;
  joined.reserve(pending_.size());
  for (Entity e : pending_) {
    // An entity may have died since it was queued, or be queued twice; the index check lets it in
    // once.
    if (!World::Get().IsAlive(e) || index_.count(e.id)) continue;
    index_[e.id] = static_cast<uint32_t>(source.size());
    source.push_back(e);
    joined.push_back(e);
  }
  // Cleared before OnAdd, so joins queued by the handler wait for the next flush.
  pending_.clear();
  if (!joined.empty()) OnAdd(joined);
}

uint64_t SignalHub::Add(std::type_index type, Fn fn) {
  uint64_t t = next_++;
  byType_[type].push_back({t, std::make_shared<Fn>(std::move(fn))});
  types_.emplace(t, type);
  return t;
}

void SignalHub::Remove(uint64_t token) {
  auto it = types_.find(token);
  if (it == types_.end()) return;
  auto& list = byType_[it->second];
  std::erase_if(list, [token](const Receiver& r) { return r.token == token; });
  if (list.empty()) byType_.erase(it->second);
  types_.erase(it);
}

void SignalHub::Dispatch(std::type_index type, const void* value) {
  auto it = byType_.find(type);
  if (it == byType_.end()) return;
  // Receivers may subscribe or unsubscribe while handling: walk a copy, skip the removed.
  auto copy = it->second;
  for (auto& r : copy) {
    // A receiver removed by an earlier one in this pass is skipped; one added during the pass is
    // not in the copy and first hears the next signal.
    if (!types_.count(r.token)) continue;
    (*r.fn)(value);
  }
}

void SignalToken::Reset() {
  if (token_ == 0) return;
  if (auto hub = hub_.lock()) hub->Remove(token_);
  token_ = 0;
  hub_.reset();
}

Layer::Layer() : signals_(std::make_shared<SignalHub>()) {}

Layer::~Layer() { Teardown(); }

void Layer::AttachProcessor(std::unique_ptr<Processor> p) {
  p->layer = this;
  if (p->UsesGroup()) {
    // Entities that gained their components before this processor came would cause no further mask
    // change, so they are queued here.
    auto& w = World::Get();
    for (Entity e : entities_)
      if (w.IsAlive(e) && p->Matches(w.Mask(e))) p->QueueJoin(e);
  }
  processors_.push_back(std::move(p));
}

void Layer::AddTicker(Actor* a) {
  if (std::find(tickers_.begin(), tickers_.end(), a) == tickers_.end()) tickers_.push_back(a);
}

void Layer::RemoveTicker(Actor* a) {
  auto it = std::find(tickers_.begin(), tickers_.end(), a);
  if (it != tickers_.end()) *it = nullptr;  // compacted after the tick pass
}

void Layer::TickProcessors(float dt) {
  deltaTime_ = dt * timeScale;
  for (size_t i = 0; i < processors_.size(); ++i) {
    Processor* p = processors_[i].get();
    p->FlushJoins();
    p->Tick();
  }
}

void Layer::TickActors() {
  // Indexed with the size read again each turn: a tick may add actors, which then tick in this
  // same pass.
  for (size_t i = 0; i < tickers_.size(); ++i)
    if (Actor* a = tickers_[i]) a->Tick();
  std::erase(tickers_, nullptr);
}

void Layer::StepRoutines() { routines_.Step(deltaTime_); }

void Layer::EntityReleased(Entity e) {
  if (tearingDown_) return;
  auto it = std::find(entities_.begin(), entities_.end(), e);
  if (it != entities_.end()) {
    *it = entities_.back();
    entities_.pop_back();
  }
}

void Layer::EntityMaskChanged(Entity e, const ComponentMask& old, const ComponentMask& now) {
  for (auto& p : processors_) {
    if (!p->UsesGroup()) continue;
    bool was = p->Matches(old), is = p->Matches(now);
    if (!was && is) p->QueueJoin(e);
    else if (was && !is) p->Leave(e);
  }
}

void Layer::Teardown() {
  if (tearingDown_) return;
  tearingDown_ = true;
  // Expires every LayerRef first, so handlers run below already see the layer as absent.
  life_.reset();
  routines_.Clear();
  // One leave notice per processor, not one per entity: a big layer unloads in linear time.
  for (auto& p : processors_) p->LeaveAll();
  auto ents = std::move(entities_);
  entities_.clear();
  for (Entity e : ents) World::Get().Release(e);
  processors_.clear();
  tickers_.clear();
  signals_ = std::make_shared<SignalHub>();  // old tokens go quiet
}

}  // namespace engine
