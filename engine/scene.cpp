/*
 * Turns JSON assets into live scenes and object trees, and takes them apart again. Scene requests
 * wait in a pending list until ProcessPending runs them; direct loads and template placement take
 * effect within the call. Both build the whole tree first, recording each new object in `made`,
 * then hand that list to Start for set-up. A build that throws has its objects unhooked before the
 * error goes on with more context. Trees are owned through shared pointers in roots and children
 * lists; a destroyed object moves to `doomed_`, so raw pointers to it stay readable until the next
 * flush.
 */
#include "engine/scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/log.h"
#include "build_paths.h"

namespace engine {

// Built on first use, so the registering macros can call it during static initialisation whatever
// the order of the translation units.
ClassRegistry& ClassRegistry::Get() {
  static ClassRegistry r;
  return r;
}

// An unregistered name still yields a usable plain layer. An empty name and "Layer" mean that
// plain layer, so they pass without a warning.
std::unique_ptr<Layer> ClassRegistry::MakeLayer(const std::string& name) const {
  auto it = layers_.find(name);
  if (it == layers_.end()) {
    if (!name.empty() && name != "Layer") Log().warn("unknown layer class '{}', using a plain layer", name);
    return std::make_unique<Layer>();
  }
  return it->second();
}

// Null means the name is unregistered; Build logs it and leaves that component out.
std::shared_ptr<ObjComponent> ClassRegistry::MakeComponent(const std::string& name) const {
  auto it = components_.find(name);
  if (it == components_.end()) return nullptr;
  return it->second();
}

// The environment is read at the first call and the result kept, so changing the variable later
// has no effect. The reference is writable: assigning to it redirects later lookups.
std::filesystem::path& Assets::Root() {
  static std::filesystem::path root = [] {
    if (const char* env = std::getenv("TARVELLE_ASSETS")) return std::filesystem::path(env);
    return std::filesystem::path(TARVELLE_ASSETS_DIR);
  }();
  return root;
}

// Asset names come from data and the command line: plain names only, never a path.
bool Assets::PlainName(const std::string& name) {
  // The length is in bytes. Dots and slashes are outside the accepted set, so "../x" fails at its
  // first character.
  if (name.empty() || name.size() > 128) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ')) return false;
  return true;
}

// The name is checked before a path is made from it; a refused name simply counts as not existing.
bool Assets::Exists(const std::string& folder, const std::string& name) {
  return PlainName(name) && std::filesystem::exists(Root() / folder / (name + ".json"));
}

// Checks the file's stamp, tries the cache, and otherwise parses. Callers share one const
// document, so a caller that needs changes must copy it first, as Instantiate does to add a name.
std::shared_ptr<const nlohmann::json> Assets::SharedJson(const std::string& folder, const std::string& name) {
  if (!PlainName(name)) throw std::runtime_error("not an asset name: '" + name + "'");
  auto path = Root() / folder / (name + ".json");
  // Templates are placed many times a second (coins of a win): each file is parsed once,
  // and again only when it changed on disk.
  struct Parsed {
    // A cached entry counts only if all three still match. The inode catches a file swapped for
    // another of equal time and size.
    std::int64_t mtimeNs = 0, size = 0;
    std::uint64_t inode = 0;
    std::shared_ptr<const nlohmann::json> json;
  };
  // Guards the map alone. Parsing runs outside the lock, so two threads may parse the same file at
  // once; each gets a complete document and the later store stays.
  static std::mutex mutex;
  static std::unordered_map<std::string, Parsed> parsed;
  struct stat st {};
  // When stat fails, `st` stays zeroed and `isFile` false, which rules out the cache; opening the
  // stream then decides whether the asset is missing.
  const bool isFile = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::int64_t mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // File times tick coarsely: a file written in the last seconds may change again
  // under the same time and size, so it is not kept until it has been still a while.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  constexpr std::int64_t kStillNs = 2'000'000'000;
  // A file written 1.5 s ago is parsed on each request; at 3 s it can be kept. A time in the
  // future gives a negative age and is not kept either.
  const bool keepable = isFile && nowNs - mtimeNs > kStillNs;
  if (keepable) {
    std::lock_guard lock(mutex);
    if (auto it = parsed.find(path.string()); it != parsed.end() && it->second.mtimeNs == mtimeNs &&
                                              it->second.size == static_cast<std::int64_t>(st.st_size) &&
                                              it->second.inode == static_cast<std::uint64_t>(st.st_ino))
      return it->second.json;
  }
  std::ifstream in(path);
  if (!in) throw std::runtime_error("asset not found: " + path.string());
  // Copying or walking a value recurses per level, so deep nesting is refused while parsing. An
  // object level takes two (the object and its children's list); the rest is room for components.
  constexpr int kMaxJsonDepth = 2 * kMaxObjectDepth + 32;
  // The bound is 2 * 64 + 32 = 160. This throws a runtime_error, which the catch for JSON
  // exceptions below lets through with its message intact.
  const auto shallow = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxJsonDepth)
      throw std::runtime_error("damaged asset " + path.string() + ": nested deeper than " +
                               std::to_string(kMaxJsonDepth) + " levels");
    return true;
  };
  std::shared_ptr<const nlohmann::json> json;
  try {
    // The last two arguments make syntax errors throw and let asset files contain comments.
    json = std::make_shared<const nlohmann::json>(nlohmann::json::parse(in, shallow, true, true));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("damaged asset " + path.string() + ": " + e.what());
  }
  if (keepable) {
    std::lock_guard lock(mutex);
    // The stamp was taken before reading. If the file changes during the parse, the next request
    // sees another stamp and parses again.
    parsed[path.string()] = {mtimeNs, static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino), json};
  }
  return json;
}

