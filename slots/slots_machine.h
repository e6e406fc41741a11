#pragma once
// The main slot machine: a lever pull spends the bet in spins, stops the three
// reels on the deck's next outcome and pays it; holding the lever spins on by
// itself; running out of spins opens the out-of-spins banner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/signals.h"
#include "slots/reels.h"
#include "slots/slots_machine_parent.h"

class ActorSlotsMachine;
struct SlotsBanner;

// The state list: sceneSubRemoveAdd, hit, Auto, Work, Win, OnBunner.
class ActorSlotsMachineAI : public GenericActor<ActorSlotsMachine> {
 public:
  explicit ActorSlotsMachineAI(ActorSlotsMachine* owner);
  // The running spin sound.
  engine::RoutineHandle handle;

  void Set();
  engine::Entity CreateCreatorSlots(Enums::TypeCreatorSlots typeCreator);
  // Gives reel i the stop symbol winLineSet[i]; that starts the reel.
  void StartRotateMachine(const std::vector<Enums::TypeSlot>& winLineSet);
  engine::Routine Sound(float fullTime);
};

// Wires the lever, the bet button and the machine's own displays.
class ActorSlotsMachineSet : public GenericActor<ActorSlotsMachine> {
 public:
  explicit ActorSlotsMachineSet(ActorSlotsMachine* owner);
  void Set();
  // Auto-spin off, the bet back to 1, the lever back up.
  void OffAutoSlot();

  // The bet button's step: 1 -> 2 -> 3 -> 1 with spins to spare, never above
  // the spins left.
  static int32_t NextBet(int32_t bet, int32_t rotationCount);
  // The countdown caption and time for the head of the refill queue ("" and
  // "" while none is queued).
  static std::pair<std::string, std::string> Countdown(float seconds);

 private:
  std::vector<engine::RoutineHandle> watches_;
  std::string betTxt_;
};

class ActorSlotsMachine : public ActorSlotsMachineParent {
 public:
  static inline engine::Ref<ActorSlotsMachine> inst;
  std::vector<int> tags;

  void Configure(const nlohmann::json& j) override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Setup() override;
  void HandleSignal(const AddNewLayer& signal);

  engine::RoutineHandle RunSpinReward(const SlotsSet& head) override;
  void QueueRefill() override;
  void PlaceWonChip(int32_t bet) override;

  // The stop line of a spin: the tutorial's rigged line while the step is
  // below 7 and the tutorial is up, else the outcome's own.
  static std::vector<Enums::TypeSlot> StopLine(const SlotsSet& outcome);
  // The banner may open: the tutorial is done and both flags are armed.
  bool BannerArmed() const;
  // The out-of-spins banner is on screen.
  bool bannerOpen = false;
  std::weak_ptr<SlotsBanner> openBanner;
};
