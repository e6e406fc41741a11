#pragma once
// The second behaviour machine (namespace Core): an ordered list of states per
// actor like the first machine, but a request is decided and its body started
// inside the request call, every request passes a gate on the two global layer
// values of CurrentLayerApp, and states are either physics states (body given
// a set of entities) or UI states (body given the input that asked for them).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "framework/actor_bases.h"

namespace Core {

using engine::Entity;
using engine::Routine;
using engine::RoutineHandle;

enum class EnumNameBeh : int32_t {
  None = 0, starter = 1, hit = 2, wait = 3, Work = 4, Win = 5, Timer = 6, Build = 7, Destroyed = 8, Birth = 9,
  Tap = 10, Attack = 11, EndAttack = 12, Bonus = 13, Auto = 14, SceneSubRemoveAdd = 15, idle = 16, Walk = 17,
  move = 18, MoveTo = 19, Zevanie = 20, Tooltip_stepShop = 21, Online = 22, OnOpen = 23, step00 = 24,
  step01 = 25, step02 = 26, step03 = 27, UItap = 28, UIswipe = 29, UI_button = 30, UI_ButtonCancel = 31,
  UI_buttonBuy = 32, UI_buttons = 33,
};
const char* ToString(EnumNameBeh name);

enum class TypeBehavior : int32_t { physics = 0, ui = 1 };
enum class EnumLayerPhysics : int32_t { none = 0, main = 1 };
enum class EnumLayerUI : int32_t { UI_none = 0, UI_Free = 1, UI_SingleBehBusy = 2 };

// What a UI trigger reports.
enum class EnumInputType : int32_t { none = 0, tap = 1, swipe = 2 };
enum class EnumInputTypeDetails : int32_t { none = 0, up = 1, down = 2, left = 3, right = 4 };
enum class EnumInputPriority : int32_t { none = 0, normal = 1, high = 2, highest = 3 };
const char* ToString(EnumInputType t);

// The two global gate values; not per layer.
struct CurrentLayerApp {
  static inline ::Core::EnumLayerPhysics EnumLayerPhysics = ::Core::EnumLayerPhysics::none;
  static inline ::Core::EnumLayerUI DataUI = ::Core::EnumLayerUI::UI_none;
};

struct BehStat {
  BehStat() = default;
  BehStat(EnumNameBeh name, bool onepunch) : nameBeh(name), onepunchBeh(onepunch) {}
  EnumNameBeh nameBeh = EnumNameBeh::None;
  bool onepunchBeh = false;  // removed from the list once its body has run
};

// A gate: the layer a request must name (and that must be current; none = any)
// and the layer made current when the state starts (none = no change).
struct WorkPhysics {
  EnumLayerPhysics nameLayerPhysics = EnumLayerPhysics::none;
  EnumLayerPhysics newNameLayerPhysics = EnumLayerPhysics::none;
};
struct WorkUI {
  EnumLayerUI nameLayerUI = EnumLayerUI::UI_none;
  EnumLayerUI newNameLayerUI = EnumLayerUI::UI_none;
};

using EntitySet = std::vector<Entity>;
using TriggerFn = std::function<Routine(EnumNameBeh)>;
using KillFn = std::function<bool(Entity)>;
using BodyFn = std::function<Routine(EntitySet)>;
using BodyUIFn = std::function<Routine(EnumInputType, EnumInputTypeDetails)>;
using InputAction = std::function<void(EnumInputType, EnumInputTypeDetails)>;

struct Behaviour {
  virtual ~Behaviour() = default;
  bool onWorking = false;  // holds the actor: set on grant, cleared when the body has ended
  BehStat statBeh;
  TypeBehavior typeBehavior = TypeBehavior::physics;
  RoutineHandle handleTrigger;
  TriggerFn trigger;
  RoutineHandle handleBehaviour;
  KillFn killBehaviour;  // may the running active state be interrupted?
  std::vector<RoutineHandle> soRoutines;  // stopped with the state
  bool continue_ = false;

