#pragma once
// The cooldown store's queue operations, the helpers the machines, HUDs and the
// raid call, and the actor that counts the queue heads down while the game runs
// and charges the time spent away at every start and resume.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/save_records.h"
#include "framework/actor_bases.h"

// Queue operations on SaveTimings_static::cooldowns (index 0 is the head).
// Asking for the head of a missing or empty queue is a caller error: it is
// logged and answered with null / nothing instead of touching memory.
struct SaveTimingsQueues {
  static CooldownQueues& GetCooldowns() { return SaveTimings_static::cooldowns; }
  // 0 when the id has no queue.
  static int32_t Count(IDcooldowns id);
  // Appends at the end; a missing queue is made first.
  static void Enqueue(IDcooldowns id, const Cooldown& insert);
  // The head, still in the queue; null when there is none.
  static Cooldown* Peek(IDcooldowns id);
  static std::optional<Cooldown> Dequeue(IDcooldowns id);
};

const char* ToString(IDcooldowns id);

// What happens when a repeating head expires, one action per id. The
// subsystems fill it at start-up (the machines their spin refills).
struct CooldownsCallback {
  using Table = std::map<IDcooldowns, std::function<void()>>;

  static const Table& cooldownsCallback();
  // Gives the id its action; a second one for the same id replaces the first.
  static bool Set(IDcooldowns id, std::function<void()> action);
  // Runs the id's action; the store calls it right after removing an expired head.
  static void Run(IDcooldowns id);

 private:
  static Table& Held();
};

struct HelperData {
  // Seconds from dateTime to now, as an absence: 0 when the clock went back,
  // at most save::kMaxSpanSeconds.
  static double GetOfflineSeconds(save::DateTime dateTime);
  static float GetOfflineSecondsFloat(save::DateTime dateTime);
  // Charges `time` to the id's head; an expired repeating head is removed and
  // its callback runs. `time` comes back as the left-over (see DecreaseTimer).
  static void SetSystemTimeToCooldown(IDcooldowns id, float& time);
  // The head's timer, 0 without one.
  static float GetTimeCooldownToObserver(IDcooldowns id);
  static bool CooldownExist(IDcooldowns id);
  // True without a head or when the head has run out.
  static bool CooldownFinish(IDcooldowns id);
  static void SetNewCooldown(IDcooldowns id, const Cooldown& cooldown);
  // Starts the queue with `cooldown`, or adds its timer to the running head
  // (negative shortens it) and takes over its two flags.
  static void SetTimeToFirstCooldown(IDcooldowns id, const Cooldown& cooldown);
};

struct HelperTime {
  // "hh:mm:ss"; hours may take more than two digits.
  static std::string DisplayTime(float value);
  // A countdown caption: "mm:ss" under an hour, "hh:mm:ss" from an hour on, so
  // a long wait never reads as a short one. Whole seconds; a negative time
  // keeps its sign.
  static std::string DisplayCountdown(float value);
};

// One frame of the running countdown: every queue whose head is above 0 is
// charged `deltaTime`; the left-over of an expired head is dropped.
void TickCooldowns(float deltaTime);
// The catch-up pass over every queue with SaveTimings_static::offlineSeconds,
// which it then clears.
void ChargeOfflineCooldowns();

class ActorCooldowns : public ParentActorAI<ActorCooldowns> {
 public:
  void HandleEnable() override {}
  void Setup() override;
};
