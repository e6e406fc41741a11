// The store offers in their scenes: the shared popup and each purchase's own
// result, the give-way rules, the self-opening triggers with their cut-offs,
// the starter pack's island button, the spin-limit subscription's cap, the
// mini-boat's looks, and the timed promos' panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/save/helper_saving.h"
#include "build_paths.h"
#include "engine/analytics.h"
#include "engine/store.h"
#include "engine/view.h"
#include "framework/moves.h"
#include "hud_fixture.h"
#include "shop/boat_mini.h"
#include "shop/catalogue.h"
#include "shop/offer_popup.h"
#include "shop/offers.h"
#include "shop/promos.h"
#include "shop/save_events.h"
#include "shop/save_promo.h"
#include "shop/shop_screen.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

namespace store = engine::store;

// The sandbox store's price list for the offers; without the spin-limit
// subscription when a test needs a product the store does not offer.
store::TestStoreConfig Prices(bool spinLimit = true) {
  // Banner_gold and banner_energy are listed next to the offers because the timed promos are paid
  // for through the same store.
  store::TestStoreConfig c;
  c.prices = {{"starterpack", 4.99}, {"everyday_promo1", 1.99}, {"boat_mini", 0.99},
              {"banner_gold", 2.99}, {"banner_energy", 2.99}};
  // With this entry left out the store itself still works but does not know the product, which the
  // purchase cases below expect to end as "unavailable" with the popup left open.
  if (spinLimit) c.prices["spin_max_up"] = 1.99;
  return c;
}

// Having no store and having a store that lacks one product are kept apart because the popup ends
// differently: without a store it closes by itself, while for a product the store lacks it waits
// for Cancel.
enum class StoreKind { none, test, testWithoutSpinLimit };

// An object of a shipped scene, by name.
json SceneObject(const std::string& scene, const std::string& name) {
  // The object is read from the shipped scene file, so the tests run on the real layout and
  // components rather than on a hand-made copy.
  std::ifstream in(fs::path(TARVELLE_ASSETS_DIR) / "scenes" / (scene + ".json"));
  const json j = json::parse(in);
  for (const auto& o : j["objects"])
    if (o.value("name", "") == name) return o;
  // A missing object is a non-fatal failure: the test is marked as failed and the caller goes on
  // with an empty object.
  ADD_FAILURE() << name << " not in " << scene;
  return json::object();
}

// Counts the show events of one offer since the history was last cleared. Other sinks are skipped,
// so an event that goes to several of them still counts once.
int ShowEvents(const std::string& id) {
  int n = 0;
  for (const auto& e : engine::Analytics::Get().History())
    if (e.sink == engine::AnalyticsSink::Metrics && e.name == "custom_show_banner_" + id) ++n;
  return n;
}

}  // namespace

// Fixture for the offer tests. It puts the save data, the store and the online flag under the
// test's control, then lets the real scene actors run frame by frame. The usual order in a test is
// to set the records and gates, load the screens, set the input layer, run frames, and then look
// at the popup through Open().
class OfferTest : public HudScene {
 protected:
  void SetUp() override {
    HudScene::SetUp();
    // The process id in the name keeps test processes that run side by side out of each other's
    // folder. Clearing it first drops what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("offers_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    oldDir_ = HelperSaving::GetDataDir();
    // Switched before the save objects below are made, so that they work on the temporary folder.
    // The old path is kept for TearDown.
    HelperSaving::SetDataDir(dir_);
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
    DataSavePromo::inst = std::make_unique<DataSavePromo>();
    DataSavePromo::inst->Setup();
    // High enough for the spin-limit offer, which needs level 2, and far below the 4000 of the
    // everyday promo, so that one stays shut unless a test raises the level.
    DataSaveGame::inst->numCityLevel = 3;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    SaveNewC_static::numBoatMiniCore = 0;
    // Stands for being on the home island. The starter pack's button is shown only while this is
    // set.
    IDentity::onLayerTileMap = true;
    ConstProduct::Reset();
    // The last offer result outlives a test, so it is cleared here; otherwise a check of
    // offers::Last() could pass on an earlier test's purchase.
    offers::ForgetLast();
    engine::Analytics::Get().ClearHistory();
    UseStore(StoreKind::test);
    // The app actor only for its online flag: its own check is not ticked.
    engine::SceneManager::Get().LoadFromData(
        "AppOnly", {{"objects", {{{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}}}}});
    app_ = engine::SceneManager::Get().FindFirstActive<ActorApp>();
    ASSERT_NE(app_, nullptr);
    // Without its tick the actor cannot overwrite onOnline, so the flag keeps the value a test
    // gives it.
    app_->UnregisterTick();
    app_->onOnline = true;
  }

  void TearDown() override {
    // The store is let go first, while the folder that holds its ledger still exists.
    store::Store::Get().SetBackend(nullptr);
    IDentity::onLayerTileMap = false;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    HudScene::TearDown();
    // Restored after the base class has torn down its scenes, so a save made during that still
    // goes to the temporary folder and not to the usual one.
    HelperSaving::SetDataDir(oldDir_);
    fs::remove_all(dir_);
  }

