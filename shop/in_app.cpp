#include "shop/in_app.h"

#include "engine/scene.h"

const char* ToString(PurchaseOutcome o) {
  switch (o) {
    case PurchaseOutcome::Pending: return "pending";
    case PurchaseOutcome::Complete: return "complete";
    case PurchaseOutcome::Failed: return "failed";
    case PurchaseOutcome::Cancelled: return "cancelled";
    case PurchaseOutcome::Unavailable: return "unavailable";
  }
  return "?";
}

PurchaseTicket PurchaseTicket::MakePending() {
  PurchaseTicket t;
  t.state_ = std::make_shared<PurchaseOutcome>(PurchaseOutcome::Pending);
  return t;
}

PurchaseTicket PurchaseTicket::MakeResolved(PurchaseOutcome o) {
  PurchaseTicket t;
  t.state_ = std::make_shared<PurchaseOutcome>(o);
  return t;
}

void PurchaseTicket::Resolve(PurchaseOutcome o) const {
  if (state_ && *state_ == PurchaseOutcome::Pending) *state_ = o;
}

void ActorInApp::Setup() { inst = this; }

void ActorInApp::OnDestroy() {
  if (inst == this) inst = nullptr;
  engine::Actor::OnDestroy();
}

PurchaseTicket ActorInApp::Purchase(const std::string& /*productID*/) {
  // No store backend in this build yet: nothing is sold, nothing granted.
  return PurchaseTicket::MakeResolved(PurchaseOutcome::Unavailable);
}

bool ActorInApp::ResultComplete() {
  return !inst || inst->purchaseProcessingResult == PurchaseProcessingResult::Complete;
}

bool ActorInApp::StoreAvailable() { return inst && inst->storeReady_; }

TARVELLE_REGISTER_COMPONENT(ActorInApp);
