#pragma once
// The behaviour state machine that drives most actors: an ordered list of
// states (higher index, higher priority) with trigger and body routines,
// served once per frame by the layer's ProcessorAI.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/routine.h"

using engine::Entity;
using engine::Routine;
using engine::RoutineHandle;

enum class EnumAI : int32_t {
  None = 0, Starter = 1, hit = 2, Wait = 3, Work = 4, Pause = 5, Restart = 6, Remove = 7, Win = 8, timer = 9,
  Build = 10, Destroyed = 11, Birth = 12, Tap = 13, Attack = 14, EndAttack = 15, Bonus = 16, Auto = 17,
  sceneSubRemoveAdd = 18, idle = 19, Walk = 20, Move = 21, MoveTo = 22, Zevanie = 23, Tooltip_stepShop = 24,
  online = 25, OnOpen = 26, step00 = 27, step01 = 28, step02 = 29, step03 = 30, step_Location03_Inferno = 31,
  repeat = 32, onButton = 33, OnBunner = 34, onLogin = 35, onPlay = 36, firebase_SaveLoadUnit = 37,
  firebase_LoadRandomEnemy = 38, firebase_LoadLeaderboard = 39, actualizationSelfDataBase = 40,
  firebase_LoadAttackers = 41,
};
const char* ToString(EnumAI name);

enum class BehStep : int32_t { onTrigger = 0, onSelf = 1, endWorkBeh = 2 };

// Equality and hash of state names, for maps keyed by them.
struct EqualityEnumAI {
  bool operator()(EnumAI a, EnumAI b) const { return a == b; }
  size_t operator()(EnumAI a) const { return static_cast<size_t>(static_cast<int32_t>(a)); }
  static const EqualityEnumAI Default;
};

using BehAction = std::function<void(Entity, Entity)>;
using TriggerFactory = std::function<Routine(Entity, EnumAI)>;
using BodyFactory = std::function<Routine(Entity, Entity, BehAction)>;
using KillPredicate = std::function<bool(Entity)>;

struct Behaviour {
  virtual ~Behaviour() = default;
  // Two states are never equal.
  virtual bool Equals(const Behaviour&) const { return false; }

  EnumAI name = EnumAI::None;
  bool onepunchBeh = false;
  BehStep stepBeh = BehStep::onTrigger;
  RoutineHandle handleTrigger;
  TriggerFactory trigger;
  RoutineHandle handleBehaviour;
  BodyFactory behaviour;
  KillPredicate killBehaviour;
  Entity entAnother;
  BehAction action;
};

// Base of the state classes: a state that also holds its actor.
template <class T>
struct GenericBeh : Behaviour {
  explicit GenericBeh(T* owner) : actor(owner) {}
  T* actor;
};

// A bool that other threads may set; copying it copies its value.
class AtomicFlag {
 public:
  AtomicFlag() = default;
  AtomicFlag(const AtomicFlag& o) : v_(o.v_.load()) {}
  AtomicFlag& operator=(const AtomicFlag& o) {
    v_.store(o.v_.load());
    return *this;
  }
  AtomicFlag& operator=(bool b) {
    v_.store(b);
    return *this;
  }
  operator bool() const { return v_.load(); }  // NOLINT: reads like the bool it is
  bool TestAndClear() { return v_.exchange(false); }

 private:
  std::atomic<bool> v_{false};
};

struct ComponentAI {
  RoutineHandle handleStarter;
  std::vector<std::shared_ptr<Behaviour>> arrBeh;
  int32_t indexActiveBeh = 0;
  EnumAI previousBehWork = EnumAI::None;
  // The one-shot hand-over flag ("continue"); set from any thread.
  AtomicFlag continue_;
  bool joined = false;  // guards against a second join
  // Set when a pass found nothing to do and every routine it looked at is
  // watched: the next passes skip the actor until a request, a watched
  // routine's end or a change of the list or of the active index.
  bool idle = false;
  int32_t idleIndex = 0;
  const void* idleList = nullptr;
  size_t idleSize = 0;

  bool Continue() { return continue_.TestAndClear(); }
};

class ProcessorAI : public engine::Processor {
 public:
  ProcessorAI();
  ~ProcessorAI() override;
  void OnAdd(std::span<const Entity> entities) override;
  void OnRemove(std::span<const Entity> entities) override;
  void Tick() override;
  // The most recently constructed instance.
  static inline ProcessorAI* use = nullptr;

 private:
  void Serve(Entity e, ComponentAI& c);
  // Decides whether the next pass would do nothing for the actor and, if so,
  // watches the routines that decision rests on.
  void Settle(Entity e, ComponentAI& c);

  std::shared_ptr<engine::EndFlags> ended_ = std::make_shared<engine::EndFlags>();
};

struct UtilsProcessor {
  static constexpr size_t kMaxStates = 255;  // the hand-over walks with an 8-bit counter
  static void AddBehaviour(ComponentAI& cAI, std::shared_ptr<Behaviour> newBeh);
  static void EnableBehaviour(Entity entity, EnumAI nameBehaviour, Entity entAnother = {}, BehAction action = {});
  static int GetNumBehaviour(Entity entity, EnumAI name);
  static bool IsAnyRunningBehaviour(Entity entity);
  static bool IsRunningBehaviour(Entity entity, EnumAI name);
  // True when EnableBehaviour would take a request for the state now (it is
  // neither requested nor running, and no later state is active).
  static bool TakesRequest(Entity entity, EnumAI name);
  static void StopThisBehOld(Entity entity);
  static bool CheckDontRunTwiceBeh(Entity entity, EnumAI name);
};

// A convenient maker for plain states built by the …AI list classes.
std::shared_ptr<Behaviour> MakeBehaviour(EnumAI name, BodyFactory body, TriggerFactory trigger = {},
                                         bool onepunch = false, KillPredicate kill = {});
