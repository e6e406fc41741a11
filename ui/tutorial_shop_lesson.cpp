// The shop lesson: once the free run is over and the main machine's spins are
// gone, the hero points at the shop button, a tutorial shop opens, and any of
// its offers gives 100 spins for free. It ends the tutorial (step 100).
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/segments.h"
#include "slots/slot_records.h"
#include "slots/slot_screen_hud.h"
#include <nlohmann/json.hpp>

#include "ui/actor_info.h"
#include "ui/actor_tooltip.h"
#include "ui/const_tooltips.h"
#include "ui/tutorial_lessons.h"
#include "ui/tutorial_shop_lesson.h"

using engine::GameObject;
using engine::NextFrame;
using engine::Routine;
using engine::WaitUntil;

namespace {

int Step() { return save::LiveAsset(DataSaveGame::inst).tooltipStep; }
DataSaveSlotMachine& Spins() { return save::LiveAsset(DataSaveSlotMachine::inst); }

constexpr engine::Vec3 kPanelAt{540, 960, 0};
constexpr double kOfferLands = 0.6;

Routine ShopTrigger(ActorTooltip& a, Entity e, EnumAI own) {
  ActorTooltip_Behaviour_shop* shop = a.shopState();
  {
    WaitUntil until{[] { return Step() >= ConstTooltips::stepEndTolltipsStart && Step() < ConstTooltips::stepFullEndEndTolltips; }};
    co_await until;
  }
  {
    WaitUntil until{[] { return Spins().RotationCount() == 0; }};
    co_await until;
  }
  {
    WaitUntil until{[] { return LiveInputLayer::curLayerPhysicsString == "LayerSlotsMachine"; }};
    co_await until;
  }
  {
    WaitUntil until{[shop] { return !shop || shop->curState != Step(); }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, own);
  co_await NextFrame{};
}

MonoMouseOnTriggerEnterButton* ShopButton() {
  ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get();
  MonoGo* go = hud ? hud->monoGo.Get() : nullptr;
  GameObject* o = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

Routine ShopLesson(ActorTooltip& a) {
  if (Step() != ConstTooltips::stepEndTolltipsStart) {
    co_await NextFrame{};
    co_return;
  }
  {
    WaitUntil until{[] { return IDentity::actorMouseController.Get() != nullptr; }};
    co_await until;
  }
  if (ActorTooltip_Behaviour_shop* shop = a.shopState()) shop->curState = Step();
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(0.9);
  a.InputLayer("LayerTooltip");
  a.CreateTextHero(1, "txt_tooltip_013");
  co_await a.WaitForTap();
  a.DellTextHero();
  co_await a.WaitTime(0.3);
  {
    const engine::Vec3 at = TutorialStaging::ObjectPosition("buttonShop", {651, 1881, 0});
    a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  }
  a.InputLayer("LayerSlotsMachine");
  if (MonoMouseOnTriggerEnterButton* b = ShopButton()) {
    engine::Layer* layer = IDentity::actorUI_SlotsMachine->layer;
    b->SetAction([layer](Entity) { TutorialShopPanel::Open(layer); });
  } else {
    engine::Log().error("tutorial: the slot screen has no shop button");
  }
  co_await a.WaitForTap();
  a.DellTooltip();
  // Only the lesson's own panel counts, not some other popup on the shop layer.
  co_await a.WaitInputLayer("UI_Shop");
  {
    WaitUntil until{[] { return TutorialShopPanel::IsOpen(); }};
    co_await until;
  }
  a.InputLayer("LayerTooltip");
  a.CreateTextHero(2, "txt_tooltip_014");
  co_await a.WaitForTap();
  a.DellTextHero();
  {
    const engine::Vec3 at = TutorialStaging::ObjectPosition("tutorialShopOffer0", {582, 1234, 0});
    a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  }
  a.InputLayer("UI_Shop");
  co_await a.WaitForTap();
  a.DellTooltip();
  // The offer's button acts once its press has played: let it land before the
  // end, so the gift falls inside the lesson (a miss ends the lesson anyway).
  {
    const double until = engine::Time::time + kOfferLands;
    WaitUntil landed{[until] { return !TutorialShopPanel::IsOpen() || engine::Time::time >= until; }};
    co_await landed;
  }
  save::LiveAsset(DataSaveGame::inst).tooltipStep = ConstTooltips::stepFullEndEndTolltips;
  co_await NextFrame{};
}

struct Panel {
  GoRef panel, dimmer;
  bool gift = false;  // opened inside the lesson: its 100 spins are still to give
};
Panel& OpenPanel() {
  static Panel p;
  return p;
}

void ClosePanel() {
  Panel& p = OpenPanel();
  if (GameObject* o = p.panel.Get()) engine::SceneManager::Get().Destroy(o);
  if (GameObject* o = p.dimmer.Get()) engine::SceneManager::Get().Destroy(o);
  p = {};
}

// However the panel ends (an offer, its close button, or either after the
// lesson has ended on a missed tap), the gift is given once and the slot
// screen's shop button opens the shop again.
void EndPanel() {
  if (!OpenPanel().panel) return;
  if (OpenPanel().gift) {
    DataSaveSlotMachine& spins = Spins();
    spins.RotationCount(spins.RotationCount() + 100);
  }
  if (ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get()) hud->SetShop();
  engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
  ClosePanel();
}

// Between the clean-up and the shop lesson: the help overlay, then the spins.
nlohmann::ordered_json IdleWait() {
  const int step = Step();
  if (step < ConstTooltips::stepEndTolltipsStart || step >= ConstTooltips::stepFullEndEndTolltips) return nullptr;
  if (ActorInfo_type_main* info = IDentity::actorInfo_type_main.Get(); info && info->shownArrow >= 0)
    return {{"tap", "screen"}};
  if (LiveInputLayer::curLayerPhysicsString == "info") return nullptr;
  if (LiveInputLayer::curLayerPhysicsString != "LayerSlotsMachine") return {{"goal", "slot machine"}};
  if (Spins().RotationCount() > 0) return {{"press", "lever"}};
  return nullptr;
}

const bool registered = [] {
  TutorialLessons::shop = ShopLesson;
  TutorialLessons::shopTrigger = ShopTrigger;
  TutorialLessons::idleWait = IdleWait;
  return true;
}();

}  // namespace

namespace TutorialShopPanel {

bool IsOpen() { return static_cast<bool>(OpenPanel().panel); }

void Open(engine::Layer* layer) {
  if (IsOpen() || !layer) return;
  auto& sm = engine::SceneManager::Get();
  Panel& p = OpenPanel();
  if (engine::Assets::Exists("templates", "UI_Shadow"))
    if (GameObject* d = sm.Instantiate("UI_Shadow", layer, {540, 960, 0})) {
      p.dimmer = d;
      if (auto* s = d->GetComponentInChildren<engine::Sprite>(true)) {
        engine::Color c = s->color;
        c.a = 1.0f;
        HelperBuffers::AddChangeColor(s, c, 0.13f, TypeTween::Linear);
      }
    }
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  GameObject* panel = engine::Assets::Exists("templates", "tooltipUI_Shop")
                          ? sm.Instantiate("tooltipUI_Shop", layer, kPanelAt)
                          : nullptr;
  if (!panel) {
    engine::Log().error("tutorial: template 'tooltipUI_Shop' is missing");
    ClosePanel();
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
    return;
  }
  p.panel = panel;
  // Free spins only from the lesson's panel: one opened past step 100 gives none.
  const int step = save::LiveAsset(DataSaveGame::inst).tooltipStep;
  p.gift = step >= ConstTooltips::stepEndTolltipsStart && step < ConstTooltips::stepFullEndEndTolltips;
  MonoGo* go = panel->GetComponentInChildren<MonoGo>(true);
  if (!go) return;
  if (!go->goList.empty())
    if (GameObject* c = go->goList[0].Get())
      if (auto* close = c->GetComponent<MonoMouseOnTriggerEnterButton>())
        close->SetAction([](Entity) { EndPanel(); });
  for (GoRef& ref : go->goList2)
    if (GameObject* o = ref.Get())
      if (auto* offer = o->GetComponent<MonoMouseOnTriggerEnterButton>())
        offer->SetAction([](Entity) { EndPanel(); });
}

}  // namespace TutorialShopPanel
