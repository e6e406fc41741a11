// Several game processes on one PostgreSQL server: they register at the same
// moment without sharing a number, see each other's gold change, and live
// through the server going away and coming back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/database.h"
#include "headless_run.h"
#include "online/online_records.h"
#include "online/online_settings.h"
#include "postgres_cluster.h"
#include "build_paths.h"

namespace {

using nlohmann::json;

// A game process running its script while the test goes on. Its output is
// read as it comes (a state line is larger than a pipe holds).
class Player {
 public:
  // The game starts as soon as the object is built. The temporary ofstream closes at the end of
  // its statement, so the script is complete on disk before the process opens it.
  Player(const std::string& script, const std::filesystem::path& dataDir, const std::string& args) : dir_(dataDir) {
    std::filesystem::create_directories(dataDir);
    const auto path = dataDir.parent_path() / (dataDir.filename().string() + ".script");
    std::ofstream(path) << script;
    // The shell runs this line: the paths are in single quotes and must not contain one, while
    // args is inserted as it stands.
    const std::string cmd = std::string(TARVELLE_BINARY) + " --headless --data-dir '" + dataDir.string() +
                            "' --script '" + path.string() + "' " + args + " 2>/dev/null";
    pipe_ = popen(cmd.c_str(), "r");
    // Without this thread a child with much output would block on a full pipe while the test
    // sleeps or waits for another player.
    if (pipe_)
      reader_ = std::thread([this] {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe_)) > 0) out_.append(buf, n);
      });
  }
  // A Player that goes out of scope waits for its process, so the thread is never destroyed while
  // still joinable, even when an ASSERT leaves the test early.
  ~Player() { Finish(); }

  // Waits for the end; the states it printed.
  std::vector<json> Finish() {
    // The join comes first: it returns when the child's output ends, and only then may out_ be
    // read and the pipe closed. Clearing pipe_ lets a second call return the same states without
    // parsing again.
    if (pipe_) {
      reader_.join();
      const int st = pclose(pipe_);
      pipe_ = nullptr;
      // Stays -1 if the process did not exit normally, for instance when a signal killed it.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      std::istringstream lines(out_);
      // Only lines that begin with '{' are states; other output is passed over.
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '{') states_.push_back(json::parse(line));
    }
    return states_;
  }
  // Meaningful only after Finish; until then it is -1.
  int Status() const { return status_; }
  std::string Log() const {
    std::ifstream in(dir_ / "tarvelle.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  std::filesystem::path dir_;
  FILE* pipe_ = nullptr;
  std::thread reader_;
  std::string out_;
  int status_ = -1;
  std::vector<json> states_;
};

class PostgresHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto url = pgtest::Url();
    if (!url) GTEST_SKIP() << "pg_virtualenv (postgresql-common) is not installed";
    url_ = *url;
    // The tests share one server, so the table is dropped to keep one test's players out of the
    // next.
    ASSERT_TRUE(pgtest::Exec("DROP TABLE IF EXISTS tree_nodes"));
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The tree as the first player to come would leave it, then whatever the test adds.
  std::unique_ptr<engine::db::Database> Tree() {
    engine::db::Settings s;
    s.url = url_;
    s.initialTree = InitialOnlineTree;
    auto db = std::make_unique<engine::db::Database>(s);
    std::optional<std::string> ok;
    db->CheckDependencies([&](const std::string& e) { ok = e; });
    // EXPECT is used because ASSERT needs a function that returns void. An empty string means the
    // check succeeded.
    EXPECT_TRUE(db->PumpUntil([&] { return ok.has_value(); }, 60));
    EXPECT_EQ(ok.value_or("no answer"), "");
    return db;
  }
  // Turns a callback request into a blocking one. An ASSERT that fails here leaves only this
  // helper, not the test that called it.
  static void Wait(engine::db::Database& db, const std::function<void(engine::db::Done)>& request) {
    std::optional<std::string> e;
    request([&](const std::string& err) { e = err; });
    ASSERT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 20));
    ASSERT_EQ(*e, "");
  }
  std::string Args(const std::string& name, int seed) const {
    // The name is not quoted, so it has to be a single shell word.
    return "--database '" + url_ + "' --player-name " + name + " --seed " + std::to_string(seed);
  }
  static void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

  std::string url_;
  std::filesystem::path dir_;
};

