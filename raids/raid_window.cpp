// The end of a raid: the window "UI_Win" with the loot so far, its two crystal
// offers (one more core, destroy all; each once per raid) and OK, which takes
// the player home.
#include <fmt/format.h>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/observe.h"
#include "framework/segments.h"
#include "islands/enemy_roster.h"
#include "islands/house_parts.h"
#include "islands/save_records_world.h"
#include "raids/house_boat.h"
#include "raids/raid_signals.h"
#include "shop/store_hooks.h"

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

// Waited twice by OnEndAttack, so the window comes one frame and 0.4 s after the attack ends.
constexpr float kOpenDelay = 0.2f;
constexpr float kShadowInTime = 0.1f;
constexpr float kGrowTime = 0.2f;
constexpr float kShrinkTime = 0.2f;
constexpr float kShrunk = 0.01f;
constexpr float kAfterClose = 0.07f;

// A whole number prints without decimals.
std::string General(float v) { return fmt::format("{:.7g}", v); }

// The figure after the slash in the loot text. Row -1 (no game data) or a row past the table gives
// 0, so the window still opens, with a text such as "350/0".
float CityGold() {
  const int row = DataGame::inst ? DataGame::inst->curSelectMapEnemyLevelIndex : -1;
  const auto& enemies = ConstMap::enemies();
  if (row < 0 || row >= static_cast<int>(enemies.size())) return 0.0f;
  return static_cast<float>(enemies[static_cast<size_t>(row)].maxCoinInCity);
}

