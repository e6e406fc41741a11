// The save records of the city, the raids, the online lists and the shop:
// what each file holds and in which key order, what a first start gives, and
// each record's own reading rule (offline catch-up, clamps, partial maps).
#include <gtest/gtest.h>
#include <unistd.h>

#include <bson/bson.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/save_records.h"
#include "app/save_records_world.h"
#include "log_capture.h"
#include "islands/save_characters.h"
#include "islands/save_enemy.h"
#include "islands/save_islands.h"
#include "online/save_attackers.h"
#include "raids/save_shield.h"
#include "shop/save_events.h"
#include "shop/save_promo.h"
#include "shop/save_one_time_flags.h"
#include "slots/const_slot_value.h"

namespace fs = std::filesystem;

namespace {

using KeyList = std::vector<std::pair<std::string, bson_type_t>>;

// Gives each test a data directory of its own and freshly built live holders, so the order in
// which tests run does not matter. A typical test puts values into the holders, lets a record's
// DisableApp write them, calls ResetLive, and lets a new record's EnableApp read them back.
// WriteJson replaces the writing half when the file must have a shape the records would not
// produce, and Keys looks at the raw file without going through any record.
class SaveRecordsWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running side by side out of each other's directories,
    // and the suite and test names separate tests within one process.
    dir_ = fs::temp_directory_path() /
           ("tarvelle_world_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // A directory left by an earlier run under the same process id would make a first-start test
    // find files, so it is emptied before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Records write where HelperSaving points, and File() looks in dir_, so both must name the
    // same directory before a test saves or loads anything.
    HelperSaving::SetDataDir(dir_);
    ResetLive();
  }
  void TearDown() override {
    ResetLive();
    // With an error code the removal reports failure without throwing, so a leftover directory
    // cannot turn a passing test into a failing one.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Every live holder back to what the data layer makes at start.
  static void ResetLive() {
    // The city starts on the very records of the start table; put them back too.
    for (const auto& [kind, house] : World::dictHousesWorld00()) *house = SetHouse{};
    // The holders are replaced, not cleared: references and raw pointers into an old holder dangle
    // after this call. Take Home() again after each ResetLive.
    DataGame::inst = std::make_unique<DataGame>();
    DataGame::inst->Setup();
    // A new DataSaveTime carries no time away, so a test that needs some must call SetOffline
    // after ResetLive, not before.
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->Setup();
    DataSaveEnemy00::inst = std::make_unique<DataSaveEnemy00>();
    DataSaveEnemy00::inst->Setup();
    DataSavePromo::inst = std::make_unique<DataSavePromo>();
    DataSavePromo::inst->Setup();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    DataSaveShield::inst->Setup();
    DataSaveSpecial00::inst = std::make_unique<DataSaveSpecial00>();
    DataSaveSpecial00::inst->Setup();
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    DataSaveIslands::inst->Setup();
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    // Null means that no list exists yet, which is a different state from an empty list. Several
    // tests below depend on the difference, so the reset has to restore null here and an unset
    // optional on the next line.
    SaveAttackers_static::listAttackers.store(nullptr);
    SaveAttackers_static::listAlreadyAttacked.reset();
    // The spin cap is a static value outside the holders. Without this line, a cap raised by one
    // banner test would carry over into the next case.
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
  }

  // Sets the seconds that the next EnableApp treats as time spent away. It stays in force until it
  // is set again or ResetLive replaces the holder, so two reads in a row would both see it.
  static void SetOffline(double seconds) { DataSaveTime::inst->OfflineSeconds(seconds); }
  // The map holds pointers to houses. Assigning through a pointer changes the house in place,
  // while replacing the pointer gives the city another house; the reading tests below check which
  // of the two happened.
  static HouseMap& Home() { return DataGame::inst->dictWorld.at(TagWorld::World0); }

  fs::path File(const std::string& name) const { return dir_ / (name + ".dat"); }

  // Writes a file by hand from relaxed extended JSON (integers that fit are int32).
  void WriteJson(const std::string& name, const std::string& json) const {
    // Filled in by the parser only when it fails, which is why the message is read only in the
    // assertion below.
    bson_error_t err;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()),
                                     static_cast<ssize_t>(json.size()), &err);
    // A fatal assertion leaves this helper only, not the test that called it. After malformed JSON
    // the test therefore goes on without the file and may report further failures.
    ASSERT_NE(doc, nullptr) << err.message;
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    // A BSON document is one contiguous block that begins with its own length, so these bytes are
    // the complete file content with nothing to add around them.
    out.write(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len);
    bson_destroy(doc);
  }

  // Keys and element types of the document at dotted path ("" for the top) of a file.
  KeyList Keys(const std::string& name, const std::string& path = "") const {
    std::ifstream in(File(name), std::ios::binary);
    // The document set up below only points into this buffer and does not copy it, so the vector
    // has to outlive every use of doc and its iterators.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    KeyList out;
    bson_t doc;
    // A missing file yields an empty buffer, which fails here just like a damaged one. The failure
    // is recorded with ADD_FAILURE because the ASSERT macros need a function that returns void.
    if (!bson_init_static(&doc, bytes.data(), bytes.size())) {
      ADD_FAILURE() << name << " is not a document";
      return out;
    }
    bson_iter_t it, child;
    if (!bson_iter_init(&it, &doc)) return out;
    if (!path.empty()) {
      // Array elements are stored under their index as key, so a path such as "defenses.0" reaches
      // the first element. Recursing reuses the outer iterator for the nested document and fails
      // on anything but a document or an array, so a path ending at a null or a number is
      // reported, not returned as an empty list.
      if (!bson_iter_find_descendant(&it, path.c_str(), &child) || !bson_iter_recurse(&child, &it)) {
        ADD_FAILURE() << name << " has no document at " << path;
        return out;
      }
    }
    while (bson_iter_next(&it)) out.emplace_back(bson_iter_key(&it), bson_iter_type(&it));
    // Iteration follows the order of the bytes in the file. Since the result is a vector and not a
    // map, comparing it checks the key order as well as the names and types.
    return out;
  }

  fs::path dir_;
};

// Short names for the element types, which keep the tables of expected keys readable. Int32 and
// int64 stay apart on purpose: a field that changes width changes the file format and must fail
// the comparison.
constexpr bson_type_t kInt = BSON_TYPE_INT32;
constexpr bson_type_t kLong = BSON_TYPE_INT64;
constexpr bson_type_t kDouble = BSON_TYPE_DOUBLE;
constexpr bson_type_t kBool = BSON_TYPE_BOOL;
constexpr bson_type_t kText = BSON_TYPE_UTF8;
constexpr bson_type_t kDoc = BSON_TYPE_DOCUMENT;
constexpr bson_type_t kArray = BSON_TYPE_ARRAY;
constexpr bson_type_t kNull = BSON_TYPE_NULL;

// ---- key order -------------------------------------------------------------

