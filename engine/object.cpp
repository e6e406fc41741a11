/*
 * Keeps a tree of scene objects consistent: activity, world placement and the destroyed mark all
 * follow the parent and child links, and world values are worked out afresh on each call.
 * Switching an object sends enable or disable calls down the part of the tree whose effective
 * state changed. Entities are tied to objects on first need, through a weak link stored in the
 * entity world. An actor takes its layer and entity in Awake, which has to come before it
 * registers ticks or signals, since both do nothing without a layer.
 */
#include "engine/object.h"

#include <algorithm>
#include <cmath>

#include "engine/scene.h"

namespace engine {

bool ObjComponent::Alive() const { return gameObject && !gameObject->Destroyed(); }

Layer* ObjComponent::GetLayer() const { return gameObject ? gameObject->GetLayer() : nullptr; }

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return !destroyed_;
}

Layer* GameObject::GetLayer() const { return scene_ ? scene_->layer.get() : nullptr; }

void GameObject::SetActive(bool on) {
  if (active_ == on || destroyed_) return;
  // The old effective state must be read before the flag changes. Under an inactive parent both
  // states are false, so no component hears of the switch.
  bool was = ActiveInHierarchy();
  active_ = on;
  PropagateActive(was);
}

void GameObject::PropagateActive(bool was) {
  bool now = ActiveInHierarchy();
  if (was == now) return;
  // Walked by index, holding a copy of each pointer, because a callback may add components or
  // children and so move the vector's storage.
  for (size_t i = 0; i < components_.size(); ++i) {
    auto c = components_[i];
    if (!c->enabled) continue;
    if (now) c->OnEnable();
    else c->OnDisable();
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    auto ch = children_[i];
    // A child whose own flag is off was inactive before and stays so, which lets its whole subtree
    // be skipped.
    if (ch->active_) ch->PropagateActive(was);
  }
}

GameObject::~GameObject() { freed_.fetch_add(1, std::memory_order_relaxed); }

void GameObject::MarkDestroyed() {
  destroyed_ = true;
  for (auto& c : children_) c->MarkDestroyed();
}

void GameObject::Attach(std::shared_ptr<ObjComponent> c) {
  c->gameObject = this;
  components_.push_back(std::move(c));
}

// Direct children win over deeper ones; after that each child's subtree is searched in full before
// the next child's.
GameObject* GameObject::FindChild(const std::string& childName) const {
  for (auto& c : children_)
    if (c->name == childName) return c.get();
  for (auto& c : children_)
    if (auto* f = c->FindChild(childName)) return f;
  return nullptr;
}

namespace {
Vec3 Rotate(Vec3 v, float deg) {
  if (deg == 0) return v;
  float r = deg * 0.017453292f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

// Scale, then rotation, then translation: a local (10, 0) under a parent at (100, 0), scaled by 2
// and turned 90 degrees, ends at about (100, 20).
Vec3 GameObject::Position() const {
  if (!parent_) return transform.localPosition;
  Vec3 scaled = transform.localPosition * parent_->LossyScale();
  return parent_->Position() + Rotate(scaled, parent_->Rotation());
}

void GameObject::SetPosition(Vec3 world) {
  if (!parent_) {
    transform.localPosition = world;
    return;
  }
  Vec3 d = Rotate(world - parent_->Position(), -parent_->Rotation());
  Vec3 s = parent_->LossyScale();
  // Undoes the parent's rotation and then its scale. An axis scaled to zero cannot be inverted, so
  // x and y fall back to 0 while z keeps the unscaled distance.
  transform.localPosition = {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : d.z};
}

Vec3 GameObject::LossyScale() const {
  Vec3 s = transform.localScale;
  return parent_ ? s * parent_->LossyScale() : s;
}

float GameObject::Rotation() const {
  return transform.localRotation + (parent_ ? parent_->Rotation() : 0.0f);
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) {
  if (parent == parent_) return;
  Vec3 world = Position();
  // The list entry about to be erased may be the last owner, so this reference keeps the object
  // alive during the move.
  std::shared_ptr<GameObject> self = shared_from_this();
  auto detach = [&](std::vector<std::shared_ptr<GameObject>>& list) {
    auto it = std::find(list.begin(), list.end(), self);
    if (it != list.end()) list.erase(it);
  };
  if (parent_) detach(parent_->children_);
  else if (scene_) detach(scene_->roots);
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(self);
    scene_ = parent->scene_;
  } else if (scene_) {
    scene_->roots.push_back(self);
  }
  if (keepWorld) SetPosition(world);
}

GameObject* ComponentObj::Get() const {
  auto p = obj.lock();
  return p && !p->Destroyed() ? p.get() : nullptr;
}

GameObject* ObjectOf(Entity e) {
  auto& w = World::Get();
  return w.Has<ComponentObj>(e) ? w.GetComp<ComponentObj>(e).Get() : nullptr;
}

Entity EntityOf(GameObject* obj) {
  if (!obj || obj->Destroyed()) return {};
  // An entity that has been released counts as none, and a new one replaces it below.
  if (World::Get().IsAlive(obj->entity)) return obj->entity;
  Layer* layer = obj->GetLayer();
  if (!layer) return {};
  obj->entity = layer->CreateEntity();
  World::Get().Add<ComponentObj>(obj->entity).obj = obj->weak_from_this();
  return obj->entity;
}

void Actor::Awake() {
  if (setUp_) return;
  setUp_ = true;
  if (!layer) layer = gameObject->GetLayer();
  if (layer && entity.Empty()) {
    // One entity per object: an actor shares it with its object's other users.
    entity = EntityOf(gameObject);
  }
  Setup();
}

void Actor::OnEnable() { HandleEnable(); }

void Actor::OnDisable() { HandleDisable(); }

void Actor::OnDestroy() {
  StopSignals();
  // A released entity means the layer itself went away first; leave it alone then.
  if (World::Get().IsAlive(entity)) {
    UnregisterTick();
    World::Get().Release(entity);
  }
}

}  // namespace engine
