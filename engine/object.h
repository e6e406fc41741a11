#pragma once
// Scene objects: name, active flag, integer tags, physics layer, a transform
// hierarchy and components. Objects are shared; everything else holds weak
// references (Ref), so a destroyed object reads as absent, never dangling.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/math.h"

namespace engine {

class GameObject;
class Scene;

// A component placed on a scene object (views, colliders, actors...).
class ObjComponent : public std::enable_shared_from_this<ObjComponent> {
 public:
  virtual ~ObjComponent() = default;
  GameObject* gameObject = nullptr;
  bool enabled = true;

  // Values an editor would have set, from the scene or template data.
  virtual void Configure(const nlohmann::json&) {}
  // After every object of its scene or template exists.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  bool Alive() const;
  Layer* GetLayer() const;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) { *this = p; }  // NOLINT: implicit on purpose
  Ref& operator=(T* p) {
    if (p) {
      weak_ = std::static_pointer_cast<ObjComponent>(static_cast<ObjComponent*>(p)->shared_from_this());
      ptr_ = p;
    } else {
      weak_.reset();
      ptr_ = nullptr;
    }
    return *this;
  }
  T* Get() const { return (!weak_.expired() && ptr_ && static_cast<const ObjComponent*>(ptr_)->Alive()) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // True when a reference is held at all, alive or not.
  bool Held() const { return ptr_ != nullptr; }

 private:
  std::weak_ptr<ObjComponent> weak_;
  T* ptr_ = nullptr;
};

// Links an entity to its scene object (movers, tweens and segments work on entities).
struct ComponentObj {
  std::weak_ptr<GameObject> obj;
  GameObject* Get() const;
};
// The scene object of an entity, or null when it has none or it is gone.
GameObject* ObjectOf(Entity e);
// The entity of an object: its actor's, or one made in its layer on first use.
Entity EntityOf(GameObject* obj);

struct Transform {
  Vec3 localPosition;
  Vec3 localScale{1, 1, 1};
  float localRotation = 0;  // degrees around z
};

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  std::string name;
  std::vector<int> tags;
  std::string physicsLayer;
  Transform transform;
  Entity entity;  // set by EntityOf (or the object's actor)

  GameObject() = default;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();
  // How many objects have been freed so far. A holder of plain pointers that
  // sees the same count as when it last checked them knows they all still
  // exist, without touching each one's reference count.
  static uint64_t Freed() { return freed_.load(std::memory_order_relaxed); }

  bool ActiveSelf() const { return active_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool on);
  bool Destroyed() const { return destroyed_; }

  Scene* GetScene() const { return scene_; }
  Layer* GetLayer() const;
  GameObject* Parent() const { return parent_; }
  const std::vector<std::shared_ptr<GameObject>>& Children() const { return children_; }
  void SetParent(GameObject* parent, bool keepWorld = true);
  GameObject* FindChild(const std::string& childName) const;

  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Vec3 LossyScale() const;
  float Rotation() const;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_shared<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  void Attach(std::shared_ptr<ObjComponent> c);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (includeInactive || ch->ActiveSelf())
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_)
      if (includeInactive || ch->ActiveSelf()) ch->GetComponentsInChildren(out, includeInactive);
  }
  const std::vector<std::shared_ptr<ObjComponent>>& Components() const { return components_; }

 private:
  friend class SceneManager;
  friend class Scene;
  void PropagateActive(bool wasActive);
  void MarkDestroyed();

  static inline std::atomic<uint64_t> freed_{0};
  bool active_ = true;
  bool destroyed_ = false;
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<ObjComponent>> components_;
};

// The framework's actor: a scene object component owning an entity of its layer.
class Actor : public ObjComponent {
 public:
  Entity entity;
  Layer* layer = nullptr;

  virtual void Setup() {}
  virtual void HandleEnable() {}
  virtual void HandleDisable() {}
  virtual void Tick() {}

  // Per-frame Tick from the layer, while enabled.
  void RegisterTick() { if (layer) layer->AddTicker(this); }
  void UnregisterTick() { if (layer) layer->RemoveTicker(this); }

  // Receives signal T broadcast into the loaded layers, until disabled.
  template <class T>
  void ReceiveSignal(std::function<void(const T&)> fn) {
    if (layer) signalTokens_.push_back(layer->Receive<T>(std::move(fn)));
  }
  void StopSignals() { signalTokens_.clear(); }

  void Awake() final;
  void OnEnable() final;
  void OnDisable() final;
  void OnDestroy() override;

 private:
  std::vector<SignalToken> signalTokens_;
  bool setUp_ = false;
};

}  // namespace engine