MonoMouseOnTriggerEnterButton* ButtonOf(GameObject* o) {
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

void Disarm(GameObject* o) {
  if (auto* b = ButtonOf(o)) b->interactable(false);
}

void Show(GameObject* o, bool on) {
  if (o) o->SetActive(on);
}

// An index outside the list gives null, which Show accepts, so a core bar with fewer pictures than
// cores is harmless.
GameObject* At(const std::vector<GoRef>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

void Release(const GoRef& g) {
  if (GameObject* o = g.Get()) engine::SceneManager::Get().Destroy(o);
}

}  // namespace

// ---- what the window holds ---------------------------------------------------------

namespace {
GameObject* OkOf(const RaidWindow& w) { return GoAt(w.monoGo, 0); }
// The offers sit in the second list of the window's MonoGo: 0 is one more core, 1 is destroy all.
// ShowSpent uses the same numbers for the pictures of used offers.
GameObject* OfferOf(const RaidWindow& w, int i) {
  MonoGo* g = w.monoGo.Get();
  return g && i < static_cast<int>(g->goList2.size()) ? g->goList2[static_cast<size_t>(i)].Get() : nullptr;
}
void ShowSpent(const RaidWindow& w, int i) {
  MonoPictures* p = w.pictures.Get();
  if (p && i < static_cast<int>(p->sprites.size()))
    if (engine::Sprite* s = p->sprites[static_cast<size_t>(i)].Get()) s->enabled = true;
}
}  // namespace

bool ActorHouseBoatAI::WindowOpen() const { return window_ && window_->window; }

// Gives the text as drawn, "350/1500" for example, and an empty string when there is no window or
// no text.
std::string ActorHouseBoatAI::WindowLoot() const {
  engine::TextMesh* t = window_ ? NumAt(window_->monoTxt, 0) : nullptr;
  return t ? t->text : std::string();
}

// ---- opening ------------------------------------------------------------------------

engine::Routine ActorHouseBoatAI::OnEndAttack() {
  co_await NextFrame{};
  co_await WaitSeconds{kOpenDelay};
  // Both signals go out between the two delays, 0.2 s before the window is made, so the input
  // layer has already changed when it appears.
  engine::Broadcast(SignalControlAttack{false, {}, false});
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  co_await WaitSeconds{kOpenDelay};

  engine::Layer* layer = actor->layer;
  auto w = std::make_shared<RaidWindow>();
  if (GameObject* dim = db::CreateShadow(layer)) {
    w->dimmer = dim;
    // From clear to the dimmer's own strength.
    if (auto* sr = dim->GetComponentInChildren<engine::Sprite>(true)) {
      // The template's colour is kept before alpha is set to 0, because it is the target of the
      // fade.
      engine::Color full = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, full, kShadowInTime, TypeTween::InCubic);
    }
  }
  Help::CheckWarningBannerOffline(actor);
  GameObject* win = nullptr;
  try {
    win = engine::SceneManager::Get().Instantiate("UI_Win", layer, kCentre);
  } catch (const std::exception& e) {
    // An exception leaves win null, so it takes the same way out as a null result below.
    engine::Log().error("raid window not made: {}", e.what());
  }
  if (!win) {
    // Nothing to choose from: the raid ends as OK would end it.
    Release(w->dimmer);
    // window_ has not been given w at this point, so Ok does not find this attempt's state and
    // goes on to end the raid.
    Ok();
    co_return;
  }
  w->window = win;
  // The balance to compare with in the loop below: a lower one later means that an offer was paid
  // for.
  const int32_t crystalsAtOpen = SaveNewC_static::crystal;
  IDentity::entUI_Win = engine::EntityOf(win);
  w->monoGo = win->GetComponentInChildren<MonoGo>(true);
  w->pictures = win->GetComponentInChildren<MonoPictures>(true);
  w->monoTxt = win->GetComponentInChildren<MonoTxt>(true);
  w->maxGold = CityGold();
  // The shared state is published only when its parts and the gold limit are filled in, so the
  // other methods never meet a half-made window.
  window_ = w;

  // Callbacks hold the state weakly: once the window is closed and this routine has finished,
  // lock() gives null and they do nothing.
  std::weak_ptr<RaidWindow> weak = w;
  Observe::Watch<int32_t>(
      layer, IDentity::entUI_Win, [] { return DataGame::inst ? DataGame::inst->curWinGoldInCity : 0; },
      [weak](const int32_t& v) {
        std::shared_ptr<RaidWindow> rw = weak.lock();
        if (engine::TextMesh* t = rw ? NumAt(rw->monoTxt, 0) : nullptr)
          t->text = std::to_string(v) + "/" + General(rw->maxGold);
      });

  // The purchase hooks and moves can outlive the boat, so they keep a Ref to its parts and look
  // the AI up again at each call.
  engine::Ref<HouseParts> self = self_;
  if (StoreHooks::afterCrystalPurchase) {
    StoreHooks::afterCrystalPurchase(OfferOf(*w, 0), [self] {
      if (ActorHouseBoatAI* ai = ActorHouseBoatAI::Of(self.Get())) ai->OneMoreCore();
    });
    StoreHooks::afterCrystalPurchase(OfferOf(*w, 1), [self] {
      if (ActorHouseBoatAI* ai = ActorHouseBoatAI::Of(self.Get())) ai->DestroyAll();
    });
  }
  co_await NextFrame{};

  // OK gets its action only when the window has grown to full size. If an offer was paid during
  // those 0.2 s, chosen is already true and OK stays unarmed.
  HelperBuffers::AddResize(win, {1, 1, 1}, kGrowTime, TypeTween::InCubic, [self, weak] {
    std::shared_ptr<RaidWindow> rw = weak.lock();
    if (!rw || rw->chosen) return;
    if (auto* ok = ButtonOf(OkOf(*rw))) {
      ok->interactable(true);
      ok->SetAction([self](engine::Entity) {
        if (ActorHouseBoatAI* ai = ActorHouseBoatAI::Of(self.Get())) ai->Ok();
      });
    }
  });
  // buyShot is set by both offers, so a second window in the same raid shows the core offer as
  // spent.
  if (buyShot) {
    Show(OfferOf(*w, 0), false);
    ShowSpent(*w, 0);
  }
  // With everything bought for destruction, or no enemy house left, neither offer has a use, so
  // both are hidden and marked spent.
  if (buyBreak || IDentity::listActorHouseEnemy.Count() == 0) {
    Show(OfferOf(*w, 0), false);
    Show(OfferOf(*w, 1), false);
    ShowSpent(*w, 0);
    ShowSpent(*w, 1);
  }

  // The first choice disarms the rest: crystals taken for an offer are never
  // followed by OK, nor one offer by the other.
  actor->cAI->continue_ = false;
  // Waits for a choice, which sets continue_. Until then the crystals are compared each frame: 50
  // at opening and 40 now sets chosen once and disarms all three buttons, before the offer's
  // shrink has finished.
  for (;;) {
    if (actor->cAI->Continue()) break;
    if (!w->chosen && SaveNewC_static::crystal < crystalsAtOpen) {
      w->chosen = true;
      Disarm(OkOf(*w));
      Disarm(OfferOf(*w, 0));
      Disarm(OfferOf(*w, 1));
    }
    co_await NextFrame{};
  }
}