TEST_F(SaveRecordsWorld, EveryDocumentListsItsKeysInDeclarationOrderWithTheirTypes) {
  // Some content so that nested records are written too.
  SaveAttackers_static::listAttackers.store(std::make_shared<const std::vector<User>>(
      std::vector<User>{User(4, "icon", "Ann", 1200, 7)}));
  // One element is enough for the path "listAlreadyAttacked.0" to exist. Left unset, the list
  // would be written as null and there would be no nested document to inspect.
  SaveAttackers_static::listAlreadyAttacked = std::vector<listAttackersParams>{{false, 0, 300}};
  DataSaveShield::inst->defenses = {{3600.0f, 200, 2}};
  DataSavePromo::inst->dictPromo["banner_gold"] = {10.0f, 0.0f, 1};

  SaveWorld00().DisableApp();
  SaveEnemy00().DisableApp();
  SaveIslands().DisableApp();
  // The characters record has no live holder here. The caller passes the value to write, in this
  // case the one its constructor makes.
  SaveLayerCharacters::Write(ComponentSaveLayerCharacters{});
  // SaveDefenses writes the whole shield record, including the attack list. DisableApp would carry
  // over only the shield count, leaving "defenses.0" without anything to find.
  SaveShield().SaveDefenses();
  SaveAttackers().DisableApp();
  SaveSpecial00().DisableApp();
  SavePromo().DisableApp();
  EventSave00().DisableApp();

  // Shared by the first and the last house kind, since both are written with the same four keys.
  const KeyList house{{"level", kInt}, {"priceUpgrade", kInt}, {"onDestroyed", kBool}, {"stealMoney", kInt}};
  struct Case {
    const char* file;
    const char* path;
    KeyList keys;
  };
  // An empty path means the top level of the file. Two rows show the edges of nesting: the first
  // enemy's houses form an empty document, not a missing key, and a user without houses gets an
  // explicit null.
  const Case cases[] = {
      {"SaveWorld00", "", {{"dictHousesWorld00", kDoc}}},
      {"SaveWorld00",
       "dictHousesWorld00",
       {{"0", kDoc}, {"1", kDoc}, {"2", kDoc}, {"3", kDoc}, {"4", kDoc}, {"5", kDoc}, {"6", kDoc}}},
      {"SaveWorld00", "dictHousesWorld00.0", house},
      {"SaveWorld00", "dictHousesWorld00.6", house},
      {"SaveEnemy00", "", {{"enemies", kArray}}},
      {"SaveEnemy00", "enemies.0", {{"level", kInt}, {"maxCoinInCity", kInt}, {"houses", kDoc}}},
      {"SaveEnemy00", "enemies.0.houses", {}},
      {"SaveEnemy00",
       "enemies.9.houses",
       {{"0", kInt}, {"1", kInt}, {"2", kInt}, {"3", kInt}, {"4", kInt}, {"5", kInt}, {"6", kInt}}},
      {"SaveIslands", "", {{"stepToNewIsland", kInt}, {"CurIslands", kInt}}},
      {"ComponentSaveLayerCharacters", "", {{"namePetSelectedPlayer", kText}, {"dictNamePetBuy", kDoc}}},
      {"ComponentSaveLayerCharacters",
       "dictNamePetBuy",
       {{"id_name_dog", kBool}, {"id_name_cat", kBool}, {"id_name_wolf", kBool}}},
      {"SaveShield",
       "",
       {{"markWasAttackOnlyRook", kBool}, {"defenses", kArray}, {"fullPriceRecovery", kInt}, {"ShieldRook", kInt}}},
      {"SaveShield", "defenses.0", {{"offlineSecondsAttack", kDouble}, {"stealMoney", kInt}, {"typeHouse", kInt}}},
      {"SaveAttackers", "", {{"listRandomUsersEnemyOriginal", kArray}, {"listAlreadyAttacked", kArray}}},
      {"SaveAttackers",
       "listRandomUsersEnemyOriginal.0",
       {{"number", kLong}, {"icon", kText}, {"name", kText}, {"gold", kLong}, {"level", kLong}, {"houses", kNull}}},
      {"SaveAttackers", "listAlreadyAttacked.0", {{"onRevengeAttack", kBool}, {"onRook", kInt}, {"stealGold", kInt}}},
      {"SaveSpecial00", "", {{"onCustom_firstopen_and_firstanybuy", kBool}}},
      {"SavePromo", "", {{"dictPromo", kDoc}}},
      {"SavePromo",
       "dictPromo.banner_gold",
       {{"productTimeWait", kDouble}, {"productTimeActive", kDouble}, {"indexArt", kInt}}},
      {"EventSave00", "", {{"dictRareBanners", kDoc}, {"dictRareBannersSubscription", kDoc}}},
      {"EventSave00",
       "dictRareBanners.popup",
       {{"offEvent", kBool}, {"offFirstShow", kBool}, {"timeOffline", kDouble}, {"timerCutoffMax", kDouble}}},
      {"EventSave00", "dictRareBannersSubscription.spin_max_up", {{"timerWork", kDouble}, {"timeMax", kDouble}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.path);
    EXPECT_EQ(Keys(c.file, c.path), c.keys);
  }
}

// ---- round trips -----------------------------------------------------------

struct RoundTrip {
  const char* name;
  // Called twice per case, once for the record that writes and once for the one that reads. With
  // two objects, a value can reach the check only through the file, not through fields left in the
  // first record.
  std::function<std::unique_ptr<ISave>()> make;
  // Must set values that differ from those ResetLive makes; otherwise the check would pass even if
  // nothing had been read.
  std::function<void()> fill;   // non-default live values
  std::function<void()> check;  // the same values after a fresh start reads the file
};

// Lets the case tables name a record type as a plain function that returns it behind the ISave
// interface, ready to be stored in the make field above.
template <class R>
std::unique_ptr<ISave> Make() {
  return std::make_unique<R>();
}

TEST_F(SaveRecordsWorld, EveryRecordBringsBackNonDefaultValuesAfterARestart) {
  const RoundTrip cases[] = {
      {"SaveWorld00", Make<SaveWorld00>,
       [] {
         // Writes through the pointers, so the map and its house objects stay the same and only
         // their contents change. The town hall gets different values next, which would expose
         // kinds being mixed up on the way.
         for (auto& [kind, house] : Home()) *house = SetHouse{5, 0, false, 0};
         *Home().at(TagHouse::HouseTownHall) = SetHouse{5, 0, true, 50};
       },
       [] {
         // Kinds 0 to 5 are the ordinary houses of this case; the town hall is kind 6 and is
         // checked separately below.
         for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(*Home().at(kind), (SetHouse{5, 0, false, 0})) << kind;
         EXPECT_EQ(*Home().at(TagHouse::HouseTownHall), (SetHouse{5, 0, true, 50}));
       }},
      {"SaveEnemy00", Make<SaveEnemy00>,
       [] { DataSaveEnemy00::inst->enemies[3].maxCoinInCity = 123; },
       [] { EXPECT_EQ(DataSaveEnemy00::inst->enemies[3].maxCoinInCity, 123); }},
      {"SaveIslands", Make<SaveIslands>,
       [] {
         DataSaveIslands::inst->CurIslands(1);
         DataSaveIslands::inst->stepToNewIsland = 103;
       },
       [] {
         EXPECT_EQ(DataSaveIslands::inst->CurIslands(), 1);
         EXPECT_EQ(DataSaveIslands::inst->stepToNewIsland, 103);
       }},
      {"SaveAttackers", Make<SaveAttackers>,
       [] {
         // Five billion does not fit in 32 bits, so the gold survives only if it stays 64 bits
         // wide from the user through the file and back.
         User u(12, "abc=", "Bo", 5000000000LL, 33);
         u.houses = std::map<int, int32_t>{{0, 4}, {7, 2}};
         // The list is published as a pointer to a constant vector, so it is replaced as a whole
         // and not edited in place. The second user leaves houses unset to show that absent does
         // not come back as an empty map.
         SaveAttackers_static::listAttackers.store(
             std::make_shared<const std::vector<User>>(std::vector<User>{u, User(13, "", "Cy", 0, 1)}));
         SaveAttackers_static::listAlreadyAttacked = std::vector<listAttackersParams>{{true, 2, 150}, {false, 0, 0}};
       },
       [] {
         const auto attackers = SaveAttackers_static::listAttackers.load();
         ASSERT_NE(attackers, nullptr);
         ASSERT_EQ(attackers->size(), 2u);
         EXPECT_EQ((*attackers)[0].gold, 5000000000LL);
         EXPECT_EQ((*attackers)[0].houses, (std::map<int, int32_t>{{0, 4}, {7, 2}}));
         EXPECT_EQ((*attackers)[1], User(13, "", "Cy", 0, 1));  // houses stays absent
         EXPECT_EQ(SaveAttackers_static::listAlreadyAttacked,
                   (std::vector<listAttackersParams>{{true, 2, 150}, {false, 0, 0}}));
       }},
      {"SaveShield", Make<SaveShield>,
       [] {
         DataSaveShield& d = *DataSaveShield::inst;
         d.markWasAttackOnlyRook = true;
         d.defenses = {{7200.5f, -1, 3}, {10800.0f, 1000, 4}};
         // The value 1 marks the attacks as already applied, so the read only ages them, here by
         // zero seconds. With 0 they would count as a pending plan, and since none of them lies
         // before a time away of zero, the read would drop them all.
         d.fullPriceRecovery = 1;
         d.ShieldRook(2);
         SaveShield().SaveDefenses();  // the shield file is written by the plan and the read, not the pause
       },
       [] {
         const DataSaveShield& d = *DataSaveShield::inst;
         EXPECT_TRUE(d.markWasAttackOnlyRook);
         EXPECT_EQ(d.defenses, (std::vector<SetDefense>{{7200.5f, -1, 3}, {10800.0f, 1000, 4}}));
         EXPECT_EQ(d.fullPriceRecovery, 1);
         EXPECT_EQ(d.ShieldRook(), 2);
       }},
      {"SaveSpecial00", Make<SaveSpecial00>,
       [] { DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy = true; },
       [] { EXPECT_TRUE(DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy); }},
      {"SavePromo", Make<SavePromo>,
       [] {
         // The timers are floats while the file stores doubles. Each float is exactly
         // representable as a double, so even 0.1f comes back bit for bit and exact equality is a
         // fair check.
         DataSavePromo::inst->dictPromo["banner_gold"] = {0.0f, 0.1f, 1};
         DataSavePromo::inst->dictPromo["banner_energy"] = {1234.25f, 43200.0f, 0};
       },
       [] {
         EXPECT_EQ(DataSavePromo::inst->dictPromo,
                   (std::map<std::string, PromoParams>{{"banner_gold", {0.0f, 0.1f, 1}},
                                                       {"banner_energy", {1234.25f, 43200.0f, 0}}}));
       }},
      {"EventSave00", Make<EventSave00>,
       [] {
         DataEventSave00::inst->dictRareBanners["starterpack"] = {true, true, 77.5f, 50000.0f};
         // A work timer above zero means the subscription is running, and the read has to raise
         // the spin cap because of it.
         DataEventSave00::inst->dictRareBannersSubscription["spin_max_up"] = {604800.0f, 604800.0f};
       },
       [] {
         EXPECT_EQ(DataEventSave00::inst->dictRareBanners.at("starterpack"), (RareBanner{true, true, 77.5f, 50000.0f}));
         EXPECT_EQ(DataEventSave00::inst->dictRareBanners.at("popup"), ConstRareEvent::dictRareBanners().at("popup"));
         EXPECT_EQ(DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up"),
                   (RareBannerSubscription{604800.0f, 604800.0f}));
         // ResetLive put the default cap back just before the read, and the file has no key for
         // the cap. The raised value can therefore only come from EnableApp judging the
         // subscription timer.
         EXPECT_EQ(ConstSlotValue::rotationMaxCount, ConstSlotValue::rotationMaxCountBunnerUp);
       }},
  };
  // The order matters: reset, fill, write, reset again, read, check. Without the second reset the
  // check would look at the values that fill left in memory and would say nothing about the file.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLive();
    c.fill();
    c.make()->DisableApp();
    ResetLive();  // a fresh start with no time away
    c.make()->EnableApp();
    c.check();
  }
}

