/*
 * Connects the game to a replaceable source of rewarded videos. Requests go through the Sdk
 * singleton to its current backend, which answers by calling the Sdk's Report methods, and those
 * update the recorded state and pass the event to the subscribers. The default backend refuses
 * every request, while the test backend plays a timed countdown on a panel, advanced by Pump.
 * Changing the backend clears the initialised state, so Init has to follow SetBackend.
 */
#include "engine/ads.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/view.h"

namespace engine::ads {

const char* ToString(Outcome o) {
  switch (o) {
    case Outcome::Rewarded: return "reward";
    case Outcome::Closed: return "close";
    case Outcome::ShowFailed: return "fail";
  }
  return "reward";
}

// Words must match exactly; anything else gives nullopt, so the caller can tell a bad word from an
// outcome.
std::optional<Outcome> OutcomeFromWord(std::string_view word) {
  if (word == "reward") return Outcome::Rewarded;
  if (word == "close") return Outcome::Closed;
  if (word == "fail") return Outcome::ShowFailed;
  return std::nullopt;
}

// ---- subscriptions -------------------------------------------------------------

Subscription& Subscription::operator=(Subscription&& o) noexcept {
  // The old subscription is dropped before the new id is taken, and the source is zeroed so that
  // one object alone unsubscribes it. Without the self check, Reset would cancel the very id being
  // kept.
  if (this != &o) {
    Reset();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void Subscription::Reset() {
  // Id 0 means no subscription, which makes a second Reset harmless.
  if (id_ != 0) Sdk::Get().Unsubscribe(id_);
  id_ = 0;
}

// ---- the none backend --------------------------------------------------------------

namespace {

class NoVideo : public Backend {
 public:
  std::string Name() const override { return "none"; }
  bool IsRewardedVideoAvailable() const override { return false; }
  // The failure is reported before this call returns, so the caller's handlers run inside its own
  // request.
  void ShowRewardedVideo(const std::string&) override {
    Sdk::Get().ReportShowFailed({509, "no video available"});
  }
};

}  // namespace

std::unique_ptr<Backend> MakeNone() { return std::make_unique<NoVideo>(); }

std::unique_ptr<Backend> MakeBackend(const std::string& name) {
  if (name == "test") return std::make_unique<TestVideo>();
  return MakeNone();
}

// ---- the SDK ---------------------------------------------------------------------------

Sdk::Sdk() : backend_(MakeNone()) {}

Sdk& Sdk::Get() {
  static Sdk sdk;
  return sdk;
}

void Sdk::SetBackend(std::unique_ptr<Backend> backend) {
  // The old backend is stopped while it still exists, which lets the test video take down its
  // panel. Subscribers stay registered across the change.
  backend_->Stop();
  backend_ = backend ? std::move(backend) : MakeNone();
  initialized_ = false;
  last_.clear();
  shown_ = 0;
  rewardedThisShow_ = false;
}

void Sdk::Init(const Settings& settings) {
  settings_ = settings;
  backend_->Init(settings);
  initialized_ = true;
  // The key and unit belong to the game's account: whether they are set, never their values.
  Log().info("ads: rewarded videos from the '{}' backend (application key {}, rewarded unit {})", backend_->Name(),
             settings.appKey.empty() ? "not set" : "set", settings.rewardedUnit.empty() ? "not set" : "set");
}

void Sdk::ValidateIntegration() const {
  Log().debug("ads: integration of the '{}' backend: {}", backend_->Name(),
              backend_->Name() == "none" ? "no video source, videos are never available" : "ready");
}

void Sdk::ShowRewardedVideo() {
  // This only warns; the request still reaches the backend.
  if (!initialized_) Log().warn("ads: a video was asked for before the SDK was initialised");
  backend_->ShowRewardedVideo(settings_.rewardedUnit);
}

void Sdk::OnApplicationPause(bool paused) {
  paused_ = paused;
  backend_->SetPaused(paused);
}

void Sdk::Pump(float dt) {
  // Pausing withholds time from the backend, so a test video's countdown stands still until
  // resume.
  if (!paused_) backend_->Pump(dt);
}

Subscription Sdk::Subscribe(Handlers handlers) {
  // Ids count upwards and are not handed out again after Unsubscribe, so an old id cannot match a
  // newer subscriber.
  const uint64_t id = nextId_++;
  subscribers_.emplace_back(id, std::make_shared<Handlers>(std::move(handlers)));
  return Subscription(id);
}

void Sdk::Unsubscribe(uint64_t id) {
  std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

template <class F>
void Sdk::Each(F&& f) {
  // A handler may subscribe or unsubscribe: walk a copy, skipping the ones gone meanwhile.
  const auto copy = subscribers_;
  // The copy shares ownership of the handlers, so one that unsubscribes itself stays alive until
  // its call returns. One added during the walk first hears the next event.
  for (const auto& [id, h] : copy) {
    const bool live = std::any_of(subscribers_.begin(), subscribers_.end(), [id = id](const auto& s) { return s.first == id; });
    if (live) f(*h);
  }
}

void Sdk::ReportOpened() {
  ++shown_;
  rewardedThisShow_ = false;
  Each([](Handlers& h) {
    if (h.opened) h.opened();
  });
}

void Sdk::ReportClosed() {
  // A close after a reward leaves "rewarded" as the last event; "closed" is recorded only when
  // this show gave none.
  if (!rewardedThisShow_) last_ = "closed";
  Each([](Handlers& h) {
    if (h.closed) h.closed();
  });
}

void Sdk::ReportAvailabilityChanged(bool available) {
  Each([available](Handlers& h) {
    if (h.availabilityChanged) h.availabilityChanged(available);
  });
}

void Sdk::ReportRewarded(const Placement& placement) {
  rewardedThisShow_ = true;
  last_ = "rewarded";
  Each([&placement](Handlers& h) {
    if (h.rewarded) h.rewarded(placement);
  });
}

// A failed show does not raise the count of videos shown, which grows only in ReportOpened.
void Sdk::ReportShowFailed(const Error& error) {
  last_ = "failed";
  Each([&error](Handlers& h) {
    if (h.showFailed) h.showFailed(error);
  });
}

nlohmann::ordered_json Sdk::State() const {
  nlohmann::ordered_json j;
  j["backend"] = backend_->Name();
  j["initialized"] = initialized_;
  j["appKeySet"] = !settings_.appKey.empty();
  j["rewardedUnitSet"] = !settings_.rewardedUnit.empty();
  j["available"] = backend_->IsRewardedVideoAvailable();
  j["showing"] = backend_->Showing();
  if (const auto c = backend_->Countdown()) j["countdown"] = *c;
  else j["countdown"] = nullptr;
  j["videosShown"] = shown_;
  j["lastEvent"] = last_.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(last_);
  // The backend's state is kept in a named object because items() refers to it throughout the
  // loop. Its keys are written last and replace equal ones above.
  const nlohmann::ordered_json own = backend_->State();
  for (auto& [k, v] : own.items()) j[k] = v;
  return j;
}

// ---- the test video -----------------------------------------------------------------

TestVideo* CurrentTestVideo() { return dynamic_cast<TestVideo*>(&Sdk::Get().backend()); }

// Ends the video silently: no close or reward reaches the subscribers.
void TestVideo::Stop() {
  showing_ = false;
  HidePanel();
}

void TestVideo::ShowRewardedVideo(const std::string&) {
  // A second request fails without disturbing the running video or using up the outcome set for
  // the next one.
  if (showing_) {
    Sdk::Get().ReportShowFailed({1, "a video is showing already"});
    return;
  }
  // The chosen outcome serves one request, then falls back to Rewarded. A chosen failure returns
  // before anything opens, so neither an opened nor a closed event follows.
  current_ = next_;
  next_ = Outcome::Rewarded;
  if (current_ == Outcome::ShowFailed) {
    Log().info("ads: the test video failed to show, as asked");
    Sdk::Get().ReportShowFailed({520, "the test video was told to fail"});
    return;
  }
  // The state and panel are ready before the reports, so a handler that asks sees a video showing
  // with its full time left.
  showing_ = true;
  elapsed_ = 0;
  ShowPanel();
  Sdk::Get().ReportOpened();
  Sdk::Get().ReportAvailabilityChanged(false);
}

void TestVideo::Pump(float dt) {
  if (!showing_) return;
  // A negative step counts as zero, so the countdown cannot run backwards.
  elapsed_ += std::max(dt, 0.0f);
  UpdatePanel();
  // A video due to be closed ends at the fraction kCloseAt of its length; a rewarded one runs to
  // the end.
  const float end = current_ == Outcome::Closed ? kSeconds * kCloseAt : kSeconds;
  if (elapsed_ >= end) End();
}

void TestVideo::End() {
  // Handlers run after the video has ended and its panel is gone. The reward is reported before
  // the close, and availability returns last.
  showing_ = false;
  HidePanel();
  Sdk& sdk = Sdk::Get();
  if (current_ == Outcome::Rewarded) sdk.ReportRewarded({kRewardName, kRewardAmount});
  else Log().info("ads: the test video was closed before its end, as asked");
  sdk.ReportClosed();
  sdk.ReportAvailabilityChanged(true);
}

std::optional<float> TestVideo::Countdown() const {
  if (!showing_) return std::nullopt;
  return std::max(kSeconds - elapsed_, 0.0f);
}

nlohmann::ordered_json TestVideo::State() const {
  return {{"next", ToString(next_)}, {"panel", !panel_.expired()}};
}

// A missing template or an exception is logged and goes no further: the video keeps its timing and
// events without a panel.
void TestVideo::ShowPanel() {
  auto& sm = SceneManager::Get();
  try {
    if (!Assets::Exists("templates", kTemplate)) {
      Log().error("ads: the test video's panel '{}' is missing; the video runs unseen", kTemplate);
      return;
    }
    if (GameObject* o = sm.Instantiate(kTemplate, sm.Persistent().layer.get(), {540, 960, 0}))
      panel_ = o->shared_from_this();
  } catch (const std::exception& e) {
    Log().error("ads: the test video's panel could not be made: {}", e.what());
  }
  // Fills in the countdown at once instead of leaving the template's text until the first Pump.
  UpdatePanel();
}

void TestVideo::UpdatePanel() {
  auto panel = panel_.lock();
  if (!panel || panel->Destroyed()) return;
  const float left = std::max(kSeconds - elapsed_, 0.0f);
  if (GameObject* c = panel->FindChild("adCountdown"))
    if (auto* t = c->GetComponent<TextMesh>()) t->text = std::to_string(static_cast<int>(std::ceil(left)));
  // Rounding up shows 3 with 2.1 s left and reaches 0 only when the time is up; the bar uses the
  // unrounded time.
  if (GameObject* b = panel->FindChild("adProgress"))
    if (auto* s = b->GetComponent<Sprite>()) s->SetFillAmount(elapsed_ / kSeconds);
}

void TestVideo::HidePanel() {
  // The panel is held weakly and may already have been destroyed elsewhere, so it is checked
  // before being destroyed here.
  auto panel = panel_.lock();
  panel_.reset();
  if (panel && !panel->Destroyed()) SceneManager::Get().Destroy(panel.get());
}

}  // namespace engine::ads
