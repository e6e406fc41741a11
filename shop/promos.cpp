#include "shop/promos.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/localization.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "shop/in_app.h"
#include "shop/shop_buttons.h"
#include "ui/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorPromo_Type_coinPack);
TARVELLE_REGISTER_COMPONENT(ActorPromo_Type_energyPack);

using engine::NextFrame;
using engine::WaitUntil;

namespace promo {

std::string FormatCountdown(float seconds) {
  if (!(seconds > 0.0f)) return {};
  const long long whole = static_cast<long long>(seconds);
  const long long rest = whole % 3600;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", whole / 3600, rest / 60, rest % 60);
  return buf;
}

PhaseLengths BuiltInLengths(const std::string& productID) {
  const auto& table = PromoConst::constDictPromo();
  const auto it = table.find(productID);
  if (it == table.end()) {
    engine::Log().error("promo '{}' has no built-in lengths", productID);
    return {};
  }
  return {it->second.productTimeWait, it->second.productTimeActive};
}

bool RemoteTermsArrived() {
  ActorLocalizationManager* loc = ActorLocalizationManager::inst.Get();
  return loc && loc->onUpdateFromGoogle;
}

namespace {

std::optional<int> TermInt(const std::string& term) {
  const auto text = localization::LocalizationPackage::Get().GetTranslation(term);
  if (!text) return std::nullopt;
  int v = 0;
  const char* b = text->data();
  const char* e = b + text->size();
  const auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc{} || end != e) return std::nullopt;
  return v;
}

// A remote value, or the built-in one with a warning when the sheet's value
// does not fit.
float RemoteHours(const std::string& term, float builtIn) {
  if (const auto hours = TermInt(term)) return static_cast<float>(*hours) * 3600.0f;
  engine::Log().warn("promo term '{}' is not a whole number of hours; using the built-in length", term);
  return builtIn;
}

}  // namespace

PhaseLengths CurrentLengths(const std::string& productID, const std::string& termWait,
                            const std::string& termActive) {
  PhaseLengths built = BuiltInLengths(productID);
  if (!RemoteTermsArrived()) return built;
  return {RemoteHours(termWait, built.wait), RemoteHours(termActive, built.active)};
}

int CurrentArtIndex(const std::string& productID, const std::string& termArt) {
  const auto& table = PromoConst::constDictPromo();
  const auto it = table.find(productID);
  const int builtIn = it == table.end() ? 0 : it->second.indexArt;
  if (!RemoteTermsArrived()) return builtIn;
  if (const auto v = TermInt(termArt)) return *v;
  engine::Log().warn("promo term '{}' is not a whole number; using art {}", termArt, builtIn);
  return builtIn;
}

}  // namespace promo

// ---- the actor ---------------------------------------------------------------

void ActorPromo_Type::Configure(const nlohmann::json& j) {
  productID = j.value("productID", productID);
  iconArtID = j.value("iconArtID", iconArtID);
  productTimeWait = j.value("productTimeWait", productTimeWait);
  productTimeActive = j.value("productTimeActive", productTimeActive);
  layerBackWork = j.value("layerBackWork", layerBackWork);
}

void ActorPromo_Type::Setup() {
  ParentActorAI::Setup();
  monoButton = gameObject->GetComponent<MonoMouseOnTriggerEnterButton>();
  monoPictures = gameObject->GetComponent<MonoPictures>();
  monoTxt = gameObject->GetComponent<MonoTxt>();
}

void ActorPromo_Type::AddStates() {
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_idle>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_Wait>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_Hit>(this));
}

void ActorPromo_Type::HandleEnable() {
  if (auto* b = monoButton.Get()) {
    const Entity e = entity;
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::hit); });
  }
}

PromoParams& ActorPromo_Type::promoParams() {
  DataSavePromo& data = save::LiveAsset(DataSavePromo::inst);
  auto it = data.dictPromo.find(productID);
  if (it == data.dictPromo.end()) {
    const promo::PhaseLengths len = promo::CurrentLengths(productID, productTimeWait, productTimeActive);
    it = data.dictPromo.emplace(productID, PromoParams{len.wait, len.active, 0}).first;
  }
  return it->second;
}

void ActorPromo_Type::OnIcon(bool on) {
  const int art = promoParams().indexArt;
  if (auto* p = monoPictures.Get())
    if (art >= 0 && static_cast<size_t>(art) < p->images.size())
      if (auto* img = p->images[art].Get()) img->enabled = on;
  if (auto* t = monoTxt.Get())
    if (!t->numParam.empty())
      if (auto* txt = t->numParam[0].Get()) txt->enabled = on;
  if (auto* b = monoButton.Get()) b->interactable(on);
}

void ActorPromo_Type::IconTick() {
  if (!onStartAi) return;
  ActorApp* app = ActorApp::single.Get();
  const bool online = app && app->onOnline;
  const bool idle = cAI && UtilsProcessor::IsRunningBehaviour(entity, EnumAI::idle);
  OnIcon(idle && online && IconPlaceReady());
}

