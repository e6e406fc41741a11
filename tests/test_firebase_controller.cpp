// The database actor in its scene, frame by frame, on an embedded database:
// what it reads, registers and refreshes, and that a database that is not
// there never holds it (or the login) for good.
#include <gtest/gtest.h>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/social_login.h"
#include "engine/database.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "headless_run.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "online/firebase_controller.h"
#include "raids/save_shield.h"

namespace {

using engine::db::Json;

Json SmallTree(int dolls) {
  Json d = Json::object();
  for (int n = 0; n < dolls; ++n)
    d["doll" + std::to_string(100 + n)] = userjson::ToTree(User(n, "", "Doll" + std::to_string(n), 1000 + n, 5));
  return Json{{"admin", {{"dollsCount", dolls}, {"usersCount", 0}}}, {"dolls", d}};
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    HelperSaving::SetDataDir(dir_);
    StaticFirebase::Reset();
    SaveAttackers_static::listAttackers.store(nullptr);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    DataGame::inst = std::make_unique<DataGame>();
    for (int kind = 0; kind < 7; ++kind) DataGame::inst->dictWorld[0][kind] = std::make_shared<SetHouse>(SetHouse{2, 0, false, 0});
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::db::SetMain(nullptr);
    StaticFirebase::Reset();
    SaveAttackers_static::listAttackers.store(nullptr);
    DataSaveGame::inst.reset();
    DataSaveIslands::inst.reset();
    DataSaveShield::inst.reset();
    DataGame::inst.reset();
    engine::SetStderrLevel(spdlog::level::info);
  }
  engine::db::Settings Embedded(int dolls = 30) {
    engine::db::Settings s;
    s.sqliteFile = dir_ / "tree.sqlite";
    s.initialTree = [dolls] { return SmallTree(dolls); };
    return s;
  }
  void Start(engine::db::Settings s) {
    auto db = std::make_unique<engine::db::Database>(std::move(s));
    db->SetSynchronous(true);
    engine::db::SetMain(std::move(db));
    engine::SceneManager::Get().LoadFromData(
        "LayerBackEnd", {{"layer", "LayerBackEnd"},
                         {"objects", {{{"name", "FirebaseController"}, {"components", {{{"type", "ActorFirebaseController"}}}}}}}});
    actor = engine::SceneManager::Get().FindFirstActive<ActorFirebaseController>();
    ASSERT_NE(actor, nullptr);
  }
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) engine::Engine::Get().Frame(1.0f / 60.0f);
  }
  Json Tree(const std::string& path) {
    std::optional<engine::db::Report> r;
    engine::db::Main()->GetValue(path, [&](const engine::db::Report& rep) { r = rep; });
    EXPECT_TRUE(engine::db::Main()->PumpUntil([&] { return r.has_value(); }, 20));
    return r ? r->snapshot.value : Json();
  }
  void Identity(bool registered) {
    ASSERT_TRUE(HelperSaving::Save(SaveFirebase{"-NjPgw8-abcdefghijkl", "Ada", "", registered}, "SaveFirebase"));
  }

  std::filesystem::path dir_;
  ActorFirebaseController* actor = nullptr;
};

TEST_F(ControllerTest, WithoutAnIdentityTheListsLoadAndNothingIsWritten) {
  Start(Embedded());
  Run(5);
  EXPECT_TRUE(actor->AddressSet());
  EXPECT_EQ(StaticFirebase::dollsCount.load(), 30);
  EXPECT_EQ(StaticFirebase::listRandomUsersEnemy.load()->size(), 10u);
  EXPECT_EQ(StaticFirebase::listLeaderboard.load()->size(), 10u);
  EXPECT_EQ(StaticFirebase::listLeaderboard.load()->front().name, "Doll29");
  EXPECT_EQ(SaveAttackers_static::listAttackers.load(), nullptr) << "no attacks planned, no attackers read";
  EXPECT_TRUE(Tree("users").is_null());
  EXPECT_EQ(engine::db::Main()->LiveSubscriptions(), 2u);
}

TEST_F(ControllerTest, PlannedAttacksBringEightAttackersWithTheirHouses) {
  DataSaveShield::inst->defenses.push_back(SetDefense{10, 100, 2});
  Start(Embedded());
  Run(5);
  const auto attackers = SaveAttackers_static::listAttackers.load();
  ASSERT_NE(attackers, nullptr);
  ASSERT_EQ(attackers->size(), 8u);
  EXPECT_TRUE(attackers->front().houses.has_value());
}

