#pragma once
// Rewarded videos for spins: the one script that talks to the ad SDK (our
// layer in engine/ads.h). It lives on the root scene for the whole run, so
// the out-of-spins banners always find it; it initialises the SDK with the
// key from the settings, forwards pause and resume, shows a video when a
// banner asks, and turns the SDK's reward into spins for the machine that
// asked.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_event.h"
#include "engine/ads.h"
#include "engine/object.h"

class IronSourceMono : public engine::ObjComponent {
 public:
  static constexpr int kSpinsPerVideo = 10;
  static constexpr float kAnswerDelay = 0.5f;
  // A video that has not answered this long gives the input back; a reward
  // that still comes later is paid all the same.
  static constexpr float kAnswerTimeout = 60.0f;

  // The one instance, set when it starts.
  static inline engine::Ref<IronSourceMono> inst;

  // The machine whose banner asked: it gets the spins, its screen the input.
  enum class Machine { main, gold };
  static const char* InputLayerOf(Machine machine);
  static const char* NameOf(Machine machine);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  bool IsRewardedVideoAvailable() const;
  // Shows a video if one is available. Watched to the end: 10 spins for the
  // machine and its input layer 0.5 s after the reward; closed, failed or not
  // available: only the input layer, 0.5 s later.
  void ShowRewardedAd(Machine machine = Machine::main);

  // Subscribed to the SDK's events now (never twice).
  bool Subscribed() const { return events_.Active(); }
  // How the last video asked for ended: "rewarded", "closed", "failed",
  // "unavailable" (none to show), or empty.
  const std::string& LastResult() const { return lastResult_; }
  nlohmann::ordered_json State() const;

 private:
  struct Video {
    unsigned id = 0;
    Machine machine = Machine::main;
    bool paid = false;       // the reward has been granted (once per video)
    bool inputBack = false;  // the machine's input layer has been given back
    std::string result;
  };

  void OnRewarded(const engine::ads::Placement& placement);
  void OnEnded(const char* result);
  static void GiveInputBack(const std::shared_ptr<Video>& video);

  engine::ads::Subscription events_;
  AppEvent::Subscription onPause_, onResume_;
  std::shared_ptr<Video> video_;
  unsigned lastId_ = 0;
  std::string lastResult_;
};