  // The purchase manager on a store of that kind, in a scene of its own.
  void UseStore(StoreKind kind) {
    // Can be called again in mid-test. The old purchase manager is unloaded and flushed before the
    // backend changes, so two managers never exist at once and the new one starts on the new
    // store. The ledger path stays the same for each kind.
    auto& sm = engine::SceneManager::Get();
    if (sm.Find("StoreOnly")) sm.UnloadNow("StoreOnly");
    sm.FlushDestroyed();
    const fs::path ledger = dir_ / ActorInApp::kLedgerFile;
    if (kind == StoreKind::none) store::Store::Get().SetBackend(store::MakeNoStore(), ledger);
    else store::Store::Get().SetBackend(store::MakeTestStore(Prices(kind == StoreKind::test)), ledger);
    sm.LoadFromData("StoreOnly", {{"objects", {{{"name", "InApp"}, {"components", {{{"type", "ActorInApp"}}}}}}}});
  }
  // Frames until `done` holds, at most `seconds`; whether it came.
  bool RunUntil(const std::function<bool()>& done, double seconds = 2.0) {
    // The condition is tested before each frame, so one that already holds costs no frames. The
    // last call below covers a condition that came true in the final frame.
    for (long n = std::lround(seconds / kDt); n > 0 && !done(); --n) Frame();
    return done();
  }
  // Tells that the payment has ended, not that it succeeded. A popup that is gone counts as ended
  // too, so check that one is open before pressing OK, or this returns true at once.
  bool Paid() {
    return RunUntil([this] { return !Open() || Open()->outcome.has_value(); });
  }

  // The island with the mini-boat and the gold promo; the offers' own scene.
  void LoadScreens() {
    // The island goes in first with the two shipped objects the tests tap, then the scene with the
    // offers' actors. Set records and gates before this call, because the triggers start looking
    // at them as soon as frames run.
    LoadIsland(json::array({SceneObject("LayerGame", "boatMini"), SceneObject("LayerGame", "promoGold")}));
    engine::SceneManager::Get().LoadNow("LayerEvent");
  }
  void SetLayer(const std::string& name) { engine::Broadcast(SignalOnNewPhysicsLayer{name}); }
  void SetRaid(bool on) {
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = on ? TagStateGame::Attack : TagStateGame::Main;
  }
  // Gives a reference into the live table, so a test can write through it. Don't keep it across a
  // resume or a change of the table. An unknown id throws.
  static RareBanner& Rec(const char* id) { return DataEventSave00::inst->dictRareBanners.at(id); }
  // Every offer but one was just shown, so only that one may open by itself.
  // (The rating question, in the same scene, was answered.)
  static void OnlyMayOpen(const char* id) {
    // An offer already marked as shown has to wait for its cut-off, while one never shown may open
    // at once. An empty id matches no record, so OnlyMayOpen("") keeps them all from a first
    // showing.
    for (auto& [k, r] : DataEventSave00::inst->dictRareBanners) r.offFirstShow = k != id;
    DataEventSave00::inst->dictRareBanners.at("popup").offEvent = true;
    DataSaveGame::inst->popUpLike = true;
  }
  // Adds the bank and the slot machine's temporary gold, so a reward is counted whichever of the
  // two it is paid into.
  static int32_t Gold() { return DataSaveGame::inst->valueGold + DataSaveSlotMachine::inst->valueTempGold; }
  void Unload() {
    engine::SceneManager::Get().UnloadNow("LayerEvent");
    engine::SceneManager::Get().UnloadNow("LayerGame");
    // Destroyed objects are flushed and a few frames run, so that no actor of this case is left
    // when the next one loads the scenes again.
    engine::SceneManager::Get().FlushDestroyed();
    Run(0.1);
  }
  // Runs frames until the offer's popup is up (at most two seconds).
  void UntilOpen() {
    for (int i = 0; i < 120 && !Open(); ++i) Frame();
  }

  // Null when no popup is up. The shared pointer keeps the popup's data readable for as long as
  // the caller holds it, even if the popup closes meanwhile.
  std::shared_ptr<offers::OpenPopup> Open() const { return offers::Current(); }
  std::string OpenProduct() const {
    auto p = Open();
    // An empty string means no popup, so comparing with "" also prints the name of an offer that
    // opened against expectation.
    return p ? p->settings.productID : std::string();
  }
  // Presses a live button of the open popup (as the touch controller does).
  void Press(engine::Ref<MonoMouseOnTriggerEnterButton> b) {
    // A failed ASSERT leaves only this helper and the test itself goes on, so the checks after a
    // press must hold up on their own.
    ASSERT_TRUE(b.Get());
    ASSERT_TRUE(b->interactable());
    b->Action()(engine::Entity{});
    Run(0.4);  // the press animation runs the action at its end
  }
  void PressOk() { Press(Open()->ok); }
  void PressCancel() { Press(Open()->cancel); }

  // Owned by the AppOnly scene and not by the fixture.
  ActorApp* app_ = nullptr;
  fs::path dir_, oldDir_;
};

