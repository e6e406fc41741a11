/*
 * Keeps a two-level tree of JSON documents in one SQL table, on PostgreSQL when the settings give
 * a URL and otherwise in a local SQLite file. A path's first segment picks the node and its second
 * the row; whatever lies deeper is found or changed inside that row's JSON after it is loaded.
 * Writes share one course: open a transaction, lock or clear rows, write them back, announce the
 * node, commit. On PostgreSQL a separate listener connection on its own thread receives those
 * announcements and passes them to a callback. Connect must succeed before a read or write,
 * because requests use the session without testing it.
 */
#include "engine/database_store.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "engine/log.h"

namespace engine::db {

namespace {

// The message in CheckSegment spells this number out, so the two must change together.
constexpr size_t kMaxSegment = 768;
constexpr size_t kMaxDepth = 32;
// Spliced unquoted into LISTEN and as a string literal into pg_notify. PostgreSQL folds an
// unquoted name to lower case but leaves the literal alone, so an upper-case letter here would
// make the two names differ and no notice would arrive.
constexpr const char* kChannel = "tarvelle_tree";

// One table holds the whole tree: a row per child of a top-level node, its
// value as JSON text, and the two integer members that reads order by.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS tree_nodes ("
    " node TEXT NOT NULL,"
    " child TEXT NOT NULL,"
    " doc TEXT NOT NULL,"
    " number BIGINT,"
    " gold BIGINT,"
    " PRIMARY KEY (node, child))",
    "CREATE INDEX IF NOT EXISTS tree_nodes_by_number ON tree_nodes (node, number, child)",
    "CREATE INDEX IF NOT EXISTS tree_nodes_by_gold ON tree_nodes (node, gold, child)",
};

// Compact output on one line. Bytes that are not valid UTF-8 become the replacement character
// instead of making dump throw in the middle of a write.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The member as a 64-bit integer, or nothing (it then takes no part in ordered reads).
std::optional<int64_t> SortKey(const Json& doc, const char* member) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(member);
  if (it == doc.end()) return std::nullopt;
  // Tested first because the JSON library also reports unsigned numbers as integers.
  // 9223372036854775808, one above the int64 maximum, would turn negative in the cast, so it gets
  // no key. A float such as 3.0 fails both tests and gets none either.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// The tree keeps no nulls and no empty objects: writing null removes.
void Normalize(Json& j) {
  if (!j.is_object()) return;
  for (auto it = j.begin(); it != j.end();) {
    // Children are cleaned before they are judged, so emptiness travels upward: in
    // {"a":{"b":null}} b goes first, then a, which has become empty. The outermost value itself
    // stays, perhaps as {}, and callers deal with that. Arrays are not entered.
    Normalize(it.value());
    if (it->is_null() || (it->is_object() && it->empty())) it = j.erase(it);
    else ++it;
  }
}

// Sets the value at the path below doc; null removes and prunes what empties.
void SetAt(Json& doc, const std::vector<std::string>& path, size_t from, const Json& value) {
  // The recursion ends here with doc being the target itself. With from = 2 and a two-segment path
  // this replaces the whole row value.
  if (from == path.size()) {
    doc = value;
    return;
  }
  // A scalar in the way of a deeper path is replaced by an object, but a removal leaves it alone,
  // since nothing can exist below it.
  if (!doc.is_object()) {
    if (value.is_null()) return;
    doc = Json::object();
  }
  const std::string& key = path[from];
  // Without this test doc[key] below would create the member just to remove it again.
  if (value.is_null() && !doc.contains(key)) return;
  SetAt(doc[key], path, from + 1, value);
  // Runs on the way back out of the recursion. Removing a/b from {"a":{"b":1}} empties a, which is
  // then erased here one level up, leaving {}; WriteRow turns that into a deleted row.
  if (doc[key].is_null() || (doc[key].is_object() && doc[key].empty())) doc.erase(key);
}

// A missing member and a scalar in the middle of the path both give null, so callers cannot tell
// them from each other or from a stored null. With nothing left of the path, the whole doc comes
// back.
Json ValueAt(const Json& doc, const std::vector<std::string>& path, size_t from) {
  const Json* at = &doc;
  for (size_t i = from; i < path.size(); ++i) {
    if (!at->is_object()) return nullptr;
    const auto it = at->find(path[i]);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return *at;
}

// Text stored by someone else may be anything: what does not parse is absent.
Json ParseDoc(const std::string& text, const std::string& where) {
  // The false turns parse exceptions off; bad text yields a discarded value, which must be tested
  // for before use.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    Log().warn("database: {} does not hold JSON; read as absent", where);
    return nullptr;
  }
  return j;
}

void CheckSegment(const std::string& s) {
  if (s.empty() || s.size() > kMaxSegment) throw RequestError("a key must hold 1 to 768 bytes");
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F || c == '.' || c == '#' || c == '$' || c == '[' || c == ']' || c == '/')
      throw RequestError("a key may not hold control characters or . # $ [ ] /");
}

using SteadyClock = std::chrono::steady_clock;

