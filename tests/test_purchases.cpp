// The purchase flow on the store layer: each purchase's own outcome, the
// grants and analytics of a paid one, and the ledger that grants a purchase
// paid in a run that ended before its grant, once.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_one_time_flags.h"
#include "app/save_records.h"
#include "case_names.h"
#include "engine/analytics.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "headless_run.h"
#include "islands/save_characters.h"
#include "shop/catalogue.h"
#include "shop/in_app.h"
#include "shop/save_events.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

namespace {

namespace store = engine::store;
using nlohmann::json;

// The products this test store sells. Several cases rely on shop_gold_pack6, shop_gold_pack7 and
// buy_core being absent, so adding one here changes their expected Unavailable outcome.
store::TestStoreConfig PurchasePrices() {
  store::TestStoreConfig c;
  c.prices = {{"shop_gold_pack1", 0.99}, {"shop_gold_pack2", 3.99}, {"shop_gold_pack3", 9.99},
              {"crystal_02", 4.99},      {"spin_zero_up", 0.99},    {"id_name_cat", 2.99}};
  c.currency = "EUR";
  return c;
}

// A test picks a store backend, calls Start to load the purchase manager, and then moves time with
// Seconds. The backend has to be set before Start, because the manager's set-up initialises the
// store with whatever backend is there.
class PurchaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    dir = FreshDir("purchases");
    HelperSaving::SetDataDir(dir);
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    DataSaveSpecial00::inst = std::make_unique<DataSaveSpecial00>();
    // Crystals, the spin limit, the catalogue and the analytics history are global and outlive a
    // test, so they are put back to known values here. The outcome cases count crystals from this
    // 30.
    SaveNewC_static::crystal = 30;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    ConstProduct::Reset();
    engine::Analytics::Get().ClearHistory();
  }
  void TearDown() override {
    // The scene goes first, so the manager is torn down while the store backend and the save
    // records it works with still exist.
    Unload();
    store::Store::Get().SetBackend(nullptr);
    ConstProduct::Reset();
    DataSaveSlotMachine::inst.reset();
    DataEventSave00::inst.reset();
    DataSaveSpecial00::inst.reset();
    std::filesystem::remove_all(dir);
    engine::SetStderrLevel(spdlog::level::info);
  }

  std::filesystem::path Ledger() const { return dir / ActorInApp::kLedgerFile; }
  // Calling this again within a test stands for a new run: the new backend is given the same
  // ledger path and picks up what the last run left on disk.
  void UseTestStore() { store::Store::Get().SetBackend(store::MakeTestStore(PurchasePrices()), Ledger()); }
  // The purchase manager in a scene of its own; its set-up initialises the store.
  ActorInApp* Start() {
    json obj = {{"name", "InApp"}, {"components", {{{"type", "ActorInApp"}}}}};
    scene = &engine::SceneManager::Get().LoadFromData("InAppTest", json{{"objects", {obj}}});
    return ActorInApp::inst;
  }
  // The flush carries out the pending destruction at once, so the manager is gone when this
  // returns. Seconds must not be called until Start has loaded a scene again, as it uses the
  // pointer unchecked.
  void Unload() {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    scene = nullptr;
  }
  // Steps the scene in frames of 1/60 s, so 0.3 s is 18 frames. Processors, actors and routines
  // run in that order in each frame.
  void Seconds(double s, float dt = 1.0f / 60.0f) {
    for (double t = 0; t < s; t += dt) {
      scene->layer->TickProcessors(dt);
      scene->layer->TickActors();
      scene->layer->StepRoutines();
    }
  }
  // Counts within a single sink, because one logged event can stand in the history once for each
  // sink it was sent to.
  static int Events(const std::string& name, engine::AnalyticsSink sink = engine::AnalyticsSink::Metrics) {
    int n = 0;
    for (const auto& e : engine::Analytics::Get().History())
      if (e.sink == sink && e.name == name) ++n;
    return n;
  }
  static int32_t Gold() { return DataSaveSlotMachine::inst->valueTempGold; }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // store reads it.
  void WriteLedger(const json& purchases) { std::ofstream(Ledger()) << json{{"purchases", purchases}}.dump(); }

  std::filesystem::path dir;
  engine::Scene* scene = nullptr;
};

struct OutcomeCase {
  const char* name;
  bool testStore;
  const char* product;
  // Empty lets the payment succeed; a value makes the test store fail it for that reason.
  std::optional<store::FailureReason> arm;
  PurchaseOutcome outcome;
  int32_t gold, crystals;
};