// ---- each purchase's own result ----------------------------------------------------------

TEST_F(OfferTest, EachPurchaseEndsInItsOwnResult) {
  struct Case {
    const char* name;
    StoreKind store;
    std::optional<store::FailureReason> arm;  // how the store ends the next payment
    bool staysOpen;                           // until Cancel
    // Expected spin limit afterwards: 100 once the subscription is bought, otherwise the default
    // of 50.
    int cap;
    const char* last;
    bool bought;
  } cases[] = {
      {"paid", StoreKind::test, std::nullopt, false, 100, "complete", true},
      {"payment declined", StoreKind::test, store::FailureReason::PaymentDeclined, true, 50, "failed", false},
      {"cancelled in the store", StoreKind::test, store::FailureReason::UserCancelled, true, 50, "cancelled", false},
      {"not offered by the store", StoreKind::testWithoutSpinLimit, std::nullopt, true, 50, "unavailable", false},
      {"no store", StoreKind::none, std::nullopt, false, 50, "unavailable", false},
  };
  OnlyMayOpen("spin_max_up");
  LoadScreens();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The paid case leaves a running subscription and each case marks the offer as shown. Either
    // would keep the offer from opening in the next case, so the records start afresh.
    DataEventSave00::inst->ResetData();
    OnlyMayOpen("spin_max_up");
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    engine::Analytics::Get().ClearHistory();
    UseStore(c.store);
    if (c.arm) {
      // Arms only the next payment, and after UseStore, since that call puts a new backend in
      // place.
      ASSERT_TRUE(store::Store::Get().FailNextPayment(*c.arm));
    }
    SetLayer("LayerSlotsMachine");
    Run(0.5);
    ASSERT_EQ(OpenProduct(), "spin_max_up");
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
    // OK goes live only after the panel has come in, and the show event is sent at that moment, so
    // it is counted here and not right after opening.
    Run(1.0);
    EXPECT_EQ(ShowEvents("spin_max_up"), 1) << "sent once OK is live";
    PressOk();
    // Checked only with the full store, where a payment stays pending for a while. With no store
    // or an unknown product there is no such wait to look at.
    if (c.store == StoreKind::test) {
      ASSERT_TRUE(Open());
      EXPECT_EQ(Open()->waitingFor, "the store");
      ASSERT_EQ(ActorInApp::inst->PendingProducts().size(), 1u);
      EXPECT_EQ(ActorInApp::inst->PendingProducts().begin()->second, "spin_max_up");
    }
    ASSERT_TRUE(Paid());
    Run(0.1);
    if (c.staysOpen) {
      ASSERT_EQ(OpenProduct(), "spin_max_up") << "the popup waits for Cancel";
      EXPECT_EQ(Open()->waitingFor, "Cancel");
      EXPECT_FALSE(Open()->ok->interactable());
      EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
      // A full second more shows that a failed purchase has no time limit of its own: the popup
      // stays until Cancel, with OK dead.
      Run(1.0);
      EXPECT_EQ(OpenProduct(), "spin_max_up") << "no later purchase closes it";
      PressCancel();
    }
    Run(0.5);
    EXPECT_EQ(OpenProduct(), "") << "closed";
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerSlotsMachine") << "input back where it was";
    EXPECT_EQ(ConstSlotValue::rotationMaxCount, c.cap);
    ASSERT_TRUE(offers::Last());
    EXPECT_EQ(offers::Last()->outcome, c.last);
    EXPECT_EQ(offers::Last()->bought, c.bought);
    // The record is the same after each result: shown once, with the time away back at zero. Even
    // a failed purchase therefore starts the wait for the next showing.
    EXPECT_TRUE(Rec("spin_max_up").offFirstShow);
    EXPECT_EQ(Rec("spin_max_up").timeOffline, 0.0f);
    SetLayer("LayerGame");  // off the slot screen before the next case
    Run(0.2);
  }
}

TEST_F(OfferTest, OkTwiceBuysOnceAndOfflineOkStaysOff) {
  OnlyMayOpen("spin_max_up");
  LoadScreens();
  SetLayer("LayerSlotsMachine");
  Run(1.5);
  ASSERT_EQ(OpenProduct(), "spin_max_up");
  auto ok = Open()->ok;
  ASSERT_TRUE(store::Store::Get().FailNextPayment(store::FailureReason::UserCancelled));
  // Calls the action directly, because Press would run 0.4 s of frames and the second tap has to
  // come one frame after the first.
  ok->Action()(engine::Entity{});
  Frame();
  // The first tap has switched OK off. Switching it on again by force shows that the popup itself
  // refuses a second purchase and does not rely on the dead button.
  ok->interactable(true);  // a second tap that got through
  ok->Action()(engine::Entity{});
  Run(0.3);
  EXPECT_EQ(ActorInApp::inst->PendingProducts().size(), 1u) << "one purchase";
  ASSERT_TRUE(Paid());
  EXPECT_EQ(*Open()->outcome, PurchaseOutcome::Cancelled);
  PressCancel();
  Run(0.5);

  // Offline at opening: OK never goes live, Cancel still closes; no show event.
  SetLayer("LayerGame");
  // The first half marked the offer as shown, so it needs a fresh record to open again.
  DataEventSave00::inst->ResetData();
  OnlyMayOpen("spin_max_up");
  app_->onOnline = false;
  engine::Analytics::Get().ClearHistory();
  SetLayer("LayerSlotsMachine");
  Run(1.5);
  ASSERT_EQ(OpenProduct(), "spin_max_up");
  // Coming back online while the popup is up must not bring OK to life, as the flag was read when
  // it opened.
  app_->onOnline = true;
  Run(1.0);
  EXPECT_FALSE(Open()->ok->interactable()) << "decided at opening";
  EXPECT_EQ(ShowEvents("spin_max_up"), 0);
  PressCancel();
  Run(0.5);
  EXPECT_EQ(OpenProduct(), "");
}