// Returns a private copy, which Build relies on when it writes an object's own fields over a
// template.
nlohmann::json Assets::LoadJson(const std::string& folder, const std::string& name) {
  return *SharedJson(folder, name);
}

SceneManager& SceneManager::Get() {
  static SceneManager m;
  return m;
}

bool SceneManager::IsLoaded(const std::string& name) const { return Find(name) != nullptr; }

// The scene is held by unique_ptr, so the pointer survives growth of the list and ends with the
// unload.
Scene* SceneManager::Find(const std::string& name) const {
  for (auto& s : scenes_)
    if (s->name == name) return s.get();
  return nullptr;
}

void SceneManager::Add(const std::string& name) {
  if (IsLoaded(name)) return;
  for (auto& op : pending_)
    if (op.kind == PendingOp::Load && op.scene == name) return;
  pending_.push_back({PendingOp::Load, name});
}

// A queued load counts as present: Add then Remove in one frame queues both, and the scene is
// loaded and unloaded in that order.
void SceneManager::Remove(const std::string& name) {
  bool queuedLoad = false;
  for (auto& op : pending_)
    if (op.kind == PendingOp::Load && op.scene == name) queuedLoad = true;
  if (!IsLoaded(name) && !queuedLoad) return;
  for (auto& op : pending_)
    if (op.kind == PendingOp::Unload && op.scene == name) return;
  pending_.push_back({PendingOp::Unload, name});
}

void SceneManager::ProcessPending() {
  if (pending_.empty()) return;
  // Only what was queued before this frame completes now; new requests wait.
  auto ops = std::move(pending_);
  // Empties the list for certain after the move, since loading and unloading below may queue new
  // requests into it.
  pending_.clear();
  for (auto& op : ops) {
    switch (op.kind) {
      case PendingOp::Load:
        // Checked again here because a direct LoadNow may have loaded the scene after the request
        // was queued.
        if (!IsLoaded(op.scene)) LoadNow(op.scene);
        break;
      case PendingOp::Unload:
        if (IsLoaded(op.scene)) {
          UnloadNow(op.scene);
          // The asset clean-up that follows an unload stays pending one frame more.
          pending_.push_back({PendingOp::CleanUp, op.scene});
        }
        break;
      // Nothing to do: the entry's presence alone keeps AnyPending true until the pass after the
      // unload.
      case PendingOp::CleanUp:
        break;
    }
  }
}

// Made on first request, around a plain layer whose Setup is not called here. It goes to the end
// of the list, and LoadFromData inserts in front of it.
Scene& SceneManager::Persistent() {
  if (Scene* s = Find("DontDestroyOnLoad")) return *s;
  auto scene = std::make_unique<Scene>();
  scene->name = "DontDestroyOnLoad";
  scene->layer = std::make_unique<Layer>();
  scene->layer->name_ = scene->name;
  scene->layer->scene_ = scene.get();
  scenes_.push_back(std::move(scene));
  return *scenes_.back();
}