class PurchaseOutcomeTest : public PurchaseTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PurchaseOutcomeTest, EachPurchaseEndsInItsOwnOutcome) {
  const OutcomeCase& c = GetParam();
  if (c.testStore) UseTestStore();
  else store::Store::Get().SetBackend(store::MakeNoStore(), Ledger());
  ASSERT_NE(Start(), nullptr);
  if (c.arm) {
    // The failure applies to the next payment, so it has to be armed before Purchase is called.
    ASSERT_TRUE(store::Store::Get().FailNextPayment(*c.arm));
  }
  const PurchaseTicket ticket = ActorInApp::Purchase(c.product);
  // A purchase that cannot be started has its final outcome as soon as Purchase returns, so
  // Pending tells a started payment from a refused one. The checks after 0.3 s then expect the
  // refused ones to be done already.
  const bool started = ticket.outcome() == PurchaseOutcome::Pending;
  EXPECT_EQ(ActorInApp::ResultComplete(), !started);
  Seconds(0.3);
  EXPECT_EQ(ticket.Done(), !started) << "a payment takes half a second";
  // 0.3 + 0.5 is 0.8 s in total, past the half second a payment takes.
  Seconds(0.5);
  EXPECT_EQ(ticket.outcome(), c.outcome);
  EXPECT_TRUE(ActorInApp::ResultComplete());
  EXPECT_EQ(Gold(), c.gold);
  EXPECT_EQ(SaveNewC_static::crystal, 30 + c.crystals);
  const bool bought = c.outcome == PurchaseOutcome::Complete;
  // A failed, cancelled or refused purchase must leave no shop event behind, neither the product's
  // own nor the general one.
  EXPECT_EQ(Events(std::string("custom_shop_") + c.product), bought ? 1 : 0);
  EXPECT_EQ(Events("custom_shop_any"), bought ? 1 : 0);
  EXPECT_EQ(ActorInApp::inst->purchaseProcessed, bought);
  EXPECT_TRUE(store::Store::Get().Ledger().empty()) << "nothing is left unfinished";
}

INSTANTIATE_TEST_SUITE_P(
    Flow, PurchaseOutcomeTest,
    ::testing::Values(
        OutcomeCase{"goldPack", true, "shop_gold_pack3", {}, PurchaseOutcome::Complete, 20000, 0},
        OutcomeCase{"crystalPack", true, "crystal_02", {}, PurchaseOutcome::Complete, 0, 200},
        OutcomeCase{"paymentFails", true, "shop_gold_pack3", store::FailureReason::PaymentDeclined,
                    PurchaseOutcome::Failed, 0, 0},
        OutcomeCase{"playerCancels", true, "crystal_02", store::FailureReason::UserCancelled,
                    PurchaseOutcome::Cancelled, 0, 0},
        OutcomeCase{"noStore", false, "shop_gold_pack3", {}, PurchaseOutcome::Unavailable, 0, 0},
        OutcomeCase{"notOffered", true, "shop_gold_pack6", {}, PurchaseOutcome::Unavailable, 0, 0},
        OutcomeCase{"crystalOnlyItem", true, "buy_core", {}, PurchaseOutcome::Unavailable, 0, 0},
        OutcomeCase{"notInCatalogue", true, "shop_gold_pack7", {}, PurchaseOutcome::Unavailable, 0, 0}),
    ByCaseName{});

TEST_F(PurchaseTest, PricesComeFromTheStoreForTheProductsItOffers) {
  UseTestStore();
  Start();
  EXPECT_TRUE(ActorInApp::StoreAvailable());
  const Products* sold = ConstProduct::products().Find("shop_gold_pack1");
  EXPECT_DOUBLE_EQ(sold->priceInap, 0.99);
  EXPECT_EQ(sold->isoInap, "EUR");
  // The catalogue still knows this product although the store has no price for it, so Find returns
  // an entry with a zero price and no currency.
  const Products* notSold = ConstProduct::products().Find("shop_gold_pack6");
  EXPECT_EQ(notSold->priceInap, 0.0);
  EXPECT_TRUE(notSold->isoInap.empty());
  EXPECT_FALSE(ActorInApp::Offered("shop_gold_pack6"));
  EXPECT_FALSE(ActorInApp::Offered("buy_core"));
  EXPECT_TRUE(ActorInApp::Offered("crystal_02"));
}

