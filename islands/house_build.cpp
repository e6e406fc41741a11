/*
 * Runs a house at home: it shows the art for the recorded level, sells the next level and stages
 * the construction or the ruin. A press on the house enables Build, which opens the final panel or
 * a build panel whose buttons lead to Cancel or Buy. Buy books payment and level at once, then
 * slides the panel out and starts the construction, whose midpoint swaps the art. Destroyed ends
 * in the same construction once the record is repaired. Opening a panel moves input to UI_Bilding;
 * cancelling, closing or the construction's midpoint returns it to LayerGame.
 */
#include "islands/house_build.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/actor_state_game.h"
#include "app/analytics.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_records.h"
#include "app/save_records_world.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/house.h"
#include "islands/house_anims.h"
#include "islands/save_islands.h"
#include "raids/save_shield.h"

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

int Island() { return DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0; }

// Clamp comes before the cast, so the island number is brought into range before it indexes the
// table.
int MaxLevel(int island) { return ConstHouse::maxLevelHouse[static_cast<size_t>(ConstSaveIslands::Clamp(island))]; }

// Null stands for both an index outside the list and a reference whose object is gone, so callers
// need only one test.
GameObject* At(const std::vector<GoRef>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

void Show(const std::vector<GoRef>& list, int i, bool on) {
  if (GameObject* o = At(list, i)) o->SetActive(on);
}

void Release(const GoRef& g) {
  if (GameObject* o = g.Get()) engine::SceneManager::Get().Destroy(o);
}

void SetLayer(const char* name) { engine::Broadcast(SignalOnNewPhysicsLayer{name}); }

MonoMouseOnTriggerEnterButton* ButtonAt(MonoGo* go, int i) {
  GameObject* o = go ? At(go->goList, i) : nullptr;
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

void SetPriceText(MonoMouseOnTriggerEnterButton* b, const std::string& text) {
  if (!b) return;
  if (auto* t = b->gameObject->GetComponentInChildren<MonoTxt>(true))
    if (!t->numParam.empty())
      if (auto* tm = t->numParam[0].Get()) tm->text = text;
}

// Turns a failed instantiation into a logged null. Callers must test the result; the panel openers
// use it to give input back to LayerGame.
GameObject* Create(const std::string& templ, engine::Layer* layer, Vec3 at) {
  try {
    return engine::SceneManager::Get().Instantiate(templ, layer, at);
  } catch (const std::exception& ex) {
    engine::Log().error("'{}' not created: {}", templ, ex.what());
    return nullptr;
  }
}

// A construction animation on the layer; with a house it shrinks and regrows it.
void MakeConstruction(engine::Layer* layer, Vec3 at, ActorHouse* house, std::function<void()> midpoint) {
  GameObject* c = db::Create(db::animConstructionBuilding(), layer, at);
  if (!c) {
    // The midpoint still runs when there is no animation to call it. It carries the art change and
    // the return to LayerGame, so dropping it would leave the old level showing and input on the
    // panel's layer.
    if (midpoint) midpoint();
    return;
  }
  auto* a = c->GetComponentInChildren<AnimConstructionBuilding>(true);
  if (!a) {
    engine::Log().error("construction template has no animation");
    engine::SceneManager::Get().Destroy(c);
    if (midpoint) midpoint();
    return;
  }
  a->self = engine::EntityOf(c);
  if (house) a->actorOut = house;
  a->action = std::move(midpoint);
}

// One level bought: the house and the city rise together, and the hero bar may animate.
void LevelUp(SetHouse& house) {
  house.level += 1;
  // Raised before the event is sent, so the metric carries the new city level: going from 11 to 12
  // reports 12.
  DataSaveGame::inst->numCityLevel += 1;
  StaticMetricaEvent::SendMetricaEvent_LevelUp(DataSaveGame::inst->numCityLevel);
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange, false);
}

}  // namespace

HouseOffer HouseOffer::For(int kind, int level, int island, int gold, int crystal) {
  HouseOffer o;
  // At the island's cap the offer returns with prices of 0 and both buy flags false; callers must
  // look at topLevel before using the prices.
  o.topLevel = level >= MaxLevel(island);
  if (o.topLevel) return o;
  auto g = ConstHouse::NextPriceGold(kind, level, island);
  auto c = ConstHouse::NextPriceCrystal(kind, level, island);
  if (!g || !c) {
    o.topLevel = true;  // the tables sell nothing more
    return o;
  }
  o.price = *g;
  o.priceCrystal = *c;
  o.canGold = StaticGameMethod::CanBuy(o.price, gold);
  o.canCrystal = StaticGameMethod::CanBuy(o.priceCrystal, crystal);
  return o;
}

