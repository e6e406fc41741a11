/*
 * Connects the HUD's objects to the game data. Setup finds the holder components, and the first
 * enable builds the ActorUI_MainSet, whose constructor sets the button actions, registers the
 * watches and starts the two unlock routines. From then on each watch reads one value and passes
 * it to a handler, which updates a text, bar, icon or button. The raid loot alone is refreshed by
 * Tick. Delayed and stored callbacks hold a Ref and look their target up again when they run,
 * because the HUD may be gone by then. MonoHotfix works apart from all this and only corrects the
 * saved city level when enabled.
 */
#include "ui/actor_ui_main.h"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/save_records_world.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/social.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/observe.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "islands/const_hero.h"
#include "islands/enemy_roster.h"
#include "raids/save_shield.h"
#include "ui/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorUI_Main);
TARVELLE_REGISTER_COMPONENT(MonoHotfix);

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorUI_Main>;

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }
DataSaveSlotMachine& Pending() { return save::LiveAsset(DataSaveSlotMachine::inst); }

// Without a state actor the game counts as being in Main, so the loot stays hidden and the hero
// panel may open.
int GameState() {
  auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return s ? s->tagStateGame : TagStateGame::Main;
}

int Step() { return Game().tooltipStep; }
bool FirstRunOver() { return Step() >= ConstTooltips::stepEndTolltipsStart; }
bool HaveController() { return IDentity::actorMouseController.Get() != nullptr; }

// Null covers both an index past the end and an empty entry, so a template with fewer texts just
// loses that counter.
engine::TextMesh* TextAt(const std::vector<engine::Ref<engine::TextMesh>>& list, size_t i) {
  return i < list.size() ? list[i].Get() : nullptr;
}
void ShowText(const std::vector<engine::Ref<engine::TextMesh>>& list, size_t i, bool on) {
  if (engine::TextMesh* t = TextAt(list, i)) t->gameObject->SetActive(on);
}

// Shows or hides every sprite and text under an object without deactivating it.
void SetVisible(GameObject* o, bool on) {
  if (!o) return;
  std::vector<engine::Sprite*> sprites;
  o->GetComponentsInChildren(sprites);
  for (auto* s : sprites) s->visible = on;
  std::vector<engine::TextMesh*> texts;
  o->GetComponentsInChildren(texts);
  for (auto* t : texts) t->visible = on;
}

// A whole number in the default general format (no decimals when whole).
std::string General(float v) { return fmt::format("{:.7g}", v); }

// The set is created on first use and shared by everything that reports through HudLinks; its
// entries last until ForgetLogged clears them.
std::set<std::string>& Logged() {
  static std::set<std::string> logged;
  return logged;
}

// Gives the characters button its action once the touch controller exists and the first-run steps
// are over. The actor is looked up only after the last wait, so a HUD that vanished in the
// meantime is skipped.
Routine CharactersUnlock(Self self) {
  co_await WaitUntil{HaveController};
  co_await WaitUntil{FirstRunOver};
  co_await NextFrame{};
  ActorUI_Main* a = self.Get();
  MonoMouseOnTriggerEnterButton* b = a ? a->Button(2) : nullptr;
  if (b) b->SetAction([](engine::Entity) { HudLinks::Open(HudLinks::kCharacters); });
}

// Set hides the leaderboard button; this routine shows it again after the tutorial and a social
// login, then gives it its action one frame later.
Routine LeaderBoardUnlock(Self self) {
  co_await WaitUntil{HaveController};
  co_await WaitUntil{FirstRunOver};
  co_await WaitUntil{[] { return engine::social::Sdk::Get().IsLoggedIn(); }};
  ActorUI_Main* a = self.Get();
  if (!a) co_return;
  if (GameObject* o = a->Go(3)) o->SetActive(true);
  co_await NextFrame{};
  // A frame has passed since the first lookup, so the pointer from before the wait must not be
  // reused.
  a = self.Get();
  MonoMouseOnTriggerEnterButton* b = a ? a->Button(3) : nullptr;
  if (b) b->SetAction([](engine::Entity) { HudLinks::Open(HudLinks::kLeaderBoard); });
  co_await NextFrame{};
}

