/*
 * Tests the shop's buy buttons and price labels against a real scene, the save record and a
 * replaceable store backend. Load builds one button object with the script under test, and
 * pressing is simulated by calling the button's action directly. Crystal purchases need only the
 * button's layer; store purchases also need the scene with the purchase manager, and StoreFrames
 * ticks the two together. Balances, store prices and the online flag are read when a script is
 * enabled, so tests set them before loading or toggle the object afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/save_records.h"
#include "case_names.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "framework/buttons.h"
#include "shop/catalogue.h"
#include "shop/in_app.h"
#include "shop/shop_buttons.h"
#include "slots/slot_records.h"

namespace {

using nlohmann::json;

class ShopButtonTest : public ::testing::Test {
 protected:
  // The save record and crystal counters are global, so each test starts from a new record, 30
  // crystals and no boats.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    SaveNewC_static::crystal = 30;
    SaveNewC_static::numBoatMiniCore = 0;
    ConstProduct::Reset();
  }
  // Scenes are unloaded and the destroyed objects flushed while the store backend and the save
  // record still exist; only then are those dropped. Turning the order round would let closing
  // scripts meet a missing record.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::store::Store::Get().SetBackend(nullptr);
    ConstProduct::Reset();
    DataSaveSlotMachine::inst.reset();
    engine::SetStderrLevel(spdlog::level::info);
  }
  // One button object carrying `script`, with a text child "txt".
  engine::GameObject* Load(json script) {
    // The collider and the trigger button come before the script in the component list. Three text
    // children are there so that a script can bind up to three labels by name; unused ones do no
    // harm.
    json obj = {{"name", "buy"},
                {"components",
                 {{{"type", "BoxCollider2D"}, {"size", {200, 200}}, {"isTrigger", true}},
                  {{"type", "MonoMouseOnTriggerEnterButton"}},
                  script}},
                {"children", {{{"name", "txt"}, {"components", {{{"type", "TextMesh"}}}}},
                              {{"name", "txt2"}, {"components", {{{"type", "TextMesh"}}}}},
                              {{"name", "txt3"}, {"components", {{{"type", "TextMesh"}}}}}}}};
    scene = &engine::SceneManager::Get().LoadFromData("ShopTest", json{{"objects", {obj}}});
    layer = scene->layer.get();
    return scene->roots.front().get();
  }
  // Ticks the button's scene alone and needs Load to have been called, since that sets layer.
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) {
      layer->TickProcessors(dt);
      layer->StepRoutines();
    }
  }
  // The purchase manager on a test store selling one product (none: no store at all).
  void StartStore(std::optional<double> price, const char* iso = "USD", const char* product = "shop_gold_pack3") {
    // The test store knows a single product, so any other id counts as not offered. An empty price
    // installs the backend without a store instead.
    if (price) {
      engine::store::TestStoreConfig c;
      c.prices[product] = *price;
      c.currency = iso;
      engine::store::Store::Get().SetBackend(engine::store::MakeTestStore(c));
    } else {
      engine::store::Store::Get().SetBackend(engine::store::MakeNoStore());
    }
    json obj = {{"name", "InApp"}, {"components", {{{"type", "ActorInApp"}}}}};
    // Loaded after the backend is chosen, so the manager comes up with that backend already in
    // place.
    storeScene = &engine::SceneManager::Get().LoadFromData("InAppTest", json{{"objects", {obj}}});
  }
  // Needs both Load and StartStore first. The manager's scene goes before the button's, so a
  // result produced in a frame can be seen by the button in the same frame.
  void StoreFrames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) {
      storeScene->layer->TickProcessors(dt);
      storeScene->layer->TickActors();
      storeScene->layer->StepRoutines();
      layer->TickProcessors(dt);
      layer->StepRoutines();
    }
  }
  // The child must exist and carry a TextMesh, as neither lookup is checked.
  static std::string Text(engine::GameObject* o, const char* child) {
    return o->FindChild(child)->GetComponent<engine::TextMesh>()->text;
  }
  engine::Scene* scene = nullptr;
  engine::Scene* storeScene = nullptr;
  engine::Layer* layer = nullptr;
};

// The three After fields are compared only in rows where the button is interactable; the test
// returns early for the others.
struct CrystalCase {
  const char* item;
  int32_t crystals;
  bool interactable;
  int32_t crystalsAfter, boatsAfter, goldAfter;
};

class CrystalButtonTest : public ShopButtonTest, public ::testing::WithParamInterface<CrystalCase> {};

TEST_P(CrystalButtonTest, InteractableOnlyWhenAffordableAndPaysOnce) {
  const CrystalCase& c = GetParam();
  // Replaces the fixture's 30 before Load, because the script compares balance and price when it
  // is enabled.
  SaveNewC_static::crystal = c.crystals;
  engine::GameObject* o = Load({{"type", "InAppMonoBuyCrystal"}, {"idInapCrystal", c.item}, {"txtPrice", "txt"}});
  auto* buy = o->GetComponent<InAppMonoBuyCrystal>();
  auto* btn = o->GetComponent<MonoMouseOnTriggerEnterButton>();
  int hostActions = 0;
  buy->actionAfterPurchase = [&] { ++hostActions; };
  Frames(2);
  ASSERT_EQ(btn->interactable(), c.interactable);
  if (!c.interactable) {
    SaveNewC_static::crystal += 1000;  // gained while open: still off for this enable
    Frames(2);
    EXPECT_FALSE(btn->interactable());
    return;
  }
  // Two presses in a row must charge once: boat_mini with 50 crystals ends at 0, with one host
  // action.
  btn->Action()(engine::Entity{});
  btn->Action()(engine::Entity{});  // a second press of the same enable does nothing
  EXPECT_FALSE(btn->interactable());
  EXPECT_EQ(SaveNewC_static::crystal, c.crystalsAfter);
  Frames(2);
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 0);  // the grant comes 0.1 s later
  // Two frames are about 0.03 s, before the 0.1 s delay is over; these ten bring the total to 0.2
  // s, well past it.
  Frames(10);
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, c.boatsAfter);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, c.goldAfter);
  EXPECT_EQ(hostActions, 1);
  EXPECT_FALSE(buy->Running());
}

// Rows 49 and 50 sit on either side of boat_mini's price, showing that an exact balance is enough.
// banner_gold takes 50 of 60 and pays in gold. oneCore and allDestroy charge 1 and 5 but change
// neither boats nor gold. The item "none" stays off even with 1000 crystals, so a large balance
// alone doesn't enable a button.
INSTANTIATE_TEST_SUITE_P(Items, CrystalButtonTest,
                         ::testing::Values(CrystalCase{"boat_mini", 49, false, 49, 0, 0},
                                           CrystalCase{"boat_mini", 50, true, 0, 10, 0},
                                           CrystalCase{"banner_gold", 60, true, 10, 0, 100000},
                                           CrystalCase{"oneCore", 1, true, 0, 0, 0},
                                           CrystalCase{"oneCore", 0, false, 0, 0, 0},
                                           CrystalCase{"allDestroy", 5, true, 0, 0, 0},
                                           CrystalCase{"none", 1000, false, 1000, 0, 0}),
                         [](const auto& info) {
                           return CaseName(std::string(info.param.item) + " with " + std::to_string(info.param.crystals));
                         });

TEST_F(ShopButtonTest, CrystalPriceTextAndRefreshOnReenable) {
  SaveNewC_static::crystal = 10;
  engine::GameObject* o = Load({{"type", "InAppMonoBuyCrystal"}, {"idInapCrystal", "spin_zero_up"}, {"txtPrice", "txt"}});
  // Read before any frame has run: the label is filled during loading, while the interactable
  // state is checked after two frames.
  EXPECT_EQ(Text(o, "txt"), "35 <sprite=\"crystal1\" index=0>");
  auto* btn = o->GetComponent<MonoMouseOnTriggerEnterButton>();
  Frames(2);
  EXPECT_FALSE(btn->interactable());
  SaveNewC_static::crystal = 35;
  // The new balance equals the price of 35, but it takes a fresh enable for the script to compare
  // them again.
  o->SetActive(false);
  o->SetActive(true);
  Frames(2);
  EXPECT_TRUE(btn->interactable());
}

TEST_F(ShopButtonTest, CrystalClosedBeforeTheGrantStillDelivers) {
  SaveNewC_static::crystal = 50;
  engine::GameObject* o = Load({{"type", "InAppMonoBuyCrystal"}, {"idInapCrystal", "boat_mini"}});
  auto* btn = o->GetComponent<MonoMouseOnTriggerEnterButton>();
  Frames(2);
  btn->Action()(engine::Entity{});
  Frames(1);
  // Only 1/60 s has passed since the press, so the delayed grant is still pending. Disabling the
  // object must hand it over at once, or the crystals would be spent for nothing.
  o->SetActive(false);
  EXPECT_EQ(SaveNewC_static::crystal, 0);
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 10);
  Frames(20);
  // Running past the original delay shows that the grant isn't paid twice, which would read 20.
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 10);
}

struct PriceCase {
  const char* name;
  std::optional<double> price;  // none: no store
  const char* iso;
  const char* single;
  const char* doubled;
};

class PriceLabelTest : public ShopButtonTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceLabelTest, ShowsTextPriceAndDoubleOnEnable) {
  const PriceCase& c = GetParam();
  // The store has to be running before Load, since the labels are written on enable and not
  // refreshed later.
  StartStore(c.price, c.iso);
  engine::GameObject* o = Load(
      {{"type", "InAppMonoPrice"}, {"idInap", "shop_gold_pack3"}, {"txtProfit", "txt"}, {"txtPrice", "txt2"}, {"txtPricex2", "txt3"}});
  // The amount of gold comes from the catalogue, so it shows even in the row without a store.
  EXPECT_EQ(Text(o, "txt"), "20000");
  EXPECT_EQ(Text(o, "txt2"), c.single);
  EXPECT_EQ(Text(o, "txt3"), c.doubled);
  ConstProduct::products().Find("shop_gold_pack3")->priceInap = 5.0;  // not refreshed while enabled
  EXPECT_EQ(Text(o, "txt2"), c.single);
}

// The second label is twice the price: 0.99 becomes 1.98. Whole amounts drop their decimals, so
// 149.0 reads "149 RUB". Without a store both labels read "Unavailable" and no currency is shown.
INSTANTIATE_TEST_SUITE_P(Prices, PriceLabelTest,
                         ::testing::Values(PriceCase{"noStore", {}, "", "Unavailable", "Unavailable"},
                                           PriceCase{"dollars", 0.99, "USD", "0.99 USD", "1.98 USD"},
                                           PriceCase{"roubles", 149.0, "RUB", "149 RUB", "298 RUB"}),
                         ByCaseName{});

TEST_F(ShopButtonTest, APriceTheStoreDoesNotOfferReadsUnavailable) {
  // The store is present but sells another product, so this is a different path from having no
  // store at all.
  StartStore(0.99, "USD", "shop_gold_pack1");
  engine::GameObject* o = Load({{"type", "InAppMonoPrice"}, {"idInap", "shop_gold_pack3"}, {"txtPrice", "txt2"}});
  EXPECT_EQ(Text(o, "txt2"), "Unavailable");
}

TEST_F(ShopButtonTest, CrystalPressRechecksTheBalance) {
  SaveNewC_static::crystal = 50;
  engine::GameObject* o = Load({{"type", "InAppMonoBuyCrystal"}, {"idInapCrystal", "boat_mini"}});
  auto* btn = o->GetComponent<MonoMouseOnTriggerEnterButton>();
  Frames(2);
  ASSERT_TRUE(btn->interactable());
  SaveNewC_static::crystal = 20;  // spent elsewhere while the window was open
  // The button is still interactable from its enable, so the press itself has to compare 20 with
  // the price of 50, refuse, and switch the button off.
  btn->Action()(engine::Entity{});
  Frames(20);
  EXPECT_EQ(SaveNewC_static::crystal, 20) << "never below 0, nothing taken";
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 0);
  EXPECT_FALSE(btn->interactable());
}

// What the backend does in a row. The engine's own class of the same name is written with its full
// namespace below, which keeps the two apart.
enum class Store { none, sells, fails, cancels };

struct StoreCase {
  const char* name;
  bool online;
  Store store;
  bool interactable;
  PurchaseOutcome outcome;
  int32_t gold;
};

class StoreButtonTest : public ShopButtonTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreButtonTest, InteractableWhenOnlineAndBuysOncePerEnable) {
  const StoreCase& c = GetParam();
  StartStore(c.store == Store::none ? std::optional<double>() : 0.99, "USD", "shop_gold_pack1");
  // The failure is armed before the press and applies to the next payment, so the store is
  // otherwise set up as in the successful row.
  if (c.store == Store::fails) engine::store::Store::Get().FailNextPayment(engine::store::FailureReason::PaymentDeclined);
  if (c.store == Store::cancels) engine::store::Store::Get().FailNextPayment(engine::store::FailureReason::UserCancelled);
  engine::GameObject* o = Load({{"type", "InAppMonoBuy"}, {"idInap", "shop_gold_pack1"}});
  engine::SceneManager::Get().CreateObject({{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}}, *scene, nullptr);
  auto* buy = o->GetComponent<InAppMonoBuy>();
  auto* btn = o->GetComponent<MonoMouseOnTriggerEnterButton>();
  if (ActorApp* a = engine::SceneManager::Get().FindFirstActive<ActorApp>()) a->onOnline = c.online;
  // The online flag was set after the script had already been enabled, so the object is toggled to
  // make it read the new value.
  o->SetActive(false);
  o->SetActive(true);
  int after = 0;
  buy->actionAfterPurchase = [&] { ++after; };
  StoreFrames(2);
  ASSERT_EQ(btn->interactable(), c.interactable);
  if (!c.interactable) return;
  btn->Action()(engine::Entity{});
  StoreFrames(12);
  // 12 frames, 0.2 s, aren't enough for the store to answer. The row without a store is left out
  // because it has no dialog to wait for.
  if (c.store != Store::none) {
    EXPECT_TRUE(buy->Running()) << "waiting on the store's dialog";
    EXPECT_EQ(after, 0);
  }
  StoreFrames(40);
  EXPECT_EQ(buy->LastOutcome(), c.outcome);
  // The host action runs once whatever the outcome, including failure and cancellation, so a
  // caller can't take it as proof of purchase. The gold check below tells the outcomes apart.
  EXPECT_EQ(after, 1);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, c.gold);
  EXPECT_FALSE(buy->Running());
  EXPECT_FALSE(btn->interactable()) << "one purchase per enable";
}

// Being offline disables the button even though the store sells, while a missing store leaves it
// enabled and the press ends as Unavailable. In the offline row outcome and gold are never
// compared, since the test returns first. Gold is granted only with Complete.
INSTANTIATE_TEST_SUITE_P(
    Network, StoreButtonTest,
    ::testing::Values(StoreCase{"offline", false, Store::sells, false, PurchaseOutcome::Unavailable, 0},
                      StoreCase{"noStore", true, Store::none, true, PurchaseOutcome::Unavailable, 0},
                      StoreCase{"bought", true, Store::sells, true, PurchaseOutcome::Complete, 1000},
                      StoreCase{"paymentFails", true, Store::fails, true, PurchaseOutcome::Failed, 0},
                      StoreCase{"cancelled", true, Store::cancels, true, PurchaseOutcome::Cancelled, 0}),
    ByCaseName{});

}  // namespace