// Shields won after the last plan are written by every pause; the plan stays as it was.
TEST_F(SaveRecordsWorld, APauseKeepsTheShieldsWonAndLeavesThePlanAlone) {
  DataSaveShield::inst->ShieldRook(2);
  SaveShield().DisableApp();
  // The live count is changed after the write, so the 2 expected below must have come from the
  // file.
  DataSaveShield::inst->ShieldRook(0);
  SaveShield().EnableApp();
  EXPECT_EQ(DataSaveShield::inst->ShieldRook(), 2) << "no file before: the pause made one";

  DataSaveShield::inst->defenses = {{3600.0f, 200, 2}};
  // The value 0 marks the plan as pending. The EnableApp above may have marked its contents as
  // applied, so the flag is set again before the plan is saved.
  DataSaveShield::inst->fullPriceRecovery = 0;
  SaveShield().SaveDefenses();  // a plan, shields 2
  DataSaveShield::inst->defenses.clear();  // what the tutorial stages must not reach the file
  DataSaveShield::inst->ShieldRook(3);
  SaveShield().DisableApp();
  // The file is loaded straight into a record, not through EnableApp, because a read would apply
  // the pending plan and change the very values under test.
  SaveShield file;
  ASSERT_TRUE(HelperSaving::Load(file, "SaveShield"));
  EXPECT_EQ(file.ShieldRook(), 3);
  EXPECT_EQ(file.defenses, (std::vector<SetDefense>{{3600.0f, 200, 2}}));
  EXPECT_EQ(file.fullPriceRecovery, 0);
}

