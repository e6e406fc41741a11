/*
 * Links the store to the catalogue: registers what is for sale, advances the store every tick and
 * turns its reports into grants and ticket outcomes. Purchase works only after OnInitialized; it
 * files a pending ticket under the store's transaction id. ProcessPurchase or OnPurchaseFailed
 * later finds that ticket by the same id, resolves it and removes it, while the buyer watches its
 * own copy. pending_ and pendingProducts_ must change together, and Settle must follow, because
 * purchaseProcessingResult is derived from pending_.
 */
#include "shop/in_app.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "app/analytics.h"
#include "app/layer_app_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "shop/catalogue.h"
#include "shop/shop_hooks.h"
#include "shop/store_hooks.h"

namespace store = engine::store;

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

// Copies of a ticket share one outcome through the shared_ptr, so resolving the manager's copy is
// seen by the caller that holds another.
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

// The first outcome stands: a ticket already Complete stays so if Failed comes later. A ticket
// with no state is ignored. The method can be const because it writes through the pointer, not to
// it.
void PurchaseTicket::Resolve(PurchaseOutcome o) const {
  if (state_ && *state_ == PurchaseOutcome::Pending) *state_ = o;
}

namespace {

// Both parameters are taken by value, so the closure lives in the coroutine frame for the whole
// wait.
engine::Routine AfterDelay(double seconds, std::function<void()> fn) {
  co_await engine::WaitSeconds{seconds};
  fn();
}

// Everything a grant may have written, in the store's commit that also takes
// the purchase off its ledger: a run that ends later cannot lose what was paid
// for, nor have it granted again.
void KeepGrant() {
  if (LayerAppData* data = LayerAppData::inst) data->SaveRecords();
  if (ShopHooks::saveCharacters) ShopHooks::saveCharacters();
}

}  // namespace

void ActorInApp::Setup() {
  inst = this;
  std::vector<store::ProductDefinition> definitions;
  for (const auto& [id, product] : ConstProduct::products().entries)
    if (product.soldInStore) definitions.push_back({id, store::ProductKind::Consumable});
  store::Store::Get().Initialize(std::move(definitions), this);
}

void ActorInApp::HandleEnable() { RegisterTick(); }

void ActorInApp::HandleDisable() { UnregisterTick(); }

void ActorInApp::Tick() {
  const float dt = layer ? layer->DeltaTime() : engine::Time::deltaTime;
  store::Store::Get().Advance(dt);
}

void ActorInApp::OnDestroy() {
  store::Store::Get().ForgetListener(this);
  // The store will not report to this manager any more: the waits end unbought.
  // A payment that still ends stays in the ledger and is granted at the next start.
  for (auto& [id, ticket] : pending_) ticket.Resolve(PurchaseOutcome::Failed);
  pending_.clear();
  pendingProducts_.clear();
  Settle();
  // A later manager may have put itself in inst during its Setup, and must not be cleared by the
  // end of this one.
  if (inst == this) inst = nullptr;
  engine::Actor::OnDestroy();
}

void ActorInApp::OnInitialized() {
  storeReady_ = true;
  const store::Store& s = store::Store::Get();
  for (auto& [id, product] : ConstProduct::products().entries) {
    const store::Product* offered = s.FindProduct(id);
    // A product the store does not offer keeps the price and currency it had, which are 0 and
    // empty after a build.
    if (!offered || !offered->availableToPurchase) continue;
    product.priceInap = offered->localizedPrice;
    product.isoInap = offered->isoCurrencyCode;
  }
}

void ActorInApp::OnInitializeFailed(const std::string& reason) {
  storeReady_ = false;
  engine::Log().info("the store is not available: {}; nothing can be bought with money", reason);
}

// The order is grant, events, save, then ticket, so by the time a waiting buyer sees Complete the
// grant has run and the records have been handed over for saving. An unknown id also resolves its
// ticket as Complete, so no wait is left hanging.
store::ProcessingResult ActorInApp::ProcessPurchase(const store::Purchase& purchase) {
  engine::Log().debug("PurchaseProcessingResult");
  purchaseProcessed = true;
  const std::string& id = purchase.productId;
  if (Products* p = ConstProduct::products().Find(id)) {
    if (p->profitAction) p->profitAction();
    StaticMetricaEvent::SendMetricaEvent_Shop(id);
    StaticMetricaEvent::Sendcustom_firstopen_and_firstanybuy();
    // Copied now because the event may be sent after a delay, when p may no longer point to a live
    // entry.
    const float price = static_cast<float>(p->priceInap);
    const std::string iso = p->isoInap;
    auto event = [price, iso, id] { StaticMetricaEvent::SendFB_LogPurchase(price, iso, id); };
    if (layer) layer->Run(AfterDelay(kPurchaseEventDelay, std::move(event)));
    else event();
    KeepGrant();
    engine::Log().info("purchase {} of {}{}: granted", purchase.transactionId, id,
                       purchase.replayed ? " (paid in an earlier run)" : "");
  } else {
    // Not sold by this game: nothing to grant, and the store may forget it.
    engine::Log().error("the store reported a purchase of \"{}\", which the catalogue does not hold", id);
  }
  // A purchase replayed from an earlier run has no ticket in this one, so finding nothing here is
  // normal.
  if (auto it = pending_.find(purchase.transactionId); it != pending_.end()) {
    it->second.Resolve(PurchaseOutcome::Complete);
    pending_.erase(it);
    pendingProducts_.erase(purchase.transactionId);
  }
  Settle();
  return store::ProcessingResult::Complete;
}

