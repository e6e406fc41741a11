/*
 * Decides when the starter pack, the everyday promo and the spin-limit subscription may show
 * themselves, and how their popups differ. Each actor adds two behaviours to its machine: a
 * starter that passes one frame, and an idle one with a trigger coroutine. The trigger waits
 * through its conditions in turn and then enables idle, whose body is offers::RunPopup with that
 * offer's settings. Trigger and popup meet in the offer's record: the popup marks it shown and
 * zeroes timeOffline at its close, and the trigger then waits for the cut-off. The starter pack
 * also has an island button that enables idle directly.
 */
#include "shop/offers.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/observe.h"
#include "framework/view_holders.h"
#include "shop/offer_popup.h"
#include "shop/shop_screen.h"

TARVELLE_REGISTER_COMPONENT(ActorStarterpack);
TARVELLE_REGISTER_COMPONENT(ActorEveryday_promo);
TARVELLE_REGISTER_COMPONENT(ActorSpin_max_up);

using engine::NextFrame;
using engine::WaitUntil;
using offers::Record;

namespace offers {

bool ShopScreenOpen() { return ActorUI_Shop::inst.Get() != nullptr; }

}  // namespace offers

namespace {

// The conditions below look records up by these fixed ids, while the popups use the actor's
// productID. A configured productID must equal its constant here for both to work on one record.
constexpr const char* kStarter = "starterpack";
constexpr const char* kEveryday = "everyday_promo1";
constexpr const char* kSpinMaxUp = "spin_max_up";

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

// After a first showing an offer waits for its cut-off; a record that reads
// as never shown again (a reset table) needs no wait.
bool CutoffReached(const char* id) {
  // With a timerCutoffMax of 300, a shown offer at timeOffline 120 still waits and at 300 passes,
  // as the limit itself counts as reached.
  const RareBanner& r = Record(id);
  return !r.offFirstShow || r.timeOffline >= r.timerCutoffMax;
}

bool OnLayer(const char* name) { return offers::LiveLayer() == name; }

// `waitingFor` still names the trigger's last wait after the popup has opened, so a running idle
// state overrides it.
nlohmann::ordered_json Brief(const std::string& waitingFor, bool idle) {
  return {{"waitingFor", idle ? std::string("the popup") : waitingFor}};
}

// ---- starter pack ----------------------------------------------------------------

using StarterSelf = engine::Ref<ActorStarterpack>;

bool StarterNotBought() { return !Record(kStarter).offEvent; }
bool StarterCutoff() { return CutoffReached(kStarter); }
bool OnHomeIslandScreen() { return OnLayer("LayerGame") && !offers::RaidOn(); }

// The actor may go during each of these waits, so `a` is fetched again after each one before it is
// used. The conditions are free functions that need no actor.
Routine StarterTrigger(StarterSelf self) {
  ActorStarterpack* a = self.Get();
  if (!a) co_return;
  a->waitingFor = "the touch controller";
  co_await WaitUntil{offers::HaveController};
  if ((a = self.Get())) a->waitingFor = "the end of the first run";
  co_await WaitUntil{offers::TutorialFirstRunOver};
  if ((a = self.Get())) a->waitingFor = "not bought";  // a bought pack waits here for good
  co_await WaitUntil{StarterNotBought};
  if (!(a = self.Get())) co_return;
  // Comes before the cut-off wait, so a pack that is not yet due can still be opened by its island
  // button.
  a->EnableButtonObserver();
  if (Record(kStarter).offFirstShow) {
    a->waitingFor = "the cut-off";
    co_await WaitUntil{StarterCutoff};
  }
  if ((a = self.Get())) a->waitingFor = "the island screen";
  co_await WaitUntil{OnHomeIslandScreen};
  if (!(a = self.Get())) co_return;
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
  co_await NextFrame{};
}

offers::PopupSettings StarterPopup(ActorStarterpack* a) {
  const StarterSelf self = a;
  offers::PopupSettings s;
  s.productID = a->productID;
  s.panelTemplate = a->productIDPrefab;
  s.recordID = a->productID;
  s.inputLayer = "UI_Shop2";
  s.showEvent = true;
  s.frameAfterPurchase = false;
  // Raid and purchase are tested here as well because a tap on the island button skips the
  // trigger. The layer "UI_Shop" does not decide alone: with the shop screen open the pack may
  // open over it, and without that screen the pack gives way.
  s.givesWay = [] {
    const std::string& l = offers::LiveLayer();
    return Record(kStarter).offEvent || l == "UI_Bilding" || offers::RaidOn() ||
           (l == "UI_Shop" && !offers::ShopScreenOpen());
  };
  s.afterPurchase = [self](engine::GameObject*) {
    ActorStarterpack* p = self.Get();
    if (p && p->Bought()) p->HideButton();
  };
  // A tap turned the island button off; it answers again once the popup is gone.
  s.afterClose = [self](bool) {
    // The outcome is not needed here: EnableButton itself hides the button of a bought pack.
    if (ActorStarterpack* p = self.Get(); p && IDentity::onLayerTileMap) p->EnableButton();
  };
  return s;
}

// ---- everyday promo ----------------------------------------------------------------

using EverydaySelf = engine::Ref<ActorEveryday_promo>;

bool CityLevelAboveGate() { return Game().numCityLevel > ActorEveryday_promo::kCityLevelGate; }
bool EverydayOn() { return !Record(kEveryday).offEvent; }
bool EverydayCutoff() { return CutoffReached(kEveryday); }
bool OnIslandLayer() {
  return LiveInputLayer::curLayerPhysics == engine::PhysicsLayers::NameToLayer("LayerGame");
}

Routine EverydayTrigger(EverydaySelf self) {
  ActorEveryday_promo* a = self.Get();
  if (!a) co_return;
  a->waitingFor = "the touch controller";
  co_await WaitUntil{offers::HaveController};
  if ((a = self.Get())) a->waitingFor = "a city level of 4000";
  co_await WaitUntil{CityLevelAboveGate};
  if ((a = self.Get())) a->waitingFor = "the offer to be on";
  co_await WaitUntil{EverydayOn};
  if (Record(kEveryday).offFirstShow) {
    if ((a = self.Get())) a->waitingFor = "the cut-off";
    co_await WaitUntil{EverydayCutoff};
    engine::Log().debug("everyday promo: timeOffline = {}", Record(kEveryday).timeOffline);
  }
  // Asked afresh rather than as an else: the cut-off wait also ends when the record turns back to
  // never shown, and timeOffline is then zeroed too.
  if (!Record(kEveryday).offFirstShow) Record(kEveryday).timeOffline = 0.0f;
  co_await NextFrame{};
  if ((a = self.Get())) a->waitingFor = "the island screen";
  co_await WaitUntil{OnIslandLayer};
  if (!(a = self.Get())) co_return;
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
  co_await NextFrame{};
}

offers::PopupSettings EverydayPopup(ActorEveryday_promo* a) {
  offers::PopupSettings s;
  s.productID = a->productID;
  s.panelTemplate = a->productIDPrefab;
  s.recordID = a->productID;
  s.hideCrystal = false;
  // RunPopup tests givesWay at once and again half a second later, so a shop opened in between
  // keeps the screen and the promo does not open.
  s.recheckAfter = 0.5;
  s.givesWay = [] { return OnLayer("UI_Shop") || OnLayer("UI_Shop2"); };
  return s;
}

// ---- spin-limit subscription offer ----------------------------------------------------

using SpinSelf = engine::Ref<ActorSpin_max_up>;

bool CityLevelAboveOne() { return Game().numCityLevel > 1; }
// A subscription holds the offer back while its timer is above zero; zero or less counts as none
// running.
bool NoSubscription() { return offers::Subscription(kSpinMaxUp).timerWork <= 0.0f; }
bool SpinCutoff() { return CutoffReached(kSpinMaxUp); }
bool OnSlotScreen() { return OnLayer("LayerSlotsMachine"); }

Routine SpinTrigger(SpinSelf self) {
  ActorSpin_max_up* a = self.Get();
  if (!a) co_return;
  a->waitingFor = "the touch controller";
  co_await WaitUntil{offers::HaveController};
  if ((a = self.Get())) a->waitingFor = "a city level of 2";
  co_await WaitUntil{CityLevelAboveOne};
  if ((a = self.Get())) a->waitingFor = "the end of the first run";
  co_await WaitUntil{offers::TutorialFirstRunOver};
  if ((a = self.Get())) a->waitingFor = "no subscription running";
  co_await WaitUntil{NoSubscription};
  co_await NextFrame{};
  if ((a = self.Get())) a->waitingFor = "the slot screen";
  // The slot screen comes before the cut-off here, the reverse of the other two offers, so for a
  // shown offer the cut-off is the last wait before the popup.
  co_await WaitUntil{OnSlotScreen};
  if (Record(kSpinMaxUp).offFirstShow) {
    if ((a = self.Get())) a->waitingFor = "the cut-off";
    co_await WaitUntil{SpinCutoff};
    engine::Log().debug("spin-limit offer: timeOffline = {}", Record(kSpinMaxUp).timeOffline);
  }
  if (!Record(kSpinMaxUp).offFirstShow) Record(kSpinMaxUp).timeOffline = 0.0f;
  if (!(a = self.Get())) co_return;
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
  co_await NextFrame{};
}

offers::PopupSettings SpinPopup(ActorSpin_max_up* a) {
  offers::PopupSettings s;
  s.productID = a->productID;
  s.panelTemplate = a->productIDPrefab;
  s.recordID = a->productID;
  s.showEvent = true;
  s.givesWay = [] { return OnLayer("UI_Bilding") || OnLayer("UI_Shop") || OnLayer("UI_Shop2"); };
  return s;
}

// Lets one frame pass and ends; this is the whole body of each starter state.
Routine OneFrame() { co_await NextFrame{}; }

// The description holds a Ref, so it gives an empty value once the actor is gone. The starter pack
// registers its own instead, to add the state of its button.
template <class A>
void DescribeOffer(A* a) {
  engine::Ref<A> self = a;
  offers::Describe(a->productID, engine::Ref<engine::Actor>(a), [self] {
    A* x = self.Get();
    if (!x) return nlohmann::ordered_json();
    const bool idle = UtilsProcessor::IsRunningBehaviour(x->entity, EnumAI::idle);
    return Brief(x->waitingFor, idle);
  });
}

}  // namespace

