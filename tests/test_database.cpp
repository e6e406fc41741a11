// The database's contract, the same on both stores: what reads, writes,
// counters and subscriptions do, and what they refuse.
#include <chrono>
#include <set>
#include <thread>

#include <libpq-fe.h>

#include "database_fixture.h"
#include "engine/database_store.h"

namespace {

using engine::db::Json;
using engine::db::Query;

class DatabaseContract : public DatabaseTest {};

Json Rec(int64_t number, int64_t gold) { return Json{{"number", number}, {"name", "n" + std::to_string(number)}, {"gold", gold}}; }

TEST_P(DatabaseContract, WritesReadsAndUpdatesAtChildPaths) {
  auto db = Open();
  ASSERT_EQ(Raw(*db, "users/abc", R"({"number":1,"icon":"I","name":"Ada","gold":5,"level":2})"), "");
  ASSERT_EQ(Update(*db, "users/abc", Json{{"houses/island", 1}, {"houses/working", 3}, {"gold", 9}}), "");

  auto r = Get(*db, "users/abc");
  ASSERT_TRUE(r.Ok()) << r.error;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.snapshot.value.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"number", "icon", "name", "gold", "level", "houses"})) << "written order kept";
  EXPECT_EQ(r.snapshot.value["gold"], 9);
  EXPECT_EQ(Get(*db, "users/abc/houses/working").snapshot.value, 3);
  EXPECT_FALSE(Get(*db, "users/nobody").snapshot.Exists());

  // One update may reach several records; null removes, and what empties goes.
  ASSERT_EQ(Update(*db, "users", Json{{"abc/houses/island", nullptr}, {"abc/houses/working", nullptr}, {"xyz/gold", 4}}), "");
  EXPECT_FALSE(Get(*db, "users/abc/houses").snapshot.Exists());
  EXPECT_EQ(Get(*db, "users/xyz").snapshot.value, (Json{{"gold", 4}}));
  const auto node = Get(*db, "users");
  EXPECT_EQ(Keys(node.snapshot), (std::vector<std::string>{"abc", "xyz"}));
  ASSERT_EQ(Set(*db, "users/xyz", nullptr), "");
  EXPECT_FALSE(Get(*db, "users/xyz").snapshot.Exists());
}

TEST_P(DatabaseContract, OrderedReadsKeepToTheirRangeLimitAndOrder) {
  auto db = Open();
  Json all = Json::object();
  for (int n = 0; n < 12; ++n) all["k" + std::to_string(100 + n)] = Rec(n, 1000 - n * 10);
  all["tie"] = Rec(5, 1000 - 5 * 10);                                           // same number and gold as k105
  all["oddNumber"] = Json{{"number", "3"}, {"gold", 5000}};                     // text: no place in number order
  all["oddGold"] = Json{{"number", 4.5}, {"gold", "lots"}};                     // neither
  ASSERT_EQ(Set(*db, "dolls", all), "");

  struct Case {
    Query q;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {Query::Range("dolls", "number", 3, 6, 10), {"k103", "k104", "k105", "tie", "k106"}},
      {Query::Range("dolls", "number", 3, 6, 2), {"k103", "k104"}},
      {Query::Range("dolls", "number", 20, 30, 10), {}},
      {Query::Last("dolls", "gold", 3), {"k101", "k100", "oddNumber"}},  // ascending gold, richest last
      {Query::Last("dolls", "gold", 1), {"oddNumber"}},
      {Query::Range("empty", "number", 0, 9, 10), {}},
  };
  for (const auto& c : cases) {
    const auto r = Once(*db, c.q);
    ASSERT_TRUE(r.Ok()) << c.q.Describe() << ": " << r.error;
    EXPECT_EQ(Keys(r.snapshot), c.keys) << c.q.Describe();
    EXPECT_EQ(r.snapshot.Exists(), !c.keys.empty()) << c.q.Describe();
  }
}

TEST_P(DatabaseContract, CountsUpWithoutEverGivingANumberTwice) {
  // Two clients, as two players registering at the same moment.
  auto a = Open();
  auto b = Open();
  std::vector<int64_t> got;
  int answers = 0;
  for (int i = 0; i < 25; ++i)
    for (auto* db : {a.get(), b.get()})
      db->Increment("admin/usersCount", 1, [&](const std::string& e, int64_t v) {
        EXPECT_EQ(e, "");
        got.push_back(v);
        ++answers;
      });
  ASSERT_TRUE(a->PumpUntil([&] {
    b->Pump();
    return answers == 50;
  }, 60));
  std::set<int64_t> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), 50u);
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), 50);
  EXPECT_EQ(Get(*a, "admin/usersCount").snapshot.value, 50);
}

