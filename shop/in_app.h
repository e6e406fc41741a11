#pragma once
// The purchase manager. Every purchase gets a ticket of its own that ends in
// exactly one outcome, so a cancel or a failure ends that caller's wait and a
// later purchase never releases an unrelated caller. Without a ready store a
// purchase ends at once as Unavailable: nothing is granted.
//
// The store behind it is engine::store (the "none" store by default, the test
// store with --test-store). Every paid purchase runs its catalogue grant once:
// a purchase the store reports again at start (paid in a run that ended before
// its grant) is granted then, and the game's records are written with each
// grant, in the one commit that also takes the purchase off the store's ledger.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/store.h"
#include "shop/purchase_records.h"

enum class PurchaseProcessingResult : int32_t { Complete = 0, Pending = 1 };

class ActorInApp : public engine::Actor, public engine::store::Listener {
 public:
  static inline ActorInApp* inst = nullptr;
  static constexpr double kPurchaseEventDelay = 0.2;  // the social network's purchase event, after the grant

  // Shared by every caller, kept for the screens that only show "busy".
  PurchaseProcessingResult purchaseProcessingResult = PurchaseProcessingResult::Complete;
  bool purchaseProcessed = false;

  // Registers the catalogue with the store and initialises it.
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  // The store's clock runs on this actor's frames.
  void Tick() override;
  void OnDestroy() override;

  // Store listener.
  void OnInitializeFailed(const std::string& reason) override;
  engine::store::ProcessingResult ProcessPurchase(const engine::store::Purchase& purchase) override;
  void OnPurchaseFailed(const engine::store::Purchase& purchase, engine::store::FailureReason reason) override;
  void OnInitialized() override;

  // Starts a store purchase of a catalogue id. Wait on the ticket (name the
  // predicate before co_await): when it reads Complete the grant has run.
  static PurchaseTicket Purchase(const std::string& productID);
  // The older call for callers that keep no ticket.
  static void PurchaseCurrency(const std::string& productID) { (void)Purchase(productID); }
  // True while no purchase is waiting on the store (also with no manager up).
  static bool ResultComplete();
  // True once a store is ready to sell (never with the default "none" store).
  static bool StoreAvailable();
  // True when the ready store offers this catalogue product.
  static bool Offered(const std::string& productID);

  // The purchases waiting on the store: transaction id to product id.
  const std::map<std::string, std::string>& PendingProducts() const { return pendingProducts_; }

  // Chooses this run's store: the test store (prices from the data asset
  // "StorePrices") or none, with its ledger in the data folder.
  static void ChooseStore(bool testStore, const std::filesystem::path& dataDir);
  static constexpr const char* kLedgerFile = "store_ledger.json";
  static constexpr const char* kPriceTable = "StorePrices";

 private:
  void Settle();  // the shared result follows the tickets still waiting
  bool storeReady_ = false;
  std::map<std::string, PurchaseTicket> pending_;  // by transaction id
  std::map<std::string, std::string> pendingProducts_;
};