void ActorPromo_Type_coinPack::Setup() {
  ActorPromo_Type::Setup();
  IDentity::actorPromo_Type_coinPack = this;
  AddStates();
}
void ActorPromo_Type_coinPack::HandleEnable() {
  ActorPromo_Type::HandleEnable();
  RegisterTick();
}
void ActorPromo_Type_coinPack::HandleDisable() { UnregisterTick(); }
bool ActorPromo_Type_coinPack::IconPlaceReady() const {
  if (!IDentity::layerGame.Get()) return false;
  ActorStateGame_AlphaPhysicsLayer* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return state && state->tagStateGame == TagStateGame::Main;
}

void ActorPromo_Type_energyPack::Setup() {
  ActorPromo_Type::Setup();
  IDentity::actorPromo_Type_energyPack = this;
  AddStates();
}
void ActorPromo_Type_energyPack::HandleEnable() {
  ActorPromo_Type::HandleEnable();
  RegisterTick();
}
void ActorPromo_Type_energyPack::HandleDisable() { UnregisterTick(); }
bool ActorPromo_Type_energyPack::IconPlaceReady() const { return IDentity::layerSlotsMachine.Get() != nullptr; }

// ---- states --------------------------------------------------------------------

namespace {

using Self = engine::Ref<ActorPromo_Type>;

// Sets the countdown text whenever the active time changes (checked once a frame).
Routine WatchCountdown(Self self) {
  bool first = true;
  float last = 0.0f;
  for (;;) {
    ActorPromo_Type* a = self.Get();
    if (!a) co_return;
    const float now = a->promoParams().productTimeActive;
    if (first || now != last) {
      first = false;
      last = now;
      if (auto* t = a->monoTxt.Get())
        if (!t->numParam.empty())
          if (auto* txt = t->numParam[0].Get()) txt->text = promo::FormatCountdown(now);
    }
    co_await NextFrame{};
  }
}

Routine StarterBody(ActorPromo_Type* a) {
  // Creates the entry with full phases on the very first run.
  PromoParams& p = a->promoParams();
  p.indexArt = promo::CurrentArtIndex(a->productID, a->iconArtID);
  a->layer->Run(WatchCountdown(Self(a)));
  co_await NextFrame{};
  a->onStartAi = true;
}

bool TutorialDone() {
  DataSaveGame* g = DataSaveGame::inst.get();
  return g && g->tooltipStep >= ConstTooltips::stepEndTolltipsStart;
}

Routine PhaseTrigger(ActorPromo_Type* a, EnumAI own, bool wait) {
  co_await WaitUntil{[] { return IDentity::actorMouseController.Get() != nullptr; }};
  co_await WaitUntil{TutorialDone};
  co_await WaitUntil{[a, wait] {
    const PromoParams& p = a->promoParams();
    return (wait ? p.productTimeWait : p.productTimeActive) > 0.0f;
  }};
  UtilsProcessor::EnableBehaviour(a->entity, own);
  co_await NextFrame{};
}

Routine WaitBody(ActorPromo_Type* a) {
  while (a->promoParams().productTimeWait > 0.0f) {
    a->OnIcon(false);
    a->promoParams().productTimeWait -= a->layer->DeltaTime();
    co_await NextFrame{};
  }
  a->promoParams().productTimeActive =
      promo::CurrentLengths(a->productID, a->productTimeWait, a->productTimeActive).active;
  co_await NextFrame{};
}

Routine IdleBody(ActorPromo_Type* a) {
  while (a->promoParams().productTimeActive > 0.0f) {
    a->promoParams().productTimeActive -= a->layer->DeltaTime();
    co_await NextFrame{};
  }
  a->promoParams().productTimeWait =
      promo::CurrentLengths(a->productID, a->productTimeWait, a->productTimeActive).wait;
  co_await NextFrame{};
}

MonoMouseOnTriggerEnterButton* PanelButton(MonoGo* go, size_t i) {
  if (!go || i >= go->goList.size() || !go->goList[i]) return nullptr;
  return go->goList[i]->GetComponent<MonoMouseOnTriggerEnterButton>();
}

// Shared by OK and Cancel: the panel leaves, then `after` runs and both
// objects go.
struct OpenPanel : std::enable_shared_from_this<OpenPanel> {
  engine::Ref<ActorUIBase> ui;
  Entity eShadow, ePanel;
  bool closing = false;