// Error texts may quote what they were given: the address and its password never reach a log.
std::string RedactText(std::string text, const std::string& url) {
  if (url.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains the secret's own
  // characters cannot make the loop run for ever.
  auto hide = [&text](const std::string& secret, const std::string& shown) {
    if (secret.empty()) return;
    for (size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += shown.size())
      text.replace(at, secret.size(), shown);
  };
  // The longer strings go first: both begin with the plain URL, and once that had been replaced
  // inside them they would no longer match as a whole.
  hide(ConnectionString(url, "tarvelle"), Redact(url));
  hide(ConnectionString(url, "tarvelle-listener"), Redact(url));
  hide(url, Redact(url));
  const size_t scheme = url.find("://"), at = url.rfind('@', url.find('?'));
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
    const size_t colon = url.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) hide(url.substr(colon + 1, at - colon - 1), "***");
  }
  if (const size_t p = url.find("password="); p != std::string::npos)
    hide(url.substr(p + 9, url.find('&', p) - (p + 9)), "***");
  return text;
}

// A library's message on one line.
std::string Trimmed(const std::string& text) {
  std::string s;
  for (char c : text) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    // Drops leading blanks and squeezes runs to one, so "a\n\tb " ends as "a b" once the last
    // blank is popped.
    if (space && (s.empty() || s.back() == ' ')) continue;
    s += space ? ' ' : c;
  }
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The connect timeout the connection string asks for, as libpq reads it; 0: none.
int ConnectTimeoutMs(const std::string& conninfo) {
  int seconds = 0;
  // Parsing the finished string lets libpq handle the URL form and its escapes. A string it cannot
  // parse gives null and so a timeout of 0; the options array belongs to this function and must be
  // freed.
  if (PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr)) {
    for (PQconninfoOption* o = opts; o->keyword; ++o)
      if (std::string(o->keyword) == "connect_timeout" && o->val) seconds = std::atoi(o->val);
    PQconninfoFree(opts);
  }
  return seconds <= 0 ? 0 : std::max(seconds, 2) * 1000;  // libpq takes less than 2 s as 2 s
}

// Waits for the connection's socket, a slice at a time so that a stop is seen.
bool WaitSocket(PGconn* conn, bool write, const std::atomic<bool>& stop, SteadyClock::time_point until,
                std::string& why) {
  for (;;) {
    if (stop) {
      why = "stopped";
      return false;
    }
    // A default time_point stands for no deadline, which is what callers pass when the timeout is
    // 0.
    if (until != SteadyClock::time_point{} && SteadyClock::now() >= until) {
      why = "timeout expired";
      return false;
    }
    // The socket is asked for on each round, because libpq may move to another one while it tries
    // further addresses of a host.
    pollfd p{PQsocket(conn), static_cast<short>(write ? POLLOUT : POLLIN), 0};
    if (p.fd < 0) {
      why = "no socket";
      return false;
    }
    const int r = ::poll(&p, 1, 100);
    // Also true when poll reports an error or a hang-up; the libpq call that follows then finds
    // out and supplies the message. A quiet 100 ms slice or an interrupted poll goes round again.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) {
      why = std::strerror(errno);
      return false;
    }
  }
}

// Connects without blocking: gives up at the connect timeout or as soon as
// stop is set, so that a quit never waits for a server that does not answer.
PGconn* ConnectPg(const std::string& conninfo, const std::atomic<bool>& stop, std::string& why) {
  // On success the caller owns the connection and must call PQfinish. On failure it is freed here,
  // null is returned and why holds the reason.
  PGconn* conn = PQconnectStart(conninfo.c_str());
  if (!conn) {
    why = "out of memory";
    return nullptr;
  }
  const int timeoutMs = ConnectTimeoutMs(conninfo);
  const auto until = timeoutMs ? SteadyClock::now() + std::chrono::milliseconds(timeoutMs) : SteadyClock::time_point{};
  // Libpq asks that a new connection be treated as if the last poll had said to wait for writing;
  // calling PQconnectPoll before the socket is ready could block.
  PostgresPollingStatusType st = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  for (;;) {
    if (st == PGRES_POLLING_OK) return conn;
    if (st == PGRES_POLLING_FAILED) {
      why = Trimmed(PQerrorMessage(conn));
      break;
    }
    if (!WaitSocket(conn, st == PGRES_POLLING_WRITING, stop, until, why)) break;
    st = PQconnectPoll(conn);
  }
  PQfinish(conn);
  return nullptr;
}

