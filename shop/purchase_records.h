#pragma once
// A purchase's outcome and the ticket that carries it, readable by any screen
// that starts a purchase through the store.
#include <cstdint>
#include <memory>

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