Scene& SceneManager::LoadNow(const std::string& name) { return LoadFromData(name, Assets::LoadJson("scenes", name)); }

// The scene joins the list before its layer's Setup and its objects, so code run by them can find
// it by name, and so can UnloadNow if the build fails.
Scene& SceneManager::LoadFromData(const std::string& name, const nlohmann::json& data) {
  auto scene = std::make_unique<Scene>();
  scene->name = name;
  scene->layer = ClassRegistry::Get().MakeLayer(data.value("layer", std::string("Layer")));
  scene->layer->name_ = name;
  scene->layer->scene_ = scene.get();
  scene->loadedAt = clock();
  scene->loadedFrame = frame();
  // Taken before the unique_ptr is moved into the list; the scene itself does not move, so the
  // reference holds.
  Scene& ref = *scene;
  // Keep the persistent scene last, so load order reads naturally.
  auto pos = std::find_if(scenes_.begin(), scenes_.end(), [](auto& s) { return s->name == "DontDestroyOnLoad"; });
  scenes_.insert(pos, std::move(scene));
  std::vector<GameObject*> made;
  try {
    ref.layer->Setup();
    if (data.contains("objects"))
      for (auto& od : data["objects"]) Build(od, ref, nullptr, made, 0);
  } catch (const std::exception& e) {
    // Nothing of a damaged scene stays: what its layer set up goes the normal way.
    Discard(made);
    // The half-built objects are already out of the roots, so this unload sends them no OnDestroy;
    // objects the layer's Setup created do get it.
    UnloadNow(name);
    throw std::runtime_error("scene '" + name + "': " + e.what());
  }
  // Set-up waits until the last object is built, so an Awake can find siblings that come later in
  // the data.
  Start(made);
  Log().debug("scene loaded: {}", name);
  return ref;
}

// The layer hears first, while its objects still exist; Teardown follows once they are destroyed.
// The scene stays findable throughout those calls. An unknown name does nothing.
void SceneManager::UnloadNow(const std::string& name) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s->name == name; });
  if (it == scenes_.end()) return;
  Scene& scene = **it;
  scene.layer->OnLayerDestroy();
  // A copy, because OnDestroy code may change the scene's own list; it also keeps the roots alive
  // during the walk.
  auto roots = scene.roots;
  for (auto& r : roots) DestroyTree(*r);
  scene.roots.clear();
  scene.layer->Teardown();
  doomed_.insert(doomed_.end(), roots.begin(), roots.end());
  FlushDestroyed();
  // Held until the function returns: UnloadAll passes the scene's own name by reference, and the
  // log line below still reads it.
  std::unique_ptr<Scene> dying = std::move(*it);
  scenes_.erase(it);
  Log().debug("scene unloaded: {}", name);
}

void SceneManager::UnloadAll() {
  while (!scenes_.empty()) UnloadNow(scenes_.back()->name);
  // Cleared last, so requests queued by the tear-down calls, are dropped as well.
  pending_.clear();
}