// The owner's cAI must be set before this runs, as it is dereferenced at once. Build has no
// trigger here and is enabled by the button, while Destroyed gets one that watches the record.
ActorHouseAI::ActorHouseAI(ActorHouse* owner) : GenericActor(owner), self_(owner) {
  ComponentAI& c = *owner->cAI;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Build, [this](Entity, Entity, BehAction) { return OnBuild(); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::Destroyed, [this](Entity, Entity, BehAction) { return Destroyed(); },
             [this](Entity e, EnumAI name) { return Trigger_Destroyed(e, name); }));
  if (owner->layer) c.handleStarter = owner->layer->Run(AI_Starter());
}

std::string ActorHouseAI::PanelTemplate(bool finalPanel) {
  std::string name = finalPanel ? "UI_BildingPanelNew_Final" : "UI_BildingPanelNew";
  if (ConstHouse::IsThirdIsland(Island())) name += "_Location03_Inferno";
  return name;
}

// ---- level art ----------------------------------------------------------------

void ActorHouseAI::EnableLevelHouse(const std::vector<GoRef>& list, int level) {
  // Not a pure display call: from island 2 on it can write the house's record, even when the list
  // belongs to a panel picture. List entries above the level are left as they are, so a caller
  // that needs them dark must switch them off first, as Destroyed does.
  const int island = Island();
  int L = level;
  if (island >= 2) {
    SetHouse* r = actor->Record();
    if (L == 10) {
      if (r) r->level = 0;  // the city that sails in from island 1 starts from scratch
      L = 0;
    }
    if (actor->tagHouse == TagHouse::HouseBoat && r && r->level <= 0) {
      r->level = 1;  // the boat is never unbuilt here
      L = 1;
    }
  }
  L = std::clamp(L, 0, SaveWorld00::kMaxHouseLevel);
  // Entry 0 is the look of level 0 and goes dark as soon as a higher one is shown. For level 3 the
  // loop ends with 1, 2 and 3 on and 0 off.
  for (int i = 0; i <= L; ++i) {
    if (i > 0) Show(list, 0, false);
    Show(list, i, true);
  }
  if (island >= 2) return;
  // From level 6 the first group is hidden and the second stacks by itself: level 7 leaves only 6
  // and 7 of the entries up to 7 on. Island 2 and above returned earlier and keeps its whole
  // stack.
  if (L >= 6)
    for (int i = 0; i <= 5; ++i) Show(list, i, false);
  // A fence at level 9 or 10 loses the parts listed under its level 6 object, while that object
  // itself stays active.
  if (L >= 9 && actor->tagHouse == TagHouse::HouseFence)
    if (GameObject* six = At(list, 6))
      if (auto* go = six->GetComponent<MonoGo>())
        for (auto& part : go->goList)
          if (GameObject* o = part.Get()) o->SetActive(false);
}

void ActorHouseAI::OffLevelHouse(const std::vector<GoRef>& list) {
  for (auto& g : list)
    if (GameObject* o = g.Get()) o->SetActive(false);
}

void ActorHouseAI::EnableHouseSprite(GameObject* picture, int level, Side side) {
  if (!picture) return;
  auto* pg = picture->GetComponent<MonoGo>();
  const int M = std::clamp(level, 0, 10);
  if (pg)
    if (GameObject* art = At(pg->goList2, actor->tagHouse))
      if (auto* ag = art->GetComponent<MonoGo>()) EnableLevelHouse(ag->goList2, M);
  // Counts marks within a group of five. The two sides differ at 5: the upper picture shows a full
  // group, the lower one an empty group about to start. For a house at 5 the panel asks for 6
  // above and 5 below, giving 1 and 0; at 3 it gives 4 and 3.
  const int n = side == Side::upPanel ? (M <= 5 ? M : M - 5) : (M <= 4 ? M : M - 5);
  if (pg)
    for (int i = 0; i < n; ++i) Show(pg->goList, i, true);
  if (auto* t = picture->GetComponent<MonoTxt>())
    if (!t->numParam.empty())
      if (auto* tm = t->numParam[0].Get()) {
        SetHouse* r = actor->Record();
        tm->text = ConstHouse::IsThirdIsland(Island()) && r && r->level == 5 ? "5" : std::to_string(n);
      }
}

// ---- start and build ------------------------------------------------------------

