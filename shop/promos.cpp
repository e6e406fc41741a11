/*
 * Runs two store offers that alternate between a waiting and an active phase, with both timers
 * kept in seconds in the save entry for the product id. The starter state sets the art index and
 * starts the countdown text. The wait and idle states then each run their own timer down and
 * refill the other, which is what the other's trigger waits for. A tap enables the hit state, and
 * a purchase there cuts the active phase short. A separate per-frame tick shows or hides the icon.
 * Setup has to come before enabling, because it finds the button that receives the tap action.
 */
#include "shop/promos.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/const_tooltips.h"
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
#include "shop/offer_popup.h"
#include "shop/shop_buttons.h"

// The base class is abstract (IconPlaceReady is pure virtual), so just the two concrete kinds are
// registered.
TARVELLE_REGISTER_COMPONENT(ActorPromo_Type_coinPack);
TARVELLE_REGISTER_COMPONENT(ActorPromo_Type_energyPack);

using engine::NextFrame;
using engine::WaitUntil;

namespace promo {

std::string FormatCountdown(float seconds) {
  // Written as a negated test so that NaN also returns empty instead of reaching the integer cast.
  if (!(seconds > 0.0f)) return {};
  // The fraction is dropped and hours do not wrap at a day: 90061.5 becomes 90061, then 25 hours
  // and a rest of 61, giving "25:01:01". A remainder of 0.5 still prints "00:00:00".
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
  // The table's values are already seconds and go out unscaled, unlike the remote terms, which are
  // hours.
  return {it->second.productTimeWait, it->second.productTimeActive};
}

// A localization manager that does not exist yet counts as not arrived, so callers use the
// built-in values.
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
  // The whole text must be one number that fits an int: "24" passes, while "24h", "1.5", " 24" and
  // an empty text do not. A minus sign is accepted.
  if (ec != std::errc{} || end != e) return std::nullopt;
  return v;
}

// A remote value, or the built-in one with a warning when the sheet's value
// does not fit.
float RemoteHours(const std::string& term, float builtIn) {
  // A term of "6" becomes 6 * 3600 = 21600 seconds.
  if (const auto hours = TermInt(term)) return static_cast<float>(*hours) * 3600.0f;
  engine::Log().warn("promo term '{}' is not a whole number of hours; using the built-in length", term);
  return builtIn;
}

}  // namespace

PhaseLengths CurrentLengths(const std::string& productID, const std::string& termWait,
                            const std::string& termActive) {
  // Looked up even when remote terms exist, since each phase may need its own fallback. An unknown
  // product is therefore logged in both cases.
  PhaseLengths built = BuiltInLengths(productID);
  if (!RemoteTermsArrived()) return built;
  return {RemoteHours(termWait, built.wait), RemoteHours(termActive, built.active)};
}

// The remote number is returned without a range check, because the picture list is not known here;
// OnIcon checks it before indexing.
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
  // Each key defaults to the field's present value, so a key absent from the JSON leaves that
  // field as it was.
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

// Called last in each kind's Setup, after the components are found. The states keep a raw pointer
// to this actor.
void ActorPromo_Type::AddStates() {
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_idle>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_Wait>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorPromo_Behaviour_Hit>(this));
}

void ActorPromo_Type::HandleEnable() {
  if (auto* b = monoButton.Get()) {
    // The action captures the entity by value, so a tap does not go through the actor pointer.
    const Entity e = entity;
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::hit); });
  }
}

// Use the returned reference at once and do not hold it across a co_await, since the entry may be
// replaced between frames. A new entry starts with both timers full and art 0.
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
  // An index outside the picture list switches no image, but the text and the button still follow
  // the flag.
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
  // Until the starter state has finished, the art index may not be set, so the icon is left alone.
  if (!onStartAi) return;
  const bool online = offers::Online();
  // Requiring the idle state itself, not just time left on the active timer, keeps the icon off
  // while another state such as the popup has taken over.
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
// The island needs both its layer and the Main game state, so the icon hides when the layer exists
// but the game is in another state.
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
// Here the existence of the slot machine layer is enough.
bool ActorPromo_Type_energyPack::IconPlaceReady() const { return IDentity::layerSlotsMachine.Get() != nullptr; }

// ---- states --------------------------------------------------------------------