TEST_P(DatabaseContract, SubscriptionReportsOnceAndOnEveryChangeInsideIt) {
  auto db = Open();
  Json all = Json::object();
  for (int n = 1; n <= 6; ++n) all["u" + std::to_string(n)] = Rec(n, n * 100);
  ASSERT_EQ(Set(*db, "users", all), "");

  std::vector<engine::db::Report> reports;
  const auto id = db->Subscribe(Query::Range("users", "number", 2, 4, 10),
                                [&](const engine::db::Report& r) { reports.push_back(r); });
  ASSERT_TRUE(db->PumpUntil([&] { return reports.size() == 1; }, 20));
  EXPECT_EQ(Keys(reports[0].snapshot), (std::vector<std::string>{"u2", "u3", "u4"}));

  ASSERT_EQ(Update(*db, "users/u3", Json{{"gold", 777}}), "");
  ASSERT_TRUE(db->PumpUntil([&] { return reports.size() == 2; }, 20));
  EXPECT_EQ(reports[1].snapshot.value["u3"]["gold"], 777);

  // Outside the window: the result is the same, so nothing is reported.
  ASSERT_EQ(Update(*db, "users/u6", Json{{"gold", 1}}), "");
  db->PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(reports.size(), 2u);

  db->Unsubscribe(id);
  ASSERT_EQ(Update(*db, "users/u2", Json{{"gold", 5}}), "");
  db->PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(reports.size(), 2u) << "no report after the end of the subscription";
  EXPECT_EQ(db->LiveSubscriptions(), 0u);
}

TEST_P(DatabaseContract, RefusesUnfitRequests) {
  auto db = Open();
  for (const char* path : {"", "/", "users//a", "users/a.b", "users/$x", "users/a#", "users/[x]"})
    EXPECT_NE(Set(*db, path, 1), "") << path;
  EXPECT_NE(Raw(*db, "users/a", "{not json"), "");
  EXPECT_NE(Set(*db, "users", 5), "") << "a top-level node holds children";
  EXPECT_NE(Once(*db, Query::Last("users", "name", 3)).error, "") << "no index on name";
  ASSERT_EQ(Set(*db, "admin/keyAdmin", "text"), "");
  std::optional<std::string> e;
  db->Increment("admin/keyAdmin", 1, [&](const std::string& err, int64_t) { e = err; });
  ASSERT_TRUE(db->PumpUntil([&] { return e.has_value(); }, 20));
  EXPECT_NE(*e, "") << "text is not counted";
  EXPECT_NE(Set(*db, "users/big", Json{{"icon", std::string(engine::db::kMaxRecordBytes + 1, 'A')}}), "");
  EXPECT_FALSE(Get(*db, "users/big").snapshot.Exists());
  // A refused request leaves the store as good as before.
  EXPECT_EQ(Set(*db, "users/ok", Rec(1, 1)), "");
}

TEST_P(DatabaseContract, RowsOtherWritersBrokeAreLeftOut) {
  auto db = Open();
  ASSERT_EQ(Set(*db, "users/good", Rec(2, 50)), "");
  Plant("users", "notJson", "{oops", 3, 60);
  Plant("users", "huge", "{\"number\":4,\"gold\":70,\"icon\":\"" + std::string(10u << 20, 'A') + "\"}", 4, 70);
  const auto range = Once(*db, Query::Range("users", "number", 1, 9, 10));
  ASSERT_TRUE(range.Ok()) << range.error;
  EXPECT_EQ(Keys(range.snapshot), (std::vector<std::string>{"good"}));
  const auto top = Once(*db, Query::Last("users", "gold", 10));
  EXPECT_EQ(Keys(top.snapshot), (std::vector<std::string>{"good"}));
  EXPECT_FALSE(Get(*db, "users/huge").snapshot.Exists());
  EXPECT_TRUE(Get(*db, "users").snapshot.value.contains("good"));
}