  void Close(std::function<void()> after) {
    if (closing) return;
    closing = true;
    // Kept alive here: destroying the panel drops the buttons' hold on it.
    auto finish = [keep = shared_from_this(), after = std::move(after)] {
      if (after) after();
      auto& sm = engine::SceneManager::Get();
      if (engine::GameObject* o = engine::ObjectOf(keep->eShadow)) sm.Destroy(o);
      if (engine::GameObject* o = engine::ObjectOf(keep->ePanel)) sm.Destroy(o);
    };
    if (ActorUIBase* p = ui.Get()) p->MoveOut(eShadow, ePanel, finish);
    else finish();
  }
};

Routine OkRoutine(std::shared_ptr<OpenPanel> panel, engine::Ref<MonoMouseOnTriggerEnterButton> ok, Self self,
                  std::shared_ptr<bool> pressed) {
  // Named first: g++ 12 destroys a capturing lambda in a co_await operand twice.
  const auto wasPressed = [pressed] { return *pressed; };
  co_await WaitUntil{wasPressed};
  if (auto* b = ok.Get()) b->interactable(false);
  ActorPromo_Type* a = self.Get();
  if (!a) co_return;
  const std::string id = a->productID;
  ActorInApp::PurchaseCurrency(id);
  co_await NextFrame{};
  co_await WaitUntil{[] { return ActorInApp::ResultComplete(); }};
  panel->Close([self, id] {
    ActorPromo_Type* a = self.Get();
    if (!a) return;
    if (ActorInApp::inst && ActorInApp::inst->purchaseProcessed) {
      // A purchase always restarts the built-in wait, remote lengths or not.
      PromoParams& p = a->promoParams();
      p.productTimeActive = 0.0f;
      p.productTimeWait = promo::BuiltInLengths(id).wait;
    }
    if (a->cAI) a->cAI->continue_ = true;
    engine::Broadcast(SignalOnNewPhysicsLayer{a->layerBackWork});
  });
}

Routine HitBody(ActorPromo_Type* a) {
  engine::Layer* layer = a->layer;
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  auto panel = std::make_shared<OpenPanel>();
  if (engine::GameObject* shadow = db::CreateShadow(layer)) {
    panel->eShadow = engine::EntityOf(shadow);
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color to = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, to, 0.5f);
    }
  }
  engine::GameObject* obj = engine::SceneManager::Get().Instantiate(a->productID, layer, {540, 2598, 0});
  a->cAI->continue_ = false;
  engine::RoutineHandle okRoutine;
  if (!obj) {
    engine::Log().error("promo panel '{}' could not be created", a->productID);
  } else {
    panel->ePanel = engine::EntityOf(obj);
    panel->ui = obj->GetComponent<ActorUIBase>();
    // Promos go through the store only.
    if (auto* crystal = obj->GetComponentInChildren<InAppMonoBuyCrystal>(true)) crystal->gameObject->SetActive(false);
    MonoGo* go = obj->GetComponentInChildren<MonoGo>(true);
    engine::Ref<MonoMouseOnTriggerEnterButton> cancel = PanelButton(go, 0);
    engine::Ref<MonoMouseOnTriggerEnterButton> ok = PanelButton(go, 1);
    auto pressed = std::make_shared<bool>(false);
    ActorApp* app = ActorApp::single.Get();
    if (auto* b = ok.Get()) {
      b->interactable(app && app->onOnline);
      b->SetAction([pressed, ok](Entity) {
        if (auto* bb = ok.Get(); bb && bb->interactable()) *pressed = true;
      });
    }
    okRoutine = layer->Run(OkRoutine(panel, ok, Self(a), pressed));
    if (auto* c = cancel.Get()) {
      c->interactable(false);
      Self self = a;
      c->SetAction([panel, cancel, self, okRoutine](Entity) mutable {
        if (auto* cc = cancel.Get()) cc->interactable(false);
        panel->Close([self, okRoutine]() mutable {
          okRoutine.Stop();
          if (ActorPromo_Type* a = self.Get()) {
            if (a->cAI) a->cAI->continue_ = true;
            engine::Broadcast(SignalOnNewPhysicsLayer{a->layerBackWork});
          }
        });
      });
    }
    if (ActorUIBase* ui = panel->ui.Get()) ui->MoveIn();  // makes Cancel usable once settled
  }
  if (!obj) {
    // Nothing to tap: give control back at once.
    engine::Broadcast(SignalOnNewPhysicsLayer{a->layerBackWork});
    if (engine::GameObject* o = engine::ObjectOf(panel->eShadow)) engine::SceneManager::Get().Destroy(o);
    a->cAI->continue_ = true;
  }
  co_await WaitUntil{[a] { return a->cAI->Continue(); }};
  okRoutine.Stop();
  co_await NextFrame{};
}

}  // namespace

void ActorPromo_Behaviour_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [a = actor](Entity, Entity, BehAction) { return StarterBody(a); };
}

void ActorPromo_Behaviour_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return PhaseTrigger(a, EnumAI::idle, false); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return IdleBody(a); };
}

void ActorPromo_Behaviour_Wait::Set() {
  name = EnumAI::Wait;
  trigger = [a = actor](Entity, EnumAI) { return PhaseTrigger(a, EnumAI::Wait, true); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return WaitBody(a); };
}

void ActorPromo_Behaviour_Hit::Set() {
  name = EnumAI::hit;
  behaviour = [a = actor](Entity, Entity, BehAction) { return HitBody(a); };
}
