#pragma once
// The gold machine: a second three-reel machine with its own spins (one a
// day), a fixed bet of 10, x6 chips, its own coin counts and a shop panel.
// No bet button, no auto-spin, no out-of-spins banner.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "slots/slots_machine_parent.h"
#include "slots/win_animation.h"

class ActorSlotsMachineGold;

// Starter: the reels and the saved x6 chips.
struct ActorSlotsMachineGold_starter : GenericBeh<ActorSlotsMachineGold> {
  explicit ActorSlotsMachineGold_starter(ActorSlotsMachineGold* a);
  void Set();
  Routine Behaviour();
};

// The pull: the lever's animation, then the spin; not available without a spin
// or while reels turn.
struct ActorSlotsMachineGold_hit : GenericBeh<ActorSlotsMachineGold> {
  explicit ActorSlotsMachineGold_hit(ActorSlotsMachineGold* a);
  void Set();
  Routine Behaviour();
};

// The spin's start: spends one gold spin and stops the reels on the line.
struct ActorSlotsMachineGold_OnWork : GenericBeh<ActorSlotsMachineGold> {
  explicit ActorSlotsMachineGold_OnWork(ActorSlotsMachineGold* a);
  void Set();
  Routine Behaviour();
};

// The win: the reward, the coins, the deck's head out and the day's refill.
struct ActorSlotsMachineGold_OnWin : GenericBeh<ActorSlotsMachineGold> {
  explicit ActorSlotsMachineGold_OnWin(ActorSlotsMachineGold* a);
  void Set();
  Routine Trigger(Entity e);
  Routine Behaviour();
};

class ActorSlotsMachineGold : public ActorSlotsMachineParent {
 public:
  static inline engine::Ref<ActorSlotsMachineGold> inst;
  std::vector<int> tags;
  // The input layer the shop panel gives back when it closes.
  std::string layerBackWork;

  void Configure(const nlohmann::json& j) override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Setup() override;

  bool IsGoldMachine() const override { return true; }
  engine::RoutineHandle RunSpinReward(const SlotsSet& head) override;
  void QueueRefill() override;
  void PlaceWonChip(int32_t bet) override;

  // The coins and the coin-sound time of a win of `gold`; nothing for none.
  static WinCoins Coins(int32_t gold);
  // The refill countdown, hours included; empty at 0 or below.
  static std::string RefillCaption(float seconds);
  // The tutorial's rigged spin: the last gold spin at step 19 stops on three
  // green symbols and pays the triple green.
  static bool RiggedSpin(int32_t goldSpins, int32_t tooltipStep) { return goldSpins == 1 && tooltipStep == 19; }

  // The running spin was rigged (decided once, when it started).
  bool SpinRigged() const { return spinRigged_; }
  void SpinRigged(bool rigged) { spinRigged_ = rigged; }

  // Opens and closes the gold-machine shop panel.
  void OpenShop();
  void CloseShop();

 private:
  void BindScreen();
  bool spinRigged_ = false;
  std::vector<engine::RoutineHandle> watches_;
  GoRef shopPanel_, shopShadow_;
};