// ---- give-way rules --------------------------------------------------------------------------

TEST_F(OfferTest, EachOfferGivesWayToTheLayersItMust) {
  struct Case {
    const char* offer;
    // The input layer in force when the offer is started, and the one that must be back after
    // Cancel.
    const char* layer;
    bool raid;
    // Puts a real shop screen in the scene. The layer name UI_Shop alone keeps the starter pack
    // shut; with the shop screen present the pack may open above it.
    bool shopScreen;
    bool opens;
  } cases[] = {
      {"starterpack", "LayerGame", false, false, true},
      {"starterpack", "UI_Bilding", false, false, false},
      {"starterpack", "LayerGame", true, false, false},
      {"starterpack", "UI_Shop", false, false, false},
      {"starterpack", "UI_Shop", false, true, true},
      {"starterpack", "LayerTooltip", false, false, false},
      {"spin_max_up", "LayerSlotsMachine", false, false, true},
      {"spin_max_up", "UI_Bilding", false, false, false},
      {"spin_max_up", "UI_Shop", false, false, false},
      {"spin_max_up", "UI_Shop2", false, false, false},
      {"spin_max_up", "LayerTooltip", false, false, false},
      {"boat_mini", "LayerGame", false, false, true},
      {"boat_mini", "UI_Shop", false, false, false},
      {"boat_mini", "LayerGame", true, false, false},
      {"boat_mini", "LayerTooltip", false, false, false},
      {"everyday_promo1", "LayerGame", false, false, true},
      {"everyday_promo1", "UI_Shop", false, false, false},
      {"everyday_promo1", "UI_Shop2", false, false, false},
      {"everyday_promo1", "LayerTooltip", false, false, false},
  };
  // Step 10 lies below the 25 that the triggers ask for, so an offer can open here only by the
  // direct start in the loop.
  DataSaveGame::inst->tooltipStep = 10;  // no trigger opens anything by itself
  LoadScreens();
  Run(0.2);
  auto entityOf = [](const std::string& offer) -> engine::Entity {
    if (offer == "starterpack") return ActorStarterpack::inst->entity;
    if (offer == "spin_max_up") return ActorSpin_max_up::Instance()->entity;
    if (offer == "boat_mini") return ActorBoatMini::Instance()->entity;
    return ActorEveryday_promo::Instance()->entity;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offer) + " on " + c.layer + (c.raid ? " in a raid" : "") +
                 (c.shopScreen ? " over the shop" : ""));
    SetLayer(c.layer);
    SetRaid(c.raid);
    engine::GameObject* shop = nullptr;
    if (c.shopScreen)
      shop = engine::SceneManager::Get().Instantiate("UI_Shop", engine::SceneManager::Get().Find("LayerGame")->layer.get(),
                                                     {540, 960, 0});
    if (c.shopScreen) {
      ASSERT_TRUE(ActorUI_Shop::inst.Get()) << "the shop screen is open";
    }
    // Starts the offer's behaviour directly, past the trigger's own gates, so that only the
    // give-way rule decides.
    UtilsProcessor::EnableBehaviour(entityOf(c.offer), EnumAI::idle);
    // Long enough for the everyday promo too, which waits half a second before it opens.
    Run(0.8);
    EXPECT_EQ(OpenProduct(), c.opens ? c.offer : "");
    if (c.opens) {
      // The starter pack takes a layer of its own, UI_Shop2, because it can open over the shop,
      // which already holds UI_Shop. Cancel then gives the input back to the shop.
      EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, std::string(c.offer) == "starterpack" ? "UI_Shop2" : "UI_Shop");
      Run(0.5);
      PressCancel();
      Run(0.5);
      EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, c.layer) << "input back";
    } else {
      EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, c.layer) << "input untouched";
    }
    // Removed before the next case, since a shop screen left behind would let the starter pack
    // open on UI_Shop.
    if (shop) engine::SceneManager::Get().Destroy(shop);
    SetRaid(false);
    Run(0.1);
  }
}