// ---- the three choices -----------------------------------------------------------------

void ActorHouseBoatAI::CloseWindow() {
  // A second call finds window_ empty and does nothing. The reset also makes WindowOpen false.
  if (!window_) return;
  Release(window_->window);
  Release(window_->dimmer);
  window_.reset();
}

// chosen is set but not tested: the loop in OnEndAttack may have set it for this very payment, and
// returning then would take the crystals for nothing. The raid changes only when the shrink ends,
// and continue_ then lets OnEndAttack finish.
void ActorHouseBoatAI::OneMoreCore() {
  if (!window_) return;
  window_->chosen = true;
  Disarm(OfferOf(*window_, 0));
  engine::Ref<HouseParts> self = self_;
  HelperBuffers::AddResize(window_->window.Get(), {kShrunk, kShrunk, kShrunk}, kShrinkTime, TypeTween::Linear, [self] {
    ActorHouseBoatAI* ai = ActorHouseBoatAI::Of(self.Get());
    if (!ai) return;
    ai->buyShot = true;
    ai->actor->cAI->continue_ = true;
    ++ai->indexCoreFire;
    // The count goes up first, so the picture is one behind it: from 3 to 4 cores shows entry 3.
    Show(At(ai->goListBarCore, ai->indexCoreFire - 1), true);
    ai->CloseWindow();
    ai->Run(ai->AfterOneMoreCore());
  });
}

engine::Routine ActorHouseBoatAI::AfterOneMoreCore() {
  co_await WaitSeconds{kAfterClose};
  // The houses re-arm their markers before taps reach the game layer again.
  engine::Broadcast(SignalOnReadyShot{});
  engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
}

// Works as OneMoreCore does, but sets both purchase flags, so a later window in this raid has no
// offers left. The fire starts from AfterDestroyAll, once the window is gone.
void ActorHouseBoatAI::DestroyAll() {
  if (!window_) return;
  window_->chosen = true;
  Disarm(OfferOf(*window_, 1));
  engine::Ref<HouseParts> self = self_;
  HelperBuffers::AddResize(window_->window.Get(), {kShrunk, kShrunk, kShrunk}, kShrinkTime, TypeTween::Linear, [self] {
    ActorHouseBoatAI* ai = ActorHouseBoatAI::Of(self.Get());
    if (!ai) return;
    ai->buyShot = true;
    ai->buyBreak = true;
    ai->actor->cAI->continue_ = true;
    ai->CloseWindow();
    ai->Run(ai->AfterDestroyAll());
  });
}

engine::Routine ActorHouseBoatAI::AfterDestroyAll() {
  co_await WaitSeconds{kAfterClose};
  // The input layer stays "UI_Shop": no house answers a tap during the fire.
  if (engine::Layer* l = actor->layer) {
    actor->rotineHandle = l->Run(Co());
    routines_.push_back(actor->rotineHandle);
  }
}

// Reached from the OK button, and from OnEndAttack when the window could not be made; only the
// first has a window_ to test. window_ is not reset afterwards, so a second press finds chosen set
// and cannot take another charge.
void ActorHouseBoatAI::Ok() {
  if (window_) {
    // A press that was on its way when an offer was paid for: the offer wins.
    if (window_->chosen) return;
    window_->chosen = true;
    Disarm(OkOf(*window_));
    Disarm(OfferOf(*window_, 0));
    Disarm(OfferOf(*window_, 1));
  }
  // One charge per raid that ends here, whether or not its fourth core flew.
  if (SaveNewC_static::numBoatMiniCore > 0) --SaveNewC_static::numBoatMiniCore;
  actor->cAI->continue_ = true;
  if (window_) Release(window_->window);  // the dimmer goes with the scene
  // The state is Main before the new layer is asked for, so whatever starts there and waits for
  // Main can go on.
  if (auto* state = ActorStateGame_AlphaPhysicsLayer::inst.Get()) state->tagStateGame = TagStateGame::Main;
  engine::Broadcast(AddNewLayer{"LayerGame", false});
}