namespace {

using Self = engine::Ref<ActorPromo_Type>;

// Sets the countdown text whenever the active time changes (checked once a frame).
Routine WatchCountdown(Self self) {
  // Forces the first write. With an active time of 0 the value would equal the initial last, and
  // the text already in the label would stay.
  bool first = true;
  float last = 0.0f;
  for (;;) {
    // Fetched again each frame, because the actor may be destroyed while the routine is suspended;
    // the routine then ends.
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
  // Chosen again at each start, so the index in the save is overwritten. The reference p is not
  // used after the co_await below.
  p.indexArt = promo::CurrentArtIndex(a->productID, a->iconArtID);
  // Runs on the layer as a routine of its own, so the countdown text keeps updating after the
  // starter state ends.
  a->layer->Run(WatchCountdown(Self(a)));
  co_await NextFrame{};
  a->onStartAi = true;
}

bool TutorialDone() {
  DataSaveGame* g = DataSaveGame::inst.get();
  // A save that is not loaded counts as an unfinished tutorial, which holds both phases back.
  return g && g->tooltipStep >= ConstTooltips::stepEndTolltipsStart;
}

Routine PhaseTrigger(ActorPromo_Type* a, EnumAI own, bool wait) {
  co_await WaitUntil{[] { return IDentity::actorMouseController.Get() != nullptr; }};
  co_await WaitUntil{TutorialDone};
  // Reads the entry on each poll, so the trigger also notices timers that came from a replaced
  // save.
  co_await WaitUntil{[a, wait] {
    const PromoParams& p = a->promoParams();
    return (wait ? p.productTimeWait : p.productTimeActive) > 0.0f;
  }};
  UtilsProcessor::EnableBehaviour(a->entity, own);
  co_await NextFrame{};
}

Routine WaitBody(ActorPromo_Type* a) {
  // The last step may pass zero: 0.01 left minus a 0.016 frame gives -0.006. The triggers and the
  // countdown text treat that the same as zero.
  while (a->promoParams().productTimeWait > 0.0f) {
    a->OnIcon(false);
    a->promoParams().productTimeWait -= a->layer->DeltaTime();
    co_await NextFrame{};
  }
  // Refilled only once the wait has run out, which lets the idle trigger pass. Lengths are read at
  // the switch, so remote terms that arrive during a phase count from the next refill.
  a->promoParams().productTimeActive =
      promo::CurrentLengths(a->productID, a->productTimeWait, a->productTimeActive).active;
  co_await NextFrame{};
}

Routine IdleBody(ActorPromo_Type* a) {
  while (a->promoParams().productTimeActive > 0.0f) {
    a->promoParams().productTimeActive -= a->layer->DeltaTime();
    co_await NextFrame{};
  }
  // The mirror of WaitBody: refilling the wait lets its trigger pass, and the cycle repeats.
  a->promoParams().productTimeWait =
      promo::CurrentLengths(a->productID, a->productTimeWait, a->productTimeActive).wait;
  co_await NextFrame{};
}

// The pack's panel through the shared offer popup; input goes back to the
// promo's own screen layer.
offers::PopupSettings HitPopup(ActorPromo_Type* a) {
  offers::PopupSettings s;
  s.productID = a->productID;
  s.panelTemplate = a->productID;
  // The screen the icon sits on; without one set, the layer live at the tap.
  s.rememberLayer = a->layerBackWork.empty();
  // The popup may close after the actor is gone, so the callback holds a checked reference instead
  // of the raw pointer.
  const Self self = a;
  s.afterClose = [self](bool bought) {
    ActorPromo_Type* p = self.Get();
    if (!p || !bought) return;
    // A purchase always restarts the built-in wait, remote lengths or not.
    PromoParams& params = p->promoParams();
    // Both timers must change together: zero active time blocks the idle trigger while the new
    // wait opens the other. Closing without buying leaves both as they were, so the phase resumes.
    params.productTimeActive = 0.0f;
    params.productTimeWait = promo::BuiltInLengths(p->productID).wait;
  };
  return s;
}

}  // namespace

void ActorPromo_Behaviour_starter::Set() {
  name = EnumAI::Starter;
  // Captures the actor pointer by value, so the stored function does not depend on this state
  // object.
  behaviour = [a = actor](Entity, Entity, BehAction) { return StarterBody(a); };
}

// A phase gives way to a later state (the tapped icon's panel): its countdown
// stops there and starts again from what is left.
bool StopPhaseAndAllow(Entity e) {
  UtilsProcessor::StopThisBehOld(e);
  return true;
}

void ActorPromo_Behaviour_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return PhaseTrigger(a, EnumAI::idle, false); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return IdleBody(a); };
  killBehaviour = StopPhaseAndAllow;
}

void ActorPromo_Behaviour_Wait::Set() {
  name = EnumAI::Wait;
  trigger = [a = actor](Entity, EnumAI) { return PhaseTrigger(a, EnumAI::Wait, true); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return WaitBody(a); };
  killBehaviour = StopPhaseAndAllow;
}

// Has no trigger of its own; the button action set in HandleEnable starts it.
void ActorPromo_Behaviour_Hit::Set() {
  name = EnumAI::hit;
  behaviour = [a = actor](Entity, Entity, BehAction) { return offers::RunPopup(offers::HostOf(a), HitPopup(a)); };
}