engine::Routine ActorHouseAI::AI_Starter() {
  SetHouse* r = actor->Record();
  const int level = r ? r->level : 0;
  if (actor->monoGo) EnableLevelHouse(actor->monoGo->goList2, level);
  if (DataSaveShield::inst)
    for (const SetDefense& d : DataSaveShield::inst->defenses)
      if (d.stealMoney > 0 && d.typeHouse == actor->tagHouse) {
        // Reads the record again instead of using the copy above, because EnableLevelHouse may
        // just have changed its level, for example from 10 to 0 on the third island.
        SetHouse* now = actor->Record();
        if (now && now->level != 0) now->onDestroyed = true;  // a house not built yet is never a ruin
      }
  co_await NextFrame{};
}

engine::Routine ActorHouseAI::OnBuild() {
  // A press counts only while the game layer has the input, so a house under an open panel does
  // not open another one.
  if (LiveInputLayer::curLayerPhysics != engine::PhysicsLayers::NameToLayer("LayerGame")) co_return;
  SetHouse* r = actor->Record();
  if (!r) co_return;
  const int L = r->level;
  // The layer changes before the panel exists. Both panel openers therefore set LayerGame again if
  // their panel cannot be created; otherwise the city would stay without input.
  SetLayer("UI_Bilding");
  co_await NextFrame{};
  if (!self_) co_return;
  const int island = Island();
  // Only topLevel is read from this offer, so zero balances are enough. The build panel makes its
  // own offer with the real ones.
  const HouseOffer offer = HouseOffer::For(actor->tagHouse, L, island, 0, 0);
  if (!offer.topLevel) CreateUI_Bilding(L, actor->tagHouse);
  else OpenFinalPanel(L);
  co_await NextFrame{};
}

void ActorHouseAI::OpenFinalPanel(int level) {
  GameObject* panel = Create(PanelTemplate(true), actor->layer, kCentre);
  if (!panel) {
    SetLayer("LayerGame");
    return;
  }
  auto* go = panel->GetComponentInChildren<MonoGo>(true);
  // The picture counts the whole group of five the house has completed (a
  // house at 5 on the first island reads 5, not 0).
  if (go) EnableHouseSprite(At(go->goList2, 0), level, Side::upPanel);
  openFinalPanel = panel;
  openFinalKind = actor->tagHouse;
  MonoMouseOnTriggerEnterButton* close = ButtonAt(go, 0);
  if (!close) {
    engine::Log().error("final panel has no close button");
    SetLayer("LayerGame");
    return;
  }
  close->interactable(true);
  GoRef ref = panel;
  // The action holds a reference, not a raw pointer, so releasing a panel that has already gone
  // does nothing. The two statics are cleared with it so they stop describing a closed panel.
  close->SetAction([ref](Entity) {
    SetLayer("LayerGame");
    Release(ref);
    openFinalPanel = nullptr;
    openFinalKind = -1;
  });
}