// Builds one object and its subtree, parents before children, without calling Awake or OnEnable.
// On a throw, what was built stays linked and listed in `made`; the caller must pass that to
// Discard.
GameObject* SceneManager::Build(const nlohmann::json& d, Scene& scene, GameObject* parent,
                                std::vector<GameObject*>& made, int depth) {
  // Depth starts at 0 for a root, so levels 0 to 63 are accepted and 64 is refused.
  if (depth >= kMaxObjectDepth)
    throw std::runtime_error("objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  if (d.contains("template")) {
    // A template placed in a scene, with the object's own fields on top. It counts as a level, so a
    // template that places itself ends at the bound.
    nlohmann::json t = Assets::LoadJson("templates", d["template"].get<std::string>());
    // Fields replace whole values: an object with its own "children" loses the template's list
    // instead of adding to it. The "template" key is skipped so that one inside the loaded
    // template survives and is resolved by the next call.
    for (auto& [k, v] : d.items())
      if (k != "template") t[k] = v;
    return Build(t, scene, parent, made, depth + 1);
  }
  auto obj = std::make_shared<GameObject>();
  obj->name = d.value("name", std::string("Object"));
  obj->active_ = d.value("active", true);
  obj->physicsLayer = d.value("physicsLayer", std::string());
  if (d.contains("tags")) obj->tags = d["tags"].get<std::vector<int>>();
  if (d.contains("pos")) {
    auto& p = d["pos"];
    obj->transform.localPosition = {p[0].get<float>(), p[1].get<float>(), p.size() > 2 ? p[2].get<float>() : 0.0f};
  }
  if (d.contains("scale")) {
    auto& s = d["scale"];
    // A single number scales x and y alike, so 2 becomes {2, 2, 1}; an array gives x and y
    // separately.
    if (s.is_number()) obj->transform.localScale = {s.get<float>(), s.get<float>(), 1};
    else obj->transform.localScale = {s[0].get<float>(), s[1].get<float>(), 1};
  }
  obj->transform.localRotation = d.value("rot", 0.0f);
  obj->scene_ = &scene;
  obj->parent_ = parent;
  GameObject* raw = obj.get();
  // Linked before its components and children are read, so the tree owns the object and Discard
  // can find it if a later field throws.
  if (parent) parent->children_.push_back(obj);
  else scene.roots.push_back(obj);
  made.push_back(raw);
  if (d.contains("components")) {
    for (auto& cd : d["components"]) {
      std::string type = cd.value("type", std::string());
      auto c = ClassRegistry::Get().MakeComponent(type);
      // An unknown component is skipped while the rest of the object is built; a field of the
      // wrong type throws and fails the whole build.
      if (!c) {
        Log().error("unknown component '{}' on object '{}' in '{}'", type, raw->name, scene.name);
        continue;
      }
      // Attached first, so Configure runs on a component that already has its object.
      raw->Attach(c);
      c->enabled = cd.value("enabled", true);
      c->Configure(cd);
    }
  }
  if (d.contains("children"))
    for (auto& cd : d["children"]) Build(cd, scene, raw, made, depth + 1);
  return raw;
}

// Counts the parent and its ancestors as the starting depth, so the nesting bound covers the whole
// tree: under a parent with two ancestors, building starts at 3.
GameObject* SceneManager::BuildOrDrop(const nlohmann::json& data, Scene& scene, GameObject* parent,
                                      const std::string& what, std::vector<GameObject*>& made) {
  int depth = 0;
  for (const GameObject* o = parent; o; o = o->parent_) ++depth;
  try {
    return Build(data, scene, parent, made, depth);
  } catch (const std::exception& e) {
    Discard(made);
    throw std::runtime_error(what + ": " + e.what());
  }
}

void SceneManager::Discard(const std::vector<GameObject*>& made) {
  std::unordered_set<const GameObject*> ours(made.begin(), made.end());
  std::vector<std::shared_ptr<GameObject>> hold;  // released last, after every unhooking
  for (GameObject* o : made) {
    o->destroyed_ = true;
    World::Get().Release(o->entity);
    // Objects under another discarded one leave with it. For root R with child C, R alone is
    // unhooked and held; C stays in R's list, which keeps its raw pointer in `made` valid for this
    // loop.
    if (ours.count(o->parent_)) continue;
    auto self = o->shared_from_this();
    auto& list = o->parent_ ? o->parent_->children_ : o->scene_->roots;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    hold.push_back(std::move(self));
  }
}

// Two passes: every Awake comes before the first OnEnable. Awake also reaches inactive objects and
// disabled components; OnEnable needs both to be on.
void SceneManager::Start(const std::vector<GameObject*>& made) {
  // Hold the objects: a set-up may destroy one of its neighbours.
  std::vector<std::shared_ptr<GameObject>> hold;
  hold.reserve(made.size());
  for (GameObject* o : made) hold.push_back(o->shared_from_this());
  for (auto& o : hold) {
    if (o->Destroyed()) continue;
    // Iterates a copy, since an Awake may attach components to this object. Those added here get
    // no Awake from this loop.
    auto comps = o->components_;
    for (auto& c : comps) c->Awake();
  }
  for (auto& o : hold) {
    if (o->Destroyed() || !o->ActiveInHierarchy()) continue;
    auto comps = o->components_;
    for (auto& c : comps)
      if (c->enabled && !o->Destroyed()) c->OnEnable();
  }
}

