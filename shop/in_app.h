#pragma once
// The purchase manager. Every purchase gets a ticket of its own that ends in
// exactly one outcome, so a cancel or a failure ends that caller's wait and a
// later purchase never releases an unrelated caller. Without a ready store a
// purchase ends at once as Unavailable: nothing is granted.
#include <memory>
#include <string>

#include "engine/object.h"

enum class PurchaseProcessingResult : int32_t { Complete = 0, Pending = 1 };

enum class PurchaseOutcome : int32_t {
  Pending = 0,
  Complete = 1,     // paid and granted
  Failed = 2,       // the store refused or the payment failed
  Cancelled = 3,    // the player closed the store's dialog
  Unavailable = 4,  // no store on this machine, or the product is not offered
};
const char* ToString(PurchaseOutcome o);

class PurchaseTicket {
 public:
  PurchaseTicket() = default;
  PurchaseOutcome outcome() const { return state_ ? *state_ : PurchaseOutcome::Unavailable; }
  bool Done() const { return outcome() != PurchaseOutcome::Pending; }
  bool Bought() const { return outcome() == PurchaseOutcome::Complete; }

  // For the store side: a new pending ticket, and its one resolution.
  static PurchaseTicket MakePending();
  static PurchaseTicket MakeResolved(PurchaseOutcome o);
  // Later resolutions of an ended ticket are ignored.
  void Resolve(PurchaseOutcome o) const;

 private:
  std::shared_ptr<PurchaseOutcome> state_;
};

class ActorInApp : public engine::Actor {
 public:
  static inline ActorInApp* inst = nullptr;

  // Shared by every caller, kept for the screens that only show "busy".
  PurchaseProcessingResult purchaseProcessingResult = PurchaseProcessingResult::Complete;
  bool purchaseProcessed = false;

  void Setup() override;
  void OnDestroy() override;

  // Starts a store purchase of a catalogue id. Wait on the ticket (name the
  // predicate before co_await): when it reads Complete the grant has run.
  static PurchaseTicket Purchase(const std::string& productID);
  // The older call for callers that keep no ticket.
  static void PurchaseCurrency(const std::string& productID) { (void)Purchase(productID); }
  // True while no purchase is waiting on the store (also with no manager up).
  static bool ResultComplete();
  // True once a store is ready to sell (never with the default "none" store).
  static bool StoreAvailable();

 private:
  bool storeReady_ = false;
};