void ActorHouseAI::CreateUI_Bilding(int level, int kind) {
  engine::Layer* layer = actor->layer;
  auto p = std::make_shared<BuildPanel>();
  p->kind = kind;
  p->level = level;
  if (GameObject* dim = db::CreateShadow(layer)) {
    p->dimmer = dim;
    // From clear to the dimmer's own strength.
    if (auto* sr = dim->GetComponentInChildren<engine::Sprite>(true)) {
      // The dimmer's own colour is saved as the fade's target before its alpha is set to 0; in the
      // other order the fade would end at clear.
      engine::Color full = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, full, kShadowInTime, TypeTween::InCubic);
    }
  }
  GameObject* panel = Create(PanelTemplate(false), layer, kPanelStart);
  if (!panel) {
    Release(p->dimmer);
    SetLayer("LayerGame");
    return;
  }
  p->panel = panel;
  const Entity pe = engine::EntityOf(panel);
  if (auto* anim = panel->GetComponentInChildren<AnimBunnerBilding>(true)) {
    anim->entSelf = pe;
    // Captures the entity by value and tests it when called, since the panel may have been
    // destroyed by then. Taking the move component off also frees the entity for the later
    // slide-out.
    anim->action = [pe] {
      auto& w = engine::World::Get();
      if (w.IsAlive(pe) && w.Has<ComponentMoveBezierLine>(pe)) w.Remove<ComponentMoveBezierLine>(pe);
    };
  }
  auto* go = panel->GetComponentInChildren<MonoGo>(true);
  auto* txt = panel->GetComponentInChildren<MonoTxt>(true);
  auto* pics = panel->GetComponentInChildren<MonoPictures>(true);
  if (go) {
    // The upper picture previews the level on sale, the lower one shows the level the house has
    // now.
    EnableHouseSprite(At(go->goList2, 0), level + 1, Side::upPanel);
    EnableHouseSprite(At(go->goList2, 1), level, Side::downPanel);
  }
  if (txt && !txt->headers.empty())
    if (auto* h = txt->headers[0].Get()) h->text = ConstHouse::dictHousesBonusDes().at(actor->tagHouse).desHouse;
  p->cancel = ButtonAt(go, 0);
  p->gold = ButtonAt(go, 1);
  p->crystal = ButtonAt(go, 2);
  if (pics && !pics->sprites.empty()) p->arrow = pics->sprites[0].Get();

  const HouseOffer offer =
      HouseOffer::For(kind, level, Island(), DataSaveGame::inst->valueGold, SaveNewC_static::crystal);
  p->price = offer.price;
  p->priceCrystal = offer.priceCrystal;
  engine::Ref<ActorHouse> self = self_;
  // Finds the house and its home mode again at each press. If either is gone the press does
  // nothing, instead of using a dead pointer.
  auto ai = [self]() -> ActorHouseAI* {
    ActorHouse* h = self.Get();
    return h ? h->HomeAI() : nullptr;
  };
  if (auto* b = p->cancel.Get()) {
    b->interactable(true);
    b->SetAction([ai, p](Entity) {
      if (ActorHouseAI* a = ai()) a->Cancel(p);
    });
  }
  if (auto* b = p->gold.Get()) {
    SetPriceText(b, fmt::format("{} <sprite=\"coin\" index=0>", p->price));
    // An offer that is too dear still shows its price; only its button is off. Buy tests the
    // balance again, so this state is not the last word.
    b->interactable(offer.canGold);
    b->SetAction([ai, p](Entity) {
      if (ActorHouseAI* a = ai()) a->Buy(p, false);
    });
  }
  if (auto* b = p->crystal.Get()) {
    SetPriceText(b, fmt::format("{} <sprite=\"crystal1\" index=0>", p->priceCrystal));
    b->interactable(offer.canCrystal);
    b->SetAction([ai, p](Entity) {
      if (ActorHouseAI* a = ai()) a->Buy(p, true);
    });
  }
  // The button actions share ownership of the panel's data. This static is a weak reference, so it
  // does not prolong that data's life.
  openPanel = p;
}

void ActorHouseAI::MoveOut(GoRef dimmer, GoRef panel, std::function<void()> next) {
  if (GameObject* d = dimmer.Get())
    if (auto* sr = d->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color to = sr->color;
      to.a = 0;
      HelperBuffers::AddChangeColor(sr, to, kShadowOutTime, TypeTween::InCubic);
    }
  GameObject* po = panel.Get();
  // With no panel left to move, the next step runs at once, so the input layer and the
  // construction do not wait for a slide that cannot happen.
  if (!po) {
    if (next) next();
    return;
  }
  const Entity e = engine::EntityOf(po);
  // Shared between the move's callback and the fallback below, so `next` runs once whichever comes
  // first. It lives on the heap because the callback can run after this function has returned.
  auto fired = std::make_shared<bool>(false);
  const bool started = U::SetMoveBezierLine(e, {po->Position(), kPanelStart}, ConstHouse::speedMovePanelBuild, false,
                                            TypeTween::InCubic, [e, fired, next] {
                                              if (*fired) return;
                                              *fired = true;
                                              // The move component comes off before `next`,
                                              // because `next` releases the panel and its entity
                                              // may not be usable afterwards.
                                              auto& w = engine::World::Get();
                                              if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e))
                                                w.Remove<ComponentMoveBezierLine>(e);
                                              if (next) next();
                                            });
  // Covers a move that did not start and whose callback did not run either; without it the panel
  // would stay up with its buttons off.
  if (!started && next && !*fired) {
    *fired = true;
    next();
  }
}

namespace {
void AllOff(const BuildPanel& p) {
  for (auto* b : {p.cancel.Get(), p.gold.Get(), p.crystal.Get()})
    if (b) b->interactable(false);
}
}  // namespace

void ActorHouseAI::Cancel(const std::shared_ptr<BuildPanel>& p) {
  // The buttons go off before the slide, so a second press cannot start another Cancel or Buy. The
  // game layer comes back only when the slide has ended.
  AllOff(*p);
  MoveOut(p->dimmer, p->panel, [p] {
    SetLayer("LayerGame");
    Release(p->dimmer);
    Release(p->panel);
  });
}

