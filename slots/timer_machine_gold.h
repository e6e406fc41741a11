#pragma once
// The gold machine's second refill path: while the game runs and no gold spin
// is left, one spin after a day of play. The cooldown queue (which also counts
// the time away) is the first path; both run side by side.
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"

class ActorTimerMachineGold;

// The countdown; also the starter. A request for online stops it.
struct ActorTimerMachineGold_timer : GenericBeh<ActorTimerMachineGold> {
  explicit ActorTimerMachineGold_timer(ActorTimerMachineGold* a);
  void Set();
  Routine Trigger(Entity e);
  Routine Behaviour();
};

// The credit of an absence handed over in offLineTimer.
struct ActorTimerMachineGold_online : GenericBeh<ActorTimerMachineGold> {
  explicit ActorTimerMachineGold_online(ActorTimerMachineGold* a);
  void Set();
  Routine Trigger(Entity e);
  Routine Behaviour();
};

class ActorTimerMachineGold : public ParentActorAI<ActorTimerMachineGold> {
 public:
  void HandleEnable() override {}
  void Setup() override;

  // One gold spin, only while none is left.
  static void RotationUp();
  // The countdown steps timer, timer + 86400, ... that lie below offLineTimer.
  static int32_t RefillsIn(float timer, float offLineTimer);
};