// Both parameters are taken by value and so live in the coroutine for the whole wait. The callback
// must capture Refs rather than raw pointers, since its target can be destroyed before it runs.
Routine AfterDelay(double seconds, std::function<void()> fn) {
  co_await WaitSeconds{seconds};
  fn();
}

nlohmann::ordered_json HudState() {
  ActorUI_Main* a = ActorUI_Main::live.Get();
  if (!a) return nullptr;
  nlohmann::ordered_json j;
  MonoTxt* txt = a->monoTxt.Get();
  auto text = [](engine::TextMesh* t) { return t ? nlohmann::ordered_json(t->text) : nlohmann::ordered_json(); };
  if (txt) {
    j["gold"] = text(TextAt(txt->numParam, 0));
    j["cityLevel"] = text(TextAt(txt->numParam, 1));
    j["crystals"] = text(TextAt(txt->numParam, 2));
    engine::TextMesh* timer = TextAt(txt->descriptions, 1);
    // AttackCooldown hides the timer without clearing its text, so an inactive timer is reported
    // as null instead of an old countdown.
    j["attackTimer"] = timer && timer->gameObject->ActiveInHierarchy() ? text(timer) : nlohmann::ordered_json();
  }
  // Shields are counted from the icons, not from the save. ActiveSelf looks at the icon alone, so
  // the count holds while a raid has the whole holder switched off.
  int shields = 0;
  if (GameObject* holder = a->Go2(3))
    if (auto* go = holder->GetComponent<MonoGo>())
      for (auto& s : go->goList2)
        if (s && s->ActiveSelf()) ++shields;
  j["shields"] = shields;
  j["loot"] = a->infoAttackTxt && !a->infoAttackTxt->numParam.empty() ? text(a->infoAttackTxt->numParam[0].Get())
                                                                      : nlohmann::ordered_json();
  if (engine::Sprite* bar = a->HeroBarImage()) j["heroBar"] = bar->fillAmount;
  j["glow"] = engine::World::Get().IsAlive(a->setting ? a->setting->glow : engine::Entity{});
  nlohmann::ordered_json buttons;
  // Armed means shown and given an action; whether the button is interactable at the moment is not
  // part of it.
  auto armed = [](MonoMouseOnTriggerEnterButton* b) {
    return b && b->gameObject->ActiveInHierarchy() && static_cast<bool>(b->Action());
  };
  buttons["shop"] = armed(a->Button(0));
  // AttackCooldown removes this action while the cooldown runs, so the dump then shows the attack
  // button as false.
  auto* atk = IDentity::buttonAtack.Get();
  buttons["attack"] = atk && static_cast<bool>(atk->action);
  buttons["characters"] = armed(a->Button(2));
  buttons["leaderboard"] = armed(a->Button(3));
  j["buttons"] = buttons;
  return j;
}

// The comma expression lets a constant's initializer make the call, so the dump is registered
// during static initialization. HudState answers null as long as no HUD is live.
const bool stateRegistered = (engine::StateDump::Register("hud", HudState), true);

}  // namespace

// ---- links ---------------------------------------------------------------------

bool ScreenTarget::Ready() const {
  return engine::Assets::Exists("scenes", scene) && engine::ClassRegistry::Get().HasComponent(actorClass);
}

// True means the request was broadcast; nothing here waits for the layer to come up. False is
// returned on every refused press, also when the log line was already written.
bool HudLinks::Open(const ScreenTarget& target) {
  if (!target.Ready()) {
    LogMissingOnce(std::string("screen ") + target.scene);
    return false;
  }
  engine::Broadcast(AddNewLayer{target.scene, false});
  return true;
}

// The insert tests and records in one step: the first press on a missing screen logs, the second
// finds the same text in the set and returns false.
bool HudLinks::LogMissingOnce(const std::string& what) {
  if (!Logged().insert(what).second) return false;
  engine::Log().warn("HUD: {} is not in this build yet; the button does nothing", what);
  return true;
}

void HudLinks::ForgetLogged() { Logged().clear(); }

// ---- actor ---------------------------------------------------------------------