void ActorHouseAI::Buy(const std::shared_ptr<BuildPanel>& p, bool withCrystals) {
  SetHouse* r = actor->Record();
  // The price belongs to the level the panel opened with. If it opened at 3 and the record now
  // says 4, paying would buy level 5 at the price of level 4, so the panel closes unpaid.
  if (!r || r->level != p->level) {
    // The city was read again while the panel stood open: this offer is gone.
    engine::Log().warn("build panel of house {} outdated; closed", actor->tagHouse);
    Cancel(p);
    return;
  }
  // The balances are tested again at the press: an offline raid may have
  // lowered the gold since the panel opened.
  int32_t& gold = DataSaveGame::inst->valueGold;
  int32_t& crystal = SaveNewC_static::crystal;
  const bool can = withCrystals ? StaticGameMethod::CanBuy(p->priceCrystal, crystal)
                                : StaticGameMethod::CanBuy(p->price, gold);
  if (!can) {
    // Only the currency that fell short is switched off; the other one and cancel stay usable, and
    // nothing has been paid yet.
    if (auto* b = (withCrystals ? p->crystal : p->gold).Get()) b->interactable(false);
    engine::Log().info("house {}: {} no longer enough for level {}", actor->tagHouse, withCrystals ? "crystals" : "gold",
                       p->level + 1);
    return;
  }
  if (auto* a = p->arrow.Get()) a->enabled = true;
  AllOff(*p);
  // Paid from the booked balance at once, and the level comes with it: a
  // screen switch or a pause during the slide-out can neither make the level
  // free nor keep the gold without it.
  if (withCrystals) {
    StaticGameMethod::Buy(p->priceCrystal, crystal);
    StaticMetricaEvent::SendMetricaEvent_custom_crystal_bought_something();
  } else {
    StaticGameMethod::Buy(p->price, gold);
  }
  LevelUp(*r);
  engine::Ref<ActorHouse> self = self_;
  // The house and the panel data are parameters, not captures: a coroutine copies its parameters
  // into its own frame, while captures live in this local lambda, which is gone when Buy returns.
  // Moving them into the capture list would leave the routine reading dead memory after its wait.
  auto slideOut = [](engine::Ref<ActorHouse> self, std::shared_ptr<BuildPanel> p) -> engine::Routine {
    co_await WaitSeconds{kPayToSlideOut};
    MoveOut(p->dimmer, p->panel, [self, p] {
      Release(p->panel);
      Release(p->dimmer);
      if (ActorHouse* h = self.Get())
        if (ActorHouseAI* a = h->HomeAI()) a->AminConstruction();
    });
  };
  if (actor->layer) actor->layer->Run(slideOut(self, p));
}

// ---- construction -----------------------------------------------------------------

void ActorHouseAI::AminConstruction() {
  engine::Layer* layer = actor->layer;
  if (!layer) return;
  // A fence gets two clouds besides the one below. They receive no house and no midpoint, so only
  // the main animation resizes the house and changes its level.
  if (actor->tagHouse == TagHouse::HouseFence) {
    MakeConstruction(layer, kFenceDustLeft, nullptr, {});
    MakeConstruction(layer, kFenceDustRight, nullptr, {});
  }
  engine::Ref<ActorHouse> self = self_;
  MakeConstruction(layer, actor->gameObject->Position(), actor, [self] {
    ActorHouse* h = self.Get();
    if (!h) return;
    SetLayer("LayerGame");
    ActorHouseAI* a = h->HomeAI();
    SetHouse* r = h->Record();
    // The level is read when the midpoint comes, not when the dust starts, so the art follows the
    // record as it stands then.
    if (a && h->monoGo) a->EnableLevelHouse(h->monoGo->goList2, r ? r->level : 0);
    // The effect rises where the ruin stands, the house's effect anchor.
    Vec3 at = h->gameObject->Position();
    if (h->monoGo && !h->monoGo->goList.empty())
      if (GameObject* anchor = h->monoGo->goList[0].Get()) at = anchor->Position();
    // Takes its values as parameters for the same reason as the slide-out in Buy. The effect
    // appears 0.05 s after the midpoint and is released 2.5 s later, even if the house has gone
    // meanwhile.
    auto fx = [](engine::Ref<ActorHouse> self, Vec3 at) -> engine::Routine {
      co_await WaitSeconds{kFxDelay};
      ActorHouse* h = self.Get();
      if (!h) co_return;
      GoRef made = Create("FX_building", h->layer, at);
      co_await WaitSeconds{kFxLife};
      Release(made);
    };
    h->layer->Run(fx(self, at));
  });
}

