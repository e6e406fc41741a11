#pragma once
// The frame loop shared by the window and the headless front end.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/game_statics.h"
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
// Whatever it is given, it never wraps: the offset stops at kMaxOffset either
// way and Now() at the ends of what a time_point holds.
struct Clock {
  using time_point = std::chrono::system_clock::time_point;
  static constexpr std::chrono::milliseconds kMaxOffset = std::chrono::days(200 * 365);
  static time_point Now() {
    const time_point base = source();
    const auto off = std::chrono::duration_cast<time_point::duration>(std::clamp(offset, -kMaxOffset, kMaxOffset));
    if (off > off.zero() && base > time_point::max() - off) return time_point::max();
    if (off < off.zero() && base < time_point::min() - off) return time_point::min();
    return base + off;
  }
  static inline std::function<time_point()> source = [] { return std::chrono::system_clock::now(); };
  static inline std::chrono::milliseconds offset{0};
  // Moves the clock by whole milliseconds of `seconds`; NaN moves it nowhere.
  static void Advance(double seconds) {
    if (std::isnan(seconds)) return;
    const double limit = static_cast<double>(kMaxOffset.count());
    const double step = std::clamp(std::trunc(seconds * 1000.0), -2.0 * limit, 2.0 * limit);
    const double sum = std::clamp(static_cast<double>(offset.count()) + step, -limit, limit);
    offset = std::chrono::milliseconds(static_cast<int64_t>(sum));
  }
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
  // Adds a key the object does not hold yet, without the search an insert makes
  // (an ordered object finds a key by walking the keys before it).
  static void AppendNew(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value);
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
  // Online play: a shared PostgreSQL server (empty: the embedded database in the
  // data folder), and the local profile that "Log in" signs in with.
  std::string database;
  std::string playerName;
  std::filesystem::path playerPicture;
  bool developer = false;  // developer keys and test operations
  bool testStore = false;  // the sandbox store instead of none: no real payments either way
  bool testAds = false;    // the stand-in rewarded videos instead of none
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
  // The way out, after the last frame or an error alike: saves as going to the
  // background does, then unloads every scene while the rest of the engine
  // still stands (left to exit, the scenes would outlive what they use).
  void Exit();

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
