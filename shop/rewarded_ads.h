#pragma once
// Rewarded videos, as the game asks for them: is one available now, show one.
// The ad-mediation SDK sits behind one small interface; this build has no SDK,
// so its stand-in has no video and says so at once.
#include <functional>
#include <memory>

// What the game needs of an ad-mediation SDK.
class RewardedVideoService {
 public:
  virtual ~RewardedVideoService() = default;
  virtual bool IsRewardedVideoAvailable() = 0;
  // Shows a video. The service later calls exactly one of the two (or, when it
  // misbehaves, neither): rewarded when the video was watched to the end,
  // closed when it was closed early or could not be shown.
  virtual void ShowRewardedVideo(std::function<void()> rewarded, std::function<void()> closed) = 0;
};

// The stand-in: no video, ever; a show request is answered "closed" at once.
class NoRewardedVideo : public RewardedVideoService {
 public:
  bool IsRewardedVideoAvailable() override { return false; }
  void ShowRewardedVideo(std::function<void()>, std::function<void()> closed) override {
    if (closed) closed();
  }
};

class IronSourceMono {
 public:
  static constexpr int kSpinsPerVideo = 10;
  static constexpr float kAnswerDelay = 0.5f;
  // An answer this late will not come: the slot screen's input comes back anyway.
  static constexpr float kAnswerTimeout = 60.0f;

  static IronSourceMono& inst();
  // Replaces the SDK behind the game (tests, a real SDK); null puts the stand-in back.
  void SetService(std::unique_ptr<RewardedVideoService> service);

  bool IsRewardedVideoAvailable();
  // Shows a video if one is available. Watched to the end: 10 spins and the
  // slot screen's input layer 0.5 s later; closed or not shown: the input
  // layer 0.5 s later; no answer at all: the input layer after the time-out.
  void ShowRewardedAd();

 private:
  std::unique_ptr<RewardedVideoService> service_ = std::make_unique<NoRewardedVideo>();
  unsigned showId_ = 0;
};
