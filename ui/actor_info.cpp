/*
 * Runs an info button and the help overlay it opens as three behaviours on one AI component. Setup
 * finds or adds that component and registers them; the idle trigger waits until the button may
 * appear, the idle body shows it, and a press enables the hit behaviour, which builds the overlay
 * and steps through its arrows. Taps reach the overlay through the component's continue_ flag, set
 * by a signal and cleared before each wait. Routines hold the actor by Ref and look it up again
 * after suspending, because it can go away in between.
 */
#include "ui/actor_info.h"

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/const_tooltips.h"
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/moves.h"

TARVELLE_REGISTER_COMPONENT(ActorInfo_type);
TARVELLE_REGISTER_COMPONENT(ActorInfo_type_main);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorInfo_type_main>;

constexpr Vec3 kOverlayAt{540, 960, 0};
constexpr Vec3 kSwipeFrom{778, 942, 0};
constexpr Vec3 kSwipeTo{427, 330, 0};
// One swing of the hand takes 0.7 s plus the 0.2 s pause, so the hint repeats about every 0.9 s.
constexpr float kSwipeTime = 0.7f;
constexpr float kSwipePause = 0.2f;

// Reads the save on each call, so a wait that polls it sees the step move on.
int Step() { return save::LiveAsset(DataSaveGame::inst).tooltipStep; }

void SetShown(GoRef& ref, bool on) {
  if (GameObject* o = ref.Get()) o->SetActive(on);
}

engine::Routine StarterBody() { co_await NextFrame{}; }

// The gates are passed in order and not checked again: a raid that begins while the third one
// waits does not hold the button back.
engine::Routine IdleTrigger(Entity e, EnumAI own) {
  {
    WaitUntil until{[] { return IDentity::actorMouseController.Get() != nullptr; }};
    co_await until;
  }
  {
    WaitUntil until{[] {
      // No game-state actor counts as no raid. During a raid the gate opens if the input layer is
      // the map's.
      auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get();
      const bool raid = s && s->tagStateGame == TagStateGame::Attack;
      return !raid || LiveInputLayer::curLayerPhysicsString == "LayerMap";
    }};
    co_await until;
  }
  {
    WaitUntil until{[] { return Step() >= ConstTooltips::stepEndTolltipsStart; }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, own);
  co_await NextFrame{};
}

// Parks on a condition that stays false, so the behaviour remains active with the button armed
// until it is stopped from outside.
engine::Routine IdleBody(Self self) {
  if (ActorInfo_type_main* a = self.Get()) a->OnSprite(true);
  WaitUntil never{[] { return false; }};
  co_await never;
}

engine::Routine OverlayBody(Self self) {
  ActorInfo_type_main* a = self.Get();
  if (!a) co_return;
  engine::Broadcast(SignalOnNewPhysicsLayer{"info"});
  co_await NextFrame{};
  a = self.Get();
  if (!a) co_return;
  // Copied because the actor may be gone by the time the layer is handed back at the end.
  const std::string layerBack = a->layerInfo;
  GameObject* overlay = nullptr;
  // A missing template is logged and leaves no arrows, so the loop below is skipped and the input
  // layer is still handed back.
  if (engine::Assets::Exists("templates", a->namePrefabInfo))
    overlay = engine::SceneManager::Get().Instantiate(a->namePrefabInfo, a->layer, kOverlayAt);
  else
    engine::Log().error("info overlay: template '{}' is missing", a->namePrefabInfo);
  // go and txt point into the overlay, so this reference is tested before the arrow lists are
  // touched after a wait.
  GoRef overlayRef = overlay;
  MonoGo* go = overlay ? overlay->GetComponentInChildren<MonoGo>(true) : nullptr;
  MonoTxt* txt = overlay ? overlay->GetComponentInChildren<MonoTxt>(true) : nullptr;
  const size_t arrows = go ? go->goList.size() : 0;
  a->arrowCount = static_cast<int>(arrows);
  // With three arrows, the first two each wait for a tap and the third plays the swipe hint until
  // its tap. goList2 may be shorter than goList, hence its own bounds checks.
  for (size_t k = 0; k < arrows; ++k) {
    a = self.Get();
    if (!a || !overlayRef) co_return;
    a->shownArrow = static_cast<int>(k);
    SetShown(go->goList[k], true);
    if (k < go->goList2.size()) SetShown(go->goList2[k], true);
    if (k + 1 < arrows) {
      // Clears a tap made before this arrow appeared, which would otherwise skip it.
      a->cAI->continue_ = false;
      WaitUntil tapped{[self] {
        ActorInfo_type_main* s = self.Get();
        return !s || s->cAI->Continue();
      }};
      co_await tapped;
    } else {
      engine::TextMesh* hint = txt && !txt->descriptions.empty() ? txt->descriptions[0].Get() : nullptr;
      if (hint) hint->visible = true;
      a->cAI->continue_ = false;
      for (;;) {
        a = self.Get();
        if (!a) co_return;
        // The tap is looked at between swings, so one made as a swing starts closes the hint about
        // 0.9 s later.
        if (a->cAI->Continue()) {
          if (hint) hint->visible = false;
          break;
        }
        // Without the hand's template the loop still has to yield each frame while it waits for
        // the tap.
        if (!engine::Assets::Exists("templates", "tooltipCursorSwip")) {
          co_await NextFrame{};
          continue;
        }
        GameObject* hand = engine::SceneManager::Get().Instantiate("tooltipCursorSwip", a->layer, kSwipeFrom);
        GoRef handRef = hand;
        const Entity he = engine::EntityOf(hand);
        U::SetMoveBezierLine(he, {kSwipeFrom, kSwipeTo}, kSwipeTime, false, TypeTween::Linear, [handRef] {
          if (GameObject* h = handRef.Get()) engine::SceneManager::Get().Destroy(h);
        });
        // The move's callback destroys the hand, which empties the reference and ends this wait.
        WaitUntil gone{[handRef] { return !handRef; }};
        co_await gone;
        co_await WaitSeconds{kSwipePause};
      }
    }
    if (!overlayRef) co_return;
    SetShown(go->goList[k], false);
    if (k < go->goList2.size()) SetShown(go->goList2[k], false);
  }
  if (GameObject* o = overlayRef.Get()) engine::SceneManager::Get().Destroy(o);
  if (ActorInfo_type_main* s = self.Get()) s->shownArrow = -1;
  engine::Broadcast(SignalOnNewPhysicsLayer{layerBack});
  co_await NextFrame{};
}

}  // namespace

