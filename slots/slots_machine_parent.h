#pragma once
// What both slot machines share: the view holders, the reels, the bet chosen
// with the bet button, the auto-spin and banner flags, the outcome of the spin
// in progress, the spin sound, and the settling of a spin whose screen goes
// away before it has paid.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_event.h"
#include "engine/animation.h"
#include "engine/routine.h"
#include "framework/actor_bases.h"
#include "framework/buttons.h"
#include "framework/view_holders.h"
#include "slots/outcome_deck.h"

class ActorSlotsMachineSet;
class ActorSlotsMachineAI;

class ActorSlotsMachineParent : public ParentActorAI<ActorSlotsMachineParent> {
 public:
  ActorSlotsMachineParent();
  ~ActorSlotsMachineParent() override;

  engine::Ref<MonoPictures> monoPictures;
  std::unique_ptr<ActorSlotsMachineSet> setting;
  std::unique_ptr<ActorSlotsMachineAI> ai;
  engine::Ref<MonoTxt> monoTxt;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoListButton> monoListButton;
  engine::Ref<engine::Animator> animator;

  // The reel columns line0, line1, line2.
  std::vector<engine::Entity> entsCreator;
  bool onAutoSlot = false;
  // Auto-spin acknowledged: a lever tap now switches it off.
  bool onOnePass = false;
  // A win has ended since the banner last opened.
  bool onBunnerSpinUpWin = false;
  // The spins fell below the bet (or ran out) since the banner last opened.
  bool onBunnerSpinUp = false;
  // The right reel's run time: the spin sound lasts as long.
  float timeToEndSlot3 = 0;
  // The outcome of the spin in progress.
  SlotsSet curWInSlotsSet;

  int32_t TempX3Rotation() const { return tempX3Rotation; }
  void TempX3Rotation(int32_t value) { tempX3Rotation = value < 1 ? 1 : (value > 3 ? 3 : value); }

  // Base set-up: the machine's view holders among its children, an empty reel list.
  void Setup() override;

  virtual bool IsGoldMachine() const { return false; }

  // True while any reel of this machine is stopping.
  bool ReelsMoving() const;
  // The three reel columns on the machine's layer, in entsCreator.
  void CreateCreatorSlots();
  // A saved chip at a position: the machine's chip list and the chip's look.
  engine::Entity CreateSavedChip(engine::Vec3 position, int32_t multiplier);

  // The spin sound: clicks that slow from 0.04 s to 0.08 s apart over fullTime.
  static engine::Routine Sound(float fullTime, engine::Layer* clock);

  // ---- a spin that must pay ----
  // Called by the spin's start once the spins are spent and the outcome taken.
  void OpenSpin(int32_t bet);
  // Called by the win step once the reward has run and the outcome is gone.
  void CloseSpin() { spinOpen_ = false; }
  bool SpinOpen() const { return spinOpen_; }
  // Runs the reward of the outcome in place of the deck's head (tutorial,
  // forced lines); the main machine's is the reward table's.
  virtual engine::RoutineHandle RunSpinReward(const SlotsSet& head);
  // Queues the first refill cooldown of the machine when its queue is empty.
  virtual void QueueRefill() {}
  // Puts a chip won at this bet where the machine keeps its chips.
  virtual void PlaceWonChip(int32_t bet) { (void)bet; }
  // A won symbol still in the air: its action runs on arrival, or at once
  // when the machine settles first.
  std::shared_ptr<std::function<void()>> HoldArrival(std::function<void()> action);
  // While set the rewards act at once: no flights, no texts, no pulses.
  bool Settling() const { return settling_; }
  // The last outcome a machine paid and the gold it left pending (state dump).
  struct PaidOutcome {
    bool gold = false;  // paid on the gold machine
    SlotsSet outcome;
    int32_t amount = 0;
  };
  static inline std::optional<PaidOutcome> lastPaid;
  void RecordPaid(const SlotsSet& outcome, int32_t amount) { lastPaid = PaidOutcome{IsGoldMachine(), outcome, amount}; }

  // The screen goes away: a spin that was spent but not paid is paid now,
  // symbols in the air arrive, and the pending gold is booked, so nothing the
  // player saw is lost. Idempotent.
  void SettleOnUnload();
  // The game pauses (and may never come back): the open spin is paid as its
  // win step would, its reels rest on the line, prizes in the air are given
  // and the pending gold is booked. The screen stays: a chip already in the
  // air flies on to its place and the win step that follows pays nothing again.
  void SettleOnPause();

  // The gold machine's spin sound (the main machine keeps its own in ai).
  engine::RoutineHandle spinSound;

 protected:
  // Called by the machines once set up: the machine on screen settles when the game pauses.
  void ListenForPause();

 private:
  // Pays the open spin's outcome at its bet, takes it from the deck and queues the refill.
  void PayOpenSpin();
  // Gives every prize still in the air at once.
  void RunArrivals();
  int32_t tempX3Rotation = 1;
  bool spinOpen_ = false;
  int32_t spinBet_ = 1;
  bool settling_ = false;
  std::vector<std::shared_ptr<std::function<void()>>> arrivals_;
  AppEvent::Subscription onPause_;
};

// The current machine's layer: where the rewards' routines run.
engine::Layer* SlotsMachineLayer();
