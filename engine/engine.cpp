/*
 * Runs the game's frame loop and the start and end of a run. Start opens the log and loads the
 * root scene, Frame then advances the game one step per call, and Exit or Shutdown unloads the
 * scenes. Time's static counters are the shared clock: Frame moves them on, while the scene
 * manager's hooks and the state dump read them.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cstdlib>

#include "engine/ads.h"
#include "engine/database.h"
#include "engine/log.h"

namespace engine {

bool Input::KeyDown(const std::string& name) {
  return std::find(keysDown.begin(), keysDown.end(), name) != keysDown.end();
}

// The last event decides position and touching: a Began and an Ended in one frame leave touching
// false, though touches holds both. Without events, both keep their earlier values.
void Input::BeginFrame(std::vector<Touch> events, std::vector<std::string> keys) {
  touches.assign(events.begin(), events.end());
  for (auto& t : events) {
    touchPosition = t.position;
    touching = t.phase != TouchPhase::Ended;
  }
  keysDown = std::move(keys);
}

std::map<std::string, StateDump::Provider>& StateDump::Providers() {
  static std::map<std::string, Provider> p;
  return p;
}

void StateDump::Register(const std::string& key, Provider p) { Providers()[key] = std::move(p); }

// Nothing looks for the key, so one already present would be stored twice. A value that is not an
// object is replaced by an empty object first.
void StateDump::AppendNew(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value) {
  if (!object.is_object()) object = nlohmann::ordered_json::object();
  object.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(std::move(key), std::move(value));
}

nlohmann::ordered_json StateDump::Build() {
  nlohmann::ordered_json j;
  j["frame"] = Time::frameCount;
  j["time"] = Time::time;
  nlohmann::ordered_json scenes = nlohmann::ordered_json::array();
  for (auto& s : SceneManager::Get().Scenes()) {
    if (s->name == "DontDestroyOnLoad") continue;
    scenes.push_back({{"name", s->name}, {"loadedAt", s->loadedAt}, {"frame", s->loadedFrame}});
  }
  j["scenes"] = scenes;
  for (auto& [k, p] : Providers()) j[k] = p();
  return j;
}

Engine& Engine::Get() {
  static Engine e;
  return e;
}

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "tarvelle";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "tarvelle";
  return std::filesystem::current_path() / "tarvelle-data";
}

void Engine::Start(const EngineOptions& options) {
  options_ = options;
  if (options_.dataDir.empty()) options_.dataDir = DefaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  OpenLogFile(options_.dataDir);
  auto& sm = SceneManager::Get();
  sm.clock = [] { return Time::time; };
  sm.frame = [] { return Time::frameCount; };
  started_ = true;
  paused_ = false;  // a game started again after Exit starts in the foreground
  sm.LoadNow(options_.rootScene);
}

void Engine::Frame(float dt) {
  Time::deltaTime = dt;
  auto& sm = SceneManager::Get();
  sm.ProcessPending();
  // Database answers reach the game here, on the main thread, before anyone reads them.
  db::PumpMain();
  // So do the ad SDK's events; a video on screen counts down in game time.
  ads::Sdk::Get().Pump(dt);
  // Walk a snapshot: a processor or routine may queue loads, never apply them now.
  std::vector<Layer*> layers;
  for (auto& s : sm.Scenes()) layers.push_back(s->layer.get());
  for (Layer* l : layers) l->TickProcessors(dt);
  // Each pass covers all layers before the next starts, so actors run after the processors of
  // every layer.
  for (Layer* l : layers) l->TickActors();
  for (Layer* l : layers) l->StepRoutines();
  sm.FlushDestroyed();
  // Moved on last, so the passes above run at the frame's starting time: from 0 with dt 0.5, this
  // frame sees 0 and the next 0.5.
  Time::time += dt;
  ++Time::frameCount;
}

void Engine::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Set before the callback: if onPause throws, the new state stands and repeating the call does
  // nothing.
  paused_ = paused;
  if (onPause) onPause(paused);
}

void Engine::Shutdown() {
  if (!started_) return;
  SceneManager::Get().UnloadAll();
  db::SetMain(nullptr);
  started_ = false;
  FlushRepeats();
}

void Engine::Exit() {
  // An exception from onPause must not keep the scenes from being unloaded. If the game is already
  // paused, onPause is not called again.
  try {
    SetPaused(true);
  } catch (const std::exception& e) {
    Log().error("saving on the way out failed: {}", e.what());
  }
  Shutdown();
}

}  // namespace engine