TEST_F(SaveRecordsWorld, CharactersChoicesRoundTripInTheirStoredOrder) {
  ComponentSaveLayerCharacters chosen;
  chosen.namePetSelectedPlayer = "id_name_cat";
  // Setting an id that already has an entry changes it in place. The cat stays second in the list,
  // which the index check at the end relies on.
  chosen.dictNamePetBuy.Set("id_name_cat", true);
  ASSERT_TRUE(SaveLayerCharacters::Write(chosen));

  ComponentSaveLayerCharacters live;
  // The result tells whether a file was read; the first-start test below gets false for a missing
  // one.
  EXPECT_TRUE(SaveLayerCharacters::Read(live));
  EXPECT_EQ(live.namePetSelectedPlayer, "id_name_cat");
  // The entries are compared as a list of pairs, so a container that sorted by name and put the
  // cat before the dog would fail here. The dog is owned without being set, as the constructor
  // grants it.
  EXPECT_EQ(live.dictNamePetBuy.entries, (std::vector<std::pair<std::string, bool>>{
                                             {"id_name_dog", true}, {"id_name_cat", true}, {"id_name_wolf", false}}));
  EXPECT_EQ(live.dictNamePetBuy.IndexOf("id_name_cat"), 1);  // the pet's look
}

// ---- first start -------------------------------------------------------------

TEST_F(SaveRecordsWorld, MissingFilesResetOrKeepTheLiveDataAsEachRecordSays) {
  // Live values that differ from the start values show which records reset.
  *Home().at(2) = SetHouse{3, 0, true, 0};
  DataSaveEnemy00::inst->enemies.clear();
  DataSaveIslands::inst->CurIslands(2);
  DataSaveIslands::inst->stepToNewIsland = 104;
  DataSaveShield::inst->ShieldRook(3);
  DataSaveShield::inst->fullPriceRecovery = 1;
  DataSaveShield::inst->defenses = {{1.0f, 5, 0}};
  DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy = true;
  DataSavePromo::inst->dictPromo["banner_gold"] = {1.0f, 1.0f, 0};
  DataEventSave00::inst->dictRareBanners.clear();
  DataEventSave00::inst->dictRareBannersSubscription.clear();
  ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountBunnerUp;
  // Kept to see whether a missing file clears it. The attackers list itself is left null, so the
  // two parts of that record are checked from different starting states.
  SaveAttackers_static::listAlreadyAttacked = std::vector<listAttackersParams>{{false, 0, 9}};

  // The directory is still empty here, so each of these reads takes its path for a missing file.
  SaveWorld00().EnableApp();
  SaveEnemy00().EnableApp();
  SaveIslands().EnableApp();
  SaveShield().EnableApp();
  SaveAttackers().EnableApp();
  SaveSpecial00().EnableApp();
  SavePromo().EnableApp();
  EventSave00().EnableApp();

  EXPECT_EQ(*Home().at(2), (SetHouse{3, 0, true, 0}));  // a new game's houses are not touched
  EXPECT_EQ(DataSaveEnemy00::inst->enemies, ConstMap::enemies());
  EXPECT_EQ(DataSaveIslands::inst->CurIslands(), 0);
  EXPECT_EQ(DataSaveIslands::inst->stepToNewIsland, 0);
  EXPECT_EQ(DataSaveShield::inst->ShieldRook(), 0);
  EXPECT_EQ(DataSaveShield::inst->fullPriceRecovery, 0);
  EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
  EXPECT_FALSE(DataSaveShield::inst->markWasAttackOnlyRook);
  EXPECT_FALSE(fs::exists(File("SaveShield")));  // a reset writes nothing
  // Without a file the pointer stays null. A file that exists but holds no list gives an empty
  // list instead, so later code can tell the two situations apart.
  EXPECT_EQ(SaveAttackers_static::listAttackers.load(), nullptr);
  EXPECT_EQ(SaveAttackers_static::listAlreadyAttacked, (std::vector<listAttackersParams>{{false, 0, 9}}));
  EXPECT_FALSE(DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy);
  EXPECT_TRUE(DataSavePromo::inst->dictPromo.empty());
  EXPECT_EQ(DataEventSave00::inst->dictRareBanners, ConstRareEvent::dictRareBanners());
  EXPECT_EQ(DataEventSave00::inst->dictRareBannersSubscription, ConstRareEvent::dictRareBannersSubscription());
  EXPECT_EQ(ConstSlotValue::rotationMaxCount, ConstSlotValue::rotationMaxCountBunnerUp);  // the cap keeps its value

  // Read works on a value the caller already filled. The wolf is both chosen and owned here, so
  // the two halves can be seen to behave differently when no file exists: the choice falls back to
  // the dog while the ownership survives.
  ComponentSaveLayerCharacters pets;
  pets.namePetSelectedPlayer = "id_name_wolf";
  pets.dictNamePetBuy.Set("id_name_wolf", true);
  EXPECT_FALSE(SaveLayerCharacters::Read(pets));
  EXPECT_EQ(pets.namePetSelectedPlayer, "id_name_dog");
  EXPECT_EQ(*pets.dictNamePetBuy.Find("id_name_wolf"), true);  // owned pets stay
}