TEST_P(DatabaseContract, AFreshTreeIsSeededOnce) {
  int asked = 0;
  auto seed = [&] {
    ++asked;
    return Json{{"admin", {{"dollsCount", 2}, {"usersCount", 0}}}, {"dolls", {{"d0", Rec(0, 5)}, {"d1", Rec(1, 6)}}}};
  };
  {
    auto db = Open(seed);
    EXPECT_EQ(Get(*db, "admin").snapshot.value, (Json{{"dollsCount", 2}, {"usersCount", 0}}));
  }
  auto again = Open(seed);
  EXPECT_EQ(Keys(Get(*again, "dolls").snapshot), (std::vector<std::string>{"d0", "d1"}));
  EXPECT_EQ(asked, 1);
}

TARVELLE_BOTH_STORES(DatabaseContract);

class DatabaseNotices : public DatabaseTest {};

// Only a server tells other processes of a change; SQLite tells the writes of its own process.
TEST_P(DatabaseNotices, AChangeByAnotherClientReachesTheSubscription) {
  auto reader = Open();
  auto writer = Open();
  ASSERT_EQ(Set(*writer, "users/a", Rec(1, 10)), "");
  std::vector<engine::db::Report> reports;
  reader->Subscribe(Query::Last("users", "gold", 10), [&](const engine::db::Report& r) { reports.push_back(r); });
  ASSERT_TRUE(reader->PumpUntil([&] { return reports.size() == 1; }, 20));
  ASSERT_EQ(Update(*writer, "users/a", Json{{"gold", 99}}), "");
  ASSERT_TRUE(reader->PumpUntil([&] { return reports.size() == 2; }, 20)) << "the change notice arrived";
  EXPECT_EQ(reports[1].snapshot.value["a"]["gold"], 99);
}

INSTANTIATE_TEST_SUITE_P(Postgres, DatabaseNotices, ::testing::Values(engine::db::Backend::Postgres), BackendName);

TEST(Database, AServerThatIsNotThereAnswersEveryRequestWithAnError) {
  engine::db::Settings s;
  s.url = "postgresql://player:secret@127.0.0.1:1/tree";
  engine::db::Database db(s);
  EXPECT_EQ(db.Address(), "PostgreSQL postgresql://127.0.0.1:1/tree") << "no credentials";
  std::optional<std::string> check;
  db.CheckDependencies([&](const std::string& e) { check = e; });
  ASSERT_TRUE(db.PumpUntil([&] { return check.has_value(); }, 20));
  EXPECT_NE(*check, "");
  EXPECT_EQ(check->find("secret"), std::string::npos);
  EXPECT_FALSE(db.Connected());
  int answered = 0;
  db.GetValue("admin", [&](const engine::db::Report& r) { answered += !r.Ok(); });
  db.SetValue("users/a", 1, [&](const std::string& e) { answered += !e.empty(); });
  db.Subscribe(Query::Node("users"), [&](const engine::db::Report&) { ADD_FAILURE() << "no report while away"; });
  EXPECT_TRUE(db.PumpUntil([&] { return answered == 2; }, 20));
}

TEST(Database, UrlsAreCheckedAndRedacted) {
  struct Case {
    const char* url;
    bool ok;
    const char* redacted;
  } cases[] = {
      {"", true, "(database)"},
      {"postgresql://u:p@h:5/d?sslmode=require&password=x", true, "postgresql://h:5/d"},
      {"postgres://h/d", true, "postgres://h/d"},
      {"postgresql://u:p@ss@h/d", true, "postgresql://h/d"},
      {"mysql://h/d", false, ""},
      {"postgresql://h/d b", false, ""},
      {"host=h dbname=d", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::db::CheckUrl(c.url).empty(), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(engine::db::Redact(c.url), c.redacted) << c.url;
    }
  }
}

TEST(Database, ConnectionsCarryTheTimeoutsAndKeepalives) {
  const std::map<std::string, std::string> ours = {
      {"connect_timeout", "5"}, {"keepalives", "1"}, {"keepalives_idle", "5"}, {"keepalives_interval", "2"}, {"keepalives_count", "3"}};
  struct Case {
    const char* url;
    std::map<std::string, std::string> expected;  // what the URL itself gives
  } cases[] = {
      {"postgresql://u:p@h:5432/d", {}},
      {"postgresql://u:p@h/d?sslmode=disable", {{"sslmode", "disable"}}},
      {"postgresql://u:p@h/d?connect_timeout=60&keepalives_idle=30", {{"connect_timeout", "60"}, {"keepalives_idle", "30"}}},
      // A name that only ends like one of ours is not ours.
      {"postgresql://u:p@h/d?tcp_user_timeout=100&application_name=x", {{"tcp_user_timeout", "100"}, {"application_name", "x"}}},
  };
  for (const auto& c : cases)
    for (const char* role : {"tarvelle", "tarvelle-listener"}) {
      const std::string built = engine::db::ConnectionString(c.url, role);
      char* err = nullptr;
      PQconninfoOption* opts = PQconninfoParse(built.c_str(), &err);
      ASSERT_NE(opts, nullptr) << built << ": " << (err ? err : "");
      std::map<std::string, std::string> got;
      for (auto* o = opts; o->keyword; ++o)
        if (o->val) got[o->keyword] = o->val;
      PQconninfoFree(opts);
      auto expected = ours;
      expected["application_name"] = role;
      for (const auto& [k, v] : c.expected) expected[k] = v;
      for (const auto& [k, v] : expected) EXPECT_EQ(got[k], v) << built << " " << k;
    }
}

