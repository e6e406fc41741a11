#pragma once
// Scenes loaded and unloaded by name, additively, from assets/scenes/NAME.json.
// Operations queue up and complete at the start of a later frame; start-up and
// screen switches poll the pending list.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/layer.h"
#include "engine/object.h"

namespace engine {

class Scene {
 public:
  std::string name;
  std::unique_ptr<Layer> layer;
  std::vector<std::shared_ptr<GameObject>> roots;
  double loadedAt = 0;     // engine time when it finished loading
  uint64_t loadedFrame = 0;

  template <class F>
  void ForEachObject(F&& f) const {
    for (auto& r : roots) Walk(*r, f);
  }

 private:
  template <class F>
  static void Walk(GameObject& o, F& f) {
    f(o);
    for (auto& c : o.Children()) Walk(*c, f);
  }
};

// Classes that scenes and templates name: layer classes and object components.
class ClassRegistry {
 public:
  using LayerFactory = std::function<std::unique_ptr<Layer>()>;
  using ComponentFactory = std::function<std::shared_ptr<ObjComponent>()>;
  static ClassRegistry& Get();

  template <class L>
  void RegisterLayer(const std::string& name) {
    layers_[name] = [] { return std::make_unique<L>(); };
  }
  template <class C>
  void RegisterComponent(const std::string& name) {
    components_[name] = [] { return std::make_shared<C>(); };
  }
  std::unique_ptr<Layer> MakeLayer(const std::string& name) const;
  std::shared_ptr<ObjComponent> MakeComponent(const std::string& name) const;
  bool HasComponent(const std::string& name) const { return components_.count(name) != 0; }

 private:
  std::map<std::string, LayerFactory> layers_;
  std::map<std::string, ComponentFactory> components_;
};

// Registers a class by name at static-initialisation time.
#define TARVELLE_REGISTER_LAYER(Class) \
  static const bool tarvelle_reg_layer_##Class = (::engine::ClassRegistry::Get().RegisterLayer<Class>(#Class), true)
#define TARVELLE_REGISTER_COMPONENT(Class) \
  static const bool tarvelle_reg_comp_##Class = (::engine::ClassRegistry::Get().RegisterComponent<Class>(#Class), true)

// Objects nested deeper than this (templates placed in templates included) are
// refused: building, walking and releasing a tree recurse once per level. The
// game's own scenes nest three deep.
inline constexpr int kMaxObjectDepth = 64;

struct Assets {
  static std::filesystem::path& Root();
  // assets/<folder>/<name>.json; throws, naming the file, when it is missing,
  // malformed or nested deeper than any object tree may be.
  static nlohmann::json LoadJson(const std::string& folder, const std::string& name);
  // The same, shared: parsed once and again only when the file changes.
  static std::shared_ptr<const nlohmann::json> SharedJson(const std::string& folder, const std::string& name);
  static bool Exists(const std::string& folder, const std::string& name);
  // A plain asset name (letters, digits, '_', '-', ' '), never a path.
  static bool PlainName(const std::string& name);
};

struct PendingOp {
  enum Kind { Load, Unload, CleanUp } kind;
  std::string scene;
};

class SceneManager {
 public:
  static SceneManager& Get();

  // Ignored when the scene is loaded or already queued.
  void Add(const std::string& name);
  // Ignored when the scene is not loaded.
  void Remove(const std::string& name);
  const std::vector<PendingOp>& Pending() const { return pending_; }
  bool AnyPending() const { return !pending_.empty(); }
  bool IsLoaded(const std::string& name) const;

  // Loads a scene at once (the root scene at start, tests). A damaged scene
  // throws, naming it, and leaves nothing of itself loaded.
  Scene& LoadNow(const std::string& name);
  // The same from data in hand (tests, generated scenes).
  Scene& LoadFromData(const std::string& name, const nlohmann::json& data);
  void UnloadNow(const std::string& name);
  void UnloadAll();

  // Start of every frame: completes what was queued before.
  void ProcessPending();

  const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
  Scene* Find(const std::string& name) const;
  Scene& Persistent();  // objects kept across scene loads

  // Object templates from assets/templates/NAME.json, created in a layer's scene.
  GameObject* Instantiate(const std::string& templateName, Layer* layer, Vec3 position, GameObject* parent = nullptr);
  // Objects from data (a scene's "objects" entries), set up and enabled.
  GameObject* CreateObject(const nlohmann::json& data, Scene& scene, GameObject* parent);
  GameObject* CreateEmpty(const std::string& name, Layer* layer, Vec3 position);
  void Destroy(GameObject* obj);
  void DontDestroyOnLoad(GameObject* obj);
  // Releases destroyed objects; end of every frame.
  void FlushDestroyed();

  template <class T>
  T* FindFirstActive() const {
    for (auto& s : scenes_) {
      T* found = nullptr;
      s->ForEachObject([&](GameObject& o) {
        if (found || !o.ActiveInHierarchy() || o.Destroyed()) return;
        if (auto* t = o.GetComponent<T>()) found = t;
      });
      if (found) return found;
    }
    return nullptr;
  }
  template <class T>
  size_t CountOf() const {
    size_t n = 0;
    for (auto& s : scenes_)
      s->ForEachObject([&](GameObject& o) {
        if (!o.Destroyed() && o.GetComponent<T>()) ++n;
      });
    return n;
  }

  // Hooks for the engine: time stamps of loads.
  std::function<double()> clock = [] { return 0.0; };
  std::function<uint64_t()> frame = [] { return uint64_t{0}; };

 private:
  GameObject* Build(const nlohmann::json& data, Scene& scene, GameObject* parent, std::vector<GameObject*>& made,
                    int depth);
  // Builds from data under parent; a damaged entry throws, naming what, and what it made is dropped.
  GameObject* BuildOrDrop(const nlohmann::json& data, Scene& scene, GameObject* parent, const std::string& what,
                          std::vector<GameObject*>& made);
  // Drops objects a failed build made, none of them set up yet: no set-up or tear-down call reaches them.
  void Discard(const std::vector<GameObject*>& made);
  void Start(const std::vector<GameObject*>& made);
  void DestroyTree(GameObject& o);

  std::vector<std::unique_ptr<Scene>> scenes_;
  std::vector<PendingOp> pending_;
  std::vector<std::shared_ptr<GameObject>> doomed_;
};

}  // namespace engine
