#pragma once
// The main machine's second refill path: while the game runs and the spins are
// below the cap, one spin every 180 s of play.
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"

class ActorTimerSlotMachine;

// The state list: timer, online.
class ActorTimerSlotMachineAI : public GenericActor<ActorTimerSlotMachine> {
 public:
  explicit ActorTimerSlotMachineAI(ActorTimerSlotMachine* owner);
  void Set();
  // One spin, never past the cap.
  static void RotationUp();
  // How many refills an absence of offLineTimer seconds brings with the
  // countdown at `timer`: the steps timer, timer + 180, ... below it.
  static int32_t RefillsIn(float timer, float offLineTimer);
};

class ActorTimerSlotMachine : public engine::Actor {
 public:
  std::vector<int> tags;
  std::unique_ptr<ActorTimerSlotMachineAI> ai;
  ComponentAI* cAI = nullptr;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
};
