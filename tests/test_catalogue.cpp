/*
 * Runs the grant action of catalogue products and compares the global save records before and
 * after. The fixture builds new records, product table and data directory for a test, so a test
 * only has to call Grant with a product id and read the singletons. Tables of cases cover the
 * plain balance changes, the stop at the largest integer and the subscription bundle. The pet
 * tests also load a scene with the character save actor and step it by hand, because there a grant
 * may land in the actor's memory or in the file. The crystal price test at the end uses none of
 * this state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "headless_run.h"
#include "islands/actor_save_characters.h"
#include "islands/save_characters.h"
#include "shop/catalogue.h"
#include "shop/save_events.h"
#include "slots/const_slot_value.h"
#include "case_names.h"

namespace {

// Shared ground for the grant tests. What the grants change lives in static objects, so nothing is
// isolated by itself: SetUp has to replace whatever a former test may have left, and a new balance
// needs its own line there.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    // GrantWritesOnlyItsRecord subtracts this 30 again when it computes the crystal change, so the
    // two numbers must be changed together. A start above zero also shows that a grant adds to the
    // balance instead of overwriting it.
    SaveNewC_static::crystal = 30;
    SaveNewC_static::numBoatMiniCore = 0;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    // One test below replaces a profitAction with a lambda that refers to its own local variable.
    // The table is reset here so that no later test of this fixture calls that lambda after the
    // variable is gone.
    ConstProduct::Reset();
    dir = FreshDir("catalogue");
    HelperSaving::SetDataDir(dir);
  }
  // The order matters: scenes are unloaded and their destroyed objects flushed while the data
  // directory and the save records still exist, so anything an actor does on its way out still
  // finds them. The records go last.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    std::filesystem::remove_all(dir);
    // Grants can raise this static cap from its default of 50 to 100, and it would otherwise stay
    // raised for the next suite in the same process.
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    DataSaveSlotMachine::inst.reset();
    DataSaveMachineGold::inst.reset();
    DataEventSave00::inst.reset();
    engine::SetStderrLevel(spdlog::level::info);
  }
  // Runs the product's action directly, with no store in between. A failed ASSERT leaves only this
  // helper, not the calling test, so after an unknown id the test goes on and its later
  // expectations fail as well; the id in the message names the cause.
  static void Grant(const char* id) {
    Products* p = ConstProduct::products().Find(id);
    ASSERT_NE(p, nullptr) << id;
    ASSERT_TRUE(p->profitAction) << id;
    p->profitAction();
  }
  // Gives a reference into the live record, so that tests can set timerWork before a grant. It is
  // valid only while DataEventSave00::inst holds the same object.
  RareBannerSubscription& Sub() { return DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up"); }
  // Reads the file again at each call into a new component. It therefore shows what has been
  // written so far and not what the actor holds in memory, a difference the pet tests depend on.
  static ComponentSaveLayerCharacters PetFile() {
    ComponentSaveLayerCharacters pets;
    SaveLayerCharacters::Read(pets);
    return pets;
  }
  // The character save actor in a scene of its own, before its starter has run.
  ActorSaveLayerCharacters* LoadActor() {
    // nlohmann::json turns a list of string and value pairs into an object, so the innermost
    // braces give one component object and the pair around it the array that holds it. Dropping a
    // level would change the shape of the data.
    nlohmann::json obj = {{"name", "ActorSaveLayerCharacters"}, {"components", {{{"type", "ActorSaveLayerCharacters"}}}}};
    scene = &engine::SceneManager::Get().LoadFromData("SceneSaveComponent",
                                                       nlohmann::json{{"layer", "LayerSaveComponent"}, {"objects", {obj}}});
    return engine::SceneManager::Get().FindFirstActive<ActorSaveLayerCharacters>();
  }
  // One round is one frame: the processors tick first, then the waiting routines move on. It
  // dereferences scene, so a test must load a scene before calling it.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      scene->layer->TickProcessors(1.0f / 60.0f);
      scene->layer->StepRoutines();
    }
  }
  std::filesystem::path dir;
  engine::Scene* scene = nullptr;
};

// What one grant changes, as deltas from a fresh game.
struct GrantCase {
  const char* id;
  const char* text;
  // Zeros count as much as the other numbers here: the test compares all five balances for each
  // product, so a grant that also touches a foreign balance fails.
  int32_t gold, spins, goldSpins, crystals, boats;
};

class CatalogueGrantTest : public CatalogueTest, public ::testing::WithParamInterface<GrantCase> {};

// Gold and both spin counts are read before the grant and compared as differences, so the test
// doesn't depend on the values a new record starts with. Crystals and boats are measured against
// the 30 and 0 written in SetUp.
TEST_P(CatalogueGrantTest, GrantWritesOnlyItsRecord) {
  const GrantCase& c = GetParam();
  const int32_t gold0 = DataSaveSlotMachine::inst->valueTempGold;
  const int32_t spins0 = DataSaveSlotMachine::inst->RotationCount();
  const int32_t goldSpins0 = DataSaveMachineGold::inst->rotationCount();
  Grant(c.id);
  EXPECT_EQ(ConstProduct::products().Find(c.id)->listProfitInfoTxt.front(), c.text);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold - gold0, c.gold);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount() - spins0, c.spins);
  EXPECT_EQ(DataSaveMachineGold::inst->rotationCount() - goldSpins0, c.goldSpins);
  EXPECT_EQ(SaveNewC_static::crystal - 30, c.crystals);
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, c.boats);
}

// Rows with five zeros are products whose effect lies outside these balances: the pets,
// spin_max_up, buy_core and buy_destroy. The text column is the first profit text and need not
// equal every amount: starterpack shows 500, its spins, and also gives 100000 gold. A new product
// needs a row here and an id in the list test below.
INSTANTIATE_TEST_SUITE_P(
    Products, CatalogueGrantTest,
    ::testing::Values(GrantCase{"shop_gold_pack1", "1000", 1000, 0, 0, 0, 0},
                      GrantCase{"shop_gold_pack2", "5000", 5000, 0, 0, 0, 0},
                      GrantCase{"shop_gold_pack3", "20000", 20000, 0, 0, 0, 0},
                      GrantCase{"shop_gold_pack4", "50000", 50000, 0, 0, 0, 0},
                      GrantCase{"shop_gold_pack5", "100000", 100000, 0, 0, 0, 0},
                      GrantCase{"shop_gold_pack6", "250000", 250000, 0, 0, 0, 0},
                      GrantCase{"shop_energy_pack1", "100", 0, 100, 0, 0, 0},
                      GrantCase{"shop_energy_pack2", "250", 0, 250, 0, 0, 0},
                      GrantCase{"shop_energy_pack3", "500", 0, 500, 0, 0, 0},
                      GrantCase{"shop_energy_pack4", "1000", 0, 1000, 0, 0, 0},
                      GrantCase{"shop_energy_pack5", "2000", 0, 2000, 0, 0, 0},
                      GrantCase{"shop_energy_pack6", "3000", 0, 3000, 0, 0, 0},
                      GrantCase{"buy_core", "1", 0, 0, 0, 0, 0}, GrantCase{"buy_destroy", "1", 0, 0, 0, 0, 0},
                      GrantCase{"banner_gold", "100000", 100000, 0, 0, 0, 0},
                      GrantCase{"banner_energy", "500", 0, 500, 0, 0, 0},
                      GrantCase{"starterpack", "500", 100000, 500, 0, 0, 0},
                      GrantCase{"everyday_promo1", "300", 0, 300, 0, 0, 0},
                      GrantCase{"spin_max_up", "50", 0, 0, 0, 0, 0}, GrantCase{"spin_zero_up", "200", 0, 200, 0, 0, 0},
                      GrantCase{"shop_energy_mashine_gold_pack1", "100", 0, 0, 100, 0, 0},
                      GrantCase{"shop_energy_mashine_gold_pack2", "250", 0, 0, 250, 0, 0},
                      GrantCase{"shop_energy_mashine_gold_pack3", "500", 0, 0, 500, 0, 0},
                      GrantCase{"crystal_01", "70", 0, 0, 0, 70, 0}, GrantCase{"crystal_02", "200", 0, 0, 0, 200, 0},
                      GrantCase{"crystal_03", "350", 0, 0, 0, 350, 0}, GrantCase{"boat_mini", "10", 0, 0, 0, 0, 10},
                      GrantCase{"id_name_cat", "10", 0, 0, 0, 0, 0}, GrantCase{"id_name_wolf", "10", 0, 0, 0, 0, 0}),
    [](const auto& info) { return CaseName(info.param.id); });

TEST_F(CatalogueTest, EveryStoreProductIsListedConsumableAndUnpriced) {
  const char* ids[] = {"shop_gold_pack1", "shop_gold_pack2", "shop_gold_pack3", "shop_gold_pack4", "shop_gold_pack5",
                       "shop_gold_pack6", "shop_energy_pack1", "shop_energy_pack2", "shop_energy_pack3",
                       "shop_energy_pack4", "shop_energy_pack5", "shop_energy_pack6", "buy_core", "buy_destroy",
                       "banner_gold", "banner_energy", "starterpack", "everyday_promo1", "spin_max_up", "spin_zero_up",
                       "shop_energy_mashine_gold_pack1", "shop_energy_mashine_gold_pack2",
                       "shop_energy_mashine_gold_pack3", "crystal_01", "crystal_02", "crystal_03", "boat_mini",
                       "id_name_cat", "id_name_wolf"};
  const auto& entries = ConstProduct::products().entries;
  // This has to be an ASSERT: the loop below runs over entries and indexes ids with the same
  // counter, so a longer table would read past the end of the array.
  ASSERT_EQ(entries.size(), std::size(ids));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, ids[i]);  // store registration follows this order
    EXPECT_EQ(entries[i].second.productType, ProductType::Consumable);
    EXPECT_EQ(entries[i].second.priceInap, 0.0);
    EXPECT_TRUE(entries[i].second.isoInap.empty());
  }
  EXPECT_EQ(ConstProduct::products().Find("Shop_gold_pack1"), nullptr);  // exact match only
  EXPECT_EQ(ConstProduct::products().At("nope"), nullptr);
}

// Every balance a grant adds to stops at the largest value instead of wrapping
// to a negative one (which the next start would clamp to nothing).
struct TopCase {
  const char* id;
  // Plain function pointers are enough because the lambdas in the table capture nothing. They hide
  // whether a balance is a static variable, a member or a getter and setter pair.
  int32_t (*get)();
  void (*set)(int32_t);
};

class CatalogueTopTest : public CatalogueTest, public ::testing::WithParamInterface<TopCase> {};

TEST_P(CatalogueTopTest, GrantStopsAtIntMax) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Two starts are needed. From 2147483646 a pack of 100 spins has room for just one and must end
  // at 2147483647; from 2147483647 there is no room at all and the value must stay.
  for (int32_t start : {kMax - 1, kMax}) {
    GetParam().set(start);
    Grant(GetParam().id);
    EXPECT_EQ(GetParam().get(), kMax) << "from " << start;
  }
}

// One product stands for each of the five balances in GrantCase. The spin rows also show that the
// setter and the grant ignore the cap of 50, since bought spins may lie far above it.
INSTANTIATE_TEST_SUITE_P(
    Balances, CatalogueTopTest,
    ::testing::Values(
        TopCase{"shop_energy_pack1", [] { return DataSaveSlotMachine::inst->RotationCount(); },
                [](int32_t v) { DataSaveSlotMachine::inst->RotationCount(v); }},
        TopCase{"shop_energy_mashine_gold_pack3", [] { return DataSaveMachineGold::inst->rotationCount(); },
                [](int32_t v) { DataSaveMachineGold::inst->rotationCount(v); }},
        TopCase{"crystal_03", [] { return SaveNewC_static::crystal; }, [](int32_t v) { SaveNewC_static::crystal = v; }},
        TopCase{"boat_mini", [] { return SaveNewC_static::numBoatMiniCore; },
                [](int32_t v) { SaveNewC_static::numBoatMiniCore = v; }},
        TopCase{"shop_gold_pack6", [] { return DataSaveSlotMachine::inst->valueTempGold; },
                [](int32_t v) { DataSaveSlotMachine::inst->valueTempGold = v; }}),
    [](const auto& info) { return CaseName(info.param.id); });

TEST_F(CatalogueTest, SubscriptionStartsAndRestartsTheFullPeriod) {
  Grant("spin_max_up");
  EXPECT_TRUE(DataEventSave00::inst->dictRareBanners.at("spin_max_up").offFirstShow);
  EXPECT_FLOAT_EQ(Sub().timerWork, 604800.0f);
  EXPECT_EQ(ConstSlotValue::rotationMaxCount, 100);
  // A nearly used timer tells a restart from an extension: the second grant must give 604800 again
  // and not 604800 + 1000 = 605800.
  Sub().timerWork = 1000.0f;
  Grant("spin_max_up");
  EXPECT_FLOAT_EQ(Sub().timerWork, 604800.0f);
  EXPECT_EQ(ConstSlotValue::rotationMaxCount, 100);
}

struct StarterCase {
  const char* name;
  float timerBefore;
  float timerAfter;
  int32_t capAfter;
};

class StarterPackTest : public CatalogueTest, public ::testing::WithParamInterface<StarterCase> {};

// Gold, spins and the offEvent mark must come in all three cases; only the subscription part
// depends on the timer. Gold and spins are compared as absolute values, which works because a
// newly built record starts both at 0.
TEST_P(StarterPackTest, StartsTheSubscriptionOnlyWhenNoneRuns) {
  const StarterCase& c = GetParam();
  Sub().timerWork = c.timerBefore;
  Grant("starterpack");
  EXPECT_TRUE(DataEventSave00::inst->dictRareBanners.at("starterpack").offEvent);
  EXPECT_FLOAT_EQ(Sub().timerWork, c.timerAfter);
  EXPECT_EQ(ConstSlotValue::rotationMaxCount, c.capAfter);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 100000);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), 500);
}

// A timer of exactly 0 and a negative one both count as not running, so the bundle starts the full
// period and lifts the cap to 100. With 3600 left nothing of the subscription is touched: the
// timer keeps its 3600 and the cap stays at 50, as SetUp left it.
INSTANTIATE_TEST_SUITE_P(Subscription, StarterPackTest,
                         ::testing::Values(StarterCase{"neverStarted", 0.0f, 604800.0f, 100},
                                           StarterCase{"runOut", -5.0f, 604800.0f, 100},
                                           StarterCase{"stillRunning", 3600.0f, 3600.0f, 50}),
                         ByCaseName{});

// The bundle has to look up the action of spin_max_up in the table when it runs. If it called a
// fixed function, the replacement here would never be counted. The new record has no running
// subscription, so exactly one call is expected.
TEST_F(CatalogueTest, StarterPackRunsTheInstalledSubscriptionGrant) {
  int runs = 0;
  ConstProduct::products().Find("spin_max_up")->profitAction = [&] { ++runs; };
  Grant("starterpack");
  EXPECT_EQ(runs, 1);
}

// With no character save actor up (tools, a grant at the edge of a run) the pet goes to the file itself.
TEST_F(CatalogueTest, PetGrantWithoutTheActorOwnsThePetInTheFile) {
  // Granting twice checks that owning a pet is a flag and not a count: the dictionary must still
  // hold three names afterwards, with the dog owned though nothing granted it.
  Grant("id_name_cat");
  Grant("id_name_cat");
  ComponentSaveLayerCharacters pets = PetFile();
  EXPECT_TRUE(*pets.dictNamePetBuy.Find("id_name_cat"));
  EXPECT_FALSE(*pets.dictNamePetBuy.Find("id_name_wolf"));
  EXPECT_TRUE(*pets.dictNamePetBuy.Find("id_name_dog"));
  EXPECT_EQ(pets.dictNamePetBuy.size(), 3u);
  Grant("id_name_wolf");
  EXPECT_TRUE(*PetFile().dictNamePetBuy.Find("id_name_wolf"));
}

// The actor's one load comes a frame after it starts; a pet paid for before
// that (a purchase replayed at start) must survive the load, and the load's
// own values must survive the grant.
TEST_F(CatalogueTest, PetGrantBeforeTheActorHasLoadedIsKept) {
  ComponentSaveLayerCharacters saved;
  saved.namePetSelectedPlayer = "id_name_wolf";
  saved.dictNamePetBuy.Set("id_name_wolf", true);
  ASSERT_TRUE(SaveLayerCharacters::Write(saved));
  ActorSaveLayerCharacters* actor = LoadActor();
  ASSERT_NE(actor, nullptr);
  // Guards the point of the test: if the actor had already loaded here, the grant below would take
  // the ordinary path and the early case would go unchecked.
  ASSERT_FALSE(actor->Loaded());
  Grant("id_name_cat");
  Frames(3);
  ASSERT_TRUE(actor->Loaded());
  const ComponentSaveLayerCharacters& live = actor->Component();
  EXPECT_EQ(live.namePetSelectedPlayer, "id_name_wolf");
  EXPECT_TRUE(*live.dictNamePetBuy.Find("id_name_cat"));
  EXPECT_TRUE(*live.dictNamePetBuy.Find("id_name_wolf"));
  EXPECT_FALSE(*PetFile().dictNamePetBuy.Find("id_name_cat")) << "the file waits for the next write";
  actor->OnSaveApp();
  EXPECT_TRUE(*PetFile().dictNamePetBuy.Find("id_name_cat"));
}

using CharacterSaveTest = CatalogueTest;

// The fresh directory holds no file, so the first load leaves the default dog selected. The test
// then writes a file with the cat and calls Load again; a second read would replace live state
// with what is on disk, so the call must have no effect.
TEST_F(CharacterSaveTest, LoadsOnceAtItsStart) {
  ActorSaveLayerCharacters* actor = LoadActor();
  ASSERT_NE(actor, nullptr);
  Frames(3);
  EXPECT_TRUE(actor->Loaded());
  EXPECT_EQ(actor->Component().namePetSelectedPlayer, "id_name_dog");
  ComponentSaveLayerCharacters other;
  other.namePetSelectedPlayer = "id_name_cat";
  ASSERT_TRUE(SaveLayerCharacters::Write(other));
  actor->Load();
  Frames(3);
  EXPECT_EQ(actor->Component().namePetSelectedPlayer, "id_name_dog") << "the memory is the truth after the load";
}

// The pause writes the file; a second enable keeps one pause handler.
TEST_F(CharacterSaveTest, WritesAtEveryPauseThroughOneHandler) {
  nlohmann::json app = {{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}};
  nlohmann::json chars = {{"name", "ActorSaveLayerCharacters"}, {"components", {{{"type", "ActorSaveLayerCharacters"}}}}};
  scene = &engine::SceneManager::Get().LoadFromData(
      "SceneSaveComponent", nlohmann::json{{"layer", "LayerSaveComponent"}, {"objects", {app, chars}}});
  auto* a = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  auto* actor = engine::SceneManager::Get().FindFirstActive<ActorSaveLayerCharacters>();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(actor, nullptr);
  // The count is taken with the save actor already enabled, so its own handler is included.
  // Switching the object off and on must bring back the same number; a larger one would mean a
  // handler added twice.
  const size_t handlers = a->disableApp.Count();
  actor->gameObject->SetActive(false);
  actor->gameObject->SetActive(true);
  EXPECT_EQ(a->disableApp.Count(), handlers);
  // Lets the actor finish its load first, so that the grant below goes into its memory and the
  // file stays unchanged until disableApp is raised.
  Frames(2);
  Grant("id_name_wolf");
  EXPECT_FALSE(*PetFile().dictNamePetBuy.Find("id_name_wolf")) << "kept in memory until the pause";
  a->disableApp.Raise();
  EXPECT_TRUE(*PetFile().dictNamePetBuy.Find("id_name_wolf"));
}

TEST_F(CatalogueTest, CrystalOnlyItemsAreNeverSoldThroughTheStore) {
  // Comparing two booleans checks both directions: the two excluded ids must not be sold in the
  // store, and any other entry must be.
  for (const auto& [id, product] : ConstProduct::products().entries)
    EXPECT_EQ(product.soldInStore, id != "buy_core" && id != "buy_destroy") << id;
}

// The records are removed after SetUp has built them, so the actions meet null pointers. The test
// passes if all four calls return; starterpack is included because it reaches into both removed
// records.
TEST_F(CatalogueTest, GrantsWithoutTheirRecordDoNotCrash) {
  DataSaveSlotMachine::inst.reset();
  DataEventSave00::inst.reset();
  Grant("shop_gold_pack1");
  Grant("starterpack");
  Grant("spin_max_up");
  Grant("spin_zero_up");
}

struct CrystalPriceCase {
  ProductsCrystal item;
  const char* name;
  int32_t price;
};

class CrystalPriceTest : public ::testing::TestWithParam<CrystalPriceCase> {};

TEST_P(CrystalPriceTest, PriceAndName) {
  const CrystalPriceCase& c = GetParam();
  EXPECT_EQ(ProductsCrystalName(c.item), c.name);
  EXPECT_EQ(ProductsCrystalFromName(c.name), c.item);
  EXPECT_EQ(ConstShopCrystals::Price(c.item), c.price);
  // Price gives -1 for an item that isn't in the map. Checking the map as well tells a missing
  // entry from one stored with -1, so none must be absent and not just priced below zero.
  EXPECT_EQ(ConstShopCrystals::productsCrystall().count(c.item), c.price < 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Items, CrystalPriceTest,
    ::testing::Values(CrystalPriceCase{ProductsCrystal::none, "none", -1},
                      CrystalPriceCase{ProductsCrystal::boat_mini, "boat_mini", 50},
                      CrystalPriceCase{ProductsCrystal::banner_energy, "banner_energy", 50},
                      CrystalPriceCase{ProductsCrystal::banner_gold, "banner_gold", 50},
                      CrystalPriceCase{ProductsCrystal::spin_max_up, "spin_max_up", 50},
                      CrystalPriceCase{ProductsCrystal::starterpack, "starterpack", 50},
                      CrystalPriceCase{ProductsCrystal::oneCore, "oneCore", 1},
                      CrystalPriceCase{ProductsCrystal::allDestroy, "allDestroy", 5},
                      CrystalPriceCase{ProductsCrystal::spin_zero_up, "spin_zero_up", 35}),
    [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
