/*
 * Gives a house actor its parts in Setup and one mode on its first enable, chosen from the current
 * game state. In the attack state the boat and the other houses go to the mode functions set on
 * ActorHouse; in the main state ActorHouseSet wires the button and ActorHouseAI is created. Two
 * signals then steer the raid: ready-to-shoot shows the aim mark on houses whose button is on, and
 * the attack signal records the target and hides the marks. Setup must come before HandleEnable,
 * which uses the parts it found.
 */
#include "islands/house.h"

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/buttons.h"
#include "framework/helper_routine.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/segments.h"
#include "islands/house_build.h"
#include "islands/save_records_world.h"
#include "raids/raid_signals.h"

TARVELLE_REGISTER_COMPONENT(ActorHouse);

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

constexpr float kButtonBackAfter = 0.2f;
constexpr float kAimTime = 0.2f;

// The first holder of a kind on the house's child objects (not the house itself).
template <class T>
T* InChildren(GameObject* o) {
  for (auto& c : o->Children())
    if (T* t = c->GetComponentInChildren<T>(true)) return t;
  return nullptr;
}

// The button turns itself off when tapped; on the home island it is back 0.2 s later.
engine::Routine ButtonGuard(engine::Ref<ActorHouse> self) {
  for (;;) {
    {
      // A lost house or button also ends the wait, so the routine can finish instead of polling
      // forever.
      WaitUntil until{[self] {
        ActorHouse* h = self.Get();
        MonoMouseOnTriggerEnterButton* b = h ? h->monoButton.Get() : nullptr;
        return !b || !b->interactable();
      }};
      co_await until;
    }
    ActorHouse* h = self.Get();
    if (!h || !h->monoButton) co_return;
    co_await WaitSeconds{kButtonBackAfter};
    // The house may have been destroyed during the pause, so it is looked up again.
    h = self.Get();
    if (!h) co_return;
    if (auto* b = h->monoButton.Get()) b->interactable(true);
  }
}

}  // namespace

const char* HouseParts::KeyOf(int kind) { return TagHouse::KeyOf(kind); }

// Looks up the world first, then the house in it. Null means there is no game data or no such
// entry; the pointer is borrowed from DataGame, which keeps the record.
SetHouse* HouseParts::Record() const {
  if (!DataGame::inst) return nullptr;
  auto world = DataGame::inst->dictWorld.find(tagWorld);
  if (world == DataGame::inst->dictWorld.end()) return nullptr;
  auto it = world->second.find(tagHouse);
  return it == world->second.end() ? nullptr : it->second.get();
}

void ActorHouse::Configure(const nlohmann::json& j) {
  tagWorld = j.value("tagWorld", tagWorld);
  tagHouse = j.value("tagHouse", tagHouse);
}

void ActorHouse::Setup() {
  Tags::Add(entity, tagWorld);
  Tags::Add(entity, tagHouse);
  if (tagHouse == TagHouse::HouseBoat) IDentity::actorHouseBoat = this;
  auto& w = engine::World::Get();
  // A ComponentAI already on the entity is reused, so states added to it are kept.
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : &w.Add<ComponentAI>(entity);
  monoGo = InChildren<MonoGo>(gameObject);
  monoTxt = InChildren<MonoTxt>(gameObject);
  monoButton = gameObject->GetComponent<MonoMouseOnTriggerEnterButton>();
  if (auto* b = monoButton.Get()) IDentity::listButton.Add(b);
  else engine::Log().error("house '{}' has no button", gameObject->name);
}

void ActorHouse::HandleEnable() {
  // Signals are subscribed on each enable because HandleDisable drops them, whereas the mode below
  // is made once.
  ReceiveSignal<SignalControlAttack>([this](const SignalControlAttack& s) { HandleSignal(s); });
  ReceiveSignal<SignalOnReadyShot>([this](const SignalOnReadyShot&) { HandleReadyShot(); });
  if (modeMade_) return;  // the states stay on the machine: one mode per actor
  modeMade_ = true;
  auto* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  const int tagStateGame = state ? state->tagStateGame : TagStateGame::Main;
  if (tagStateGame == TagStateGame::Attack) {
    if (tagHouse == TagHouse::HouseBoat) {
      if (makeBoatMode) makeBoatMode(*this);
    } else {
      IDentity::listActorHouseEnemy.Add(this);
      if (makeEnemyMode) makeEnemyMode(*this);
    }
  } else if (tagStateGame == TagStateGame::Main) {
    set_ = std::make_unique<ActorHouseSet>(this);
    ai_ = std::make_unique<ActorHouseAI>(this);
  }
}

void ActorHouse::HandleDisable() {
  rotineHandle.Stop();
  StopSignals();
}

void ActorHouse::HandleSignal(const SignalControlAttack& s) {
  // Every house that gets this signal stores the target, but just the targeted one has its button
  // turned on again.
  if (s.bonusDestroyAll) {
    if (s.target == entity)
      if (auto* b = monoButton.Get()) b->interactable(true);
    entTarget = s.target;
    return;
  }
  if (!s.offMouse) return;
  if (tagHouse == TagHouse::HouseBoat) {
    // Without an Attack state on the boat the signal is ignored.
    if (UtilsProcessor::GetNumBehaviour(entity, EnumAI::Attack) >= 0)
      UtilsProcessor::EnableBehaviour(entity, EnumAI::Attack, s.target);
    return;
  }
  if (monoGo)
    if (monoGo->goList.size() > 1)
      if (GameObject* aim = monoGo->goList[1].Get()) {
        // The mark may be destroyed within the 0.2 s shrink, so the callback goes through a
        // reference.
        GoRef ref = aim;
        HelperBuffers::AddResize(aim, {0, 0, 0}, kAimTime, TypeTween::Linear, [ref] {
          if (GameObject* a = ref.Get()) a->SetActive(false);
        });
      }
  entTarget = s.target;
}

void ActorHouse::HandleReadyShot() {
  MonoMouseOnTriggerEnterButton* b = monoButton.Get();
  // A house whose button is off shows no mark and sends no signal.
  if (!b || !b->interactable()) return;
  if (monoGo && monoGo->goList.size() > 1)
    if (GameObject* aim = monoGo->goList[1].Get()) {
      aim->transform.localScale = {0, 0, 0};
      if (!onDestroy) aim->SetActive(true);
      HelperBuffers::AddResize(aim, {1, 1, 1}, kAimTime, TypeTween::Linear);
    }
  engine::Broadcast(SignalControlAttack{false, {}, false});
}

// ---- home mode set-up ----------------------------------------------------------

ActorHouseSet::ActorHouseSet(ActorHouse* owner) : GenericActor(owner) {
  engine::Ref<ActorHouse> self = owner;
  if (owner->layer) owner->layer->Run(ButtonGuard(self));
  if (auto* b = owner->monoButton.Get()) {
    // The action keeps the entity, not the actor pointer, because it outlives this constructor.
    const Entity e = owner->entity;
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::Build); });
  }
  if (owner->tagHouse == TagHouse::HouseBoat && owner->monoGo && owner->monoGo->goList.size() > 3)
    if (GameObject* hull = owner->monoGo->goList[3].Get())
      HelperBuffers::AddSegmentAnimPrecessionGo(hull, true, {7, 15}, {2, 4},
                                                std::numeric_limits<float>::infinity(), TypeTween::Linear);
}
