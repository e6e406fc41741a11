/*
 * Runs an offer's popup from opening to the return of input, and reports the offers to the state
 * dump. RunPopup is the body: it builds one shared OpenPopup, starts BuyRoutine beside it and
 * waits on the host machine's continue flag. Cancel and a finished purchase both go through Close,
 * which sends the panel out with MoveOut; Finish then sets that flag, and RunPopup wakes to tidy
 * up. CurrentSlot holds the open popup, so that GivesWay admits one at a time. Record and
 * Subscription reach into the live save table, which the offers' triggers read too.
 */
#include "shop/offer_popup.h"

#include <map>
#include <set>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/analytics.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/behaviour.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "islands/house_anims.h"
#include "islands/house_tables.h"
#include "shop/promos.h"
#include "shop/save_promo.h"
#include "shop/shop_buttons.h"
#include "slots/const_slot_value.h"
#include "ui/const_tooltips.h"

using engine::Entity;
using engine::GameObject;
using engine::NextFrame;
using engine::WaitUntil;

namespace offers {

namespace {

// A weak pointer, so the slot does not keep a popup alive: RunPopup, BuyRoutine and the move-out
// callback own it, and once they let go the slot reads as empty.
std::weak_ptr<OpenPopup>& CurrentSlot() {
  static std::weak_ptr<OpenPopup> open;
  return open;
}

std::optional<LastResult>& LastSlot() {
  static std::optional<LastResult> last;
  return last;
}

struct Described {
  engine::Ref<engine::Actor> actor;
  std::function<nlohmann::ordered_json()> what;
};

std::map<std::string, Described>& Reports() {
  static std::map<std::string, Described> reports;
  return reports;
}

// Buttons are known by position: RunPopup takes index 0 as Cancel and 1 as OK. A missing or short
// list and an empty entry all give null.
MonoMouseOnTriggerEnterButton* ButtonAt(MonoGo* go, size_t i) {
  if (!go || i >= go->goList.size()) return nullptr;
  GameObject* o = go->goList[i].Get();
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

void Release(const GoRef& o) {
  if (GameObject* g = o.Get()) engine::SceneManager::Get().Destroy(g);
}

// A template that cannot be made is said once, not in every frame its offer retries.
void SayMissing(const std::string& templ) {
  static std::set<std::string> said;
  if (said.insert(templ).second) engine::Log().error("offer panel '{}' could not be created", templ);
}

engine::Sprite* ShadowSprite(const GoRef& shadow) {
  GameObject* s = shadow.Get();
  return s ? s->GetComponentInChildren<engine::Sprite>(true) : nullptr;
}

void SetContinue(const PopupHost& host) {
  if (ComponentAI* c = host.Machine()) c->continue_ = true;
}

// Runs once the panel is out. RunPopup polls the continue flag, so setting it here ends the
// popup's body. layerBackWork points into the actor, which is why the actor is checked before it
// is read.
void Finish(const std::shared_ptr<OpenPopup>& p, bool bought) {
  if (p->settings.afterClose) p->settings.afterClose(bought);
  SetContinue(p->host);
  if (p->host.actor.Get() && p->host.layerBackWork)
    engine::Broadcast(SignalOnNewPhysicsLayer{*p->host.layerBackWork});
  Release(p->shadow);
  Release(p->panel);
}

bool GivesWay(const PopupSettings& s) {
  // The tutorial's lessons hold its layer; one popup at a time, whoever holds the input.
  return (s.givesWay && s.givesWay()) || LiveLayer() == kTutorialLayer || CurrentSlot().lock() != nullptr;
}

void Remember(const OpenPopup& p, const std::string& outcome, bool bought) {
  LastSlot() = LastResult{p.settings.productID, outcome, bought};
}

// Follows one purchase in a straight line: OK live, OK pressed, store asked, outcome handled. It
// runs beside RunPopup and is stopped at the end of the move-out, so a wait may be cut off there.
engine::Routine BuyRoutine(std::shared_ptr<OpenPopup> p) {
  engine::Ref<MonoMouseOnTriggerEnterButton> ok = p->ok;
  if (auto* b = ok.Get()) b->interactable(Online());
  // Offline, OK stays off for this opening: the wait lasts until Cancel.
  p->waitingFor = Online() ? "a press" : "the network (Cancel closes)";
  const WaitUntil okLive{[&ok] {
    auto* b = ok.Get();
    return b && b->interactable();
  }};
  co_await okLive;
  if (auto* b = ok.Get()) {
    // The press is passed on through the button's own state: the action turns OK off, and the wait
    // below sees it. `ok` is copied in, as the button may keep the action after this routine has
    // ended.
    b->SetAction([ok](Entity) {
      if (auto* bb = ok.Get()) bb->interactable(false);
    });
  }
  if (p->settings.showEvent) StaticMetricaEvent::SendMetricaEvent_Bunner(p->settings.productID);
  p->waitingFor = "a press";
  const WaitUntil pressed{[&ok] {
    auto* b = ok.Get();
    return !b || !b->interactable();
  }};
  co_await pressed;
  // Close turns OK off too, which ends the wait just as a press does; without this test a Cancel
  // would start a purchase.
  if (p->closing) co_return;

  p->step = PopupStep::buying;
  p->waitingFor = "the store";
  const PurchaseTicket ticket = ActorInApp::Purchase(p->settings.productID);
  if (p->settings.frameAfterPurchase) co_await NextFrame{};
  const WaitUntil done{[&ticket] { return ticket.Done(); }};
  co_await done;
  const PurchaseOutcome o = ticket.outcome();
  p->outcome = o;
  // Cancel can close the popup while the store is still deciding. The panel is then already
  // leaving, so afterPurchase and a second Close are skipped.
  if (p->closing) co_return;

  if (o == PurchaseOutcome::Complete) {
    engine::Log().info("offer {}: bought", p->settings.productID);
    if (p->settings.afterPurchase) p->settings.afterPurchase(p->panel.Get());
    p->Close(true);
  } else if (o == PurchaseOutcome::Unavailable && !ActorInApp::StoreAvailable()) {
    // No store to buy from: the popup closes, and nothing counts as bought.
    engine::Log().info("offer {}: not bought, the store is unavailable", p->settings.productID);
    p->Close(false);
  } else {
    // Refused, cancelled in the store's dialog, or not offered: the popup
    // stays with Cancel live and OK off, and nothing was granted.
    engine::Log().info("offer {}: not bought ({}); Cancel closes", p->settings.productID, ToString(o));
    // OK is not turned on again and this routine ends, so one opening makes at most one purchase
    // attempt.
    p->step = PopupStep::open;
    p->waitingFor = "Cancel";
  }
  co_await NextFrame{};
}

}  // namespace

const std::string& LiveLayer() { return LiveInputLayer::curLayerPhysicsString; }

bool RaidOn() {
  ActorStateGame_AlphaPhysicsLayer* s = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return s && s->tagStateGame != TagStateGame::Main;
}

bool TutorialFirstRunOver() {
  return save::LiveAsset(DataSaveGame::inst).tooltipStep >= ConstTooltips::stepEndTolltipsStart;
}

bool HaveController() { return IDentity::actorMouseController.Get() != nullptr; }

bool Online() {
  ActorApp* app = ActorApp::single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app && app->onOnline;
}

// A read can write: an id the live table lacks is inserted, as a copy of its default or else as a
// plain RareBanner. The reference points into the table, so changes made through it stay there.
RareBanner& Record(const std::string& id) {
  auto& table = save::LiveAsset(DataEventSave00::inst).dictRareBanners;
  auto it = table.find(id);
  if (it == table.end()) {
    const auto& defaults = ConstRareEvent::dictRareBanners();
    const auto d = defaults.find(id);
    it = table.emplace(id, d != defaults.end() ? d->second : RareBanner{}).first;
  }
  return it->second;
}

RareBannerSubscription& Subscription(const std::string& id) {
  auto& table = save::LiveAsset(DataEventSave00::inst).dictRareBannersSubscription;
  auto it = table.find(id);
  if (it == table.end()) {
    const auto& defaults = ConstRareEvent::dictRareBannersSubscription();
    const auto d = defaults.find(id);
    it = table.emplace(id, d != defaults.end() ? d->second : RareBannerSubscription{}).first;
  }
  return it->second;
}

// Looked up anew at each use, since the actor or its entity may go between frames. RunPopup takes
// a null machine as the end of the popup.
ComponentAI* PopupHost::Machine() const {
  engine::Actor* a = actor.Get();
  if (!a) return nullptr;
  auto& w = engine::World::Get();
  return w.IsAlive(a->entity) && w.Has<ComponentAI>(a->entity) ? &w.GetComp<ComponentAI>(a->entity) : nullptr;
}

const char* ToString(PopupStep s) {
  switch (s) {
    case PopupStep::opening: return "opening";
    case PopupStep::open: return "open";
    case PopupStep::buying: return "buying";
    case PopupStep::closing: return "closing";
  }
  return "?";
}

void OpenPopup::Close(bool bought) {
  if (closing) return;
  closing = true;
  step = PopupStep::closing;
  waitingFor = "the move-out";
  if (auto* b = cancel.Get()) b->interactable(false);
  if (auto* b = ok.Get()) b->interactable(false);
  Remember(*this, outcome ? ToString(*outcome) : "closed", bought);
  // The captured shared pointer keeps the popup alive until Finish has run, so an OpenPopup must
  // be owned by a shared_ptr. The buy routine is stopped first, before the panel it works with is
  // released.
  MoveOut(shadow, panel, [keep = shared_from_this(), bought] {
    keep->buyRoutine.Stop();
    Finish(keep, bought);
  });
}

// The fade and the move run side by side, and the panel's arrival alone calls `action`; the
// dimmer's 0.4 seconds are not waited for.
void MoveOut(GoRef shadow, GoRef panel, std::function<void()> action) {
  if (engine::Sprite* sr = ShadowSprite(shadow)) {
    engine::Color to = sr->color;
    to.a = 0;
    HelperBuffers::AddChangeColor(sr, to, kShadowOutTime, TypeTween::InCubic);
  }
  GameObject* po = panel.Get();
  if (!po) {
    if (action) action();
    return;
  }
  const Entity e = engine::EntityOf(po);
  // The finished move calls back every frame: the action runs once.
  auto fired = std::make_shared<bool>(false);
  // Copies of this lambda share `fired`, so the mover's copy and the direct call below count as
  // one. It holds the entity and looks the object up again, as the panel may be gone by then;
  // `action` runs all the same.
  auto arrive = [e, fired, action = std::move(action)] {
    if (*fired) return;
    *fired = true;
    auto& w = engine::World::Get();
    if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
    // The mover reports the end a frame before it writes the last position.
    if (GameObject* o = engine::ObjectOf(e)) o->SetPosition(kPanelStart);
    if (action) action();
  };
  // The path starts at the present position, so a close during the slide-in leaves from wherever
  // the panel has got to.
  if (!U::SetMoveBezierLine(e, {po->Position(), kPanelStart}, ConstHouse::speedMovePanelBuild, false,
                            TypeTween::InCubic, arrive))
    arrive();  // no mover to take it: close at once rather than leave the popup up
}

// Ends without a popup when the host has no actor or layer, or when GivesWay holds. Up to that
// point no input layer, record or slot has been changed.
engine::Routine RunPopup(PopupHost host, PopupSettings settings) {
  engine::Actor* actor = host.actor.Get();
  if (!actor || !actor->layer) co_return;
  engine::Layer* layer = actor->layer;
  if (GivesWay(settings)) co_return;
  if (settings.recheckAfter > 0) {
    co_await engine::WaitSeconds{settings.recheckAfter};
    if (GivesWay(settings)) co_return;
  }

  auto p = std::make_shared<OpenPopup>();
  p->settings = std::move(settings);
  p->host = host;
  const PopupSettings& s = p->settings;

  // Must come before the broadcast of the popup's own layer: what is saved here is the layer that
  // gets input back at the close.
  if (s.rememberLayer && host.layerBackWork) *host.layerBackWork = LiveLayer();
  engine::Broadcast(SignalOnNewPhysicsLayer{s.inputLayer});
  if (!s.recordID.empty()) {
    RareBanner& r = Record(s.recordID);
    if (!r.offFirstShow) r.offFirstShow = true;
  }

  // The dimmer from clear to its full strength.
  p->shadow = db::CreateShadow(layer);
  if (engine::Sprite* sr = ShadowSprite(p->shadow)) {
    engine::Color to = sr->color;
    to.a = 1;
    sr->color.a = 0;
    HelperBuffers::AddChangeColor(sr, to, kShadowInTime, TypeTween::InCubic);
  }

  GameObject* panel = nullptr;
  if (engine::Assets::Exists("templates", s.panelTemplate))
    panel = engine::SceneManager::Get().Instantiate(s.panelTemplate, layer, kPanelStart);
  if (!panel) {
    // Nothing to tap: input goes back at once.
    SayMissing(s.panelTemplate);
    Release(p->shadow);
    if (host.layerBackWork) engine::Broadcast(SignalOnNewPhysicsLayer{*host.layerBackWork});
    co_await NextFrame{};
    co_return;
  }
  p->panel = panel;
  CurrentSlot() = p;
  MonoGo* go = panel->GetComponentInChildren<MonoGo>(true);
  if (!go) go = panel->GetComponent<MonoGo>();
  p->cancel = ButtonAt(go, 0);
  p->ok = ButtonAt(go, 1);

  p->buyRoutine = layer->Run(BuyRoutine(p));

  if (auto* c = p->cancel.Get()) {
    c->interactable(false);  // live once the panel has arrived
    // Held weakly: a strong pointer would keep the popup alive for as long as the button keeps its
    // action.
    std::weak_ptr<OpenPopup> weak = p;
    c->SetAction([weak](Entity) {
      // The button has turned itself off by now.
      auto open = weak.lock();
      if (!open || open->closing) return;
      engine::Log().info("offer {}: closed with Cancel", open->settings.productID);
      open->Close(false);
    });
  }
  if (s.hideCrystal) {
    if (auto* crystal = panel->GetComponentInChildren<InAppMonoBuyCrystal>(true)) {
      GameObject* button = crystal->monoButton.Get() ? crystal->monoButton->gameObject : crystal->gameObject;
      button->SetActive(false);
    }
  }

  // Slide-in; Cancel answers from the arrival on.
  const Entity pe = engine::EntityOf(panel);
  std::weak_ptr<OpenPopup> weak = p;
  auto arrived = [pe, weak] {
    auto& w = engine::World::Get();
    if (w.IsAlive(pe) && w.Has<ComponentMoveBezierLine>(pe)) w.Remove<ComponentMoveBezierLine>(pe);
    auto open = weak.lock();
    if (!open || open->closing) return;
    if (auto* c = open->cancel.Get()) c->interactable(true);
    // BuyRoutine is already running during the slide-in, so a quick press on OK may have moved the
    // step on to buying. Only opening becomes open here, and that later step is kept.
    if (open->step == PopupStep::opening) open->step = PopupStep::open;
  };
  // The slide-in component is handed `arrived` to report its end. Without the component `arrived`
  // is called directly, or Cancel would stay off.
  if (auto* anim = panel->GetComponentInChildren<AnimBunnerBilding>(true)) {
    anim->entSelf = pe;
    anim->action = arrived;
  } else {
    engine::Log().error("offer panel '{}' has no slide-in; shown at once", s.panelTemplate);
    panel->SetPosition(AnimBunnerBilding::kCentre);
    arrived();
  }

  // Cleared before the wait, or a flag left set from earlier would end the popup at once.
  if (ComponentAI* c = host.Machine()) c->continue_ = false;
  // A vanished machine ends the wait too, so the body does not hang without its host.
  const WaitUntil closed{[&host] {
    ComponentAI* c = host.Machine();
    return !c || c->Continue();
  }};
  co_await closed;
  p->buyRoutine.Stop();
  if (ComponentAI* c = host.Machine()) c->continue_ = false;
  // The cut-off counts from the close: CutoffReached in shop/offers.cpp compares this value with
  // timerCutoffMax.
  if (!s.recordID.empty()) Record(s.recordID).timeOffline = 0.0f;
  // Other owners may still keep p alive, so the slot is emptied by hand, and only while it still
  // names this popup.
  if (CurrentSlot().lock() == p) CurrentSlot().reset();
  co_await NextFrame{};
}

std::shared_ptr<OpenPopup> Current() { return CurrentSlot().lock(); }
const std::optional<LastResult>& Last() { return LastSlot(); }
void ForgetLast() { LastSlot().reset(); }

void Describe(const std::string& offer, engine::Ref<engine::Actor> actor,
              std::function<nlohmann::ordered_json()> what) {
  Reports()[offer] = {std::move(actor), std::move(what)};
}

namespace {

// Reads the maps directly rather than through Record, which would insert missing ids into the save
// table.
nlohmann::ordered_json OffersState() {
  nlohmann::ordered_json j;
  const DataEventSave00& data = save::LiveAsset(DataEventSave00::inst);
  nlohmann::ordered_json records = nlohmann::ordered_json::object();
  // Each map's keys are unique, so they are appended: a save file's thousands of
  // entries would otherwise make every `state` quadratic in them.
  using engine::StateDump;
  for (const auto& [id, r] : data.dictRareBanners)
    StateDump::AppendNew(records, id,
                         {{"offEvent", r.offEvent},
                          {"offFirstShow", r.offFirstShow},
                          {"timeOffline", r.timeOffline},
                          {"timerCutoffMax", r.timerCutoffMax}});
  j["records"] = records;
  nlohmann::ordered_json subs = nlohmann::ordered_json::object();
  for (const auto& [id, sub] : data.dictRareBannersSubscription)
    StateDump::AppendNew(subs, id, {{"timerWork", sub.timerWork}, {"timeMax", sub.timeMax}});
  j["subscriptions"] = subs;
  j["spinCap"] = ConstSlotValue::rotationMaxCount;
  nlohmann::ordered_json promos = nlohmann::ordered_json::object();
  if (DataSavePromo::inst)
    for (const auto& [id, pp] : DataSavePromo::inst->dictPromo)
      StateDump::AppendNew(promos, id,
                           {{"productTimeWait", pp.productTimeWait},
                            {"productTimeActive", pp.productTimeActive},
                            {"indexArt", pp.indexArt}});
  j["promoTimers"] = promos;
  nlohmann::ordered_json actors = nlohmann::ordered_json::object();
  // An offer whose actor is gone is left out of the dump, though its entry stays in the map.
  for (const auto& [id, d] : Reports())
    if (d.actor.Get() && d.what) StateDump::AppendNew(actors, id, d.what());
  j["actors"] = actors;
  if (auto p = Current())
    j["open"] = {{"product", p->settings.productID},
                 {"panel", p->settings.panelTemplate},
                 {"step", ToString(p->step)},
                 {"waitingFor", p->waitingFor},
                 {"inputLayer", p->settings.inputLayer},
                 {"layerBack", p->host.actor.Get() && p->host.layerBackWork ? *p->host.layerBackWork : std::string()},
                 {"outcome", p->outcome ? nlohmann::ordered_json(ToString(*p->outcome)) : nlohmann::ordered_json()}};
  else
    j["open"] = nullptr;
  if (const auto& last = Last())
    j["last"] = {{"product", last->productID}, {"outcome", last->outcome}, {"bought", last->bought}};
  else
    j["last"] = nullptr;
  return j;
}

// Registers the section during static initialisation; the comma expression gives the constant its
// value after the call.
const bool stateRegistered = (engine::StateDump::Register("offers", OffersState), true);

}  // namespace

}  // namespace offers