TEST_F(OfferTest, EverydayPromoGivesWayToAPopupOpeningWithinItsHalfSecond) {
  DataSaveGame::inst->tooltipStep = 10;
  LoadScreens();
  Run(0.2);
  SetLayer("LayerGame");
  UtilsProcessor::EnableBehaviour(ActorEveryday_promo::Instance()->entity, EnumAI::idle);
  Run(0.2);
  // The start was allowed on LayerGame, and the layer changes 0.2 s into the half-second wait. The
  // promo stays shut only if it looks at the layer again when the wait ends; the 0.6 s that follow
  // run well past that point.
  SetLayer("UI_Shop");
  Run(0.6);
  EXPECT_EQ(OpenProduct(), "");
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
}

// ---- self-opening triggers, cut-offs and the live records ---------------------------------------

TEST_F(OfferTest, TriggersOpenByThemselvesAsTheirRecordsAndGatesSay) {
  struct Case {
    const char* name;
    const char* offer;
    const char* screen;
    int step, cityLevel;
    // In order: offEvent (bought for good), offFirstShow (already shown), the seconds away so far
    // and the cut-off. The cut-off itself counts as reached: with 86400, an offer at 86399 stays
    // shut and one at 86400 opens. A record never shown ignores both times.
    RareBanner record;  // of the offer
    // Seconds left on the subscription. With 10 left the spin offer stays shut; at -3590 it has
    // run out and the offer may open again, as its 90000 s away are past the cut-off of 82800.
    float subscriptionLeft;
    bool opens;
  } cases[] = {
      {"starter, never shown", "starterpack", "LayerGame", 25, 3, {false, false, 0, 86400}, 0, true},
      {"starter, first run not over", "starterpack", "LayerGame", 24, 3, {false, false, 0, 86400}, 0, false},
      {"starter, shown a while ago", "starterpack", "LayerGame", 100, 3, {false, true, 86399, 86400}, 0, false},
      {"starter, a day away", "starterpack", "LayerGame", 100, 3, {false, true, 86400, 86400}, 0, true},
      {"starter, bought", "starterpack", "LayerGame", 100, 3, {true, true, 999999, 86400}, 0, false},
      {"starter, on the slot screen", "starterpack", "LayerSlotsMachine", 100, 3, {false, false, 0, 86400}, 0, false},
      {"spin, never shown", "spin_max_up", "LayerSlotsMachine", 25, 2, {false, false, 0, 82800}, 0, true},
      {"spin, city level 1", "spin_max_up", "LayerSlotsMachine", 100, 1, {false, false, 0, 82800}, 0, false},
      {"spin, subscription runs", "spin_max_up", "LayerSlotsMachine", 100, 3, {false, false, 0, 82800}, 10, false},
      {"spin, run out", "spin_max_up", "LayerSlotsMachine", 100, 3, {false, true, 90000, 82800}, -3590, true},
      {"spin, shown lately", "spin_max_up", "LayerSlotsMachine", 100, 3, {false, true, 100, 82800}, 0, false},
      {"spin, on the island", "spin_max_up", "LayerGame", 100, 3, {false, false, 0, 82800}, 0, false},
      {"everyday, city level 3999", "everyday_promo1", "LayerGame", 100, 3999, {false, false, 0, 93600}, 0, false},
      {"everyday, city level 4000", "everyday_promo1", "LayerGame", 100, 4000, {false, false, 0, 93600}, 0, true},
      {"everyday, 26 hours away", "everyday_promo1", "LayerGame", 100, 4000, {false, true, 93600, 93600}, 0, true},
      {"everyday, shown lately", "everyday_promo1", "LayerGame", 100, 4000, {false, true, 93599, 93600}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataEventSave00::inst->ResetData();
    OnlyMayOpen(c.offer);
    // Written after OnlyMayOpen, which has already set this offer's offFirstShow to false; the
    // case's own record must win.
    Rec(c.offer) = c.record;
    DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up").timerWork = c.subscriptionLeft;
    DataSaveGame::inst->tooltipStep = c.step;
    DataSaveGame::inst->numCityLevel = c.cityLevel;
    LoadScreens();
    SetLayer(c.screen);
    Run(3.0);
    EXPECT_EQ(OpenProduct(), c.opens ? c.offer : "");
    if (c.opens) {
      EXPECT_TRUE(Rec(c.offer).offFirstShow);
    }
    Unload();
  }
}

TEST_F(OfferTest, AClosedOfferStaysShutUntilItsCutOffPassesAwayFromTheGame) {
  OnlyMayOpen("starterpack");
  LoadScreens();
  SetLayer("LayerGame");
  Run(1.5);
  ASSERT_EQ(OpenProduct(), "starterpack");
  PressCancel();
  Run(0.5);
  EXPECT_EQ(Rec("starterpack").timeOffline, 0.0f);
  // Time away grows only through a pause and resume, so ten seconds of play leave it at zero.
  Run(10.0);
  EXPECT_EQ(OpenProduct(), "") << "play alone never reopens it";
  // A pause and a resume a day later: the trigger reads the reloaded record.
  EventSave00().DisableApp();
  // Set between pause and resume, because the resume adds these seconds to the records. Here 0 +
  // 86400 just reaches the starter pack's cut-off.
  DataSaveTime::inst->OfflineSeconds(86400);
  EventSave00().EnableApp();
  Run(0.5);
  EXPECT_EQ(OpenProduct(), "starterpack");
}

TEST_F(OfferTest, AWaitingTriggerFollowsTheLiveTableWhenItIsReplaced) {
  struct Case {
    const char* name;
    bool viaFile;  // a resume that reads the file; else the table itself is made anew
  } cases[] = {{"resume with a file", true}, {"table made anew", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    // With each offer marked as shown and no time away, the starter pack's trigger has to sit
    // waiting for its cut-off, which is the state the table is replaced in.
    for (auto& [id, r] : DataEventSave00::inst->dictRareBanners) r.offFirstShow = true;
    LoadScreens();
    SetLayer("LayerGame");
    Run(1.0);
    ASSERT_EQ(OpenProduct(), "");
    ASSERT_EQ(ActorStarterpack::inst->waitingFor, "the cut-off");
    if (c.viaFile) {
      EventSave00().DisableApp();
      // 90000 s is past the starter pack's day of 86400 s.
      DataSaveTime::inst->OfflineSeconds(90000);
      EventSave00().EnableApp();
    } else {
      // Built in full before it takes the old one's place. The assignment destroys the old table,
      // so a trigger that kept a reference to its record would read freed memory; it has to look
      // the record up through inst each time.
      auto fresh = std::make_unique<DataEventSave00>();
      fresh->Setup();
      for (auto& [id, r] : fresh->dictRareBanners) r.offFirstShow = true;
      fresh->dictRareBanners.at("starterpack").timeOffline = 90000;
      DataEventSave00::inst = std::move(fresh);  // the old table is gone
    }
    Run(0.5);
    EXPECT_EQ(OpenProduct(), "starterpack");
    Run(1.0);
    PressCancel();
    Run(0.5);
    EXPECT_EQ(Rec("starterpack").timeOffline, 0.0f) << "written to the live table";
    Unload();
    DataSaveTime::inst->OfflineSeconds(0);
    // Without this and the zeroed offline time, the saved records and the day away could reach the
    // next case.
    fs::remove(dir_ / "EventSave00.dat");
  }
}

// ---- the spin-limit subscription ------------------------------------------------------------------

TEST_F(OfferTest, TheSubscriptionRaisesTheCapTo100AndATimeAwayPastItsEndBringsBack50) {
  struct Case {
    // Seconds away, set against a subscription of 604800 s, or seven days. At 604799 one second is
    // left and the cap stays 100; at 604800 nothing is left, the cap falls to 50 and the offer
    // opens again, its own cut-off being long past.
    double away;
    int cap;
    bool offerAgain;
  } cases[] = {
      {0, 100, false},
      {3600, 100, false},
      {604799, 100, false},
      {604800, 50, true},
      {700000, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.away);
    DataEventSave00::inst->ResetData();
    OnlyMayOpen("spin_max_up");
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    LoadScreens();
    SetLayer("LayerSlotsMachine");
    Run(1.5);
    ASSERT_EQ(OpenProduct(), "spin_max_up");
    PressOk();
    ASSERT_TRUE(Paid());
    Run(0.6);
    EXPECT_EQ(ConstSlotValue::rotationMaxCount, 100);
    // The timer is a float, which holds whole seconds exactly up to 16777216, so the one-second
    // edge in the cases is not lost to rounding.
    EXPECT_EQ(DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up").timerWork, 604800.0f);
    Run(5.0);
    EXPECT_EQ(ConstSlotValue::rotationMaxCount, 100) << "play alone never runs it down";
    EXPECT_EQ(OpenProduct(), "");

    EventSave00().DisableApp();
    DataSaveTime::inst->OfflineSeconds(c.away);
    EventSave00().EnableApp();
    // The layer is still the slot machine's, so a subscription that has run out shows both effects
    // at once: the lower cap and the offer opening again.
    Run(1.0);
    EXPECT_EQ(ConstSlotValue::rotationMaxCount, c.cap);
    EXPECT_EQ(OpenProduct(), c.offerAgain ? "spin_max_up" : "");
    Unload();
    DataSaveTime::inst->OfflineSeconds(0);
    fs::remove(dir_ / "EventSave00.dat");
  }
}

// ---- the starter pack ------------------------------------------------------------------------------

TEST_F(OfferTest, StarterPackOpensOnceThenByItsButtonAndIsGoneForGoodOnceBought) {
  DataSaveGame::inst->tooltipStep = 24;
  LoadScreens();
  SetLayer("LayerGame");
  Run(2.0);
  ActorStarterpack* pack = ActorStarterpack::inst.Get();
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(OpenProduct(), "") << "not during the first run";
  EXPECT_FALSE(pack->ButtonShown());

  DataSaveGame::inst->tooltipStep = 25;
  // The step is raised with the scene already running, so the waiting trigger has to notice the
  // change by itself.
  Run(0.5);
  ASSERT_EQ(OpenProduct(), "starterpack") << "at once the first time";
  Run(1.0);
  EXPECT_EQ(ShowEvents("starterpack"), 1) << "once OK is live";
  PressCancel();
  Run(0.5);
  // The button comes only after the pack has been shown once and closed.
  EXPECT_TRUE(pack->ButtonShown());

  // Off the home island the button goes; back, it comes again.
  IDentity::onLayerTileMap = false;
  Run(0.1);
  EXPECT_FALSE(pack->ButtonShown());
  IDentity::onLayerTileMap = true;
  Run(0.1);
  EXPECT_TRUE(pack->ButtonShown());

  // The button opens it again at once, whatever the cut-off says.
  auto button = pack->monoGo->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>();
  // The first tap ends in Cancel, which shows that the button works again afterwards; the second
  // leaves the popup open for the purchase below.
  for (int tap = 0; tap < 2; ++tap) {
    Press(button);
    Run(0.3);
    ASSERT_EQ(OpenProduct(), "starterpack") << "tap " << tap;
    Run(1.0);
    if (tap == 1) break;
    PressCancel();
    Run(0.5);
    EXPECT_TRUE(button->interactable()) << "the button answers again";
  }
  const int spins = DataSaveSlotMachine::inst->RotationCount();
  const int32_t gold = Gold();
  PressOk();
  ASSERT_TRUE(Paid());
  // Short on purpose: the payment has ended but the panel is still leaving, so the button must go
  // with the purchase and not with the end of the popup.
  Run(0.1);
  EXPECT_FALSE(pack->ButtonShown()) << "gone before the panel has left";
  ASSERT_EQ(OpenProduct(), "starterpack");
  EXPECT_EQ(Open()->step, offers::PopupStep::closing);
  Run(0.6);
  EXPECT_EQ(OpenProduct(), "");
  EXPECT_TRUE(Rec("starterpack").offEvent);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), spins + 500);
  EXPECT_EQ(Gold(), gold + 100000);
  EXPECT_EQ(ConstSlotValue::rotationMaxCount, 100) << "the subscription came with it";

  // Never again, also a day later and on the island once more.
  Rec("starterpack").timeOffline = 999999;
  // Leaving the island and coming back would show the button again if the pack were not bought,
  // and the time away set above is far past the cut-off. The purchase has to outweigh both.
  IDentity::onLayerTileMap = false;
  Run(0.1);
  IDentity::onLayerTileMap = true;
  Run(3.0);
  EXPECT_EQ(OpenProduct(), "");
  EXPECT_FALSE(pack->ButtonShown());
  // The trigger now waits for a condition that a bought pack cannot meet, so it stays here for
  // good.
  EXPECT_EQ(pack->waitingFor, "not bought");
}

// ---- the mini-boat --------------------------------------------------------------------------------

TEST_F(OfferTest, TheMiniBoatShowsItsLookAndSellsOnlyWithoutCharges) {
  struct Case {
    // Below step 25 the boat has no look, even with charges. From 25 on it is for sale at zero
    // charges and "charged" otherwise. A raid hides the sale but not a charged boat.
    int step, charges;
    bool raid;
    const char* look;
    bool tappable;
  } cases[] = {
      {24, 0, false, "none", false},   {24, 10, false, "none", false},  {25, 0, false, "forSale", true},
      {25, 10, false, "charged", false}, {100, 0, true, "none", false}, {100, 10, true, "charged", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", " << c.charges << " charges" << (c.raid ? ", raid" : ""));
    DataSaveGame::inst->tooltipStep = c.step;
    SaveNewC_static::numBoatMiniCore = c.charges;
    OnlyMayOpen("");
    // A copy of the whole table, compared after the purchase to show that selling the boat leaves
    // the offer records as they were.
    const auto records = DataEventSave00::inst->dictRareBanners;
    LoadScreens();
    SetRaid(c.raid);
    SetLayer("LayerGame");
    Run(0.5);
    ActorBoatMini* boat = ActorBoatMini::Instance();
    ASSERT_NE(boat, nullptr);
    EXPECT_EQ(boat->Look(), c.look);
    EXPECT_EQ(boat->monoButton->interactable(), c.tappable);
    if (c.tappable) {
      Press(boat->monoButton);
      Run(0.2);
      ASSERT_EQ(OpenProduct(), "boat_mini");
      EXPECT_EQ(Find("offerCrystal")->ActiveSelf(), false) << "sold for money only";
      Run(1.0);
      PressOk();
      ASSERT_TRUE(Paid());
      Run(0.8);
      EXPECT_EQ(OpenProduct(), "");
      EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 10);
      EXPECT_EQ(boat->Look(), "charged");
      EXPECT_FALSE(boat->monoButton->interactable());
      EXPECT_EQ(DataEventSave00::inst->dictRareBanners, records) << "no offer record of its own";
    }
    Unload();
  }
}