void ActorUI_Main::Configure(const nlohmann::json& j) {
  // Without the key the tags keep their present value; a value that is not an array makes get
  // throw.
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorUI_Main::Setup() {
  live = this;
  for (int tag : tags) Tags::Add(entity, tag);
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  monoTxt = gameObject->GetComponentInChildren<MonoTxt>(true);
  monoPictures = gameObject->GetComponentInChildren<MonoPictures>(true);
  auto& w = engine::World::Get();
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : nullptr;
  // Go2 reads monoGo, so this has to come after the holder lookup above.
  if (GameObject* loot = Go2(5)) infoAttackTxt = loot->GetComponent<MonoTxt>();
}

void ActorUI_Main::HandleEnable() {
  // Built at the first enable: by then every holder of the template has
  // resolved its lists (children are set up after their parent).
  if (!setting) setting = std::make_unique<ActorUI_MainSet>(this);
  // The settings object outlives a disable, so enabling again restarts the tick without
  // registering the watches a second time.
  RegisterTick();
  if (GameObject* loot = Go2(5)) loot->SetActive(false);
}

void ActorUI_Main::HandleDisable() { UnregisterTick(); }

GameObject* ActorUI_Main::Go(size_t i) const {
  MonoGo* g = monoGo.Get();
  return g && i < g->goList.size() ? g->goList[i].Get() : nullptr;
}

// In this list 0 is the hero bar with its button, 3 the shield holder and 5 the raid loot.
// RaidSwitch toggles everything from 1 upwards, so a new entry there is hidden in raids too.
GameObject* ActorUI_Main::Go2(size_t i) const {
  MonoGo* g = monoGo.Get();
  return g && i < g->goList2.size() ? g->goList2[i].Get() : nullptr;
}

// Index 0 is the shop, 2 the characters and 3 the leaderboard. Entry 1 is a nested holder that
// leads to the attack button.
MonoMouseOnTriggerEnterButton* ActorUI_Main::Button(size_t i) const {
  GameObject* o = Go(i);
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

engine::Sprite* ActorUI_Main::HeroBarImage() const {
  MonoPictures* p = monoPictures.Get();
  return p && !p->progressBarImages.empty() ? p->progressBarImages[0].Get() : nullptr;
}

void ActorUI_Main::Tick() {
  if (!HaveController()) return;
  GameObject* loot = Go2(5);
  if (!loot) return;
  // RaidSwitch deactivates this object along with the other entries when a raid begins, and this
  // line brings it back on the next tick. Outside a raid it stays active and is hidden through the
  // visible flags.
  if (!loot->ActiveSelf()) loot->SetActive(true);
  engine::TextMesh* text = infoAttackTxt ? TextAt(infoAttackTxt->numParam, 0) : nullptr;
  const bool winOpen = engine::World::Get().IsAlive(IDentity::entUI_Win);
  // The loot is also hidden while the win window is alive, even though the state may still be
  // Attack.
  if (GameState() != TagStateGame::Attack || winOpen) {
    SetVisible(loot, false);
    if (text) text->text.clear();
    return;
  }
  SetVisible(loot, true);
  if (!text) return;
  const DataGame* data = DataGame::inst.get();
  const int looted = data ? data->curWinGoldInCity : 0;
  // Without game data the row is -1, which takes the same branch as a raid with no chosen city.
  const int row = data ? data->curSelectMapEnemyLevelIndex : -1;
  const auto& enemies = ConstMap::enemies();
  if (row < 0 || row >= static_cast<int>(enemies.size())) {
    // A raid without a chosen city shows the loot alone rather than reading past the roster.
    HudLinks::LogMissingOnce("enemy city row " + std::to_string(row));
    text->text = std::to_string(looted);
    return;
  }
  // With 1500 looted of 20000 this reads "1500/20000". Seven significant digits print whole maxima
  // below ten million exactly.
  text->text = std::to_string(looted) + "/" + General(static_cast<float>(enemies[static_cast<size_t>(row)].maxCoinInCity));
}

// ---- settings ------------------------------------------------------------------

ActorUI_MainSet::ActorUI_MainSet(ActorUI_Main* owner) : GenericActor(owner) { Set(); }

// Runs inside the constructor, when the actor's setting pointer is still null. A handler reached
// through me() does nothing until construction has finished, so anything needed at once must be
// called directly, as Shields is.
void ActorUI_MainSet::Set() {
  ActorUI_Main* a = actor;
  engine::Layer* layer = a->layer;
  const engine::Entity e = a->entity;
  Self self = a;

  if (GameObject* holder = a->Go(1))
    if (auto* inner = holder->GetComponent<MonoGo>(); inner && !inner->goList.empty() && inner->goList[0])
      attack = inner->goList[0]->GetComponent<MonoTriggerUI_TapToImage_OnLayer>();
  // Other code finds the attack button through this shared reference; it becomes null when the
  // template has no such button.
  IDentity::buttonAtack = attack.Get();
  shop = a->Button(0);
  if (MonoMouseOnTriggerEnterButton* b = shop.Get()) b->SetAction([self](engine::Entity) {
      if (ActorUI_Main* x = self.Get(); x && x->setting) x->setting->OpenShop();
    });
  if (GameObject* heroBar = a->Go2(0))
    if (auto* b = heroBar->GetComponent<MonoMouseOnTriggerEnterButton>())
      b->SetAction([self](engine::Entity) {
        if (ActorUI_Main* x = self.Get(); x && x->setting) x->setting->OpenHeroPanel();
      });

  if (MonoTxt* txt = a->monoTxt.Get())
    if (engine::TextMesh* gold = TextAt(txt->numParam, 0)) gold->text = std::to_string(Game().valueGold);
  // Starting from the booked amount makes GoldSpent ignore a report of the value already written
  // above.
  goldShown = Game().valueGold;

  auto me = [self] { return self.Get() && self->setting ? self->setting.get() : nullptr; };
  Observe::Watch<int>(layer, e, GameState, [me](const int& g) {
    if (auto* s = me()) s->RaidSwitch(g);
  });
  Observe::Watch<int>(layer, e, [] { return Pending().valueTempGold; }, [me](const int& v) {
    if (auto* s = me()) s->GoldCounter(v);
  });
  // Houses are paid from the booked gold directly, not through the pending amount.
  Observe::Watch<int>(layer, e, [] { return Game().valueGold; }, [me](const int& g) {
    if (auto* s = me()) s->GoldSpent(g);
  });
  Observe::Watch<int>(layer, e, [] { return SaveNewC_static::crystal; }, [me](const int& c) {
    if (auto* s = me()) s->Crystals(c);
  });
  Observe::Watch<float>(layer, e, [] { return HelperData::GetTimeCooldownToObserver(IDcooldowns::attack); },
                        [me](const float& t) {
                          if (auto* s = me()) s->AttackCooldown(t);
                        });
  // Without a shield save the count is 0 and all icons go dark.
  auto shields = [] { return DataSaveShield::inst ? DataSaveShield::inst->ShieldRook() : 0; };
  Shields(shields());
  Observe::Watch<int>(layer, e, shields, [me](const int& n) {
    if (auto* s = me()) s->Shields(n);
  });
  Observe::Watch<int>(layer, e, [] { return Game().numCityLevel; }, [me](const int& l) {
    if (auto* s = me()) s->CityLevel(l);
  });
  engine::Ref<MonoMouseOnTriggerEnterButton> shopRef = shop;
  Observe::Watch<bool>(
      layer, e,
      [shopRef] {
        // A missing button reads as interactable, so ShopGuard has nothing to do.
        MonoMouseOnTriggerEnterButton* b = shopRef.Get();
        return !b || b->interactable();
      },
      [me](const bool& on) {
        if (auto* s = me()) s->ShopGuard(on);
      });
  Observe::Watch<int>(layer, e, [] { return Game().numCityLevel; }, [me](const int& l) {
    if (auto* s = me()) s->HeroBarUpdate(l);
  });
  Observe::Watch<int>(layer, e, [] { return Game().curArtIndexHero; }, [me](const int& i) {
    if (auto* s = me()) s->HeroStage(i);
  });
  // The fill the bar shows is watched, not the city level, so the glow follows the bar itself. A
  // missing bar reads as 0 and never glows.
  Observe::Watch<float>(
      layer, e,
      [self] {
        ActorUI_Main* x = self.Get();
        engine::Sprite* bar = x ? x->HeroBarImage() : nullptr;
        return bar ? bar->fillAmount : 0.0f;
      },
      [me](const float& f) {
        if (auto* s = me()) s->Glow(f);
      });

  if (GameObject* board = a->Go(3)) board->SetActive(false);
  // Both unlock routines need a layer to run on; without one the leaderboard button stays hidden.
  if (layer) {
    layer->Run(LeaderBoardUnlock(self));
    layer->Run(CharactersUnlock(self));
  }
}

// The state is captured when it changes and applied after the delay without being read again.
// States other than Attack and Main change nothing.
void ActorUI_MainSet::RaidSwitch(int g) {
  engine::Layer* layer = actor->layer;
  if (!layer) return;
  Self self = actor;
  layer->Run(AfterDelay(kRaidSwitchDelay, [self, g] {
    ActorUI_Main* a = self.Get();
    if (!a) return;
    MonoGo* go = a->monoGo.Get();
    if (!go) return;
    auto collider = [a] {
      GameObject* o = a->Go2(0);
      return o ? o->GetComponent<engine::BoxCollider2D>() : nullptr;
    };
    if (g == TagStateGame::Attack) {
      if (MonoMouseOnTriggerEnterButton* b = a->Button(2)) b->interactable(false);
      if (auto* c = collider()) c->SetEnabled(false);
      // Counting from 1 spares the hero bar at index 0: it stays in view during a raid and only
      // loses its collider.
      for (size_t k = 1; k < go->goList2.size(); ++k)
        if (GameObject* o = go->goList2[k].Get()) o->SetActive(false);
    } else if (g == TagStateGame::Main) {
      if (auto* c = collider()) c->SetEnabled(true);
      for (size_t k = 1; k < go->goList2.size(); ++k)
        if (GameObject* o = go->goList2[k].Get()) o->SetActive(true);
    }
  }));
}

void ActorUI_MainSet::GoldCounter(int) {
  // Pending gold dropping back to zero is also a change that the watch reports, and then there is
  // nothing to book.
  if (Pending().valueTempGold == 0) return;
  // The booking comes before the text lookup, so the gold is credited even when the template has
  // no gold text.
  const GoldBooking b = BookPendingGold();
  MonoTxt* txt = actor->monoTxt.Get();
  engine::TextMesh* gold = txt ? TextAt(txt->numParam, 0) : nullptr;
  if (!gold) return;
  // Recorded so that GoldSpent recognises this booking. If 500 rises to 700, its report of 700
  // matches and the count runs on; a house that then costs 300 reports 400, which differs and is
  // shown at once.
  goldShown = b.to;
  engine::Ref<engine::TextMesh> text = gold;
  if (!ProcessorBuffers::use) {
    gold->text = std::to_string(b.to);  // no animation pools loaded
    return;
  }
  // A float counter is exact only up to 2^24, and gold may be spent while it
  // counts: the last frame writes the gold itself.
  HelperBuffers::AddNumAccumulation(gold, static_cast<float>(b.from), static_cast<float>(b.to), kGoldCountTime,
                                    TypeTween::InOutCubic, [text] {
                                      if (engine::TextMesh* t = text.Get()) t->text = std::to_string(Game().valueGold);
                                    });
}

void ActorUI_MainSet::GoldSpent(int gold) {
  if (gold == goldShown) return;  // our own booking, already counting
  goldShown = gold;
  if (MonoTxt* txt = actor->monoTxt.Get())
    if (engine::TextMesh* t = TextAt(txt->numParam, 0)) t->text = std::to_string(gold);
}

void ActorUI_MainSet::Crystals(int c) {
  if (MonoTxt* txt = actor->monoTxt.Get())
    if (engine::TextMesh* t = TextAt(txt->numParam, 2)) t->text = std::to_string(c);
}

void ActorUI_MainSet::CityLevel(int level) {
  if (MonoTxt* txt = actor->monoTxt.Get())
    if (engine::TextMesh* t = TextAt(txt->numParam, 1)) t->text = std::to_string(level);
}

// A finished cooldown hides both texts and lets the button open the map. A running one shows the
// countdown and takes the action away, but only in Main; in other states texts and action stay as
// they were.
void ActorUI_MainSet::AttackCooldown(float t) {
  MonoTxt* txt = actor->monoTxt.Get();
  if (t <= 0) {
    if (txt) {
      ShowText(txt->descriptions, 0, false);
      ShowText(txt->descriptions, 1, false);
    }
    // In earlier tutorial steps the texts are still hidden, but the button's action is left as it
    // is.
    if (Step() < 12) return;
    if (MonoTriggerUI_TapToImage_OnLayer* b = attack.Get())
      b->action = [] { HudLinks::Open(HudLinks::kMap); };
    return;
  }
  if (GameState() != TagStateGame::Main) return;
  if (txt) {
    ShowText(txt->descriptions, 0, false);
    ShowText(txt->descriptions, 1, true);
    if (engine::TextMesh* m = TextAt(txt->descriptions, 1)) m->text = HelperTime::DisplayCountdown(t);
  }
  if (MonoTriggerUI_TapToImage_OnLayer* b = attack.Get()) b->action = nullptr;
}

// Lights the first n icons: with n = 2 those at 0 and 1 are on and the rest off. A count above the
// number of icons lights them all, and the signed comparison makes a negative one light none.
void ActorUI_MainSet::Shields(int n) {
  GameObject* holder = actor->Go2(3);
  MonoGo* go = holder ? holder->GetComponent<MonoGo>() : nullptr;
  if (!go) return;
  for (size_t i = 0; i < go->goList2.size(); ++i)
    if (GameObject* icon = go->goList2[i].Get()) icon->SetActive(static_cast<int>(i) < n);
}

// Turns the shop button back on shortly after something has switched it off. Doing so makes the
// watch report true, which returns at once, so the guard does not trigger itself again.
void ActorUI_MainSet::ShopGuard(bool interactable) {
  if (interactable || !actor->layer) return;
  engine::Ref<MonoMouseOnTriggerEnterButton> b = shop;
  actor->layer->Run(AfterDelay(kShopGuardDelay, [b] {
    if (MonoMouseOnTriggerEnterButton* s = b.Get()) s->interactable(true);
  }));
}

void ActorUI_MainSet::HeroBarUpdate(int level) {
  HeroBar::Update(actor->HeroBarImage(), level, kHeroBarTime, TypeTween::Linear);
}

// When the city level is exactly the one at which this stage begins, the bar starts empty. The
// zero is written after the update, so it is the last value set here.
void ActorUI_MainSet::HeroStage(int stage) {
  HeroBarUpdate(Game().numCityLevel);
  // The stage comes from the save, so it is clamped before it is used as an index.
  const int s = ConstHero::ClampStage(stage);
  if (ConstHero::heroArt()[static_cast<size_t>(s)].levelToONArt == Game().numCityLevel)
    if (engine::Sprite* bar = actor->HeroBarImage()) bar->SetFillAmount(0);
}

// Only a fill of exactly 1 glows; 0.99 does not. Checking whether the effect is alive keeps a
// repeated full report from adding a second one.
void ActorUI_MainSet::Glow(float fill) {
  auto& w = engine::World::Get();
  const bool alive = w.IsAlive(glow);
  if (fill == 1.0f && !alive) {
    GameObject* fx = nullptr;
    if (engine::Assets::Exists("templates", "FX_heroGlow"))
      fx = engine::SceneManager::Get().Instantiate("FX_heroGlow", actor->layer, kGlowAt);
    else
      HudLinks::LogMissingOnce("template FX_heroGlow");
    // If the effect could not be made the handle stays empty, and the next time the bar becomes
    // full it is tried again.
    glow = fx ? engine::EntityOf(fx) : engine::Entity{};
  } else if (fill != 1.0f && alive) {
    if (GameObject* fx = engine::ObjectOf(glow)) engine::SceneManager::Get().Destroy(fx);
    glow = {};
  }
}

// Opens the shop on the HUD's own layer, with a shadow and the input switched to the shop. The
// template and its actor class are checked first, so a refusal there leaves nothing to undo.
void ActorUI_MainSet::OpenShop() {
  engine::Layer* layer = actor->layer;
  if (!engine::Assets::Exists("templates", HudLinks::kShopTemplate) ||
      !engine::ClassRegistry::Get().HasComponent(HudLinks::kShopActorClass)) {
    HudLinks::LogMissingOnce(std::string("shop screen ") + HudLinks::kShopTemplate);
    return;
  }
  auto& sm = engine::SceneManager::Get();
  engine::Entity eShadow;
  if (GameObject* shadow = db::CreateShadow(layer)) {
    eShadow = engine::EntityOf(shadow);
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      // The full colour is copied before the alpha is zeroed, because it is the target the fade
      // returns to.
      engine::Color to = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, to, kShadowInTime);
    }
  }
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  GameObject* panel = sm.Instantiate(HudLinks::kShopTemplate, layer, {540, 960, 0});
  // Gives the input back to the game layer and removes the shadow. Every exit after the layer
  // switch that leaves no shop open must call it, or the HUD would stay without input.
  auto undo = [eShadow] {
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
    if (GameObject* s = engine::ObjectOf(eShadow)) engine::SceneManager::Get().Destroy(s);
  };
  if (!panel) {
    undo();
    return;
  }
  if (!panel->GetComponent<engine::Actor>()) {
    auto* started = panel->AddComponent<engine::Actor>();
    started->Awake();
    started->OnEnable();
  }
  auto* go = panel->GetComponent<MonoGo>();
  GameObject* closeObj = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  auto* close = closeObj ? closeObj->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  if (!close) {
    // A shop that cannot be closed would hold the input layer for good.
    engine::Log().error("shop panel has no close button; closed again");
    sm.Destroy(panel);
    undo();
    return;
  }
  GoRef panelRef = panel;
  // The panel and shadow are held by handle, since either may already be gone when the button is
  // pressed.
  close->SetAction([panelRef, eShadow](engine::Entity) {
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
    auto& m = engine::SceneManager::Get();
    if (GameObject* p = panelRef.Get()) m.Destroy(p);
    if (GameObject* s = engine::ObjectOf(eShadow)) m.Destroy(s);
  });
  Help::CheckWarningBannerOffline(actor);
}