TEST_F(SaveRecordsWorld, StartValuesOfTheDataAssets) {
  const HouseMap& home = Home();
  ASSERT_EQ(DataGame::inst->dictWorld.size(), 1u);
  ASSERT_EQ(home.size(), 7u);
  for (const auto& [kind, house] : World::dictHousesWorld00()) {
    // The pointers must differ although the contents are equal. If the city shared its houses with
    // the start table, upgrading one would alter what the table holds as the start value.
    EXPECT_NE(home.at(kind).get(), house.get()) << "kind " << kind << " is a copy of the start table's";
    EXPECT_EQ(*home.at(kind), SetHouse{});
  }
  // Only six keys are expected: kind 1 has no entry in the gold table, although the city has a
  // house of that kind.
  EXPECT_EQ(DataGame::inst->dictEnemyHousesGold,
            (std::map<int, int32_t>{{0, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
  // The record's own constructor fills in all seven kinds. This is what a kind absent from the
  // file falls back to inside the record.
  EXPECT_EQ(SaveWorld00().dictHousesWorld00.size(), 7u);

  const std::vector<enemyParams>& roster = ConstMap::enemies();
  // The first enemy has no houses and the others are checked by sample: the second in full, the
  // last by its coin limit. The fatal size check comes first because the lines below index up to
  // 9.
  ASSERT_EQ(roster.size(), 10u);
  EXPECT_TRUE(roster[0].houses.empty());
  EXPECT_EQ(roster[1], (enemyParams{1, 3600, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}));
  EXPECT_EQ(roster[9].maxCoinInCity, 18000);

  EXPECT_EQ(ComponentSaveLayerCharacters{}.dictNamePetBuy.entries,
            (std::vector<std::pair<std::string, bool>>{
                {"id_name_dog", true}, {"id_name_cat", false}, {"id_name_wolf", false}}));
}

TEST_F(SaveRecordsWorld, RaidGoldPackNeverHoldsANegativeValue) {
  DataGame& g = *DataGame::inst;
  // The call with an argument sets the value and the one without returns it. A negative amount is
  // stored as 0, so no caller has to handle a negative reading.
  g.PackGoldInEnemyCity(-5);
  EXPECT_EQ(g.PackGoldInEnemyCity(), 0);
  g.PackGoldInEnemyCity(200);
  EXPECT_EQ(g.PackGoldInEnemyCity(), 200);
}

TEST_F(SaveRecordsWorld, DataGameTakesItsEditorIntsAndIgnoresWrongTypes) {
  // A separate object is used so that only Configure can have set the fields, without the Setup
  // that the live instance went through.
  DataGame g;
  // The middle entry holds text where an integer belongs. It is skipped on its own: the field
  // keeps 0, and the valid entries on both sides of it are still applied.
  g.Configure({{"curSelectMapEnemyLevelIndex", 4}, {"valueWinTimerAttack", "sixty"}, {"curWinGoldInCity", 90}});
  EXPECT_EQ(g.curSelectMapEnemyLevelIndex, 4);
  EXPECT_EQ(g.valueWinTimerAttack, 0);
  EXPECT_EQ(g.curWinGoldInCity, 90);
}

// ---- reading rules -----------------------------------------------------------

TEST_F(SaveRecordsWorld, HouseMapWithoutAKindKeepsThatKindsLiveHouse) {
  *Home().at(3) = SetHouse{4, 0, false, 0};
  // The address is remembered as well as the level, because equal contents alone would not show
  // whether the house was kept or replaced by a copy.
  const SetHouse* before3 = Home().at(3).get();
  WriteJson("SaveWorld00", R"({"dictHousesWorld00": {
      "0": {"level": 5, "priceUpgrade": 0, "onDestroyed": false, "stealMoney": 0},
      "1": {"level": 5, "priceUpgrade": 0, "onDestroyed": false, "stealMoney": 0},
      "2": {"level": 5, "priceUpgrade": 0, "onDestroyed": false, "stealMoney": 0},
      "4": {"level": 5, "priceUpgrade": 0, "onDestroyed": false, "stealMoney": 0},
      "5": {"level": 5, "priceUpgrade": 0, "onDestroyed": false, "stealMoney": 0},
      "6": {"level": 5, "priceUpgrade": 0, "onDestroyed": true, "stealMoney": 0}}})");
  // The file above has no entry for kind 3, so after the read the record and the city disagree
  // about it: the record has its constructor's house, while the city keeps the one at level 4.
  SaveWorld00 record;
  record.EnableApp();

  EXPECT_EQ(record.dictHousesWorld00.at(3), SetHouse{});  // the record: as its constructor made it
  EXPECT_EQ(Home().at(3).get(), before3);                 // the city: the house it had
  EXPECT_EQ(Home().at(3)->level, 4);
  for (int kind : {0, 1, 2, 4, 5}) EXPECT_EQ(Home().at(kind)->level, 5) << kind;
  EXPECT_TRUE(Home().at(6)->onDestroyed);
  // Loaded houses are records of their own, no longer the start table's.
  EXPECT_NE(Home().at(0).get(), World::dictHousesWorld00().at(0).get());
  EXPECT_EQ(World::dictHousesWorld00().at(0)->level, 0);

  // The next pause writes all seven kinds back.
  record.DisableApp();
  // The file just read had six kinds. Seven after the pause shows that a partial file is completed
  // on the next write and does not stay partial.
  EXPECT_EQ(Keys("SaveWorld00", "dictHousesWorld00").size(), 7u);
}

// A kind outside the seven is no house: kept, it would stop every island from
// completing and stand in the attack plan as a target.
TEST_F(SaveRecordsWorld, HouseKindsOutsideTheSevenAreSetAsideWithOneLogLine) {
  // Capturing has to start before the read, since that is when the unknown kinds are reported.
  LogCapture log("world-kinds");
  WriteJson("SaveWorld00", R"({"dictHousesWorld00": {
      "0": {"level": 3}, "7": {"level": 1}, "-1": {"level": 2}, "99": {"level": 10}, "2147483647": {"level": 0}}})");
  SaveWorld00 record;
  record.EnableApp();

  // Both the live city and the record are collected. A stray kind left only in the record would
  // still find its way back into the file on the next pause.
  std::vector<int> kinds, recorded;
  for (const auto& [kind, house] : Home()) kinds.push_back(kind);
  for (const auto& [kind, house] : record.dictHousesWorld00) recorded.push_back(kind);
  // Kinds 1 to 6 are missing from the file and are still expected: stray keys are removed, and
  // absent ones keep their houses. The maps iterate in ascending order, so the lists can be
  // compared directly.
  const std::vector<int> seven{0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(kinds, seven);
  EXPECT_EQ(recorded, seven);
  EXPECT_EQ(Home().at(0)->level, 3);
  const std::string text = log.Text();
  // The first is named, the rest counted.
  EXPECT_EQ(LogCapture::Lines(text, "dictHousesWorld00.-1: not a house kind"), 2) << text;
  // Four keys lie outside 0 to 6: -1, 7, 99 and 2147483647. The one named is -1, the lowest
  // number, although 7 stands first in the file; that leaves three to be counted.
  EXPECT_EQ(LogCapture::Lines(text, "[3 more like this"), 1) << text;
  EXPECT_EQ(LogCapture::Lines(text, "dictHousesWorld00.99"), 0) << text;

  record.DisableApp();
  EXPECT_EQ(Keys("SaveWorld00", "dictHousesWorld00").size(), 7u);
}

TEST_F(SaveRecordsWorld, ExtraKeysAreSkippedAndMissingKeysKeepConstructorValues) {
  struct Case {
    const char* file;
    const char* json;
    std::function<void()> check;
  };
  // Each file mixes one key the record does not know with at least one it expects but does not
  // find. The rows also repeat this inside nested records, such as a defense without a house type
  // or an enemy given as an empty document.
  const Case cases[] = {
      {"SaveIslands", R"({"future": 1, "CurIslands": 1})",
       [] {
         EXPECT_EQ(DataSaveIslands::inst->CurIslands(), 1);
         EXPECT_EQ(DataSaveIslands::inst->stepToNewIsland, 0);
       }},
      {"SaveShield", R"({"defenses": [{"offlineSecondsAttack": 5.0, "stealMoney": 7, "note": "x"}],
                       "fullPriceRecovery": 1, "ShieldRook": 2, "spare": true})",
       [] {
         // The missing house type reads as 0. The flag of 1 in the file means the attack counts as
         // applied, so it neither takes gold nor uses up one of the two shields.
         EXPECT_EQ(DataSaveShield::inst->defenses, (std::vector<SetDefense>{{5.0f, 7, 0}}));
         EXPECT_FALSE(DataSaveShield::inst->markWasAttackOnlyRook);
         EXPECT_EQ(DataSaveShield::inst->ShieldRook(), 2);
       }},
      {"SaveEnemy00",
       R"({"enemies": [{"level": 0}, {"level": 1, "maxCoinInCity": 99, "houses": {"0": 2}, "x": 0},
                       {}, {}, {}, {}, {}, {}, {}, {}]})",
       [] {
         ASSERT_EQ(DataSaveEnemy00::inst->enemies.size(), 10u);
         // The second enemy takes its 99 coins and its single house from the file; the table's
         // 3600 coins and seven houses do not fill the gaps.
         EXPECT_EQ(DataSaveEnemy00::inst->enemies[1], (enemyParams{1, 99, {{0, 2}}}));
         EXPECT_EQ(DataSaveEnemy00::inst->enemies[2], enemyParams{});
       }},
      {"SaveAttackers", R"({"listAlreadyAttacked": [{"stealGold": 40}], "other": []})",
       [] {
         const auto attackers = SaveAttackers_static::listAttackers.load();
         ASSERT_NE(attackers, nullptr);
         EXPECT_TRUE(attackers->empty());  // missing reads as none, which loads as an empty list
         EXPECT_EQ(SaveAttackers_static::listAlreadyAttacked, (std::vector<listAttackersParams>{{false, 0, 40}}));
       }},
      {"SavePromo", R"({"dictPromo": {"banner_energy": {"productTimeActive": 30.0}}, "v": 2})",
       [] {
         EXPECT_EQ(DataSavePromo::inst->dictPromo, (std::map<std::string, PromoParams>{
                                                       {"banner_energy", {0.0f, 30.0f, 0}}}));
       }},
      {"SaveSpecial00", R"({"other": true})",
       [] { EXPECT_FALSE(DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ResetLive();
    WriteJson(c.file, c.json);
    // Copied into a string so that the comparisons below look at the text; comparing the char
    // pointers would compare addresses.
    const std::string name = c.file;
    std::unique_ptr<ISave> r;
    if (name == "SaveIslands") r = Make<SaveIslands>();
    if (name == "SaveShield") r = Make<SaveShield>();
    if (name == "SaveEnemy00") r = Make<SaveEnemy00>();
    if (name == "SaveAttackers") r = Make<SaveAttackers>();
    if (name == "SavePromo") r = Make<SavePromo>();
    if (name == "SaveSpecial00") r = Make<SaveSpecial00>();
    // Catches a row added to the table without a matching branch above, before the null pointer is
    // used.
    ASSERT_NE(r, nullptr);
    r->EnableApp();
    c.check();
  }
}

TEST_F(SaveRecordsWorld, StoredIslandAndShieldCountsAreClampedOnRead) {
  struct Case {
    int32_t stored;
    int32_t island;
    int32_t shields;
  };
  // Islands are limited to 0 through 2 and shields to 0 through 3. A stored 7 therefore gives 2
  // and 3, a stored -3 gives 0 for both, and 1 and 2 pass through unchanged.
  const Case cases[] = {{7, 2, 3}, {-3, 0, 0}, {1, 1, 1}, {5, 2, 3}, {2, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string n = std::to_string(c.stored);
    WriteJson("SaveIslands", R"({"stepToNewIsland": 2, "CurIslands": )" + n + "}");
    // The file lists no attacks, so nothing can use up a shield and the count that comes back
    // shows the limit alone.
    WriteJson("SaveShield", R"({"fullPriceRecovery": 2, "ShieldRook": )" + n + "}");
    SaveIslands().EnableApp();
    SaveShield().EnableApp();
    EXPECT_EQ(DataSaveIslands::inst->CurIslands(), c.island);
    EXPECT_EQ(DataSaveIslands::inst->stepToNewIsland, 2);
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.shields);
  }
}

// Values a damaged or hand-made file may hold: a house far past the highest
// level, timers that are not numbers, run for ever or do not fit a float.
TEST_F(SaveRecordsWorld, OutOfRangeValuesFromFilesAreBroughtIntoRange) {
  // The limit is converted to float because the timers are floats; exact equality below needs the
  // same rounding on both sides.
  const float bound = static_cast<float>(save::kMaxSpanSeconds);
  struct Case {
    const char* file;
    std::string json;
    std::function<void()> check;
  };
  // Plain JSON has no way to write NaN or infinity. The extended form with $numberDouble does, and
  // the parser turns it into a real double in the file.
  const std::string nan = R"({"$numberDouble": "NaN"})";
  const std::string inf = R"({"$numberDouble": "Infinity"})";
  const Case cases[] = {
      {"SaveWorld00",
       R"({"dictHousesWorld00": {"0": {"level": 2147483647}, "1": {"level": -1}, "2": {"level": 7, "onDestroyed": true}}})",
       [] {
         // The level is held between 0 and 10: the largest 32-bit integer becomes 10 and -1
         // becomes 0, while 7 on the next house is left alone.
         EXPECT_EQ(Home().at(0)->level, 10);
         EXPECT_EQ(Home().at(1)->level, 0);
         EXPECT_EQ(*Home().at(2), (SetHouse{7, 0, true, 0}));
       }},
      {"SavePromo", R"({"dictPromo": {"banner_gold": {"productTimeWait": )" + nan + R"(, "productTimeActive": 1e30}}})",
       [bound] { EXPECT_EQ(DataSavePromo::inst->dictPromo.at("banner_gold"), (PromoParams{0.0f, bound, 0})); }},
      {"SaveShield",
       R"({"defenses": [{"offlineSecondsAttack": )" + nan + R"(, "stealMoney": 5}, {"offlineSecondsAttack": -1e30}],
           "fullPriceRecovery": 1})",
       [bound] {
         // NaN becomes 0 and the attack keeps its 5 gold. A hugely negative time is only cut to
         // the negative limit, since negative spans are allowed. The flag of 1 keeps the read from
         // treating these as a plan.
         EXPECT_EQ(DataSaveShield::inst->defenses, (std::vector<SetDefense>{{0.0f, 5, 0}, {-bound, 0, 0}}));
       }},
      {"EventSave00",
       R"({"dictRareBanners": {"popup": {"timeOffline": )" + nan + R"(, "timerCutoffMax": 1e39}},
           "dictRareBannersSubscription": {"spin_max_up": {"timerWork": )" + inf + R"(, "timeMax": -1e30}}})",
       [bound] {
         // The value 1e39 is beyond what a float can hold, and it becomes 0 like NaN does. The
         // 1e30 in the promo case above still fits a float and is cut to the limit instead, so the
         // two kinds of excess end differently.
         EXPECT_EQ(DataEventSave00::inst->dictRareBanners.at("popup"), (RareBanner{false, false, 0.0f, 0.0f}));
         EXPECT_EQ(DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up"),
                   (RareBannerSubscription{0.0f, -bound}));
         // Infinity in the work timer became 0, so the subscription does not count as running.
         // Otherwise a damaged file could grant the raised cap for good.
         EXPECT_EQ(ConstSlotValue::rotationMaxCount, ConstSlotValue::rotationMaxCountDefault);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ResetLive();
    WriteJson(c.file, c.json);
    const std::string name = c.file;
    std::unique_ptr<ISave> r;
    if (name == "SaveWorld00") r = Make<SaveWorld00>();
    if (name == "SavePromo") r = Make<SavePromo>();
    if (name == "SaveShield") r = Make<SaveShield>();
    if (name == "EventSave00") r = Make<EventSave00>();
    ASSERT_NE(r, nullptr);
    r->EnableApp();
    c.check();
  }
}

