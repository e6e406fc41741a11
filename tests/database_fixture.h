#pragma once
// A database on either store for the contract tests, and waits on its answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/database.h"
#include "headless_run.h"
#include "postgres_cluster.h"

class DatabaseTest : public ::testing::TestWithParam<engine::db::Backend> {
 protected:
  using Json = engine::db::Json;

  void SetUp() override {
    if (GetParam() == engine::db::Backend::Postgres) {
      const auto url = pgtest::Url();
      if (!url) GTEST_SKIP() << "pg_virtualenv (postgresql-common) is not installed";
      ASSERT_TRUE(pgtest::Exec("DROP TABLE IF EXISTS tree_nodes"));
      settings_.url = *url;
    } else {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "-" + info->name();
      for (char& c : name)
        if (c == '/') c = '-';
      dir_ = FreshDir(name);
      settings_.sqliteFile = dir_ / "tree.sqlite";
    }
  }

  std::unique_ptr<engine::db::Database> Open(std::function<Json()> initialTree = {}) {
    auto s = settings_;
    s.initialTree = std::move(initialTree);
    return std::make_unique<engine::db::Database>(std::move(s));
  }

  // Rows put straight into the table, as another writer could.
  void Plant(const std::string& node, const std::string& child, const std::string& doc,
             std::optional<int64_t> number, std::optional<int64_t> gold) {
    auto lit = [](const std::string& s) {
      std::string out = "'";
      for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    };
    auto num = [](std::optional<int64_t> v) { return v ? std::to_string(*v) : std::string("NULL"); };
    const std::string sql = "INSERT INTO tree_nodes (node, child, doc, number, gold) VALUES (" + lit(node) + ", " +
                            lit(child) + ", " + lit(doc) + ", " + num(number) + ", " + num(gold) + ")";
    if (GetParam() == engine::db::Backend::Postgres) {
      ASSERT_TRUE(pgtest::Exec(sql));
    } else {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(settings_.sqliteFile.string().c_str(), &db), SQLITE_OK);
      sqlite3_busy_timeout(db, 5000);
      char* err = nullptr;
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
      sqlite3_free(err);
      sqlite3_close(db);
    }
  }

  static std::string Set(engine::db::Database& db, const std::string& path, Json value) {
    std::optional<std::string> e;
    db.SetValue(path, std::move(value), [&](const std::string& err) { e = err; });
    EXPECT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 20)) << "no answer to a write of " << path;
    return e.value_or("no answer");
  }
  static std::string Raw(engine::db::Database& db, const std::string& path, const std::string& text) {
    std::optional<std::string> e;
    db.SetRawJsonValue(path, text, [&](const std::string& err) { e = err; });
    EXPECT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 20));
    return e.value_or("no answer");
  }
  static std::string Update(engine::db::Database& db, const std::string& path, Json paths) {
    std::optional<std::string> e;
    db.UpdateChildren(path, std::move(paths), [&](const std::string& err) { e = err; });
    EXPECT_TRUE(db.PumpUntil([&] { return e.has_value(); }, 20));
    return e.value_or("no answer");
  }
  static engine::db::Report Get(engine::db::Database& db, const std::string& path) {
    std::optional<engine::db::Report> r;
    db.GetValue(path, [&](const engine::db::Report& rep) { r = rep; });
    EXPECT_TRUE(db.PumpUntil([&] { return r.has_value(); }, 20));
    return r.value_or(engine::db::Report{"no answer", {}});
  }
  static engine::db::Report Once(engine::db::Database& db, const engine::db::Query& q) {
    std::optional<engine::db::Report> r;
    const auto id = db.Subscribe(q, [&](const engine::db::Report& rep) { r = rep; });
    EXPECT_TRUE(db.PumpUntil([&] { return r.has_value(); }, 20)) << q.Describe();
    db.Unsubscribe(id);
    return r.value_or(engine::db::Report{"no answer", {}});
  }
  static std::vector<std::string> Keys(const engine::db::Snapshot& s) {
    std::vector<std::string> keys;
    for (const auto& c : s.children) keys.push_back(c.key);
    return keys;
  }

  engine::db::Settings settings_;
  std::filesystem::path dir_;
};

inline std::string BackendName(const ::testing::TestParamInfo<engine::db::Backend>& info) {
  return info.param == engine::db::Backend::Postgres ? "Postgres" : "Sqlite";
}

// Every contract suite runs on both stores; the PostgreSQL half runs inside pg_virtualenv.
#define TARVELLE_BOTH_STORES(Suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Sqlite, Suite, ::testing::Values(engine::db::Backend::Sqlite), BackendName); \
  INSTANTIATE_TEST_SUITE_P(Postgres, Suite, ::testing::Values(engine::db::Backend::Postgres), BackendName)

// A server that takes connections (the system completes them) and never says
// a word: a client waits on it for as long as its own limits let it.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "no local socket";
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A URL whose connect timeout is far longer than any test: only giving up on our own ends the wait.
  std::string Url() const { return "postgresql://player:secret@127.0.0.1:" + std::to_string(port_) + "/tree?connect_timeout=600"; }
  // True once a client's connection waits in the queue (it is then inside its connect).
  bool Knocked(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Another process's connection to an SQLite file that holds it exclusively until released.
class SqliteLock {
 public:
  explicit SqliteLock(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.string().c_str(), &db_), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS held (a)", nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
  }
  ~SqliteLock() { Release(); }
  void Release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};