TEST(Database, ALockedFileAnswersWithinTheBusyTimeoutAndIsUsedOnceFree) {
  const auto dir = FreshDir("database-locked");
  engine::db::Settings s;
  s.sqliteFile = dir / "tree.sqlite";
  SqliteLock lock(s.sqliteFile);
  engine::db::Database db(s);
  std::optional<std::string> check;
  db.CheckDependencies([&](const std::string& e) { check = e; });
  // The busy timeout is 2 s; this bound only proves the answer comes at all.
  ASSERT_TRUE(db.PumpUntil([&] { return check.has_value(); }, 20)) << "no answer while the file is held";
  EXPECT_NE(*check, "");
  EXPECT_FALSE(db.Connected());
  lock.Release();
  // Tried again after a short pause, it connects.
  bool connected = false;
  for (int i = 0; i < 50 && !connected; ++i) {
    check.reset();
    db.CheckDependencies([&](const std::string& e) { check = e; });
    ASSERT_TRUE(db.PumpUntil([&] { return check.has_value(); }, 20));
    connected = check->empty();
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(db.Connected());
}

TEST(Database, AQuitDoesNotWaitForAServerThatNeverAnswers) {
  SilentServer server;
  auto db = std::make_unique<engine::db::Database>(engine::db::Settings{.url = server.Url()});
  db->CheckDependencies(nullptr);
  ASSERT_TRUE(server.Knocked(10000)) << "the database never connected";
  const auto start = std::chrono::steady_clock::now();
  db.reset();
  // The connect would wait 600 s; a quit waits at most 2.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The change listener on a real server: its own connection with the
// session's limits, and back after the server stopped and started again.
TEST(PostgresListener, ComesBackAfterTheServerRestarts) {
  const auto url = pgtest::Url();
  if (!url) GTEST_SKIP() << "pg_virtualenv (postgresql-common) is not installed";
  ASSERT_TRUE(pgtest::Exec("DROP TABLE IF EXISTS tree_nodes"));
  engine::db::Settings s;
  s.url = *url;
  auto reader = std::make_unique<engine::db::Database>(s);
  std::vector<engine::db::Report> reports;
  reader->Subscribe(Query::Node("users/a"), [&](const engine::db::Report& r) { reports.push_back(r); });
  ASSERT_TRUE(reader->PumpUntil([&] { return reader->ListenerState() == "listening"; }, 30));
  EXPECT_EQ(pgtest::Value("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'tarvelle-listener'"), "1")
      << "the listener connects through the same builder as the session";

  ASSERT_TRUE(pgtest::Ctl("stop -m fast"));
  EXPECT_TRUE(reader->PumpUntil([&] { return reader->ListenerState() != "listening"; }, 30));
  ASSERT_TRUE(pgtest::Ctl("start"));
  ASSERT_TRUE(reader->PumpUntil([&] { return reader->ListenerState() == "listening" && reader->Connected(); }, 60))
      << reader->ListenerState();

  // A change by another client after the return reaches the reader.
  engine::db::Database writer(s);
  std::optional<std::string> e;
  writer.SetValue("users/a", Json{{"gold", 5}}, [&](const std::string& err) { e = err; });
  ASSERT_TRUE(writer.PumpUntil([&] { return e.has_value(); }, 20));
  ASSERT_EQ(*e, "");
  ASSERT_TRUE(reader->PumpUntil([&] { return !reports.empty() && reports.back().snapshot.Exists(); }, 30));
  EXPECT_EQ(reports.back().snapshot.value["gold"], 5);
}

}  // namespace