// ---- the timed promos' panel --------------------------------------------------------------------

TEST_F(OfferTest, APromoPanelFadesInDropsAndLeavesUpwards) {
  OnlyMayOpen("");
  // No waiting time and 500 s left on sale, so the icon can be tapped. Set before the island is
  // loaded.
  DataSavePromo::inst->dictPromo["banner_gold"] = {0.0f, 500.0f, 0};
  LoadScreens();
  SetLayer("LayerGame");
  Run(0.5);
  engine::GameObject* icon = Find("promoGold");
  ASSERT_NE(icon, nullptr);
  // Called directly and not through Press, whose 0.4 s of frames would run past the start of the
  // fade that is measured next.
  icon->GetComponent<MonoMouseOnTriggerEnterButton>()->Action()(engine::Entity{});
  UntilOpen();
  ASSERT_EQ(OpenProduct(), "banner_gold");
  engine::GameObject* shadow = Open()->shadow.Get();
  engine::GameObject* panel = Open()->panel.Get();
  ASSERT_TRUE(shadow && panel);
  auto* dim = shadow->GetComponentInChildren<engine::Sprite>(true);
  EXPECT_NEAR(panel->Position().y, 2598, 1);
  EXPECT_NEAR(dim->color.a, 0.0f, 0.01);
  // In: from clear to full alpha in 0.5 s on InCubic, while the panel drops to the centre.
  Run(0.25);
  // InCubic is the cube of the elapsed share: 0.25 s of 0.5 s is one half, and 0.5 cubed is 0.125.
  // The wide tolerance leaves room for a frame more or less.
  EXPECT_NEAR(dim->color.a, 0.125f, 0.05);
  Run(0.27);
  EXPECT_NEAR(dim->color.a, 1.0f, 0.01);
  Run(0.5);
  EXPECT_NEAR(panel->Position().y, 960, 1);
  EXPECT_FALSE(Find("offerCrystal")->ActiveSelf()) << "promos sell through the store only";
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");

  // Out: straight up to (540, 2598) in 0.3 s on InCubic while the dimmer
  // fades; both released when the panel has arrived.
  Open()->cancel->Action()(engine::Entity{});
  const engine::Entity pe = engine::EntityOf(panel);
  auto& world = engine::World::Get();
  // Cancel plays its press animation first, so the move-out begins some frames later. The loop
  // stops on the frame the move component appears, while its values can still be read.
  for (int i = 0; i < 60 && !world.Has<ComponentMoveBezierLine>(pe); ++i) Frame();
  ASSERT_TRUE(world.Has<ComponentMoveBezierLine>(pe)) << "the move-out started";
  const ComponentMoveBezierLine& move = world.GetComp<ComponentMoveBezierLine>(pe);
  EXPECT_EQ(move.posFromTo[1], (engine::Vec3{540, 2598, 0}));
  EXPECT_FLOAT_EQ(move.timeTo, 0.3f);
  EXPECT_EQ(move.typeTween, TypeTween::InCubic);
  // The raw pointers cannot tell when their objects are destroyed; these references turn false
  // then, which ends the loop.
  GoRef gone = panel;
  GoRef dimmer = shadow;
  float alphaSeen = 1;
  for (int i = 0; i < 60 && gone; ++i) {
    Frame();
    // The sprite belongs to the dimmer, so it is read only while the dimmer lives. The last value
    // seen is kept for the check below.
    if (dimmer) alphaSeen = dim->color.a;
  }
  EXPECT_FALSE(gone) << "released once it has left";
  EXPECT_FALSE(dimmer);
  EXPECT_LT(alphaSeen, 1.0f) << "the dimmer was fading";
  EXPECT_EQ(OpenProduct(), "");
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
  EXPECT_NEAR(DataSavePromo::inst->dictPromo["banner_gold"].productTimeActive, 500, 2) << "Cancel keeps the time";
}