TEST_F(PurchaseTest, NoStoreLeavesPricesEmptyAndSellsNothing) {
  store::Store::Get().SetBackend(store::MakeNoStore(), Ledger());
  Start();
  EXPECT_FALSE(ActorInApp::StoreAvailable());
  EXPECT_EQ(ConstProduct::products().Find("shop_gold_pack1")->priceInap, 0.0);
  EXPECT_FALSE(ActorInApp::Offered("shop_gold_pack1"));
  // Setting up the manager must not create the ledger file by itself.
  EXPECT_FALSE(std::filesystem::exists(Ledger())) << "nothing was ever started";
}

TEST_F(PurchaseTest, APaidPurchaseSendsItsEventsAndThePurchaseEventLater) {
  UseTestStore();
  Start();
  const PurchaseTicket ticket = ActorInApp::Purchase("shop_gold_pack3");
  // The payment ends at about 0.5 s and the social event follows 0.2 s later, at about 0.7 s. This
  // stops at 0.55 s, between the two; the next step goes on to 0.8 s.
  Seconds(0.55);
  ASSERT_TRUE(ticket.Bought());
  EXPECT_EQ(Events("custom_firstopen_and_firstanybuy"), 1);
  EXPECT_EQ(Events("fb_mobile_purchase", engine::AnalyticsSink::Social), 0) << "0.2 s after the grant";
  Seconds(0.25);
  // Stops the test if the event is missing, since the loop below would then check nothing and
  // pass.
  ASSERT_EQ(Events("fb_mobile_purchase", engine::AnalyticsSink::Social), 1);
  for (const auto& e : engine::Analytics::Get().History())
    if (e.name == "fb_mobile_purchase") {
      EXPECT_NEAR(*e.value, 9.99, 1e-5);
      EXPECT_EQ(e.parameters.at("fb_currency"), "EUR");
    }
}

// A finished purchase never ends another's wait, and each gets its own outcome.
TEST_F(PurchaseTest, TwoOverlappingPurchasesEachGetTheirOwnResult) {
  UseTestStore();
  Start();
  const PurchaseTicket first = ActorInApp::Purchase("shop_gold_pack1");
  Seconds(0.3);
  // Armed while the first payment is under way. It must hit the second purchase, started after it,
  // and leave the first to succeed.
  store::Store::Get().FailNextPayment(store::FailureReason::UserCancelled);
  const PurchaseTicket second = ActorInApp::Purchase("shop_gold_pack2");
  // The first purchase is now 0.55 s old and finished, the second only 0.25 s old. After the later
  // 0.3 s the second reaches 0.55 s and ends too.
  Seconds(0.25);
  EXPECT_TRUE(first.Bought());
  EXPECT_FALSE(second.Done()) << "the other purchase's end is not this one's";
  EXPECT_FALSE(ActorInApp::ResultComplete());
  Seconds(0.3);
  EXPECT_EQ(second.outcome(), PurchaseOutcome::Cancelled);
  // The gold of shop_gold_pack1 alone; the cancelled pack adds nothing.
  EXPECT_EQ(Gold(), 1000);
  EXPECT_TRUE(ActorInApp::ResultComplete());
}

TEST_F(PurchaseTest, TheFirstPurchaseEventIsSentOnceAcrossRestarts) {
  UseTestStore();
  Start();
  PurchaseTicket t = ActorInApp::Purchase("shop_gold_pack1");
  Seconds(0.6);
  ASSERT_TRUE(t.Bought());
  // Saves the flags before the record is replaced below. Without this the new run would not know
  // that the first purchase was already reported.
  SaveSpecial00().DisableApp();
  Unload();
  DataSaveSpecial00::inst = std::make_unique<DataSaveSpecial00>();  // a new run
  SaveSpecial00().EnableApp();
  UseTestStore();
  Start();
  t = ActorInApp::Purchase("shop_gold_pack1");
  Seconds(0.6);
  ASSERT_TRUE(t.Bought());
  // The analytics history is not cleared between the two runs, so these counts cover both: two
  // purchases, but one first-purchase event.
  EXPECT_EQ(Events("custom_firstopen_and_firstanybuy"), 1);
  EXPECT_EQ(Events("custom_shop_any"), 2);
}

// What the last run left in the ledger, and what the next start does with it.
struct ReplayCase {
  const char* name;
  json ledger;
  int32_t gold, spins;
  size_t left;  // entries still in the ledger after the start
};

