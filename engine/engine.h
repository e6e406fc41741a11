#pragma once
// The frame loop shared by the window and the headless front end.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math.h"
#include "engine/scene.h"

namespace engine {

// Frame time; every layer scales it by its own time scale.
struct Time {
  static inline float deltaTime = 1.0f / 60.0f;
  static inline double time = 0;
  static inline uint64_t frameCount = 0;
};

// The wall clock; offline times come from it. Headless runs move it on by hand.
struct Clock {
  using time_point = std::chrono::system_clock::time_point;
  static time_point Now() { return source() + offset; }
  static inline std::function<time_point()> source = [] { return std::chrono::system_clock::now(); };
  static inline std::chrono::milliseconds offset{0};
  static void Advance(double seconds) { offset += std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0)); }
};

enum class TouchPhase { Began, Moved, Stationary, Ended };
struct Touch {
  TouchPhase phase;
  Vec2 position;  // reference-screen units, y up
};

// Single touch and keys, fed by the front end once per frame.
struct Input {
  static inline std::deque<Touch> touches;   // this frame's events, oldest first
  static inline bool touching = false;
  static inline Vec2 touchPosition;
  static inline std::vector<std::string> keysDown;  // key names pressed this frame
  static bool KeyDown(const std::string& name);
  static void BeginFrame(std::vector<Touch> events, std::vector<std::string> keys);
};

// Sends a value record to every receiver of its type in the loaded layers.
template <class T>
void Broadcast(const T& signal) {
  auto& scenes = SceneManager::Get().Scenes();
  // Copy the layer list: a receiver may load or unload scenes.
  std::vector<Layer*> layers;
  layers.reserve(scenes.size());
  for (auto& s : scenes) layers.push_back(s->layer.get());
  for (Layer* l : layers) l->Signals().Dispatch(typeid(T), &signal);
}

// Sections of the `state` dump, filled by subsystems.
struct StateDump {
  using Provider = std::function<nlohmann::ordered_json()>;
  static void Register(const std::string& key, Provider p);
  static nlohmann::ordered_json Build();
  static std::map<std::string, Provider>& Providers();
};

// What a tap can reach now: the live input layer's name and its touchable objects in
// scene order, each with the screen point a tap on it lands on. Filled by the input
// layer; scripts press by name and `state` lists them.
struct Touchables {
  struct Item {
    std::string name;
    Vec2 position;  // reference-screen units, y up
  };
  struct View {
    std::string layer;
    std::vector<Item> items;
  };
  static void Register(std::function<View()> p) { Provider() = std::move(p); }
  static View Now() {
    auto& p = Provider();
    return p ? p() : View{};
  }

 private:
  static std::function<View()>& Provider() {
    static std::function<View()> p;
    return p;
  }
};

struct EngineOptions {
  bool headless = false;
  float fixedDelta = 1.0f / 60.0f;
  std::filesystem::path dataDir;
  std::string rootScene = "LayerApp";
  bool offline = false;
  std::optional<uint32_t> seed;
};

class Engine {
 public:
  static Engine& Get();

  void Start(const EngineOptions& options);
  // One frame of game logic with frame time dt.
  void Frame(float dt);
  // The application went to the background (true) or came back (false).
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void Shutdown();

  const EngineOptions& Options() const { return options_; }
  std::function<void(bool)> onPause;  // set by the app shell
  // Screen size in pixels, as the device reports it (aspect classing).
  int screenWidth = 1080, screenHeight = 1920;
  bool portrait = true;  // the game forces portrait on every resume

 private:
  EngineOptions options_;
  bool paused_ = false;
  bool started_ = false;
};

std::filesystem::path DefaultDataDir();

}  // namespace engine
