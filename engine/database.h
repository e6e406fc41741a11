#pragma once
// The realtime database as the game sees it: one JSON tree whose nodes are read
// once, written whole, updated at several child paths at once, counted up
// atomically, and watched through subscriptions that report the whole result
// once and again after every change.
//
// Two stores sit behind it with one schema: SQLite in the data folder (the
// default, which seeds itself at first start) and a PostgreSQL server that
// several players share. Requests run on a worker thread; every completion
// and every report is delivered on the main thread by Pump(), which the frame
// loop calls, so no game state is ever touched from another thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::db {

using Json = nlohmann::ordered_json;

enum class Backend { Sqlite, Postgres };
const char* ToString(Backend backend);

// A read: a node, or a node's children ordered by one of their integer members.
struct Query {
  std::string path;
  std::string orderByChild;                // empty: the node itself
  std::optional<int64_t> startAt, endAt;   // on the ordered child, both ends included
  int limitToFirst = 0, limitToLast = 0;   // 0: no limit

  static Query Node(std::string path);
  static Query Range(std::string path, std::string child, int64_t first, int64_t last, int limit);
  static Query Last(std::string path, std::string child, int n);
  bool Ordered() const { return !orderByChild.empty(); }
  std::string Describe() const;
  friend bool operator==(const Query&, const Query&) = default;
};

struct Child {
  std::string key;
  Json value;
};

struct Snapshot {
  std::string key;              // the last segment of the path
  Json value;                   // null when nothing is there
  std::vector<Child> children;  // in query order (by key for a plain node)
  bool Exists() const { return !value.is_null(); }
};

struct Report {
  std::string error;  // empty when the read worked
  Snapshot snapshot;
  bool Ok() const { return error.empty(); }
};

using Done = std::function<void(const std::string& error)>;
using OnReport = std::function<void(const Report&)>;
using OnCount = std::function<void(const std::string& error, int64_t value)>;
using SubscriptionId = uint64_t;

struct Settings {
  // Empty for the embedded SQLite file; otherwise a postgresql:// URL, which
  // carries its own credentials and is never logged as given.
  std::string url;
  std::filesystem::path sqliteFile;
  // The tree a fresh database starts from, asked for once (on the worker
  // thread) when the tree has no "admin" node.
  std::function<Json()> initialTree;
  // How long one statement may run before it counts as failed.
  int statementTimeoutMs = 10000;
  // How long SQLite waits for a file another process holds.
  int busyTimeoutMs = 2000;
  // Synchronous (headless) runs: how long a frame waits for answers before
  // the run goes on without them, as offline, until the database is back and
  // has caught up.
  int answerWaitMs = 5000;
};

// Limits that keep outside data from growing without bound.
inline constexpr size_t kMaxRecordBytes = 1 << 20;  // one child of a top-level node
inline constexpr size_t kMaxNodeRows = 20000;       // rows of one whole-node read

// Empty when the --database value is usable, else why not.
std::string CheckUrl(const std::string& url);
// The address without user, password or parameters, safe for logs.
std::string Redact(const std::string& url);

class Database {
 public:
  explicit Database(Settings settings);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Backend GetBackend() const { return backend_; }
  // Where it lives, fit for logs and the state dump.
  const std::string& Address() const { return address_; }
  // As the worker last saw it; false too while a synchronous run has stopped
  // waiting for answers.
  bool Connected() const;
  // The change listener of a server: "" without one, else its state
  // ("connecting", "listening" or "away").
  std::string ListenerState() const;

  // Connects when not connected; reports "" when the store is available, else
  // the failure.
  void CheckDependencies(Done done);
  void GetValue(const std::string& path, OnReport done);
  // Raw JSON text, parsed here: text that is not JSON is refused.
  void SetRawJsonValue(const std::string& path, const std::string& json, Done done);
  void SetValue(const std::string& path, Json value, Done done);
  // An object of child paths relative to `path` and their values, applied together.
  void UpdateChildren(const std::string& path, Json paths, Done done);
  // Adds `by` to the integer at path (missing counts as 0) and reports the new value.
  void Increment(const std::string& path, int64_t by, OnCount done);
  SubscriptionId Subscribe(Query query, OnReport onReport);
  void Unsubscribe(SubscriptionId id);
  size_t LiveSubscriptions() const;

  // Main thread: runs the completions and reports that arrived since the last call.
  // Synchronous (headless runs): first waits until every request made so far
  // has been answered, so a scripted run does not depend on the machine's speed.
  void Pump();
  void SetSynchronous(bool on) { synchronous_ = on; }
  // Tests and tools: pumps until the predicate holds or the time is up.
  bool PumpUntil(const std::function<bool()>& predicate, double seconds);

 private:
  struct Impl;
  // Shared with the worker thread, which a quit may leave behind when the
  // store does not give up in time.
  std::shared_ptr<Impl> impl_;
  Backend backend_;
  std::string address_;
  bool synchronous_ = false;
};

// The game's database: opened at start, pumped once a frame, closed at shutdown.
Database* Main();
void SetMain(std::unique_ptr<Database> db);
void PumpMain();

}  // namespace engine::db