TEST_F(SaveRecordsWorld, AttackersFileWithNullListsLoadsEmptyListsAndFirstPauseWritesNulls) {
  SaveAttackers record;
  record.DisableApp();  // no list exists yet
  // Both keys are present with a null value. A list that does not exist is written explicitly and
  // not left out of the file.
  EXPECT_EQ(Keys("SaveAttackers"),
            (KeyList{{"listRandomUsersEnemyOriginal", kNull}, {"listAlreadyAttacked", kNull}}));

  // This read turns the missing lists into empty ones, so from here on the live pointer is no
  // longer null and the optional has a value.
  record.EnableApp();
  const auto attackers = SaveAttackers_static::listAttackers.load();
  ASSERT_NE(attackers, nullptr);
  EXPECT_TRUE(attackers->empty());
  ASSERT_TRUE(SaveAttackers_static::listAlreadyAttacked.has_value());
  EXPECT_TRUE(SaveAttackers_static::listAlreadyAttacked->empty());
}

TEST_F(SaveRecordsWorld, AttackersRecordKeepsItsLastCopyWhileAListIsMissing) {
  SaveAttackers record;
  SaveAttackers_static::listAttackers.store(
      std::make_shared<const std::vector<User>>(std::vector<User>{User(1, "", "Dee", 10, 2)}));
  // This pause copies the live list into the record's own field before writing it.
  record.DisableApp();
  SaveAttackers_static::listAttackers.store(nullptr);
  // The same record object has to do the second pause: it writes the copy it still holds. A newly
  // made record has none and would write null, as the test above shows.
  record.DisableApp();
  // A third object reads the file, so Dee's name cannot come from the copy inside the first
  // record.
  SaveAttackers reread;
  ASSERT_TRUE(HelperSaving::Load(reread, "SaveAttackers"));
  ASSERT_TRUE(reread.listRandomUsersEnemyOriginal.has_value());
  EXPECT_EQ(reread.listRandomUsersEnemyOriginal->at(0).name, "Dee");
}

