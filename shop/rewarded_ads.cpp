/*
 * Connects the ad SDK to the slot machines: it asks for a rewarded video, pays spins to the
 * machine that asked, and returns input to that machine's screen. One component claims the shared
 * instance in Awake and listens to the SDK while enabled. Each request creates a shared record,
 * and the reward, close, failure and timeout paths all work on it. Two flags on that record make
 * the payment and the return of input happen once each, in whatever order the SDK answers. The
 * banner and the state dump reach the component through hooks installed during static
 * initialization.
 */
#include "shop/rewarded_ads.h"

#include <memory>

#include "app/actor_app.h"
#include "app/identity.h"
#include "app/layer_app.h"
#include "app/signals.h"
#include "build_paths.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "online/online_settings.h"
#include "shop/catalogue.h"
#include "shop/shop_hooks.h"
#include "slots/slot_hooks.h"

TARVELLE_REGISTER_COMPONENT(IronSourceMono);

namespace {

// Later, on the root layer (it outlives every screen); at once without one.
engine::Routine After(float seconds, std::function<void()> action) {
  // The action is a by-value parameter, so the coroutine frame owns it for the whole wait, even
  // after the caller has returned.
  co_await engine::WaitSeconds{seconds};
  action();
}

void Later(float seconds, std::function<void()> action) {
  if (LayerApp::inst) LayerApp::inst->Run(After(seconds, std::move(action)));
  else action();
}

// What the open out-of-spins banner's video button offers, as a player sees it.
nlohmann::ordered_json VideoButton() {
  engine::GameObject* banner = engine::ObjectOf(IDentity::banner_spin_zero_up);
  // Without a live banner the result is JSON null. With one, a missing child or component just
  // leaves its key out.
  if (!banner || banner->Destroyed()) return nullptr;
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (engine::GameObject* b = banner->FindChild("bannerVideo"))
    if (auto* button = b->GetComponent<MonoMouseOnTriggerEnterButton>()) j["interactable"] = button->interactable();
  if (engine::GameObject* l = banner->FindChild("bannerVideoLabel"))
    if (auto* t = l->GetComponent<engine::TextMesh>()) j["label"] = t->text;
  return j;
}

// The slot machine's out-of-spins banner offers this layer's videos.
const bool bannerVideo = [] {
  // The constant exists so that its initializer installs the hooks. They look the instance up on
  // each call, because none exists yet at this point.
  BannerVideo::available = [] {
    IronSourceMono* ads = IronSourceMono::inst.Get();
    return ads && ads->IsRewardedVideoAvailable();
  };
  BannerVideo::show = [] {
    IronSourceMono* ads = IronSourceMono::inst.Get();
    if (!ads) return false;
    ads->ShowRewardedAd(IronSourceMono::Machine::main);
    // True means the request was passed on, not that a video played; it may still end as
    // "unavailable".
    return true;
  };
  return true;
}();

const bool stateRegistered = [] {
  engine::StateDump::Register("ads", [] {
    nlohmann::ordered_json j = engine::ads::Sdk::Get().State();
    if (IronSourceMono* ads = IronSourceMono::inst.Get()) {
      // Kept in a named variable because items() refers to the object it iterates, and a temporary
      // would be gone too early.
      const nlohmann::ordered_json script = ads->State();
      // Copied over the SDK's state, so on an equal key this component's value wins.
      for (auto& [k, v] : script.items()) j[k] = v;
    }
    j["videoButton"] = VideoButton();
    j["rating"] = ShopHooks::ratingState ? ShopHooks::ratingState() : nlohmann::ordered_json();
    return j;
  });
  return true;
}();

}  // namespace

const char* IronSourceMono::InputLayerOf(Machine machine) {
  return machine == Machine::gold ? "LayerSlotMachineGold" : "LayerSlotsMachine";
}

const char* IronSourceMono::NameOf(Machine machine) { return machine == Machine::gold ? "gold" : "main"; }

void IronSourceMono::Awake() {
  // The first component keeps the role. A later one never becomes inst, and the checks in OnEnable
  // and OnDestroy then keep it from subscribing or clearing the live one.
  if (IronSourceMono* other = inst.Get(); other && other != this) {
    engine::Log().error("a second IronSourceMono on '{}' stays idle: the one on '{}' serves the game",
                        gameObject->name, other->gameObject->name);
    return;
  }
  inst = this;
  engine::ads::Sdk& sdk = engine::ads::Sdk::Get();
  sdk.ValidateIntegration();
  engine::Log().debug("IronSourceMono: game version {}", TARVELLE_VERSION);
  sdk.Init(OnlineSettings::Current().ads);
}