bool IsDamage(const std::exception& e) {
  const auto* s = dynamic_cast<const soci::sqlite3_soci_error*>(&e);
  if (!s) return false;
  // Extended result codes keep the primary code in the low byte: 267 is a special case of
  // corruption, and 267 & 0xFF = 11, which is SQLITE_CORRUPT.
  const int code = s->result() & 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// A file that opens but does not pass SQLite's own check.
struct DamagedFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Nothing guards the session, so connecting, disconnecting and requests belong to one thread at a
// time. Interrupt is the exception: it touches just the atomic flag and the socket number under
// its mutex.
class SqlStore : public Store {
 public:
  explicit SqlStore(const Settings& s) : settings_(s), postgres_(!s.url.empty()) {}

  void Connect() override {
    Disconnect();
    try {
      if (postgres_) ConnectPostgres();
      else ConnectSqlite();
    } catch (const std::exception& e) {
      // A half-open session must not survive: IsConnected looks at nothing but the pointer. The
      // error leaves as a plain runtime_error with its text redacted, so callers cannot tell
      // causes apart by type.
      Disconnect();
      throw std::runtime_error(Redacted(e.what()));
    }
  }

  void Interrupt() override {
    // Set before the socket is looked at, while ConnectPostgres publishes the socket before it
    // tests the flag. Whichever thread comes second sees the other's step, so a stop during
    // connecting is not missed.
    interrupted_ = true;
    // A request blocked on a server that went silent returns at once.
    std::lock_guard lk(socketMutex_);
    // Shuts the traffic down without closing the descriptor, which still belongs to libpq and is
    // closed with the session.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  }

  void Disconnect() override {
    {
      std::lock_guard lk(socketMutex_);
      // Forgotten before the session closes it. In the other order Interrupt could shut down a
      // descriptor number that the process had already given to something else.
      socket_ = -1;
    }
    session_.reset();
    pid_ = 0;
  }
  bool IsConnected() const override { return session_ != nullptr; }
  int ServerPid() const override { return pid_; }

  bool Healthy() override {
    if (!session_) return false;
    if (!postgres_) return true;
    // Reads the state libpq last recorded, with no round trip, so a server that vanished silently
    // still counts as healthy until some traffic fails.
    auto* be = static_cast<soci::postgresql_session_backend*>(session_->get_backend());
    return be && be->conn_ && PQstatus(be->conn_) == CONNECTION_OK;
  }

  Json Get(const std::vector<std::string>& path) override {
    if (path.size() == 1) return WholeNode(path[0]);
    std::optional<Json> doc = ReadRow(path[0], path[1], false);
    return doc ? ValueAt(*doc, path, 2) : Json(nullptr);
  }

  std::set<std::string> Set(const std::vector<std::string>& path, const Json& value) override {
    Json v = value;
    // Works on a copy, since the caller's value is const. Clearing nulls first means {"a":null}
    // stored at a top-level node ends as no row at all.
    Normalize(v);
    Txn t(*this);
    if (path.size() == 1) {
      // Rows are what a node is made of, so a scalar has nowhere to go. Null passes: the DELETE
      // below then removes the node and nothing is written back.
      if (!v.is_null() && !v.is_object()) throw RequestError("a top-level node holds children only");
      *session_ << "DELETE FROM tree_nodes WHERE node = :n", soci::use(path[0]);
      if (v.is_object())
        for (auto& [k, child] : v.items()) {
          CheckSegment(k);
          WriteRow(path[0], k, child);
        }
    } else {
      Json doc = LockRow(path[0], path[1]);
      SetAt(doc, path, 2, v);
      WriteRow(path[0], path[1], doc);
    }
    Notify(path[0]);
    t.Commit();
    return {path[0]};
  }

  // Paths are checked and cleaned before the transaction opens, so a bad one is refused without
  // taking a lock. The changes then commit together or not at all.
  std::set<std::string> Update(const std::vector<std::string>& base, const Json& paths) override {
    if (!paths.is_object()) throw RequestError("an update takes an object of paths");
    // Each row is read once, changed by every path that falls in it, written once.
    struct Row {
      std::string node, child;
      Json doc;
    };
    std::vector<std::pair<std::vector<std::string>, Json>> items;
    for (auto& [rel, value] : paths.items()) {
      std::vector<std::string> full = base;
      for (auto& s : SplitPath(rel)) full.push_back(s);
      if (full.size() < 2) throw RequestError("an update cannot replace a whole top-level node");
      // SplitPath limited just the relative part; joined to the base it can be longer, as with 20
      // + 20 = 40 segments.
      if (full.size() > kMaxDepth) throw RequestError("path too deep");
      Json v = value;
      Normalize(v);
      items.emplace_back(std::move(full), std::move(v));
    }
    Txn t(*this);
    std::map<std::pair<std::string, std::string>, Json> rows;
    for (auto& [full, value] : items) {
      auto key = std::make_pair(full[0], full[1]);
      auto it = rows.find(key);
      // The first path into a row loads and locks it; later ones change the copy in memory. With
      // base n, the paths c/a and c/b share the key (n, c), so there is one LockRow and one
      // WriteRow, and the second change builds on the first.
      if (it == rows.end()) it = rows.emplace(key, LockRow(full[0], full[1])).first;
      SetAt(it->second, full, 2, value);
    }
    std::set<std::string> touched;
    for (auto& [key, doc] : rows) {
      WriteRow(key.first, key.second, doc);
      touched.insert(key.first);
    }
    for (auto& n : touched) Notify(n);
    t.Commit();
    return touched;
  }

  // The row stays locked from the read to the commit, so two processes counting at once cannot
  // both start from the same number. A missing value counts from 0, and touched gains the node
  // after the commit has gone through.
  int64_t Increment(const std::vector<std::string>& path, int64_t by, std::set<std::string>& touched) override {
    if (path.size() < 2) throw RequestError("only a value below a top-level node can be counted");
    Txn t(*this);
    Json doc = LockRow(path[0], path[1]);
    const Json current = ValueAt(doc, path, 2);
    int64_t value = 0;
    if (current.is_number_unsigned() && current.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      value = current.get<int64_t>();
    else if (current.is_number_integer())
      value = current.get<int64_t>();
    else if (!current.is_null())
      throw RequestError("the value to count is not an integer");
    // The limit is moved instead of the sum being tried, because signed overflow is undefined.
    // With value = max - 1 and by = 2, the value is above max - 2 and is refused.
    if ((by > 0 && value > std::numeric_limits<int64_t>::max() - by) ||
        (by < 0 && value < std::numeric_limits<int64_t>::min() - by))
      throw RequestError("the count would overflow");
    value += by;
    SetAt(doc, path, 2, Json(value));
    WriteRow(path[0], path[1], doc);
    Notify(path[0]);
    t.Commit();
    touched.insert(path[0]);
    return value;
  }

  Snapshot Run(const Query& q) override {
    const auto path = SplitPath(q.path);
    Snapshot snap;
    snap.key = path.back();
    if (!q.Ordered()) {
      snap.value = Get(path);
      if (snap.value.is_object())
        for (auto& [k, v] : snap.value.items()) snap.children.push_back({k, v});
      return snap;
    }
    if (path.size() != 1) throw RequestError("ordered reads work on top-level nodes");
    // Only these two members are kept in columns with an index.
    const char* column = q.orderByChild == "number" ? "number" : q.orderByChild == "gold" ? "gold" : nullptr;
    if (!column) throw RequestError("no index on child '" + q.orderByChild + "'");
    if (q.limitToFirst < 0 || q.limitToLast < 0 || (q.limitToFirst > 0 && q.limitToLast > 0))
      throw RequestError("a query takes one limit at most");
    const bool last = q.limitToLast > 0;
    // A limit of 0 means none was given and falls back to kMaxNodeRows, which also caps larger
    // requests. Rows skipped in the fetch loop below have already used up part of the limit, so
    // fewer may come back.
    const int limit = std::min<int>(last ? q.limitToLast : (q.limitToFirst > 0 ? q.limitToFirst : static_cast<int>(kMaxNodeRows)),
                                    static_cast<int>(kMaxNodeRows));
    const std::string col = column;
    std::string sql = "SELECT child, CASE WHEN LENGTH(doc) <= " + std::to_string(kMaxRecordBytes) +
                      " THEN doc END FROM tree_nodes WHERE node = :n AND " + col + " IS NOT NULL";
    // Both bounds are inclusive. The zeros for missing bounds are not used, since neither the
    // condition nor the binding is added then.
    long long from = q.startAt.value_or(0), to = q.endAt.value_or(0);
    if (q.startAt) sql += " AND " + col + " >= :a";
    if (q.endAt) sql += " AND " + col + " <= :b";
    sql += last ? " ORDER BY " + col + " DESC, child DESC" : " ORDER BY " + col + " ASC, child ASC";
    sql += " LIMIT :l";
    Json object = Json::object();
    std::vector<Child> rows;
    std::string node = path[0];
    std::string child, doc;
    soci::indicator docInd = soci::i_ok;
    // Built by hand because the number of bound values varies. They bind by position, so the use
    // calls must follow the order of the placeholders in the text: node, start, end, limit.
    soci::statement st(*session_);
    st.exchange(soci::into(child));
    st.exchange(soci::into(doc, docInd));
    st.exchange(soci::use(node));
    if (q.startAt) st.exchange(soci::use(from));
    if (q.endAt) st.exchange(soci::use(to));
    int lim = limit;
    st.exchange(soci::use(lim));
    st.alloc();
    st.prepare(sql);
    st.define_and_bind();
    // Runs the query without fetching, so that the first fetch below delivers the first row.
    st.execute(false);
    while (st.fetch()) {
      if (docInd != soci::i_ok) {
        Log().warn("database: {}/{} is larger than {} bytes; left out", node, child, kMaxRecordBytes);
        continue;
      }
      Json v = ParseDoc(doc, node + "/" + child);
      if (v.is_null()) continue;
      rows.push_back({child, std::move(v)});
    }
    // The last rows were read from the top down. For keys 1, 2, 3, 4 and a last limit of 2 the
    // query gives 4, 3, and this puts them back as 3, 4.
    if (last) std::reverse(rows.begin(), rows.end());
    for (auto& r : rows) object[r.key] = r.value;
    snap.value = rows.empty() ? Json(nullptr) : object;
    snap.children = std::move(rows);
    return snap;
  }

 private:
  // A write transaction: SQLite takes the write lock at once, so two
  // processes never both read before either writes.
  class Txn {
   public:
    explicit Txn(SqlStore& s) : s_(s) { *s_.session_ << (s_.postgres_ ? "BEGIN" : "BEGIN IMMEDIATE"); }
    // Undoes the work when an exception leaves a write early, including any placeholder rows from
    // LockRow. Errors are swallowed because one leaving a destructor during unwinding would end
    // the process.
    ~Txn() {
      if (done_) return;
      try {
        if (s_.session_) *s_.session_ << "ROLLBACK";
      } catch (...) {
      }
    }
    void Commit() {
      *s_.session_ << "COMMIT";
      // Set after COMMIT returns, so a commit that throws still leads to a rollback attempt.
      done_ = true;
    }

   private:
    SqlStore& s_;
    bool done_ = false;
  };

  std::string Redacted(const std::string& text) const { return postgres_ ? RedactText(text, settings_.url) : text; }

  void ConnectPostgres() {
    const std::string conninfo = ConnectionString(settings_.url, "tarvelle");
    // The library's own connect cannot be interrupted: a first connection
    // that can shows the server answers before the session opens its own.
    std::string why;
    PGconn* probe = ConnectPg(conninfo, interrupted_, why);
    if (!probe) throw std::runtime_error(why);
    PQfinish(probe);
    session_ = std::make_unique<soci::session>(soci::postgresql, conninfo);
    if (auto* be = static_cast<soci::postgresql_session_backend*>(session_->get_backend()); be && be->conn_) {
      std::lock_guard lk(socketMutex_);
      socket_ = PQsocket(be->conn_);
    }
    // Catches an Interrupt that came after the probe but before the socket was published and that
    // therefore had nothing to shut down.
    if (interrupted_) throw std::runtime_error("stopped");
    *session_ << "SET client_min_messages = warning";
    *session_ << "SET statement_timeout = " + std::to_string(settings_.statementTimeoutMs);
    *session_ << "SET lock_timeout = " + std::to_string(settings_.statementTimeoutMs);
    *session_ << "SELECT pg_backend_pid()", soci::into(pid_);
    PrepareTree();
  }

  void ConnectSqlite() {
    // Two rounds at most: damage in the first moves the file away and tries again, while any error
    // in the second goes out to Connect.
    for (bool setAside = false;;) {
      try {
        OpenSqlite();
        PrepareTree();
        return;
      } catch (const std::exception& e) {
        // The file must be closed before SetAside renames it and its journals.
        Disconnect();
        if (setAside || !(IsDamage(e) || dynamic_cast<const DamagedFile*>(&e))) throw;
        // Like a damaged save file: kept aside for a look, and the game starts on a fresh one.
        SetAside(e.what());
        setAside = true;
      }
    }
  }

  void OpenSqlite() {
    std::error_code ec;
    // A failure here is ignored because opening the file right after would report it anyway.
    std::filesystem::create_directories(settings_.sqliteFile.parent_path(), ec);
    std::string file = settings_.sqliteFile.string();
    // The name is wrapped in quotes in the SOCI connection string, where a quote of its own would
    // end it early.
    if (file.find('"') != std::string::npos) throw std::runtime_error("the database file name holds a quote");
    session_ = std::make_unique<soci::session>(soci::sqlite3, "db=\"" + file + "\"");
    // Our own wait on a file another process holds: bounded, and cut short by a quit.
    auto* be = static_cast<soci::sqlite3_session_backend*>(session_->get_backend());
    sqlite_api::sqlite3_busy_handler(be->conn_, &SqlStore::OnBusy, this);
    // Changing the journal does not wait on a busy file like other statements do.
    const auto until = SteadyClock::now() + std::chrono::milliseconds(settings_.busyTimeoutMs);
    for (;;) {
      try {
        std::string mode;
        *session_ << "PRAGMA journal_mode = WAL", soci::into(mode);
        break;
      } catch (const soci::soci_error& e) {
        // Damage will not mend by waiting, so it goes straight to ConnectSqlite; other errors are
        // tried again every 20 ms until busyTimeoutMs has passed or a quit comes.
        if (IsDamage(e) || interrupted_ || SteadyClock::now() >= until) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    *session_ << "PRAGMA synchronous = NORMAL";
    // Damage deep in the file shows only when that page is read: look once at every start.
    std::string check;
    *session_ << "PRAGMA quick_check(1)", soci::into(check);
    if (check != "ok") throw DamagedFile("quick check: " + Trimmed(check));
  }

  // SQLite calls this while a lock is held elsewhere, with count starting at 0 for each new wait,
  // which is when the clock restarts. Returning 0 gives up and the statement fails as busy; 1
  // tries again. With busyTimeoutMs at 1000 that is up to about 200 naps of 5 ms.
  static int OnBusy(void* self, int count) {
    auto* s = static_cast<SqlStore*>(self);
    if (count == 0) s->busySince_ = SteadyClock::now();
    if (s->interrupted_ || SteadyClock::now() - s->busySince_ >= std::chrono::milliseconds(s->settings_.busyTimeoutMs))
      return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  }

  void SetAside(const std::string& why) {
    namespace fs = std::filesystem;
    const fs::path& file = settings_.sqliteFile;
    fs::path aside = file;
    aside += ".damaged";
    std::error_code ec;
    // Replaces an earlier .damaged file, so the newest one is what remains. The main file moves
    // first: if that fails, its journals stay beside it.
    fs::rename(file, aside, ec);
    if (ec) {
      if (!asideFailed_)
        Log().error("database: {} is damaged ({}) and could not be moved aside ({}); the game goes on without online lists",
                    file.string(), why, ec.message());
      asideFailed_ = true;
      return;
    }
    // Its journal goes with it: left here, it would be read into the fresh file.
    for (const char* side : {"-wal", "-shm"}) {
      // SQLite finds a journal by the database's name plus a suffix. So x.db-wal becomes
      // x.db.damaged-wal and still belongs to the file set aside.
      fs::path from = file, to = aside;
      from += side;
      to += side;
      std::error_code sideEc;
      fs::rename(from, to, sideEc);
      if (sideEc && fs::exists(from, sideEc)) fs::remove(from, sideEc);
    }
    Log().error("database: {} is damaged ({}); moved aside as {}, a fresh one is seeded", file.string(), why,
                aside.filename().string());
  }

  void PrepareTree() {
    Txn t(*this);
    // Two processes starting on a fresh server must not both create or seed.
    if (postgres_) *session_ << "SELECT pg_advisory_xact_lock(7134001)";
    // These run at each Connect and do nothing when the names exist. For the same reason, editing
    // a column in kSchema does not alter a table that is already there.
    for (const char* s : kSchema) *session_ << s;
    long long admin = 0;
    *session_ << "SELECT COUNT(*) FROM tree_nodes WHERE node = 'admin'", soci::into(admin);
    // Rows under admin are the mark of a seeded tree. An initial tree without any would be written
    // again at the next Connect, over rows with the same keys.
    if (admin == 0 && settings_.initialTree) {
      Json tree = settings_.initialTree();
      size_t rows = 0;
      if (tree.is_object())
        for (auto& [node, children] : tree.items()) {
          if (!children.is_object()) continue;
          for (auto& [key, value] : children.items()) {
            Json v = value;
            Normalize(v);
            WriteRow(node, key, v);
            ++rows;
          }
        }
      Log().info("database: a fresh tree, seeded with {} records", rows);
    }
    // Schema, check and seed commit together, so a start cut off halfway leaves the mark unset and
    // the next one seeds afresh. The advisory lock ends with the transaction.
    t.Commit();
  }

  Json WholeNode(const std::string& node) {
    Json object = Json::object();
    size_t rows = 0;
    std::string child, doc;
    soci::indicator docInd = soci::i_ok;
    soci::statement st = (session_->prepare << "SELECT child, CASE WHEN LENGTH(doc) <= " + std::to_string(kMaxRecordBytes) +
                                                   " THEN doc END FROM tree_nodes WHERE node = :n ORDER BY child",
                          soci::use(node), soci::into(child), soci::into(doc, docInd));
    st.execute(false);
    while (st.fetch()) {
      // Refuses instead of cutting the node short, so a caller cannot take part of it for the
      // whole. Oversized rows count here too, although they are then left out.
      if (++rows > kMaxNodeRows) throw RequestError("node '" + node + "' is too large to read whole");
      if (docInd != soci::i_ok) continue;
      Json v = ParseDoc(doc, node + "/" + child);
      if (!v.is_null()) object[child] = std::move(v);
    }
    return object.empty() ? Json(nullptr) : object;
  }

  // No value means there is no row or, for a plain read, one too large; a value of null means text
  // that did not parse. Get turns each of these into null.
  std::optional<Json> ReadRow(const std::string& node, const std::string& child, bool forUpdate) {
    std::string doc;
    soci::indicator ind = soci::i_ok;
    long long size = 0;
    *session_ << std::string("SELECT LENGTH(doc), CASE WHEN LENGTH(doc) <= ") + std::to_string(kMaxRecordBytes) +
                     " THEN doc END FROM tree_nodes WHERE node = :n AND child = :c" +
                     (forUpdate && postgres_ ? " FOR UPDATE" : ""),
        soci::use(node), soci::use(child), soci::into(size), soci::into(doc, ind);
    if (!session_->got_data()) return std::nullopt;
    if (ind != soci::i_ok) {
      // Taken as absent, an oversized row would be overwritten by the change, so the write is
      // refused.
      if (forUpdate) throw RequestError(node + "/" + child + " is too large to change");
      Log().warn("database: {}/{} is larger than {} bytes; read as absent", node, child, kMaxRecordBytes);
      return std::nullopt;
    }
    return ParseDoc(doc, node + "/" + child);
  }

  // The row's value, locked for this transaction (created empty when missing,
  // so that there is a row to lock).
  Json LockRow(const std::string& node, const std::string& child) {
    // Set, Update and Increment pass through here for changes below a top-level node, so both keys
    // are checked before they can become a row.
    CheckSegment(node);
    CheckSegment(child);
    *session_ << "INSERT INTO tree_nodes (node, child, doc) VALUES (:n, :c, 'null') ON CONFLICT (node, child) DO NOTHING",
        soci::use(node), soci::use(child);
    std::optional<Json> doc = ReadRow(node, child, true);
    return doc ? *doc : Json(nullptr);
  }

  void WriteRow(const std::string& node, const std::string& child, const Json& value) {
    // Keeps the rule that an empty value has no row, and clears away the placeholder LockRow made
    // when nothing was stored after all.
    if (value.is_null() || (value.is_object() && value.empty())) {
      *session_ << "DELETE FROM tree_nodes WHERE node = :n AND child = :c", soci::use(node), soci::use(child);
      return;
    }
    const std::string text = Dump(value);
    if (text.size() > kMaxRecordBytes) throw RequestError(node + "/" + child + " would be larger than the limit");
    // The columns are worked out from the document at each write, so they follow it.
    // {"number":7,"gold":"x"} stores 7 and NULL: the row shows up in reads ordered by number and
    // not in those ordered by gold.
    const auto number = SortKey(value, "number");
    const auto gold = SortKey(value, "gold");
    long long n = number.value_or(0), g = gold.value_or(0);
    soci::indicator ni = number ? soci::i_ok : soci::i_null, gi = gold ? soci::i_ok : soci::i_null;
    *session_ << "INSERT INTO tree_nodes (node, child, doc, number, gold) VALUES (:n, :c, :d, :num, :g) "
                 "ON CONFLICT (node, child) DO UPDATE SET doc = excluded.doc, number = excluded.number, gold = excluded.gold",
        soci::use(node), soci::use(child), soci::use(text), soci::use(n, ni), soci::use(g, gi);
  }

  // Other processes on the same server re-run their reads of this node.
  void Notify(const std::string& node) {
    // Called inside the transaction: PostgreSQL delivers the notice at commit and drops it on
    // rollback, so a listener that reads at once finds the new rows. With SQLite this does
    // nothing.
    if (postgres_) *session_ << "SELECT pg_notify('" + std::string(kChannel) + "', :n)", soci::use(node);
  }

  Settings settings_;
  bool postgres_;
  std::unique_ptr<soci::session> session_;
  int pid_ = 0;
  // Nothing clears this, so an interrupted store stays that way and a later PostgreSQL Connect
  // ends with "stopped".
  std::atomic<bool> interrupted_{false};
  SteadyClock::time_point busySince_{};
  bool asideFailed_ = false;  // logged once
  std::mutex socketMutex_;  // the session's socket, for Interrupt on another thread
  int socket_ = -1;
};

// Its own connection, with the session's limits: without keepalives a
// network that drops silently would leave it waiting for ever.
class PgListener : public ChangeListener {
 public:
  // The thread starts here, so the callback runs on it and may fire before the constructor
  // returns.
  PgListener(const std::string& url, std::function<void(const std::string&, int)> onChange)
      : url_(url),
        conninfo_(ConnectionString(url, "tarvelle-listener")),
        address_(Redact(url)),
        onChange_(std::move(onChange)),
        thread_([this] { Loop(); }) {}
  ~PgListener() override {
    // The waits look at the flag between short slices, and join then waits for the thread to
    // leave. The callback must therefore not destroy the listener or wait for its destruction.
    Stop();
    if (thread_.joinable()) thread_.join();
  }
  void Stop() override { stop_ = true; }
  const char* State() const override {
    static const char* const kNames[] = {"connecting", "listening", "away"};
    return kNames[state_.load()];
  }

 private:
  // The order matches kNames in State, which uses these values as an index.
  enum { kConnecting, kListening, kAway };

  void Loop() {
    double backoff = 0.5;
    bool away = false;  // logged once per outage
    while (!stop_) {
      state_ = kConnecting;
      std::string why;
      PGconn* conn = ConnectPg(conninfo_, stop_, why);
      // LISTEN has to be confirmed before the callback asks for a full re-read: changes committed
      // earlier are found by that read, later ones arrive as notices, and none falls between.
      if (conn && !Listen(conn, why)) {
        PQfinish(conn);
        conn = nullptr;
      }
      if (!conn) {
        if (stop_) break;
        state_ = kAway;
        if (!away) Log().warn("database: the change listener cannot reach {} ({}); it tries again", address_, RedactText(why, url_));
        away = true;
        SleepFor(backoff);
        // The pauses run 0.5, 1, 2, 4, 8 and then stay at 8 seconds; a connection that gets as far
        // as listening starts them over.
        backoff = std::min(backoff * 2, 8.0);
        continue;
      }
      backoff = 0.5;
      if (away) Log().info("database: the change listener is back on {}", address_);
      away = false;
      state_ = kListening;
      // Notices sent before this point (or while no one listened) are lost: every read runs again.
      onChange_("", 0);
      why = Drain(conn);
      PQfinish(conn);
      if (stop_) break;
      state_ = kAway;
      Log().warn("database: the change listener lost {} ({}); it tries again", address_, RedactText(why, url_));
      away = true;
      // The server went away: the reads find out now, not at their next request.
      onChange_("", 0);
      SleepFor(backoff);
      backoff = std::min(backoff * 2, 8.0);
    }
  }

  bool Listen(PGconn* conn, std::string& why) {
    if (!PQsendQuery(conn, (std::string("LISTEN ") + kChannel).c_str())) {
      why = Trimmed(PQerrorMessage(conn));
      return false;
    }
    const int timeoutMs = ConnectTimeoutMs(conninfo_);
    const auto until = timeoutMs ? SteadyClock::now() + std::chrono::milliseconds(timeoutMs) : SteadyClock::time_point{};
    bool ok = false;
    for (;;) {
      // PQgetResult would block on a reply that is not complete, out of reach of stop_ and the
      // deadline, so input is gathered here first.
      while (PQisBusy(conn)) {
        if (!WaitSocket(conn, false, stop_, until, why)) return false;
        if (!PQconsumeInput(conn)) {
          why = Trimmed(PQerrorMessage(conn));
          return false;
        }
      }
      PGresult* r = PQgetResult(conn);
      // Results must be read until null, even after a good one, before libpq counts the command as
      // finished.
      if (!r) break;
      if (PQresultStatus(r) == PGRES_COMMAND_OK) ok = true;
      else why = Trimmed(PQresultErrorMessage(r));
      PQclear(r);
    }
    return ok;
  }

  // Hands on notices until the connection ends; why it ended.
  std::string Drain(PGconn* conn) {
    while (!stop_ && PQstatus(conn) == CONNECTION_OK) {
      pollfd p{PQsocket(conn), POLLIN, 0};
      if (p.fd < 0) return "no socket";
      const int r = ::poll(&p, 1, 200);
      if (r < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      if (r > 0 && !PQconsumeInput(conn)) return Trimmed(PQerrorMessage(conn));
      // Runs after a quiet poll too, so notices that came in together with the reply to LISTEN are
      // not left lying in libpq's buffer.
      while (PGnotify* n = PQnotifies(conn)) {
        // The payload is the node name from Notify, and the pid is that of the sending server
        // process, which can be compared with ServerPid to recognise a store's own writes. An
        // empty name with pid 0 is Loop's call to read everything again.
        onChange_(n->extra ? n->extra : "", n->be_pid);
        PQfreemem(n);
      }
    }
    return stop_ ? "stopped" : Trimmed(PQerrorMessage(conn));
  }

  void SleepFor(double seconds) {
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (!stop_ && SteadyClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::string url_, conninfo_, address_;
  std::function<void(const std::string&, int)> onChange_;
  std::atomic<bool> stop_{false};
  std::atomic<int> state_{kConnecting};
  // Must stay the last member: members are set up in the order declared, and Loop uses the ones
  // above as soon as the thread starts.
  std::thread thread_;
};

}  // namespace

// Gives 1 to 32 checked segments, which is why callers may use the first without a test. One slash
// at the start or end is accepted, so /a/b/ gives a and b, while a//b is refused at its empty
// middle.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (!seg.empty()) {
      CheckSegment(seg);
      out.push_back(std::move(seg));
    } else if (i != 0 && j != path.size()) {
      throw RequestError("empty segment in path");
    }
    i = j + 1;
  }
  if (out.empty()) throw RequestError("the root cannot be read or written");
  if (out.size() > kMaxDepth) throw RequestError("path too deep");
  return out;
}

std::string ConnectionString(const std::string& url, const char* applicationName) {
  std::string s = url;
  const size_t query = s.find('?');
  char sep = query == std::string::npos ? '?' : '&';
  auto given = [&](const std::string& key) {
    if (query == std::string::npos) return false;
    // The = keeps keepalives from matching keepalives_idle, and the character before must be ? or
    // & so that the tail of a longer name does not count.
    for (size_t at = s.find(key + "=", query); at != std::string::npos; at = s.find(key + "=", at + 1))
      if (s[at - 1] == '?' || s[at - 1] == '&') return true;
    return false;
  };
  // Libpq's own limits would let a dead server hang a request for hours.
  auto add = [&](const char* key, const char* value) {
    // What the URL sets itself wins: with ?keepalives=0 that value stays and the other settings
    // are appended after &.
    if (given(key)) return;
    s += sep;
    s += key;
    s += '=';
    s += value;
    sep = '&';
  };
  add("connect_timeout", "5");
  // Together these give up on a silent peer after about 5 + 3 * 2 = 11 seconds.
  add("keepalives", "1");
  add("keepalives_idle", "5");
  add("keepalives_interval", "2");
  add("keepalives_count", "3");
  add("application_name", applicationName);
  return s;
}

// Opens nothing yet; the caller still has to call Connect.
std::unique_ptr<Store> Store::Make(const Settings& settings) { return std::make_unique<SqlStore>(settings); }

std::unique_ptr<ChangeListener> ChangeListener::Make(const Settings& settings,
                                                     std::function<void(const std::string&, int)> onChange) {
  // A local file has no server to send notices, so callers must expect null here.
  if (settings.url.empty()) return nullptr;
  return std::make_unique<PgListener>(settings.url, std::move(onChange));
}

}  // namespace engine::db