// ---- the actors ---------------------------------------------------------------------

void ActorStarterpack::Configure(const nlohmann::json& j) { productID = j.value("productID", productID); }

void ActorStarterpack::Setup() {
  ParentActorAI::Setup();
  inst = this;
  monoGo = gameObject->GetComponent<MonoGo>();
  monoPictures = gameObject->GetComponent<MonoPictures>();
  // productID must have its final value by now, so Configure has to run before Setup.
  // "starterpack" gives the template "banner_starterpack".
  productIDPrefab = "banner_" + productID;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourStarterpack_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourStarterpack_idle>(this));
  StarterSelf self = this;
  offers::Describe(productID, engine::Ref<engine::Actor>(this), [self] {
    ActorStarterpack* a = self.Get();
    if (!a) return nlohmann::ordered_json();
    nlohmann::ordered_json j = Brief(a->waitingFor, UtilsProcessor::IsRunningBehaviour(a->entity, EnumAI::idle));
    j["button"] = a->ButtonShown();
    return j;
  });
}

bool ActorStarterpack::Bought() const { return Record(productID).offEvent; }

bool ActorStarterpack::ButtonShown() const {
  MonoGo* go = monoGo.Get();
  engine::GameObject* b = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  return b && b->ActiveInHierarchy();
}