  // Answers the flag and clears it.
  bool OnContinue() {
    bool v = continue_;
    continue_ = false;
    return v;
  }
  void OnContinue(bool v) { continue_ = v; }
};

struct Beh : Behaviour {
  WorkPhysics workPhysicsesWork;
  EntitySet anyEnts;
  BodyFn behRoutine;
};

struct BehUI : Behaviour {
  WorkUI selfStartWorkUI;
  BodyUIFn behRoutineUI;
};

template <class T>
struct GenericBeh : Beh {
  explicit GenericBeh(T* owner) : actor(owner) {}
  T* actor;
};

template <class T>
struct GenericBehUI : BehUI {
  explicit GenericBehUI(T* owner) : actor(owner) {}
  T* actor;
};

struct ComponentAI {
  std::vector<std::shared_ptr<Behaviour>> arrBeh;
  int32_t indexActiveBeh = 0;
  // Set when a pass found nothing to do and every routine it looked at is
  // watched: the next passes skip the actor until a request, a watched
  // routine's end, a change of the list, the active index or the gate values.
  bool idle = false;
  int32_t idleIndex = 0;
  const void* idleList = nullptr;
  size_t idleSize = 0;
  EnumLayerPhysics idlePhysics = EnumLayerPhysics::none;
  EnumLayerUI idleUI = EnumLayerUI::UI_none;
};

class ProcessorAI : public engine::Processor {
 public:
  ProcessorAI();
  ~ProcessorAI() override;
  void OnAdd(std::span<const Entity> entities) override;
  void OnRemove(std::span<const Entity> entities) override;
  void Tick() override;
  static inline ProcessorAI* Inst = nullptr;  // the most recently constructed

 private:
  void Serve(Entity e, ComponentAI& c);
  // Decides whether the next pass would do nothing for the actor and, if so,
  // watches the routines that decision rests on.
  void Settle(Entity e, ComponentAI& c);

  std::shared_ptr<engine::EndFlags> ended_ = std::make_shared<engine::EndFlags>();
};

struct HelperProcessorAI {
  static constexpr size_t kMaxStates = 255;  // the hand-over walks with an 8-bit counter

  // The state the last request looked up.
  static inline Beh* beh = nullptr;
  static inline BehUI* behUI = nullptr;

  // Never lets the running state be interrupted.
  static bool wait_for_the_behavior_to_complete(Entity e);
  // Stops the active state's body and lets the request through.
  static bool quick_stop(Entity e);

  static void AddBehaviour(ComponentAI& cAI, std::shared_ptr<Beh> newBeh);
  static void AddBehaviourUI(ComponentAI& cAI, std::shared_ptr<BehUI> newBehUI);

  static bool EnableBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics);
  static bool EnableBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics, EntitySet anyEnts);
  static bool EnableBehaviourUI(Entity entity, EnumNameBeh name, EnumInputType buttonType,
                                EnumInputTypeDetails buttonTypeDetails, WorkUI workUI);
  // Gate and hand-over only: a caller that gets true starts the body itself.
  static bool CheckOnBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics);
  static bool CheckOnBehaviourUI(Entity entity, EnumNameBeh name, WorkUI workUI);
  // Hand-over alone: no gate, no layer change, no body.
  static bool CheckRunNewBehaviour(Entity entity, int index, Behaviour& state);
  static bool GetBehaviour(Entity entity, EnumNameBeh name, Behaviour*& state, int& index);

  static int GetNumBehaviour(Entity entity, EnumNameBeh name);
  static bool IsAnyRunningBehaviour(Entity entity);
  static bool IsRunningBehaviour(Entity entity, EnumNameBeh name);
  static void StopThisBeh(Entity entity);

  static RoutineHandle CoreWaitTrue(engine::Layer* layerCore, std::function<bool()> func);
};

// The gate values; the entity and name arguments are not used.
struct Check {
  static void SetLayerPhysics(Entity, EnumNameBeh, EnumLayerPhysics layer) { CurrentLayerApp::EnumLayerPhysics = layer; }
  static void SetLayerUI(Entity, EnumNameBeh, EnumLayerUI layer) { CurrentLayerApp::DataUI = layer; }
  static EnumLayerPhysics GetPhysics(Entity) { return CurrentLayerApp::EnumLayerPhysics; }
  static EnumLayerUI GetEnumLayerUI(Entity) { return CurrentLayerApp::DataUI; }
};

// Actors of the second machine: the machine's component is cached at set-up.
template <class T>
class ActorAI : public engine::Actor {
 public:
  ComponentAI* cAI = nullptr;
  static inline engine::Ref<T> single;

  static T* Instance() { return ::detail::FindOrLog(single, false); }

  void Setup() override { cAI = &engine::World::Get().Add<ComponentAI>(entity); }
};

}  // namespace Core
