#pragma once
// The purchase manager as this build has it: no store ever becomes ready, so a
// purchase request changes nothing and a waiting caller goes on at once.
#include <string>

#include "engine/object.h"

enum class PurchaseProcessingResult : int32_t { Complete = 0, Pending = 1 };

class ActorInApp : public engine::Actor {
 public:
  static inline ActorInApp* inst = nullptr;

  PurchaseProcessingResult purchaseProcessingResult = PurchaseProcessingResult::Complete;
  bool purchaseProcessed = false;

  void Setup() override;
  void OnDestroy() override;

  // Starts a store purchase of a catalogue id; without a ready store it
  // returns at once and the result keeps its value.
  static void PurchaseCurrency(const std::string& productID);
  // True while no purchase is waiting on the store (also with no manager up).
  static bool ResultComplete();

 private:
  bool storeReady_ = false;
};