TEST_F(ControllerTest, AFirstIdentityRegistersOnceAndThenRefreshesOnDrift) {
  Identity(false);
  Start(Embedded());
  Run(5);
  const auto self = StaticFirebase::userSelf.load();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->number, 1);
  EXPECT_EQ(StaticFirebase::usersCount.load(), 1);
  SaveFirebase saved;
  ASSERT_TRUE(HelperSaving::Load(saved, "SaveFirebase"));
  EXPECT_TRUE(saved.onSaveFirebase);
  EXPECT_EQ(engine::db::Main()->LiveSubscriptions(), 3u) << "the leaderboard asked again replaces its read";

  // 3000 more is not a drift; 3001 is. Island and workshop stay as registered.
  DataSaveGame::inst->valueGold = 3000;
  DataSaveIslands::inst->CurIslands(1);
  DataGame::inst->dictWorld[0][0]->level = 4;
  Run(1);
  EXPECT_EQ(Tree("users/-NjPgw8-abcdefghijkl/gold"), 0);
  DataSaveGame::inst->valueGold = 3001;
  Run(1);
  EXPECT_EQ(Tree("users/-NjPgw8-abcdefghijkl/gold"), 3001);
  EXPECT_EQ(StaticFirebase::userSelf.load()->gold, 3001);
  EXPECT_EQ(Tree("users/-NjPgw8-abcdefghijkl/houses/island"), 0);
  EXPECT_EQ(Tree("users/-NjPgw8-abcdefghijkl/houses/working"), 2);

  // The next start is registered already: no second number.
  engine::SceneManager::Get().UnloadAll();
  StaticFirebase::Reset();
  Start(Embedded());
  Run(5);
  EXPECT_EQ(Tree("admin/usersCount"), 1);
  ASSERT_NE(StaticFirebase::userSelf.load(), nullptr);
  EXPECT_EQ(StaticFirebase::userSelf.load()->gold, 3001);
}

TEST_F(ControllerTest, AnOwnRecordWithoutHousesGetsThemAndAMissingOneRegistersAgain) {
  Identity(true);
  {
    engine::db::Database db(Embedded());
    std::optional<std::string> e;
    db.SetRawJsonValue("users/-NjPgw8-abcdefghijkl", userjson::RegistrationText(User(7, "", "Ada", 5, 1)),
                       [&](const std::string& err) { e = err; });
    ASSERT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 20));
  }
  Start(Embedded());
  Run(5);
  EXPECT_EQ(Tree("users/-NjPgw8-abcdefghijkl/houses").size(), 8u);
  ASSERT_NE(StaticFirebase::userSelf.load(), nullptr);
  EXPECT_EQ(StaticFirebase::userSelf.load()->number, 7);

  // Gone from the server: the identity is registered anew, with a new number.
  engine::SceneManager::Get().UnloadAll();
  StaticFirebase::Reset();
  Start(Embedded());
  std::optional<std::string> e;
  engine::db::Main()->SetValue("users/-NjPgw8-abcdefghijkl", nullptr, [&](const std::string& err) { e = err; });
  Run(30);
  ASSERT_NE(StaticFirebase::userSelf.load(), nullptr);
  EXPECT_EQ(StaticFirebase::userSelf.load()->number, 1) << "the counter's next number";
}

TEST_F(ControllerTest, AnIdentityThatIsNoPushIdWritesNothing) {
  ASSERT_TRUE(HelperSaving::Save(SaveFirebase{"victim/houses", "Eve", "", false}, "SaveFirebase"));
  Start(Embedded());
  Run(5);
  EXPECT_EQ(StaticFirebase::userSelf.load(), nullptr);
  EXPECT_TRUE(Tree("users").is_null());
  EXPECT_EQ(Tree("admin/usersCount"), 0);
}

TEST_F(ControllerTest, ADatabaseThatIsNotThereHoldsNothingForGood) {
  Identity(false);
  engine::db::Settings s;
  s.url = "postgresql://player:secret@127.0.0.1:1/tree";
  Start(s);
  EXPECT_FALSE(ActorFacebookManager::databaseAddressSet()) << "the first check has not answered";
  Run(120);
  EXPECT_FALSE(actor->AddressSet());
  EXPECT_TRUE(actor->dependencyAnswered);
  EXPECT_TRUE(ActorFacebookManager::databaseAddressSet()) << "the login goes on without the server";
  EXPECT_TRUE(StaticFirebase::listRandomUsersEnemy.load()->empty());
  EXPECT_EQ(StaticFirebase::userSelf.load(), nullptr);
  SaveFirebase saved;
  ASSERT_TRUE(HelperSaving::Load(saved, "SaveFirebase"));
  EXPECT_FALSE(saved.onSaveFirebase) << "still to be registered";
}

}  // namespace