TEST_F(SaveRecordsWorld, CharactersFileOverTheDefaultsKeepsTheDefaultOrder) {
  // The file lists the cat before the dog and leaves out the wolf. The result must still follow
  // the constructor's order, because a pet's position in the list selects its look.
  WriteJson("ComponentSaveLayerCharacters",
            R"({"namePetSelectedPlayer": "id_name_cat", "dictNamePetBuy": {"id_name_cat": true, "id_name_dog": true}})");
  ComponentSaveLayerCharacters pets;
  ASSERT_TRUE(SaveLayerCharacters::Read(pets));
  EXPECT_EQ(pets.dictNamePetBuy.entries, (std::vector<std::pair<std::string, bool>>{
                                             {"id_name_dog", true}, {"id_name_cat", true}, {"id_name_wolf", false}}));
}

// ---- offline catch-up in the reads ---------------------------------------------

TEST_F(SaveRecordsWorld, PromoTimersConsumeTheTimeAway) {
  struct Case {
    const char* name;
    const char* id;
    // The three values are the remaining wait, the remaining active time and the art index, the
    // first two in seconds.
    PromoParams stored;
    double offline;
    PromoParams expected;
  };
  // When one phase ends during the time away, the other starts at full length. A wait of 1000 with
  // 5000 away leaves 1000 - 5000 = -4000 and a full 43200 active; the extra 4000 are not charged
  // to the new phase. Reaching exactly 0 also counts as ended: 100 active with 100 away starts the
  // 172800 wait. The length of the new wait depends on the promo: 259200 for gold, 172800 for
  // energy.
  const Case cases[] = {
      {"wait ends away: full active", "banner_gold", {1000, 0, 0}, 5000, {-4000, 43200, 0}},
      {"wait goes on", "banner_gold", {1000, 0, 0}, 400, {600, 0, 0}},
      {"active ends away: full gold wait", "banner_gold", {0, 100, 1}, 1e6, {259200, -999900, 1}},
      {"active ends away: full energy wait", "banner_energy", {0, 100, 0}, 100, {172800, 0, 0}},
      {"active goes on", "banner_energy", {0, 500, 0}, 100, {0, 400, 0}},
      {"both spent: unchanged", "banner_energy", {0, 0, 0}, 100, {0, 0, 0}},
      {"no time away", "banner_gold", {5, 7, 0}, 0, {5, 7, 0}},
      {"an id that is no promo is left as read", "banner_other", {5, 7, 0}, 100, {5, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLive();
    DataSavePromo::inst->dictPromo[c.id] = c.stored;
    SavePromo().DisableApp();
    // Emptied so that the single entry expected below can only have come from the file.
    DataSavePromo::inst->dictPromo.clear();
    // Set after the write and after ResetLive, which would have replaced the holder and lost the
    // value.
    SetOffline(c.offline);
    SavePromo().EnableApp();
    ASSERT_EQ(DataSavePromo::inst->dictPromo.size(), 1u);
    EXPECT_EQ(DataSavePromo::inst->dictPromo.at(c.id), c.expected);
  }
}

TEST_F(SaveRecordsWorld, BannerTablesAgeByTheTimeAwayAndSetTheSpinCap) {
  struct Case {
    const char* name;
    float timerWork;
    double offline;
    float expectedWork;
    int32_t expectedCap;
  };
  // Only a timer above zero runs down: 1000 - 999 leaves 1 and keeps the raised cap, while 10 -
  // 3600 gives -3590 and is not lifted back to 0. A timer at 0 or below is not aged further, so
  // -50 stays -50 after an hour. The cap follows the value after ageing, which is why ending at
  // exactly 0 gives the default.
  const Case cases[] = {
      {"running, no time away", 1000, 0, 1000, ConstSlotValue::rotationMaxCountBunnerUp},
      {"running, survives", 1000, 999, 1, ConstSlotValue::rotationMaxCountBunnerUp},
      {"runs out, no floor", 10, 3600, -3590, ConstSlotValue::rotationMaxCountDefault},
      {"ends exactly", 10, 10, 0, ConstSlotValue::rotationMaxCountDefault},
      {"never bought", 0, 3600, 0, ConstSlotValue::rotationMaxCountDefault},
      {"ran out earlier", -50, 3600, -50, ConstSlotValue::rotationMaxCountDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLive();
    DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up").timerWork = c.timerWork;
    // The banner clock runs the other way: time away is added to it, so 100 with 3600 away becomes
    // 3700.
    DataEventSave00::inst->dictRareBanners.at("popup").timeOffline = 100;
    EventSave00().DisableApp();
    ConstSlotValue::rotationMaxCount = 77;  // whatever it was, the read sets it
    SetOffline(c.offline);
    EventSave00().EnableApp();
    const auto& sub = DataEventSave00::inst->dictRareBannersSubscription.at("spin_max_up");
    EXPECT_FLOAT_EQ(sub.timerWork, c.expectedWork);
    // The full length of the subscription is not reduced by ageing; only the work timer is.
    EXPECT_FLOAT_EQ(sub.timeMax, 604800);
    EXPECT_EQ(ConstSlotValue::rotationMaxCount, c.expectedCap);
    EXPECT_FLOAT_EQ(DataEventSave00::inst->dictRareBanners.at("popup").timeOffline,
                    100.0f + static_cast<float>(c.offline));
  }
}

TEST_F(SaveRecordsWorld, BannerFileValuesWinAndIdsItLacksKeepTheirRecords) {
  WriteJson("EventSave00", R"({"dictRareBanners": {
        "starterpack": {"offEvent": true, "offFirstShow": true, "timeOffline": 10.0, "timerCutoffMax": 50000.0},
        "oldOffer": {"offEvent": false, "offFirstShow": false, "timeOffline": 0.0, "timerCutoffMax": 1.0}},
      "dictRareBannersSubscription": {}})");
  // Changed in memory only. The file has no entry for this id, so the flag can survive only if the
  // read merges into the live table and does not replace it.
  DataEventSave00::inst->dictRareBanners.at("everyday_promo1").offFirstShow = true;
  SetOffline(5);
  EventSave00 record;
  record.EnableApp();
  const auto& banners = DataEventSave00::inst->dictRareBanners;
  // The stored 10 seconds plus the 5 away give 15; the other fields come from the file as they
  // are.
  EXPECT_EQ(banners.at("starterpack"), (RareBanner{true, true, 15.0f, 50000.0f}));
  EXPECT_TRUE(banners.at("everyday_promo1").offFirstShow);  // not in the file: the live record stays
  // This banner is not in the file either, and its clock did not gain the 5 seconds: only records
  // that were read are aged.
  EXPECT_EQ(banners.at("popup"), ConstRareEvent::dictRareBanners().at("popup"));
  // An id the live table does not know is taken in from the file and not filtered out, unlike an
  // unknown house kind.
  EXPECT_EQ(banners.count("oldOffer"), 1u);
  EXPECT_EQ(DataEventSave00::inst->dictRareBannersSubscription, ConstRareEvent::dictRareBannersSubscription());

  // What was read goes back out: the bought starter pack stays closed.
  record.DisableApp();
  // The reset reopens the starter pack in memory, so the closed state checked below must have been
  // written by the pause above.
  ResetLive();
  EventSave00().EnableApp();
  EXPECT_TRUE(DataEventSave00::inst->dictRareBanners.at("starterpack").offEvent);
}

// The shield file with a plan or applied attacks, the time away, and what the
// read leaves: gold, shields, kept attacks.
struct ShieldCase {
  const char* name;
  // The value 0 means the attacks are a plan still to be applied, and 1 means they have already
  // been applied. The read leaves 1 in both cases.
  int32_t fullPriceRecovery;
  // Each entry holds a time in seconds, the gold to take and the house kind. A gold value of -1
  // marks an attack that a shield blocks. In a pending plan the time counts from the moment the
  // player left.
  std::vector<SetDefense> defenses;
  int32_t shields;
  int32_t gold;
  // Seconds away at the first read. An attack in a pending plan takes place only if its time is
  // strictly less than this.
  double offline;
  std::vector<SetDefense> expectedDefenses;
  int32_t expectedShields;
  int32_t expectedGold;
};

TEST_F(SaveRecordsWorld, ShieldReadAppliesAPendingPlanAgainstTheTimeAway) {
  const std::vector<SetDefense> fourOnThreeShields{{3600, -1, 0}, {7200, -1, 2}, {10800, -1, 3}, {14400, 1000, 4}};
  // Two traces: with 7200.5 seconds away, the attacks at 3600 and 7200 have happened and use two
  // of three shields, leaving 1. With 1500 gold and two takes of 1000, the first gets 1000 and the
  // second only the remaining 500, and that 500 is what the list then records. Attacks later than
  // the time away are dropped, and those kept from a plan hold their planned times; only already
  // applied ones have the time away added, as in 3600 + 500 = 4100.
  const ShieldCase cases[] = {
      {"three shields block, the fourth takes gold", 0, fourOnThreeShields, 3, 10000, 20000, fourOnThreeShields, 0,
       9000},
      {"only attacks before the time away fall", 0, fourOnThreeShields, 3, 10000, 7200.5,
       {{3600, -1, 0}, {7200, -1, 2}}, 1, 10000},
      {"an attack at exactly the time away has not happened", 0, {{3600, 200, 0}}, 0, 500, 3600, {}, 0, 500},
      {"time away shorter than the first attack", 0, {{3600, 200, 0}, {7200, 200, 2}}, 2, 500, 100, {}, 2, 500},
      {"the second take finds nothing left and records so", 0, {{3600, 150, 0}, {7200, 150, 2}}, 0, 150, 8000,
       {{3600, 150, 0}, {7200, 0, 2}}, 0, 0},
      {"each attack keeps what it really took", 0, {{3600, 1000, 0}, {7200, 1000, 2}, {10800, -1, 3}}, 1, 1500, 20000,
       {{3600, 1000, 0}, {7200, 500, 2}, {10800, -1, 3}}, 0, 0},
      {"a take of nothing changes nothing", 0, {{3600, 0, 6}}, 1, 40, 4000, {{3600, 0, 6}}, 1, 40},
      {"an empty plan", 0, {}, 1, 40, 4000, {}, 1, 40},
      {"applied attacks only age", 1, {{3600, 150, 0}}, 1, 40, 500, {{4100, 150, 0}}, 1, 40},
  };
  for (const ShieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLive();
    DataSaveShield::inst->fullPriceRecovery = c.fullPriceRecovery;
    DataSaveShield::inst->defenses = c.defenses;
    DataSaveShield::inst->ShieldRook(c.shields);
    SaveShield().SaveDefenses();
    // Clears the live shield data, so the plan and the shields can only come back from the file.
    DataSaveShield::inst->ResetData();
    // The gold belongs to another holder and is not in the shield file, so it has to be in place
    // before the read takes from it.
    DataSaveGame::inst->valueGold = c.gold;
    SetOffline(c.offline);

    SaveShield().EnableApp();
    EXPECT_EQ(DataSaveShield::inst->fullPriceRecovery, 1);
    EXPECT_EQ(DataSaveShield::inst->defenses, c.expectedDefenses);
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.expectedShields);
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.expectedGold);

    // The read wrote what it applied; a second resume with no time away changes nothing.
    DataSaveGame::inst->valueGold = 12345;
    SetOffline(0);
    // This read must find the attacks marked as applied. If the first read had left the file as it
    // was, the plan would still be pending, the shield count would return to its old value, and
    // with no time away all attacks would be dropped.
    SaveShield().EnableApp();
    EXPECT_EQ(DataSaveShield::inst->defenses, c.expectedDefenses);
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.expectedShields);
    EXPECT_EQ(DataSaveGame::inst->valueGold, 12345);
  }
}

TEST_F(SaveRecordsWorld, ShieldPauseWriteLeavesTheFileToThePlanAndTheRead) {
  DataSaveShield::inst->ShieldRook(2);
  DataSaveShield::inst->defenses = {{15.0f, 100, 0}};  // a staged attack
  SaveShield().DisableApp();
  // Loaded directly, because EnableApp would process the list. Unlike the earlier pause test there
  // was no plan on disk beforehand, so the list in the file is expected to be empty and not a
  // preserved one.
  SaveShield file;
  ASSERT_TRUE(HelperSaving::Load(file, "SaveShield"));
  EXPECT_TRUE(file.defenses.empty()) << "the staged attack never reaches the file";
  EXPECT_EQ(file.ShieldRook(), 2) << "the shields do";
}

}  // namespace