// ---- ruins --------------------------------------------------------------------------

engine::Routine ActorHouseAI::Trigger_Destroyed(Entity e, EnumAI name) {
  engine::Ref<ActorHouse> self = self_;
  // Looked up every frame: a resume replaces the records.
  {
    // All three conditions must hold: a record, a level other than 0 and the destroyed mark.
    // AI_Starter may set that mark from the shield data.
    WaitUntil until{[self] {
      ActorHouse* h = self.Get();
      SetHouse* r = h ? h->Record() : nullptr;
      return r && r->level != 0 && r->onDestroyed;
    }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

// Puts the press back to opening the build panel; after a ruin this replaces the action that led
// to TapOnRuin.
void ActorHouseAI::BindBuild() {
  if (auto* b = actor->monoButton.Get()) {
    const Entity e = actor->entity;
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::Build); });
  }
}

void ActorHouseAI::TapOnRuin() {
  // A repair window that is already held is enough; a second press must not stack another.
  if (IDentity::actorUIDefense1.Held()) return;
  static bool missingLogged = false;
  if (!engine::Assets::Exists("templates", "UI_DefenseNew")) {
    if (!missingLogged) engine::Log().warn("the repair window \"UI_DefenseNew\" is not in this build yet");
    missingLogged = true;
  } else if (GameObject* w = Create("UI_DefenseNew", actor->layer, kRepairStart)) {
    // A window template without an actor gets a plain one here. Its layer is set before Awake and
    // OnEnable, which are called by hand, so both can already use it.
    if (!w->GetComponent<engine::Actor>()) {
      auto* a = w->AddComponent<engine::Actor>();
      a->layer = actor->layer;
      a->Awake();
      a->OnEnable();
    }
  }
  if (auto* b = actor->monoButton.Get()) b->interactable(false);
}

engine::Routine ActorHouseAI::Destroyed() {
  engine::Ref<ActorHouse> self = self_;
  co_await WaitSeconds{kRuinCheckDelay};
  if ((IDentity::actorMouseController && LiveInputLayer::curLayerPhysicsString != "LayerGame") || !DataSaveShield::inst)
    co_return;
  // The record is tested again after the wait, since the trigger's finding may be out of date: a
  // repair or a fresh read of the records can come in between.
  ActorHouse* h = self.Get();
  SetHouse* r = h ? h->Record() : nullptr;
  if (!r || r->level == 0 || !r->onDestroyed) co_return;
  MonoGo* go = h->monoGo.Get();
  GoRef ruin = go && !go->goList.empty() ? go->goList[0] : GoRef{};
  // The level art goes dark before the ruin is shown, so the two do not overlap. It returns
  // through EnableLevelHouse at the construction's midpoint.
  if (go) OffLevelHouse(go->goList2);
  GoRef fire;
  if (GameObject* ro = ruin.Get()) {
    ro->SetActive(true);
    fire = Create("AnimBurningBuilding", h->layer, ro->Position());
  }
  if (auto* b = h->monoButton.Get())
    b->SetAction([self](Entity) {
      if (ActorHouse* hh = self.Get())
        if (ActorHouseAI* a = hh->HomeAI()) a->TapOnRuin();
    });
  {
    WaitUntil until{[self] {
      ActorHouse* hh = self.Get();
      SetHouse* rr = hh ? hh->Record() : nullptr;
      // A missing record also ends the wait; otherwise a house that lost its record would stay
      // here for good.
      return !rr || !rr->onDestroyed;
    }};
    co_await until;
  }
  if (!self) co_return;
  // Fire and ruin leave before the construction starts, so the dust covers an empty place until
  // its midpoint shows the level art.
  Release(fire);
  if (GameObject* ro = ruin.Get()) ro->SetActive(false);
  AminConstruction();
  BindBuild();
  co_await WaitSeconds{kRuinRepairedRest};
  co_await NextFrame{};
}

namespace {
// The constant exists for its initializer, which registers the reset while the program's globals
// are set up; the comma makes its value true. Without the reset, panel references would carry over
// into the next run of the game statics.
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             ActorHouseAI::openPanel.reset();
                             ActorHouseAI::openFinalPanel = GoRef();
                             ActorHouseAI::openFinalKind = -1;
                           }),
                           true);
}  // namespace