// May be called for a bought pack: it then hides the button instead, so callers need no test of
// their own. Without a button object it does nothing.
void ActorStarterpack::EnableButton() {
  if (Bought()) {
    HideButton();
    return;
  }
  MonoGo* go = monoGo.Get();
  engine::GameObject* b = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  if (!b) return;
  if (auto* button = b->GetComponent<MonoMouseOnTriggerEnterButton>()) {
    button->interactable(true);
    const engine::Entity e = entity;
    // A tap enables idle at once, past the trigger's waits; RunPopup's give-way test can still
    // stop the popup. The action holds the entity, not the actor.
    button->SetAction([e](engine::Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::idle); });
  }
  b->SetActive(true);
  if (MonoPictures* p = monoPictures.Get(); p && !p->images.empty())
    if (auto* img = p->images[0].Get()) img->enabled = true;
}

void ActorStarterpack::HideButton() {
  if (MonoGo* go = monoGo.Get(); go && !go->goList.empty())
    if (engine::GameObject* b = go->goList[0].Get()) b->SetActive(false);
  if (MonoPictures* p = monoPictures.Get()) {
    if (!p->images.empty())
      if (auto* img = p->images[0].Get()) img->enabled = false;
    // The sprite goes only with a bought pack, and EnableButton does not bring it back. Leaving
    // the island screen hides just the button and its image.
    if (Bought() && !p->sprites.empty())
      if (auto* s = p->sprites[0].Get()) s->enabled = false;
  }
}

