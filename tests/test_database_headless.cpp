// The real game, headless, on an embedded database that another process
// holds or that is damaged, and on a server that never answers: the script
// goes on, the game says it is offline, and a damaged file is set aside.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "database_fixture.h"
#include "engine/database.h"
#include "headless_run.h"
#include "online/online_settings.h"

namespace {

using nlohmann::json;

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The embedded database as a first start leaves it, closed (its journal folded in).
void Seed(const std::filesystem::path& file) {
  engine::db::Settings s;
  s.sqliteFile = file;
  s.initialTree = InitialOnlineTree;
  engine::db::Database db(s);
  std::optional<std::string> e;
  db.CheckDependencies([&](const std::string& err) { e = err; });
  ASSERT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 60));
  ASSERT_EQ(*e, "");
}

json NextState(PipedGame& game) {
  const std::string line = game.ReadLine(60000);
  EXPECT_FALSE(line.empty()) << "no state within a minute";
  return line.empty() ? json() : json::parse(line);
}

PipedGame Start(const std::filesystem::path& dataDir, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", dataDir.string(), "--script", "-"};
  args.insert(args.end(), more.begin(), more.end());
  return PipedGame(args);
}

TEST(DatabaseHeadless, ALockedEmbeddedDatabaseLeavesTheRunOfflineNotStalled) {
  struct Case {
    const char* name;
    bool seeded;  // a file the game made before (its journal is then a write-ahead log)
  } cases[] = {{"seeded", true}, {"made by the other process", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshDir(std::string("db-locked-") + (c.seeded ? "seeded" : "new"));
    const auto file = dir / "data" / OnlineSettings::kEmbeddedFile;
    std::filesystem::create_directories(file.parent_path());
    if (c.seeded) Seed(file);
    SqliteLock lock(file);
    PipedGame game = Start(dir / "data");
    game.Send("wait 3\nstate\n");
    const json held = NextState(game);
    ASSERT_TRUE(held.is_object());
    EXPECT_EQ(held["database"]["connected"], false);
    EXPECT_TRUE(held["database"]["opponents"].empty());

    lock.Release();
    game.Send("sleep 1\nwait 30\nstate\nquit\n");
    const json free = NextState(game);
    ASSERT_TRUE(free.is_object());
    EXPECT_EQ(free["database"]["connected"], true) << "online once the file is free";
    EXPECT_EQ(free["database"]["opponents"].size(), 10u);
    EXPECT_EQ(game.Wait(), 0);
    const std::string log = Slurp(dir / "data" / "tarvelle.log");
    EXPECT_EQ(Count(log, "the game goes on without online lists"), 1u) << "one line for the outage";
    EXPECT_EQ(Count(log, "has not answered"), 0u) << "every request was answered in time";
  }
}

TEST(DatabaseHeadless, ADamagedEmbeddedDatabaseIsSetAsideOnceAndAFreshOneSeeded) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated", [](std::string& bytes) { bytes.resize(bytes.size() / 3); }},
      {"garbage",
       [](std::string& bytes) {
         std::mt19937 rng(7);
         bytes.assign(200000, '\0');
         for (char& b : bytes) b = static_cast<char>(rng());
       }},
      // The header is sound: only reading those pages shows the damage.
      {"pages overwritten", [](std::string& bytes) { std::fill_n(bytes.begin() + 300 * 4096, 50 * 4096, '\xA5'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshDir(std::string("db-damaged-") + c.name[0]);
    const auto data = dir / "data";
    const auto file = data / OnlineSettings::kEmbeddedFile;
    std::filesystem::create_directories(data);
    Seed(file);
    std::string bytes = Slurp(file);
    ASSERT_GT(bytes.size(), 400u * 4096) << "the seeded file is large enough to damage its middle";
    c.damage(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    for (int run = 0; run < 2; ++run) {
      PipedGame game = Start(data);
      game.Send("wait 12\nstate\nquit\n");
      const json s = NextState(game);
      ASSERT_TRUE(s.is_object());
      EXPECT_EQ(game.Wait(), 0);
      EXPECT_EQ(s["database"]["connected"], true) << "run " << run;
      EXPECT_GE(s["database"]["dollsCount"].get<int>(), 30) << "run " << run;
      EXPECT_EQ(s["database"]["opponents"].size(), 10u) << "run " << run;
      const std::string log = Slurp(data / "tarvelle.log");
      EXPECT_EQ(Count(log, "moved aside as online.sqlite.damaged"), run == 0 ? 1u : 0u) << "run " << run;
      EXPECT_EQ(Count(log, "a fresh tree, seeded"), run == 0 ? 1u : 0u) << "run " << run;
      EXPECT_EQ(Slurp(data / "online.sqlite.damaged"), bytes) << "kept as it was found";
    }
  }
}

TEST(DatabaseHeadless, AServerThatNeverAnswersNeitherStallsTheScriptNorTheQuit) {
  SilentServer server;
  const auto dir = FreshDir("db-silent");
  PipedGame game = Start(dir / "data", {"--database", server.Url()});
  game.Send("wait 3\nstate\n");
  const json s = NextState(game);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["database"]["backend"], "postgresql");
  EXPECT_EQ(s["database"]["connected"], false);
  EXPECT_TRUE(s["database"]["listener"].is_null()) << "no listener before a first connection";
  EXPECT_TRUE(server.Knocked(0)) << "the game is inside its connect";
  game.Send("quit\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(game.Wait(), 0);
  // Its connect would wait 600 s; the quit waits at most 2.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::string log = Slurp(dir / "data" / "tarvelle.log");
  EXPECT_EQ(Count(log, "has not answered"), 1u) << "the run stopped waiting once";
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

}  // namespace