// Every way out calls back(), because a press leaves the hero bar button switched off.
void ActorUI_MainSet::OpenHeroPanel() {
  GameObject* heroBar = actor->Go2(0);
  auto* button = heroBar ? heroBar->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  engine::Ref<MonoMouseOnTriggerEnterButton> ref = button;
  // The press turned the button off; it comes back once the panel is up or refused.
  auto back = [ref] {
    // During a raid the button stays off, in keeping with RaidSwitch, which disables its collider.
    if (MonoMouseOnTriggerEnterButton* b = ref.Get(); b && GameState() == TagStateGame::Main) b->interactable(true);
  };
  if (!FirstRunOver() || GameState() != TagStateGame::Main) {
    back();
    return;
  }
  if (!engine::Assets::Exists("templates", HudLinks::kHeroPanelTemplate)) {
    HudLinks::LogMissingOnce(std::string("hero panel ") + HudLinks::kHeroPanelTemplate);
    back();
    return;
  }
  engine::SceneManager::Get().Instantiate(HudLinks::kHeroPanelTemplate, actor->layer, {540, 2598, 0});
  back();
}

// ---- save repair ---------------------------------------------------------------

void MonoHotfix::OnEnable() {
  if (!DataGame::inst || !DataSaveGame::inst) return;
  // Only a finished first city is repaired: a missing or empty house map says nothing.
  auto it = DataGame::inst->dictWorld.find(0);
  if (it == DataGame::inst->dictWorld.end() || it->second.empty()) return;
  // One missing house, or one at any level other than 10, ends the repair without touching the
  // save.
  for (auto& [kind, house] : it->second)
    if (!house || house->level != 10) return;
  // Only the saved field is written; a live HUD picks the new level up through its watches on
  // numCityLevel.
  DataSaveGame::inst->numCityLevel = 70;
}