// However often the trigger gets here, `observers_` keeps a second pass from adding the watches
// again.
void ActorStarterpack::EnableButtonObserver() {
  if (observers_) return;
  observers_ = true;
  StarterSelf self = this;
  // The button follows the island screen: enabled on arrival, hidden on leaving. For a bought pack
  // EnableButton does the hiding, so leaving has nothing to do.
  watches_.push_back(Observe::Watch<bool>(
      layer, entity, [] { return IDentity::onLayerTileMap; },
      [self](const bool& onHome) {
        ActorStarterpack* a = self.Get();
        if (!a) return;
        if (onHome) a->EnableButton();
        else if (!a->Bought()) a->HideButton();
      }));
  // Hides the button whichever way the record came to read as bought, not just after a purchase in
  // this popup.
  watches_.push_back(Observe::Watch<bool>(
      layer, entity, [] { return Record(kStarter).offEvent; },
      [self](const bool& bought) {
        if (ActorStarterpack* a = self.Get(); a && bought) a->HideButton();
      }));
}

void ActorEveryday_promo::Configure(const nlohmann::json& j) { productID = j.value("productID", productID); }

void ActorEveryday_promo::Setup() {
  ParentActorAI::Setup();
  productIDPrefab = "banner_" + productID;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourEveryday_promo_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourEveryday_promo_idle>(this));
  DescribeOffer(this);
}

void ActorSpin_max_up::Configure(const nlohmann::json& j) { productID = j.value("productID", productID); }

void ActorSpin_max_up::Setup() {
  ParentActorAI::Setup();
  productIDPrefab = "banner_" + productID;
  IDentity::ActorSpin_max_up = this;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourSpin_max_up_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourSpin_max_up_idle>(this));
  DescribeOffer(this);
}

// ---- the states -------------------------------------------------------------------

void BehaviourStarterpack_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

// The trigger decides when and the behaviour what. Settings and host are built anew for each
// opening, as RunPopup takes the settings over.
void BehaviourStarterpack_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return StarterTrigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return offers::RunPopup(offers::HostOf(a), StarterPopup(a)); };
}

void BehaviourEveryday_promo_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

void BehaviourEveryday_promo_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return EverydayTrigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return offers::RunPopup(offers::HostOf(a), EverydayPopup(a)); };
}

void BehaviourSpin_max_up_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

void BehaviourSpin_max_up_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return SpinTrigger(a); };
  // HostOf passes the address of the actor's layerBackWork, where RunPopup keeps the layer that
  // gets input back at the close.
  behaviour = [a = actor](Entity, Entity, BehAction) { return offers::RunPopup(offers::HostOf(a), SpinPopup(a)); };
}