// The pointer leads into rows, so rows must outlive it; null means that nobody has that name.
const json* Named(const json& rows, const std::string& name) {
  for (const auto& r : rows)
    if (r["name"] == name) return &r;
  return nullptr;
}

TEST_F(PostgresHeadless, TwoPlayersRegisterAtOnceAndSeeEachOthersGold) {
  auto db = Tree();
  // Ten players registered before these two.
  engine::db::Json users = engine::db::Json::object();
  for (int n = 1; n <= 10; ++n) users["earlier" + std::to_string(n)] = userjson::ToTree(User(n, "", "Earlier" + std::to_string(n), 100 * n, 1));
  Wait(*db, [&](engine::db::Done d) { db->SetValue("users", users, d); });
  // The counter has to match the ten users written above, so that the next numbers given out are
  // 11 and 12.
  Wait(*db, [&](engine::db::Done d) { db->SetValue("admin/usersCount", 10, d); });

  const std::string login = "wait 12\npress ButtonLogin\nwait 8\nstate\nquit\n";
  std::vector<json> a, b;
  {
    // Both processes are started before either is waited for, which is what makes the two
    // registrations overlap.
    Player pa(login, dir_ / "a", Args("Anna", 1)), pb(login, dir_ / "b", Args("Boris", 2));
    a = pa.Finish();
    b = pb.Finish();
    ASSERT_EQ(pa.Status(), 0);
    ASSERT_EQ(pb.Status(), 0);
  }
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  const int64_t na = a[0]["database"]["self"]["number"], nb = b[0]["database"]["self"]["number"];
  EXPECT_NE(na, nb) << "one number each";
  // Either player may win the race, so the pair is checked by its minimum and maximum.
  EXPECT_EQ(std::min(na, nb), 11);
  EXPECT_EQ(std::max(na, nb), 12);
  std::optional<engine::db::Report> count;
  db->GetValue("admin/usersCount", [&](const engine::db::Report& r) { count = r; });
  ASSERT_TRUE(db->PumpUntil([&] { return count.has_value(); }, 20));
  EXPECT_EQ(count->snapshot.value, 12) << "the counter never went back";
  // Eleven and more players: the leaderboard is theirs, not the dolls'.
  EXPECT_NE(Named(b[0]["database"]["leaderboard"], "Earlier10"), nullptr) << b[0]["database"]["leaderboard"].dump();

  // Anna comes back with 5000 more gold than her record; Boris is playing meanwhile.
  const auto before = HelperSaving::GetDataDir();
  // Anna's process has ended, so her save can be edited here. The data directory is global to the
  // test process and is put back afterwards.
  HelperSaving::SetDataDir(dir_ / "a");
  SaveGame game;
  ASSERT_TRUE(HelperSaving::Load(game, "SaveGame"));
  const int32_t gold = game.valueGold + 5000;
  game.valueGold = gold;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  HelperSaving::SetDataDir(before);

  // Both scripts begin with the same wait. Anna starts 4 seconds later and sleeps 1 second where
  // Boris sleeps 14, so her gold has about 9 seconds to reach his leaderboard before he prints his
  // state.
  Player boris("wait 14\nsleep 14\nstate\nquit\n", dir_ / "b", Args("Boris", 3));
  Sleep(4);
  Player anna("wait 14\nsleep 1\nstate\nquit\n", dir_ / "a", Args("Anna", 4));
  const auto annaStates = anna.Finish();
  ASSERT_EQ(annaStates.size(), 1u);
  EXPECT_EQ(annaStates[0]["database"]["self"]["gold"], gold) << "her refresh went out";
  const auto borisStates = boris.Finish();
  ASSERT_EQ(borisStates.size(), 1u);
  const json* seen = Named(borisStates[0]["database"]["leaderboard"], "Anna");
  ASSERT_NE(seen, nullptr) << borisStates[0]["database"]["leaderboard"].dump();
  EXPECT_EQ((*seen)["gold"], gold) << "Boris's leaderboard shows her new gold";
}

