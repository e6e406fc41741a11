#include "shop/rewarded_ads.h"

#include <memory>

#include "app/layer_app.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "shop/catalogue.h"

namespace {

// Later, on the root layer (it outlives every screen); at once without one.
engine::Routine After(float seconds, std::function<void()> action) {
  co_await engine::WaitSeconds{seconds};
  action();
}

void Later(float seconds, std::function<void()> action) {
  if (LayerApp::inst) LayerApp::inst->Run(After(seconds, std::move(action)));
  else action();
}

void BackToSlots() { engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"}); }

}  // namespace

IronSourceMono& IronSourceMono::inst() {
  static IronSourceMono instance;
  return instance;
}

void IronSourceMono::SetService(std::unique_ptr<RewardedVideoService> service) {
  service_ = service ? std::move(service) : std::make_unique<NoRewardedVideo>();
}

bool IronSourceMono::IsRewardedVideoAvailable() { return service_->IsRewardedVideoAvailable(); }

void IronSourceMono::ShowRewardedAd() {
  engine::Log().debug("IronSourceMono.ShowRewardedAd");
  // One answer per show: whichever of reward, close or time-out comes first.
  auto answered = std::make_shared<bool>(false);
  const unsigned id = ++showId_;
  auto once = [answered](std::function<void()> then) {
    return [answered, then = std::move(then)] {
      if (*answered) return;
      *answered = true;
      Later(kAnswerDelay, then);
    };
  };
  if (!service_->IsRewardedVideoAvailable()) {
    engine::Log().debug("IronSourceMono: no rewarded video available");
    once(BackToSlots)();
    return;
  }
  // Without a root layer there is no clock to time out on (tools, bare tests).
  if (LayerApp::inst)
    LayerApp::inst->Run(After(kAnswerTimeout, [answered, id] {
      if (*answered) return;
      *answered = true;
      engine::Log().warn("rewarded video {} never answered: input given back", id);
      BackToSlots();
    }));
  service_->ShowRewardedVideo(once([] {
                                ConstProduct::AddSpins(kSpinsPerVideo);
                                BackToSlots();
                              }),
                              once(BackToSlots));
}
