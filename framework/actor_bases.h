#pragma once
// Generic bases of the game's actors. Each keeps its one live instance in a
// static of the generic class, found on first use and re-found once destroyed.
#include <mutex>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/typename.h"
#include "framework/behaviour.h"

namespace detail {
template <class T>
T* FindOrLog(engine::Ref<T>& single, bool warnOnly) {
  if (T* live = single.Get()) return live;
  single = engine::SceneManager::Get().FindFirstActive<T>();
  if (T* found = single.Get()) return found;
  if (warnOnly) engine::Log().warn("Singleton is not active.");
  else
    engine::Log().error("There needs to be one active EventManager script on a {} in your scene.",
                        engine::TypeName<T>());
  return nullptr;
}
}  // namespace detail

// Actors of the behaviour machine.
template <class T>
class ParentActorAI : public engine::Actor {
 public:
  ComponentAI* cAI = nullptr;
  static inline engine::Ref<T> single;

  static T* Instance() { return detail::FindOrLog(single, false); }

  void Setup() override {
    auto& w = engine::World::Get();
    cAI = &w.Add<ComponentAI>(entity);
  }
};

template <class T>
class SingleActor : public engine::Actor {
 public:
  static inline engine::Ref<T> single;
  static T* Instance() { return detail::FindOrLog(single, true); }
};

// Plain holder of an actor: base of the settings and state-list classes.
template <class T>
struct GenericActor {
  explicit GenericActor(T* owner) : actor(owner) {}
  virtual ~GenericActor() = default;
  T* actor;
};

// A component that finds or creates its one instance, kept across scene loads.
template <class T>
class Singleton : public engine::ObjComponent {
 public:
  static T* Instance() {
    if (applicationIsQuitting) {
      engine::Log().warn("[Singleton] Instance '{}' already destroyed on application quit. Won't create again - returning null.",
                         engine::TypeName<T>());
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(_lock);
    if (!_instance.Get()) {
      auto& sm = engine::SceneManager::Get();
      _instance = sm.FindFirstActive<T>();
      if (sm.CountOf<T>() > 1) {
        engine::Log().error(
            "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the scene might fix it.");
        return _instance.Get();
      }
      if (!_instance.Get()) {
        engine::Scene& keep = sm.Persistent();
        engine::GameObject* obj = sm.CreateObject({{"name", "(singleton) " + engine::TypeName<T>()}}, keep, nullptr);
        T* t = obj->AddComponent<T>();
        created_ = t;
        t->Awake();
        t->OnEnable();
        _instance = t;
        engine::Log().info("[Singleton] An instance of {} is needed in the scene, so '{}' was created with DontDestroyOnLoad.",
                           engine::TypeName<T>(), obj->name);
      } else {
        engine::Log().info("[Singleton] Using instance already created: {}", _instance.Get()->gameObject->name);
      }
    }
    return _instance.Get();
  }
  // The instance if one is loaded, under the same lock; never creates one.
  static T* Existing() {
    if (applicationIsQuitting) return nullptr;
    std::lock_guard<std::mutex> guard(_lock);
    if (!_instance.Get()) _instance = engine::SceneManager::Get().FindFirstActive<T>();
    return _instance.Get();
  }
  // Only the kept instance goes at quit; one placed in a scene goes with its
  // scene, and the next lookup finds the instance of the scene loaded after it.
  void OnDestroy() override {
    if (static_cast<const void*>(this) == created_) applicationIsQuitting = true;
  }

  static inline engine::Ref<T> _instance;
  static inline std::mutex _lock;
  static inline bool applicationIsQuitting = false;

 private:
  static inline const void* created_ = nullptr;
};

// A component that publishes itself as the instance of T at set-up.
template <class T>
class MonoSingleton : public engine::ObjComponent {
 public:
  static inline engine::Ref<T> Instance;
  T* GetInstance() { return dynamic_cast<T*>(this); }
  virtual void Setup() {
    Instance = GetInstance();
    engine::SceneManager::Get().DontDestroyOnLoad(gameObject);
  }
  void Awake() override { Setup(); }
};

namespace Core {

// A scene layer that is the one instance of its class.
template <class T>
class SingleLayer : public engine::Layer {
 public:
  static inline engine::LayerRef<T> single;
  static T* Instance() {
    if (T* live = single.Get()) return live;
    for (auto& s : engine::SceneManager::Get().Scenes())
      if (auto* t = dynamic_cast<T*>(s->layer.get())) {
        single = t;
        return t;
      }
    engine::Log().warn("Singleton is not active.");
    return nullptr;
  }
};

}  // namespace Core

// Typed component accessors: a reference into the type's storage by entity id.
struct Component {
  template <class T>
  static T& Get(Entity e) {
    return engine::World::Get().GetComp<T>(e);
  }
  static ::ComponentAI& ComponentAI(Entity e) { return Get<::ComponentAI>(e); }
};