void IronSourceMono::OnEnable() {
  if (inst.Get() != this) return;
  // An enable while subscribed keeps the one subscription: a second would pay every reward twice.
  if (!events_.Active()) {
    // The handlers hold a checked reference, so an SDK event that arrives after this component is
    // destroyed does nothing.
    const engine::Ref<IronSourceMono> self = this;
    engine::ads::Handlers h;
    h.opened = [] { engine::Log().debug("IronSourceMono: rewarded video opened"); };
    h.availabilityChanged = [](bool available) {
      engine::Log().debug("IronSourceMono: rewarded video available: {}", available);
    };
    h.rewarded = [self](const engine::ads::Placement& p) {
      if (IronSourceMono* s = self.Get()) s->OnRewarded(p);
    };
    h.closed = [self] {
      engine::Log().debug("IronSourceMono: rewarded video closed");
      if (IronSourceMono* s = self.Get()) s->OnEnded("closed");
    };
    h.showFailed = [self](const engine::ads::Error& e) {
      engine::Log().debug("IronSourceMono: rewarded video failed to show: {} {}", e.code, e.description);
      if (IronSourceMono* s = self.Get()) s->OnEnded("failed");
    };
    events_ = engine::ads::Sdk::Get().Subscribe(std::move(h));
  }
  // Testing onPause_ covers both subscriptions, as they are made together. If no active ActorApp
  // is found, the next enable tries again.
  if (!onPause_.Active())
    if (ActorApp* app = engine::SceneManager::Get().FindFirstActive<ActorApp>()) {
      onPause_ = app->disableApp.Subscribe([] {
        engine::Log().debug("IronSourceMono: the app is paused");
        engine::ads::Sdk::Get().OnApplicationPause(true);
      });
      onResume_ = app->enableApp.Subscribe([] {
        engine::Log().debug("IronSourceMono: the app is back");
        engine::ads::Sdk::Get().OnApplicationPause(false);
      });
    }
}

// Only stops listening. Answers and timeouts already scheduled on the root layer hold their own
// video record and still run.
void IronSourceMono::OnDisable() {
  events_.Reset();
  onPause_.Reset();
  onResume_.Reset();
}

void IronSourceMono::OnDestroy() {
  OnDisable();
  // A spare component must not clear the instance that is serving the game.
  if (inst.Get() == this) inst = nullptr;
}

bool IronSourceMono::IsRewardedVideoAvailable() const { return engine::ads::Sdk::Get().IsRewardedVideoAvailable(); }

void IronSourceMono::ShowRewardedAd(Machine machine) {
  engine::Log().debug("IronSourceMono.ShowRewardedAd for the {} machine", NameOf(machine));
  auto video = std::make_shared<Video>();
  // A new request replaces video_, but the delayed actions of an earlier one keep their own record
  // alive and act on that.
  video->id = ++lastId_;
  video->machine = machine;
  // Set before the SDK is asked: it may answer inside the call.
  video_ = video;
  engine::ads::Sdk& sdk = engine::ads::Sdk::Get();
  if (!sdk.IsRewardedVideoAvailable()) {
    engine::Log().debug("IronSourceMono: no rewarded video available");
    video->result = lastResult_ = "unavailable";
    // Input goes back through the same delayed path as after a real video, so the caller needs no
    // special case.
    Later(kAnswerDelay, [video] { GiveInputBack(video); });
    return;
  }
  // Without a root layer there is no clock to time out on (tools, bare tests).
  if (LayerApp::inst)
    LayerApp::inst->Run(After(kAnswerTimeout, [video] {
      // The timeout returns input only and leaves paid alone, so a reward arriving later is still
      // granted while this is the current video.
      if (video->inputBack) return;
      engine::Log().warn("rewarded video {} never answered: input given back", video->id);
      GiveInputBack(video);
    }));
  sdk.ShowRewardedVideo();
}

void IronSourceMono::OnRewarded(const engine::ads::Placement& placement) {
  // The SDK's own amount is not what the game pays.
  engine::Log().debug("IronSourceMono: rewarded '{}' {}", placement.rewardName, placement.amount);
  // The local copy ties the delayed payment to this video, even if another is requested during the
  // delay.
  const std::shared_ptr<Video> video = video_;
  if (!video) {
    engine::Log().warn("a video reward came with no video asked for: nothing granted");
    return;
  }
  if (video->paid) {
    engine::Log().warn("a second reward for rewarded video {}: ignored", video->id);
    return;
  }
  // Set now, although the spins follow after the delay, so a second reward event inside that gap
  // is already refused.
  video->paid = true;
  video->result = lastResult_ = "rewarded";
  Later(kAnswerDelay, [video] {
    if (video->machine == Machine::gold) ConstProduct::AddGoldMachineSpins(kSpinsPerVideo);
    else ConstProduct::AddSpins(kSpinsPerVideo);
    // With a reward followed by a close, both schedule this call; the first returns input and the
    // second finds inputBack set.
    GiveInputBack(video);
  });
}

void IronSourceMono::OnEnded(const char* result) {
  const std::shared_ptr<Video> video = video_;
  // An end event with no request behind it has no screen to return input to.
  if (!video) return;
  // A reward may come before or after the close; either way it stays the result.
  if (!video->paid) video->result = lastResult_ = result;
  Later(kAnswerDelay, [video] { GiveInputBack(video); });
}

void IronSourceMono::GiveInputBack(const std::shared_ptr<Video>& video) {
  if (video->inputBack) return;
  // Set before the broadcast, so a listener that leads back here cannot send the signal twice.
  video->inputBack = true;
  engine::Broadcast(SignalOnNewPhysicsLayer{InputLayerOf(video->machine)});
}

nlohmann::ordered_json IronSourceMono::State() const {
  nlohmann::ordered_json j;
  j["subscribed"] = Subscribed();
  // JSON null until a first result is recorded. The video entry below keeps describing the latest
  // request after it has ended.
  j["lastResult"] = lastResult_.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(lastResult_);
  if (video_)
    j["video"] = {{"id", video_->id},
                  {"machine", NameOf(video_->machine)},
                  {"paid", video_->paid},
                  {"inputBack", video_->inputBack}};
  else
    j["video"] = nullptr;
  return j;
}