TEST_F(PostgresHeadless, TheServerGoesAwayMidRunAndComesBack) {
  auto db = Tree();
  // The tree now exists and the test's own connection is closed before the server stops.
  db.reset();
  // Playing when the server stops; another starts while it is away.
  Player playing("wait 12\nstate\nsleep 4\nstate\nsleep 26\nstate\nquit\n", dir_ / "playing", Args("Pia", 1));
  Sleep(2);
  // The timing matters: the first state must be out before this stop, two seconds after the start.
  // The second follows a sleep of 4 seconds and has to fall before the restart below, which comes
  // at least 3 seconds after the stop.
  ASSERT_TRUE(pgtest::Ctl("stop -m fast"));
  Player late("wait 2\nstate\nsleep 34\nstate\nquit\n", dir_ / "late", Args("Lars", 2));
  Sleep(3);
  ASSERT_TRUE(pgtest::Ctl("start"));
  Sleep(9);
  // A change made after the return reaches the one who was playing all along.
  db = Tree();
  std::optional<engine::db::Report> top;
  // Asks for the one doll that is last by gold, the richest. Raising that doll to 999999 keeps it
  // on top, so the running game must show the new value in the first row.
  db->Subscribe(engine::db::Query::Last("dolls", "gold", 1), [&](const engine::db::Report& r) { top = r; });
  ASSERT_TRUE(db->PumpUntil([&] { return top.has_value(); }, 20));
  ASSERT_EQ(top->snapshot.children.size(), 1u);
  const std::string richest = top->snapshot.children[0].key;
  Wait(*db, [&](engine::db::Done d) { db->UpdateChildren("dolls/" + richest, engine::db::Json{{"gold", 999999}}, d); });

  const auto p = playing.Finish();
  ASSERT_EQ(playing.Status(), 0) << "no crash";
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]["database"]["connected"], true);
  EXPECT_EQ(p[0]["database"]["listener"], "listening");
  EXPECT_EQ(p[0]["database"]["leaderboard"].size(), 10u);
  EXPECT_EQ(p[1]["database"]["connected"], false) << "the server is away";
  EXPECT_NE(p[1]["database"]["listener"], "listening");
  EXPECT_EQ(p[1]["database"]["leaderboard"].size(), 10u) << "the lists keep what they hold";
  EXPECT_EQ(p[2]["database"]["connected"], true);
  EXPECT_EQ(p[2]["database"]["listener"], "listening") << "the listener is back too";
  EXPECT_EQ(p[2]["database"]["leaderboard"][0]["gold"], 999999) << "reads report again after the return";
  const std::string log = playing.Log();
  EXPECT_NE(log.find("database: lost the connection to PostgreSQL"), std::string::npos);
  EXPECT_NE(log.find("is back"), std::string::npos);
  EXPECT_NE(log.find("the change listener is back"), std::string::npos);

  const auto l = late.Finish();
  ASSERT_EQ(late.Status(), 0);
  ASSERT_EQ(l.size(), 2u);
  // This player started with no server, so its lists are empty at first and must fill without the
  // process being started again.
  EXPECT_EQ(l[0]["database"]["connected"], false);
  EXPECT_TRUE(l[0]["database"]["opponents"].empty());
  EXPECT_EQ(l[1]["database"]["opponents"].size(), 10u) << "it caught up once the server was back";
  EXPECT_EQ(l[1]["database"]["leaderboard"].size(), 10u);
}

}  // namespace
