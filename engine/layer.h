#pragma once
// A scene layer: the processors its actors need, its routines, its signal
// receivers, its record pools and its time scale.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/entity.h"
#include "engine/routine.h"

namespace engine {

class Layer;
class Actor;

// Logic over one group: the entities of its layer that carry every required component.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void Tick() {}
  virtual void OnAdd(std::span<const Entity>) {}
  virtual void OnRemove(std::span<const Entity>) {}

  Layer* layer = nullptr;
  std::vector<Entity> source;  // the group; a leaver's place is taken by the last member

  template <class... Ts>
  void Require() {
    (required_.set(ComponentTypeId<Ts>()), ...);
  }
  bool UsesGroup() const { return required_.any(); }
  bool Matches(const ComponentMask& m) const { return UsesGroup() && (m & required_) == required_; }

  // Called by the layer.
  void QueueJoin(Entity e) { pending_.push_back(e); }
  void Leave(Entity e);
  void FlushJoins();
  // The whole group leaves at once (the layer goes away).
  void LeaveAll();

 private:
  ComponentMask required_;
  std::vector<Entity> pending_;
  std::unordered_map<uint32_t, uint32_t> index_;  // entity id -> position in source
};

// A broadcast receiver list for one signal type.
class SignalHub {
 public:
  using Fn = std::function<void(const void*)>;
  uint64_t Add(std::type_index type, Fn fn);
  void Remove(uint64_t token);
  void Dispatch(std::type_index type, const void* value);
  bool Empty() const { return byType_.empty(); }

 private:
  struct Receiver {
    uint64_t token;
    std::shared_ptr<Fn> fn;
  };
  std::unordered_map<std::type_index, std::vector<Receiver>> byType_;
  std::unordered_map<uint64_t, std::type_index> types_;
  uint64_t next_ = 1;
};

// Unsubscribes on destruction, so a destroyed receiver is never called.
class SignalToken {
 public:
  SignalToken() = default;
  SignalToken(std::weak_ptr<SignalHub> hub, uint64_t token) : hub_(std::move(hub)), token_(token) {}
  SignalToken(SignalToken&& o) noexcept { *this = std::move(o); }
  SignalToken& operator=(SignalToken&& o) noexcept {
    Reset();
    hub_ = std::move(o.hub_);
    token_ = o.token_;
    o.token_ = 0;
    return *this;
  }
  ~SignalToken() { Reset(); }
  void Reset();
  bool Active() const { return token_ != 0 && !hub_.expired(); }

 private:
  std::weak_ptr<SignalHub> hub_;
  uint64_t token_ = 0;
};

// A growable pool of value records with free slots reused.
template <class T>
class RecordPool {
 public:
  uint32_t Add(T value) {
    if (!free_.empty()) {
      uint32_t i = free_.back();
      free_.pop_back();
      items_[i] = std::move(value);
      used_[i] = true;
      return i;
    }
    items_.push_back(std::move(value));
    used_.push_back(true);
    return static_cast<uint32_t>(items_.size() - 1);
  }
  void Release(uint32_t i) {
    if (i < used_.size() && used_[i]) {
      used_[i] = false;
      items_[i] = T{};
      free_.push_back(i);
    }
  }
  bool Used(uint32_t i) const { return i < used_.size() && used_[i]; }
  T& operator[](uint32_t i) { return items_[i]; }
  uint32_t Capacity() const { return static_cast<uint32_t>(items_.size()); }
  size_t LiveCount() const { return items_.size() - free_.size(); }
  template <class F>
  void ForEach(F&& f) {
    for (uint32_t i = 0; i < items_.size(); ++i)
      if (used_[i]) f(i, items_[i]);
  }

 private:
  std::vector<T> items_;
  std::vector<bool> used_;
  std::vector<uint32_t> free_;
};

class Scene;

class Layer {
 public:
  Layer();
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Registers processors and publishes statics; runs once, before the scene's objects.
  virtual void Setup() {}
  virtual void OnLayerDestroy() {}

  const std::string& Name() const { return name_; }
  Scene* GetScene() const { return scene_; }

  template <class P, class... A>
  P& AddProcessor(A&&... args) {
    auto p = std::make_unique<P>(std::forward<A>(args)...);
    P& ref = *p;
    AttachProcessor(std::move(p));
    return ref;
  }
  template <class P>
  P* FindProcessor() {
    for (auto& p : processors_)
      if (auto* q = dynamic_cast<P*>(p.get())) return q;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Processor>>& Processors() const { return processors_; }

  RoutineHandle Run(Routine r) { return routines_.Start(std::move(r)); }
  RoutineRunner& Routines() { return routines_; }

  Entity CreateEntity() { return World::Get().Create(this); }

  template <class T>
  SignalToken Receive(std::function<void(const T&)> fn) {
    uint64_t t = signals_->Add(typeid(T), [fn = std::move(fn)](const void* v) { fn(*static_cast<const T*>(v)); });
    return SignalToken(signals_, t);
  }
  SignalHub& Signals() { return *signals_; }

  template <class T>
  RecordPool<T>& Pool() {
    auto& slot = pools_[typeid(T)];
    if (!slot) slot = std::shared_ptr<void>(new RecordPool<T>(), [](void* p) { delete static_cast<RecordPool<T>*>(p); });
    return *static_cast<RecordPool<T>*>(slot.get());
  }

  void AddTicker(Actor* a);
  void RemoveTicker(Actor* a);

  float timeScale = 1.0f;
  float DeltaTime() const { return deltaTime_; }

  // Expires when the layer is torn down; LayerRef reads it.
  std::weak_ptr<int> Life() const { return life_; }

  // Frame phases, driven by the engine.
  void TickProcessors(float dt);
  void TickActors();
  void StepRoutines();
  void Teardown();

  // Called by the world.
  void EntityCreated(Entity e) { entities_.push_back(e); }
  void EntityReleased(Entity e);
  void EntityMaskChanged(Entity e, const ComponentMask& old, const ComponentMask& now);

 private:
  friend class SceneManager;
  void AttachProcessor(std::unique_ptr<Processor> p);

  std::string name_;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Processor>> processors_;
  RoutineRunner routines_;
  std::shared_ptr<SignalHub> signals_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> pools_;
  std::vector<Actor*> tickers_;
  std::vector<Entity> entities_;
  float deltaTime_ = 0;
  bool tearingDown_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// A layer reference that reads as absent once the layer is gone.
template <class L = Layer>
class LayerRef {
 public:
  LayerRef() = default;
  LayerRef(L* l) { *this = l; }  // NOLINT: implicit on purpose
  LayerRef& operator=(L* l) {
    ptr_ = l;
    life_ = l ? l->Life() : std::weak_ptr<int>();
    return *this;
  }
  L* Get() const { return life_.expired() ? nullptr : ptr_; }
  L* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool Held() const { return ptr_ != nullptr; }

 private:
  L* ptr_ = nullptr;
  std::weak_ptr<int> life_;
};

}  // namespace engine