TEST_F(OfferTest, APromoBoughtStartsItsFullWaitAndOneNotBoughtKeepsItsTime) {
  struct Case {
    bool store;
    // Expected seconds afterwards. A purchase starts a wait of 259200 s, or three days, and uses
    // up the time on sale; without one the promo keeps its 500 s and has no wait.
    float wait, active;
  } cases[] = {
      {true, 259200.0f, 0.0f},
      {false, 0.0f, 500.0f},  // no store: closes as not bought
  };
  OnlyMayOpen("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store ? "bought" : "no store");
    // Written anew for each case, because the bought one leaves the promo in its three-day wait,
    // where it is not on sale.
    DataSavePromo::inst->dictPromo["banner_gold"] = {0.0f, 500.0f, 0};
    const int32_t gold = Gold();
    UseStore(c.store ? StoreKind::test : StoreKind::none);
    LoadScreens();
    SetLayer("LayerGame");
    Run(0.5);
    Press(Find("promoGold")->GetComponent<MonoMouseOnTriggerEnterButton>());
    Run(1.0);
    ASSERT_EQ(OpenProduct(), "banner_gold");
    PressOk();
    ASSERT_TRUE(Paid());
    Run(0.8);
    EXPECT_EQ(OpenProduct(), "");
    const PromoParams& p = DataSavePromo::inst->dictPromo["banner_gold"];
    EXPECT_NEAR(p.productTimeWait, c.wait, 2);
    EXPECT_NEAR(p.productTimeActive, c.active, 2);
    EXPECT_EQ(Gold(), gold + (c.store ? 100000 : 0));
    Unload();
  }
}