void ActorInfo_type::Configure(const nlohmann::json& j) {
  tagActorInfo = j.value("tagActorInfo", tagActorInfo);
  layerInfo = j.value("layerInfo", layerInfo);
  namePrefabInfo = j.value("namePrefabInfo", namePrefabInfo);
}

void ActorInfo_type::Setup() {
  Tags::Add(entity, tagActorInfo);
  auto& w = engine::World::Get();
  // An existing component is reused, so behaviours already added to the entity stay.
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : &w.Add<ComponentAI>(entity);
  monoButton = gameObject->GetComponent<MonoMouseOnTriggerEnterButton>();
  monoPictures = gameObject->GetComponent<MonoPictures>();
}

void ActorInfo_type::HandleEnable() {
  ReceiveSignal<SignalOnTapScreen>([this](const SignalOnTapScreen&) {
    if (cAI) cAI->continue_ = true;
  });
  if (auto* b = monoButton.Get()) {
    const Entity e = entity;
    // Captures the entity by value, so the action does not depend on this actor's address.
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::hit); });
  }
}

void ActorInfo_type::HandleDisable() { StopSignals(); }

void ActorInfo_type::OnSprite(bool on) {
  if (MonoPictures* p = monoPictures.Get(); p && !p->images.empty())
    if (engine::Sprite* s = p->images[0].Get()) s->visible = on;
  if (auto* b = monoButton.Get()) b->interactable(on);
}

void ActorInfo_type_main::Setup() {
  // The base must run first: it sets cAI, which the next lines dereference.
  ActorInfo_type::Setup();
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorInfo_Behaviour_Starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorInfo_Behaviour_Idle>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorInfo_Behaviour_Hit>(this));
}

void ActorInfo_type_main::HandleEnable() {
  ActorInfo_type::HandleEnable();
  // Only the island's overlay: the tutorial's clean-up opens it, whichever
  // screen's overlay was enabled last.
  if (tagActorInfo == TagActorInfo::main) IDentity::actorInfo_type_main = this;
}

ActorInfo_Behaviour_Starter::ActorInfo_Behaviour_Starter(ActorInfo_type_main* a) : GenericBeh(a) {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return StarterBody(); };
}

ActorInfo_Behaviour_Idle::ActorInfo_Behaviour_Idle(ActorInfo_type_main* a) : GenericBeh(a) {
  name = EnumAI::idle;
  trigger = [](Entity e, EnumAI own) { return IdleTrigger(e, own); };
  behaviour = [a](Entity, Entity, BehAction) { return IdleBody(Self(a)); };
  // The idle body does not end by itself, so it is stopped here.
  killBehaviour = [](Entity e) {
    UtilsProcessor::StopThisBehOld(e);
    return true;
  };
}

ActorInfo_Behaviour_Hit::ActorInfo_Behaviour_Hit(ActorInfo_type_main* a) : GenericBeh(a) {
  name = EnumAI::hit;
  // There is no trigger here; the button's press enables this behaviour.
  behaviour = [a](Entity, Entity, BehAction) { return OverlayBody(Self(a)); };
}
