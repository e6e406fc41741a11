#include "shop/in_app.h"

#include "engine/scene.h"

void ActorInApp::Setup() { inst = this; }

void ActorInApp::OnDestroy() {
  if (inst == this) inst = nullptr;
  engine::Actor::OnDestroy();
}

void ActorInApp::PurchaseCurrency(const std::string& /*productID*/) {
  ActorInApp* self = inst;
  if (!self || !self->storeReady_) return;
  self->purchaseProcessingResult = PurchaseProcessingResult::Pending;
}

bool ActorInApp::ResultComplete() {
  return !inst || inst->purchaseProcessingResult == PurchaseProcessingResult::Complete;
}

TARVELLE_REGISTER_COMPONENT(ActorInApp);
