#pragma once
// A database on either store for the contract tests, and waits on its answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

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