void ActorInApp::OnPurchaseFailed(const store::Purchase& purchase, store::FailureReason reason) {
  engine::Log().info("purchase {} of {} not bought: {}", purchase.transactionId, purchase.productId,
                     store::ToString(reason));
  auto it = pending_.find(purchase.transactionId);
  if (it == pending_.end()) return;
  it->second.Resolve(reason == store::FailureReason::UserCancelled ? PurchaseOutcome::Cancelled
                                                                   : PurchaseOutcome::Failed);
  pending_.erase(it);
  pendingProducts_.erase(purchase.transactionId);
  Settle();
}

void ActorInApp::Settle() {
  purchaseProcessingResult = pending_.empty() ? PurchaseProcessingResult::Complete : PurchaseProcessingResult::Pending;
}

// Returns an already resolved Unavailable ticket when there is no ready manager, the id is unknown
// or crystal-only, or the store refuses to start. For example "buy_core" stops at the soldInStore
// test and never reaches the store.
PurchaseTicket ActorInApp::Purchase(const std::string& productID) {
  ActorInApp* self = inst;
  if (!self || !self->storeReady_) return PurchaseTicket::MakeResolved(PurchaseOutcome::Unavailable);
  const Products* p = ConstProduct::products().At(productID);
  if (!p || !p->soldInStore) return PurchaseTicket::MakeResolved(PurchaseOutcome::Unavailable);
  store::FailureReason why{};
  auto transaction = store::Store::Get().InitiatePurchase(productID, why);
  if (!transaction) {
    engine::Log().info("purchase of {} not started: {}", productID, store::ToString(why));
    return PurchaseTicket::MakeResolved(PurchaseOutcome::Unavailable);
  }
  PurchaseTicket ticket = PurchaseTicket::MakePending();
  self->pending_.emplace(*transaction, ticket);
  self->pendingProducts_.emplace(*transaction, productID);
  self->Settle();
  return ticket;
}

bool ActorInApp::ResultComplete() {
  // With no manager there is nothing to wait for, so a caller polling this is released.
  return !inst || inst->purchaseProcessingResult == PurchaseProcessingResult::Complete;
}

bool ActorInApp::StoreAvailable() { return inst && inst->storeReady_; }

bool ActorInApp::Offered(const std::string& productID) {
  if (!StoreAvailable()) return false;
  // Find rather than At: a question about an unknown id is answered with false and leaves no error
  // in the log.
  const Products* p = ConstProduct::products().Find(productID);
  const store::Product* offered = store::Store::Get().FindProduct(productID);
  return p && p->soldInStore && offered && offered->availableToPurchase;
}

void ActorInApp::ChooseStore(bool testStore, const std::filesystem::path& dataDir) {
  // An empty dataDir gives an empty ledger path rather than a bare file name, which would be
  // relative to the working directory.
  const std::filesystem::path ledger = dataDir.empty() ? std::filesystem::path() : dataDir / kLedgerFile;
  if (!testStore) {
    store::Store::Get().SetBackend(store::MakeNoStore(), ledger);
    return;
  }
  store::TestStoreConfig config;
  try {
    const nlohmann::json j = engine::Assets::LoadJson("data", kPriceTable);
    config.currency = j.value("currency", config.currency);
    config.paymentSeconds = j.value("paymentSeconds", config.paymentSeconds);
    // Prices that are not numbers are skipped one by one; a missing or non-object "prices" leaves
    // config.prices as it was.
    if (auto prices = j.find("prices"); prices != j.end() && prices->is_object())
      for (const auto& [id, price] : prices->items())
        if (price.is_number()) config.prices[id] = price.get<double>();
  } catch (const std::exception& e) {
    engine::Log().error("test store: price table unreadable ({}); it offers nothing", e.what());
  }
  store::Store::Get().SetBackend(store::MakeTestStore(std::move(config)), ledger);
}

TARVELLE_REGISTER_COMPONENT(ActorInApp);

namespace {
// Set during static initialisation, so code that buys through StoreHooks need not include this
// class. The comma expression only gives the constant a value.
const bool purchaseHook = (StoreHooks::purchase = &ActorInApp::Purchase, true);
}  // namespace