GameObject* SceneManager::CreateObject(const nlohmann::json& data, Scene& scene, GameObject* parent) {
  std::vector<GameObject*> made;
  GameObject* root = BuildOrDrop(data, scene, parent, "object in '" + scene.name + "'", made);
  Start(made);
  return root;
}

// Without a loaded layer it logs and returns null, but a missing or damaged template throws. The
// returned pointer does not own the object.
GameObject* SceneManager::Instantiate(const std::string& templateName, Layer* layer, Vec3 position, GameObject* parent) {
  if (!layer || !layer->GetScene()) {
    Log().error("template '{}' needs a loaded layer", templateName);
    return nullptr;
  }
  std::shared_ptr<const nlohmann::json> data = Assets::SharedJson("templates", templateName);
  // The shared document must not change, so a template lacking a name is copied and named after
  // its file.
  if (!data->contains("name")) {
    auto named = std::make_shared<nlohmann::json>(*data);
    (*named)["name"] = templateName;
    data = std::move(named);
  }
  std::vector<GameObject*> made;
  GameObject* root = BuildOrDrop(*data, *layer->GetScene(), parent, "template '" + templateName + "'", made);
  // Replaces any "pos" from the template, and comes before Start so that Awake already sees the
  // final place.
  if (parent) root->SetPosition(position);
  else root->transform.localPosition = position;
  Start(made);
  return root;
}

// Goes through CreateObject, so it gets the same build and set-up as data objects. The layer must
// be non-null and have a scene.
GameObject* SceneManager::CreateEmpty(const std::string& name, Layer* layer, Vec3 position) {
  nlohmann::json data = {{"name", name}, {"pos", {position.x, position.y, position.z}}};
  return CreateObject(data, *layer->GetScene(), nullptr);
}

// Children are destroyed before their parent's components hear OnDestroy. The object is not
// unlinked here: Destroy and UnloadNow do that themselves.
void SceneManager::DestroyTree(GameObject& o) {
  if (o.destroyed_) return;
  if (o.ActiveInHierarchy()) {
    o.active_ = false;
    o.PropagateActive(true);
  }
  auto children = o.children_;
  for (auto& c : children) DestroyTree(*c);
  auto comps = o.components_;
  for (auto& c : comps) c->OnDestroy();
  World::Get().Release(o.entity);
  o.destroyed_ = true;
}

// Null and already destroyed objects are ignored. The tear-down calls run at once, while memory is
// kept through `doomed_` for code still holding a raw pointer.
void SceneManager::Destroy(GameObject* obj) {
  if (!obj || obj->destroyed_) return;
  auto self = obj->shared_from_this();
  DestroyTree(*obj);
  auto detach = [&](std::vector<std::shared_ptr<GameObject>>& list) {
    // Searched for after DestroyTree, because OnDestroy code may have altered the list; a missing
    // entry is fine.
    auto it = std::find(list.begin(), list.end(), self);
    if (it != list.end()) list.erase(it);
  };
  if (obj->parent_) detach(obj->parent_->children_);
  else if (obj->scene_) detach(obj->scene_->roots);
  doomed_.push_back(self);
}

// Moves the whole tree the object belongs to, since a scene's list holds roots only. No set-up or
// tear-down call is made.
void SceneManager::DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  while (obj->parent_) obj = obj->parent_;
  Scene& keep = Persistent();
  if (obj->scene_ == &keep) return;
  // Keeps the tree alive between leaving the old list and joining the new one.
  auto self = obj->shared_from_this();
  auto& roots = obj->scene_->roots;
  roots.erase(std::remove(roots.begin(), roots.end(), self), roots.end());
  std::function<void(GameObject&)> move = [&](GameObject& o) {
    // Descendants need the new scene too, or they would point at the old one after it unloads.
    o.scene_ = &keep;
    for (auto& c : o.children_) move(*c);
  };
  move(*obj);
  keep.roots.push_back(self);
}

// Drops the manager's references; an object shared elsewhere lives on until that holder lets go.
void SceneManager::FlushDestroyed() { doomed_.clear(); }

}  // namespace engine
