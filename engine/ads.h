#pragma once
// Rewarded videos as an ad-mediation SDK offers them to the game: initialise
// with the application key, ask whether a video is available, show one, and
// hear its events. There are no real ads in this build. Two backends:
// - "none" (the default): no video is ever available; a show request fails.
// - "test" (--test-ads, or "ads": "test" in settings.json): a stand-in video,
//   a panel over the whole screen with a visible countdown, then the reward.
//   A test, or the script command `ads fail|close`, makes the next video fail
//   to show or close early.
// Events reach their subscribers on the main thread, from the engine's frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class GameObject;
}

namespace engine::ads {

// How a video ends; the test backend can be told what the next one does.
enum class Outcome { Rewarded, Closed, ShowFailed };
const char* ToString(Outcome o);
// "reward", "close", "fail" (the script's words); nothing for anything else.
std::optional<Outcome> OutcomeFromWord(std::string_view word);

// The reward as the SDK reports it (its amount is the SDK's own, not the game's).
struct Placement {
  std::string rewardName;
  int amount = 0;
};
struct Error {
  int code = 0;
  std::string description;
};

struct Handlers {
  std::function<void()> opened;
  std::function<void()> closed;
  std::function<void(bool)> availabilityChanged;
  std::function<void(const Placement&)> rewarded;
  std::function<void(const Error&)> showFailed;
};

// Keeps a subscription; dropping it unsubscribes.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  Subscription& operator=(Subscription&& o) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }
  void Reset();
  bool Active() const { return id_ != 0; }

 private:
  friend class Sdk;
  explicit Subscription(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

// Where the keys come from: settings, never the code.
struct Settings {
  std::string backend = "none";  // "none" or "test"
  std::string appKey;            // the mediation SDK's application key
  std::string rewardedUnit;      // the rewarded video's ad unit (placement)
};

class Sdk;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  virtual void Init(const Settings&) {}
  virtual bool IsRewardedVideoAvailable() const = 0;
  // Starts a video; it reports through the Sdk's Report* calls: opened, then
  // rewarded and closed, or closed alone; or show failed alone.
  virtual void ShowRewardedVideo(const std::string& unit) = 0;
  virtual void SetPaused(bool) {}
  // Before it is replaced: whatever it put on screen goes.
  virtual void Stop() {}
  // Once a frame with its time.
  virtual void Pump(float) {}
  virtual bool Showing() const { return false; }
  // Seconds left of the video on screen, when it has a countdown.
  virtual std::optional<float> Countdown() const { return std::nullopt; }
  // Backend-specific part of the state dump.
  virtual nlohmann::ordered_json State() const { return nlohmann::ordered_json::object(); }
};

class Sdk {
 public:
  static Sdk& Get();

  // Null puts the none backend back. Forgets the initialisation and the last result.
  void SetBackend(std::unique_ptr<Backend> backend);
  Backend& backend() { return *backend_; }
  const Backend& backend() const { return *backend_; }

  void Init(const Settings& settings);
  bool Initialized() const { return initialized_; }
  // The SDK checking its own set-up: logs what it found.
  void ValidateIntegration() const;
  bool IsRewardedVideoAvailable() const { return backend_->IsRewardedVideoAvailable(); }
  // Shows a video on the settings' rewarded unit; the events tell how it went.
  void ShowRewardedVideo();
  void OnApplicationPause(bool paused);
  // Once a frame, from the engine.
  void Pump(float dt);

  [[nodiscard]] Subscription Subscribe(Handlers handlers);
  size_t Subscribers() const { return subscribers_.size(); }

  // For backends: each event goes to every subscriber at once.
  void ReportOpened();
  void ReportClosed();
  void ReportAvailabilityChanged(bool available);
  void ReportRewarded(const Placement& placement);
  void ReportShowFailed(const Error& error);

  // The backend, the settings it was given (whether set, never the values),
  // availability, the video on screen and how the last one ended.
  nlohmann::ordered_json State() const;
  // "rewarded", "closed", "failed", or empty before any video.
  const std::string& LastEvent() const { return last_; }
  int VideosShown() const { return shown_; }

 private:
  friend class Subscription;
  Sdk();
  void Unsubscribe(uint64_t id);
  template <class F>
  void Each(F&& f);

  std::unique_ptr<Backend> backend_;
  Settings settings_;
  bool initialized_ = false;
  bool paused_ = false;
  std::string last_;
  int shown_ = 0;
  bool rewardedThisShow_ = false;
  uint64_t nextId_ = 1;
  std::vector<std::pair<uint64_t, std::shared_ptr<Handlers>>> subscribers_;
};

std::unique_ptr<Backend> MakeNone();
// "test": the stand-in video below; anything else: none.
std::unique_ptr<Backend> MakeBackend(const std::string& name);

// The stand-in video: a panel over the whole screen (object template
// "AdTestVideo", in the scene kept across loads) counting down kSeconds of game
// time, then the reward. Unavailable while one is showing.
class TestVideo : public Backend {
 public:
  static constexpr float kSeconds = 5.0f;
  // A video told to close early closes after this share of its time.
  static constexpr float kCloseAt = 0.5f;
  static constexpr const char* kTemplate = "AdTestVideo";
  static constexpr const char* kRewardName = "Spins";
  static constexpr int kRewardAmount = 10;

  std::string Name() const override { return "test"; }
  bool IsRewardedVideoAvailable() const override { return !showing_; }
  void ShowRewardedVideo(const std::string& unit) override;
  void Pump(float dt) override;
  void Stop() override;
  bool Showing() const override { return showing_; }
  std::optional<float> Countdown() const override;
  nlohmann::ordered_json State() const override;

  // What the next video does (one video only; then back to the reward).
  void SetNext(Outcome next) { next_ = next; }
  Outcome Next() const { return next_; }

 private:
  void ShowPanel();
  void UpdatePanel();
  void HidePanel();
  void End();

  bool showing_ = false;
  Outcome next_ = Outcome::Rewarded;
  Outcome current_ = Outcome::Rewarded;
  float elapsed_ = 0;
  std::weak_ptr<GameObject> panel_;  // the panel, while it is up
};

// The test backend when it is the one in use, else null.
TestVideo* CurrentTestVideo();

}  // namespace engine::ads
