#pragma once
// The SQL side of the database: one table of top-level children, used by the
// database's worker thread only. Both backends share the schema and the
// statements (through SOCI); only locking and change notices differ.
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/database.h"

namespace engine::db {

// A request that cannot be served (bad path, wrong type, too large...).
struct RequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "a/b/c" as its segments; throws RequestError for an empty or unfit path.
std::vector<std::string> SplitPath(const std::string& path);

// The URL with the limits every connection of the game needs (connect timeout,
// keepalives) and the name it shows on the server; values the URL already
// gives are kept.
std::string ConnectionString(const std::string& url, const char* applicationName);

class Store {
 public:
  virtual ~Store() = default;
  static std::unique_ptr<Store> Make(const Settings& settings);

  // Throws with a message fit for the log when the store cannot be reached.
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;
  // False once the server has gone away under an open session.
  virtual bool Healthy() = 0;
  // Any thread: the call in progress gives up soon, and so does every later
  // one (the game is quitting).
  virtual void Interrupt() = 0;
  // The server process of this session (PostgreSQL), to tell our own change notices apart.
  virtual int ServerPid() const { return 0; }

  virtual Json Get(const std::vector<std::string>& path) = 0;
  // Writes return the top-level nodes they changed.
  virtual std::set<std::string> Set(const std::vector<std::string>& path, const Json& value) = 0;
  virtual std::set<std::string> Update(const std::vector<std::string>& path, const Json& paths) = 0;
  virtual int64_t Increment(const std::vector<std::string>& path, int64_t by, std::set<std::string>& touched) = 0;
  virtual Snapshot Run(const Query& query) = 0;
};

// Listens for change notices of other processes (PostgreSQL); calls onChange
// with the node, or with "" after a gap in which notices may have been lost.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  // Any thread: stop soon; the destructor then returns at once.
  virtual void Stop() = 0;
  // "connecting", "listening" or "away" (waiting to try again).
  virtual const char* State() const = 0;
  static std::unique_ptr<ChangeListener> Make(const Settings& settings, std::function<void(const std::string& node, int pid)> onChange);
};

}  // namespace engine::db
