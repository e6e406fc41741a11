#pragma once
// The home island's defence actor: it keeps the attacks list beside the
// attackers in step with the recorded attacks, and brings up the attack
// report once for every new set of attacks.
#include <cstdint>
#include <memory>

#include "framework/actor_bases.h"

class ActorDefence;

// The actor's states: the starter, then idle while attacks are recorded.
struct ActorDefenceAI : GenericActor<ActorDefence> {
  explicit ActorDefenceAI(ActorDefence* owner);
};

class ActorDefence : public ParentActorAI<ActorDefence> {
 public:
  static constexpr float kIdleRest = 1.0f;
  static constexpr engine::Vec3 kReportStart{540, 2598, 0};

  // The set of attacks (DataSaveShield::appliedSets) the report was last shown
  // for; the report comes up for a set only once a run, on whichever island
  // scene is loaded when it can.
  static inline uint32_t reportedSet = 0;

  void Setup() override;

  // The report for a new set of attacks: the scene's own window, or a fresh one
  // from "UI_Defense" once the scene's has been closed. False when no new set
  // waits or no window could be shown.
  bool OpenReport();

 private:
  std::unique_ptr<ActorDefenceAI> ai_;
};
