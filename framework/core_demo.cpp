/*
 * Builds the state lists of the two demo actors and the routines those states run. Setup lets the
 * base class cache the machine's component and find the shared view parts before any state is
 * added to cAI. A tap reaches the tap state's action, which asks EnableBehaviourUI for the UItap
 * state, whose body flashes the picture. The swipe state's action makes no request: it stores the
 * input type in the actor, and the swipe body reads it from there. The routines hold an
 * engine::Ref and resolve it again after a wait, because the actor can be destroyed between
 * frames.
 */
#include "framework/core_demo.h"

#include <memory>

#include "engine/log.h"
#include "engine/scene.h"
#include "framework/moves.h"

using Core::EnumInputType;
using Core::EnumInputTypeDetails;
using Core::EnumLayerPhysics;
using Core::EnumLayerUI;
using Core::EnumNameBeh;
using Core::HelperProcessorAI;
using engine::Entity;
using engine::NextFrame;
using engine::Routine;

TARVELLE_REGISTER_COMPONENT(ActorMobTypeEnemy);
TARVELLE_REGISTER_COMPONENT(ActorMobTypePlayer);

namespace {

constexpr engine::Color kMagenta{1, 0, 1, 1};
constexpr engine::Color kBlack{0, 0, 0, 1};

// Suspends once, so a body built on it ends no earlier than the next frame.
Routine OneFrame() { co_await NextFrame{}; }

// Keeps the collider trigger armed with the tap state's action while it runs.
Routine TapTrigger(engine::Ref<ActorMobType> actor, Core::InputAction act) {
  // Polling is needed because a queued press takes the action out of the trigger. SetTrigger is
  // called only while interactable() is false, so an armed trigger is not given the action again
  // each frame. The Ref is resolved on each pass, which ends the loop once the actor is gone.
  for (;;) {
    ActorMobType* a = actor.Get();
    if (!a) co_return;
    if (auto* t = a->monoTriggerUITapToCollider.Get(); t && !t->interactable()) t->SetTrigger(act);
    co_await NextFrame{};
  }
}

Routine TapBody(engine::Ref<ActorMobType> actor) {
  if (ActorMobType* a = actor.Get())
    if (engine::Sprite* s = a->Picture()) s->color = kMagenta;
  co_await engine::WaitSeconds{0.5};
  // Looked up afresh: half a second has passed, and a pointer kept across the wait could refer to
  // a destroyed actor or sprite.
  if (ActorMobType* a = actor.Get())
    if (engine::Sprite* s = a->Picture()) s->color = kBlack;
  co_await NextFrame{};
}

// Arms the swipe trigger once, then holds for good: one armed trigger, one swipe.
Routine SwipeTrigger(engine::Ref<ActorMobTypePlayer> actor, Core::InputAction act) {
  if (ActorMobTypePlayer* a = actor.Get())
    if (auto* t = a->monoTriggerUISwipe.Get()) t->SetTrigger(act);
  co_await engine::WaitUntil{[] { return false; }};
}

// Takes the input type from the actor's field, not from the body's arguments, which the lambda in
// Set drops.
Routine SwipeBody(engine::Ref<ActorMobTypePlayer> actor) {
  if (ActorMobTypePlayer* a = actor.Get()) {
    engine::Log().info("  swipeType =  {}   ", Core::ToString(a->enumInputType));
    if (a->enumInputType == EnumInputType::tap) {
      engine::Vec3 from = a->gameObject->Position();
      // The path has two points, the current position and one 0.3 higher, so an actor at y = 1.0
      // is sent to y = 1.3 with x and z unchanged.
      U::SetMoveBezierLine(a->entity, {from, engine::Vec3{from.x, from.y + 0.3f, from.z}}, 2.0f, false,
                           TypeTween::Linear, [] {});
    }
  }
  co_await NextFrame{};
}

// The demo's physics states share their shape: one-frame trigger and body.
template <class S>
void SetQuiet(S& s, EnumNameBeh name) {
  // With onepunch false the state stays in the list after its body has run and can be requested
  // again.
  s.statBeh = Core::BehStat(name, false);
  // None in both fields accepts any current physics layer and leaves that layer as it is.
  s.workPhysicsesWork = {EnumLayerPhysics::none, EnumLayerPhysics::none};
  s.trigger = [](EnumNameBeh) { return OneFrame(); };
  s.behRoutine = [](Core::EntitySet) { return OneFrame(); };
  s.killBehaviour = &HelperProcessorAI::quick_stop;
}

}  // namespace

// ---- actors ----------------------------------------------------------------------

void ActorMobType::Setup() {
  Core::ActorAI<ActorMobType>::Setup();
  // Placed on the actor's object or among its children in the scene data.
  monoListSprites = gameObject->GetComponentInChildren<Core::MonoList_Picture>(true);
  monoTriggerUITapToCollider = gameObject->GetComponentInChildren<Core::MonoTriggerUI_TapToCollider>(true);
}

engine::Sprite* ActorMobType::Picture() const {
  Core::MonoList_Picture* holder = monoListSprites.Get();
  // The emptiness test has to precede the indexing below, since an empty list has no element 0.
  // The Ref found there may still resolve to null, so callers test the result.
  if (!holder || holder->listSprite.empty()) return nullptr;
  return holder->listSprite[0].Get();
}

void ActorMobTypeEnemy::Setup() {
  // Has to come first: it sets cAI, which the lines below dereference.
  ActorMobType::Setup();
  // Each actor gets its own state objects, because a state stores its owner, its working flag and
  // its routine handles.
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorMobType_BehaviorTapUI>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorIdle>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorWait>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorHit>(this));
}