class LedgerReplayTest : public PurchaseTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(LedgerReplayTest, PaidPurchasesAreGrantedOnceAtTheNextStart) {
  const ReplayCase& c = GetParam();
  WriteLedger(c.ledger);
  UseTestStore();
  Start();
  // No frame has run since Start, so the grant has to happen during the manager's set-up.
  EXPECT_EQ(Gold(), c.gold);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), c.spins);
  EXPECT_EQ(store::Store::Get().Ledger().size(), c.left);
  // And never again at the start after.
  Unload();
  UseTestStore();
  Start();
  // The slot record stays in memory across the unload, so a second grant would add up: 5000 gold
  // would become 10000.
  EXPECT_EQ(Gold(), c.gold);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), c.spins);
}

// The default store name matches the test store. An entry with another name is neither granted nor
// removed.
json Entry(const char* transaction, const char* product, const char* state, const char* store = "test") {
  return {{"transactionId", transaction}, {"productId", product}, {"store", store}, {"state", state}};
}

// Entries that were never paid or whose product is gone are dropped without a grant. In the broken
// list, the entry with no transaction id and the bare number are skipped, and the two entries
// sharing t2 count as one purchase, giving 1000 gold and not 2000.
INSTANTIATE_TEST_SUITE_P(
    Ledger, LedgerReplayTest,
    ::testing::Values(
        ReplayCase{"paidGoldPack", json::array({Entry("t1", "shop_gold_pack2", "paid")}), 5000, 0, 0},
        // With no out-of-spins banner open, the catalogue's own grant.
        ReplayCase{"paidSpinsWithNoBanner", json::array({Entry("t1", "spin_zero_up", "paid")}), 0, 200, 0},
        ReplayCase{"neverPaid", json::array({Entry("t1", "shop_gold_pack2", "paying")}), 0, 0, 0},
        ReplayCase{"anotherStoresPurchase", json::array({Entry("t1", "shop_gold_pack2", "paid", "other")}), 0, 0, 1},
        ReplayCase{"productNoLongerSold", json::array({Entry("t1", "retired_pack", "paid")}), 0, 0, 0},
        ReplayCase{"brokenEntriesSkipped",
                   json::array({json{{"productId", "shop_gold_pack2"}}, 7, Entry("t2", "shop_gold_pack1", "paid"),
                                Entry("t2", "shop_gold_pack1", "paid")}),
                   1000, 0, 0}),
    ByCaseName{});

// The run ends after the store took the money and before the grant: the
// purchase is on record as paid, and the next start grants it.
TEST_F(PurchaseTest, APurchasePaidAfterTheGameWentIsGrantedAtTheNextStart) {
  UseTestStore();
  Start();
  const PurchaseTicket ticket = ActorInApp::Purchase("id_name_cat");
  Unload();  // the manager is gone; the store's dialog is still open
  EXPECT_EQ(ticket.outcome(), PurchaseOutcome::Failed) << "no one waits for ever";
  // With the scene unloaded there are no frames to drive the store, so its clock is moved
  // directly. One second is more than the half second a payment needs.
  store::Store::Get().Advance(1.0);  // the player pays all the same
  ASSERT_EQ(store::Store::Get().Ledger().size(), 1u);
  EXPECT_EQ(store::Store::Get().Ledger()[0].state, store::LedgerEntry::State::Paid);
  UseTestStore();  // the next run reads the ledger file
  Start();
  EXPECT_TRUE(store::Store::Get().Ledger().empty());
  ComponentSaveLayerCharacters pets;
  // The pet is looked up in the saved data, which shows that the grant was written out and not
  // just held in memory.
  ASSERT_TRUE(SaveLayerCharacters::Read(pets));
  EXPECT_TRUE(*pets.dictNamePetBuy.Find("id_name_cat"));
}

TEST_F(PurchaseTest, ADamagedLedgerIsMovedAsideNotWrittenOver) {
  // JSON cut off in the middle, so the ledger cannot be parsed at start.
  std::ofstream(Ledger()) << "{\"purchases\": [";
  UseTestStore();
  Start();
  EXPECT_TRUE(std::filesystem::exists(dir / (std::string(ActorInApp::kLedgerFile) + ".damaged")));
  // A purchase made after the damaged file was set aside must still go through in the same run.
  const PurchaseTicket t = ActorInApp::Purchase("shop_gold_pack1");
  Seconds(0.6);
  EXPECT_TRUE(t.Bought());
}

}  // namespace