void ActorMobTypePlayer::Setup() {
  ActorMobType::Setup();
  monoTriggerUISwipe = gameObject->GetComponentInChildren<Core::MonoTriggerUI_swipe>(true);
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorMobType_BehaviorTapUI>(this));
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorMobType_BehaviorSwipeUI>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorIdle>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorWait>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorHit>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorMobType_BehaviorMove>(this));
}

// ---- states ----------------------------------------------------------------------

ActorMobType_BehaviorTapUI::ActorMobType_BehaviorTapUI(ActorMobType* owner) : GenericBehUI(owner) { Set(); }

void ActorMobType_BehaviorTapUI::Set() {
  statBeh = Core::BehStat(EnumNameBeh::UItap, false);
  selfStartWorkUI = {EnumLayerUI::UI_none, EnumLayerUI::UI_none};
  const Entity ent = actor->entity;
  // Runs when the queued tap is dispatched, which can be well after the finger went down. It
  // captures the entity by value, so the check below needs nothing from the actor object.
  actionInput = [ent](EnumInputType type, EnumInputTypeDetails detail) {
    // The press may be dispatched after the actor has gone.
    if (!engine::World::Get().IsAlive(ent)) return;
    HelperProcessorAI::EnableBehaviourUI(ent, EnumNameBeh::UItap, type, detail,
                                         {EnumLayerUI::UI_none, EnumLayerUI::UI_none});
  };
  engine::Ref<ActorMobType> self = actor;
  // The lambda is stored in the state it captures, so `this` holds while it is called through that
  // state. TapTrigger takes the action by value, so the routine works on its own copy.
  trigger = [self, this](EnumNameBeh) { return TapTrigger(self, actionInput); };
  behRoutineUI = [self](EnumInputType, EnumInputTypeDetails) { return TapBody(self); };
  // Returning true lets the new request through. The trigger is switched off before the state is
  // stopped, a step the bare quick_stop of the physics states does not have.
  killBehaviour = [self](Entity e) {
    if (ActorMobType* a = self.Get())
      if (auto* t = a->monoTriggerUITapToCollider.Get()) t->interactable(false);
    HelperProcessorAI::StopThisBeh(e);
    return true;
  };
}

ActorMobType_BehaviorSwipeUI::ActorMobType_BehaviorSwipeUI(ActorMobTypePlayer* owner) : GenericBehUI(owner) {
  Set();
}

void ActorMobType_BehaviorSwipeUI::Set() {
  statBeh = Core::BehStat(EnumNameBeh::UIswipe, false);
  // The first field ties the state to the UI_Free layer, while the global value starts as UI_none.
  // The second leaves the layer unchanged.
  selfStartWorkUI = {EnumLayerUI::UI_Free, EnumLayerUI::UI_none};
  engine::Ref<ActorMobTypePlayer> self = actor;
  // Records only the kind of input and ignores the direction. After the actor has gone the Ref
  // yields null and the call does nothing.
  actionInput = [self](EnumInputType type, EnumInputTypeDetails) {
    if (ActorMobTypePlayer* a = self.Get()) a->enumInputType = type;
  };
  trigger = [self, this](EnumNameBeh) { return SwipeTrigger(self, actionInput); };
  behRoutineUI = [self](EnumInputType, EnumInputTypeDetails) { return SwipeBody(self); };
  killBehaviour = [self](Entity e) {
    if (ActorMobTypePlayer* a = self.Get())
      if (auto* t = a->monoTriggerUISwipe.Get()) t->interactable(false);
    HelperProcessorAI::StopThisBeh(e);
    return true;
  };
}

// Writes through the plain owner pointer, so the owner must still exist; actionInput makes the
// same write behind a Ref.
void ActorMobType_BehaviorSwipeUI::ActionSwipe(EnumInputType type) { actor->enumInputType = type; }

// Idle, Wait and Move differ only in the name given to SetQuiet, and requests tell them apart by
// that name.
ActorMobType_BehaviorIdle::ActorMobType_BehaviorIdle(ActorMobType* owner) : GenericBeh(owner) { Set(); }
void ActorMobType_BehaviorIdle::Set() { SetQuiet(*this, EnumNameBeh::idle); }

ActorMobType_BehaviorWait::ActorMobType_BehaviorWait(ActorMobType* owner) : GenericBeh(owner) { Set(); }
void ActorMobType_BehaviorWait::Set() { SetQuiet(*this, EnumNameBeh::wait); }

ActorMobType_BehaviorMove::ActorMobType_BehaviorMove(ActorMobType* owner) : GenericBeh(owner) { Set(); }
void ActorMobType_BehaviorMove::Set() { SetQuiet(*this, EnumNameBeh::move); }

ActorMobType_BehaviorHit::ActorMobType_BehaviorHit(ActorMobType* owner) : GenericBeh(owner) { Set(); }

// Unlike the states made by SetQuiet, this one leaves `trigger` an empty std::function, which must
// be tested before it is called. Its kill predicate refuses interruption, so a request arriving
// during the body cannot cut it short.
void ActorMobType_BehaviorHit::Set() {
  statBeh = Core::BehStat(EnumNameBeh::hit, false);
  workPhysicsesWork = {EnumLayerPhysics::none, EnumLayerPhysics::none};
  behRoutine = [](Core::EntitySet) { return OneFrame(); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}
