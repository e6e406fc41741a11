#include "engine/database_store.h"

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <thread>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "engine/log.h"

namespace engine::db {

namespace {

constexpr size_t kMaxSegment = 768;
constexpr size_t kMaxDepth = 32;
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

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The member as a 64-bit integer, or nothing (it then takes no part in ordered reads).
std::optional<int64_t> SortKey(const Json& doc, const char* member) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(member);
  if (it == doc.end()) return std::nullopt;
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
    Normalize(it.value());
    if (it->is_null() || (it->is_object() && it->empty())) it = j.erase(it);
    else ++it;
  }
}

// Sets the value at the path below doc; null removes and prunes what empties.
void SetAt(Json& doc, const std::vector<std::string>& path, size_t from, const Json& value) {
  if (from == path.size()) {
    doc = value;
    return;
  }
  if (!doc.is_object()) {
    if (value.is_null()) return;
    doc = Json::object();
  }
  const std::string& key = path[from];
  if (value.is_null() && !doc.contains(key)) return;
  SetAt(doc[key], path, from + 1, value);
  if (doc[key].is_null() || (doc[key].is_object() && doc[key].empty())) doc.erase(key);
}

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

class SqlStore : public Store {
 public:
  explicit SqlStore(const Settings& s) : settings_(s), postgres_(!s.url.empty()) {}

  void Connect() override {
    Disconnect();
    try {
      if (postgres_) {
        session_ = std::make_unique<soci::session>(soci::postgresql, ConnectionString(settings_.url));
        *session_ << "SET client_min_messages = warning";
        *session_ << "SET statement_timeout = " + std::to_string(settings_.statementTimeoutMs);
        *session_ << "SET lock_timeout = " + std::to_string(settings_.statementTimeoutMs);
        *session_ << "SELECT pg_backend_pid()", soci::into(pid_);
      } else {
        std::error_code ec;
        std::filesystem::create_directories(settings_.sqliteFile.parent_path(), ec);
        std::string file = settings_.sqliteFile.string();
        if (file.find('"') != std::string::npos) throw std::runtime_error("the database file name holds a quote");
        session_ = std::make_unique<soci::session>(soci::sqlite3, "db=\"" + file + "\" timeout=" +
                                                                      std::to_string(settings_.statementTimeoutMs / 1000 + 1));
        // Changing the journal does not wait on a busy file like other statements do.
        for (int tries = 0;; ++tries) {
          try {
            std::string mode;
            *session_ << "PRAGMA journal_mode = WAL", soci::into(mode);
            break;
          } catch (const soci::soci_error&) {
            if (tries >= 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }
        *session_ << "PRAGMA synchronous = NORMAL";
      }
      PrepareTree();
    } catch (const std::exception& e) {
      session_.reset();
      throw std::runtime_error(Redacted(e.what()));
    }
  }

  void Disconnect() override {
    session_.reset();
    pid_ = 0;
  }
  bool IsConnected() const override { return session_ != nullptr; }
  int ServerPid() const override { return pid_; }

  bool Healthy() override {
    if (!session_) return false;
    if (!postgres_) return true;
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
    Normalize(v);
    Txn t(*this);
    if (path.size() == 1) {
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
    const int limit = std::min<int>(last ? q.limitToLast : (q.limitToFirst > 0 ? q.limitToFirst : static_cast<int>(kMaxNodeRows)),
                                    static_cast<int>(kMaxNodeRows));
    const std::string col = column;
    std::string sql = "SELECT child, CASE WHEN LENGTH(doc) <= " + std::to_string(kMaxRecordBytes) +
                      " THEN doc END FROM tree_nodes WHERE node = :n AND " + col + " IS NOT NULL";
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
    ~Txn() {
      if (done_) return;
      try {
        if (s_.session_) *s_.session_ << "ROLLBACK";
      } catch (...) {
      }
    }
    void Commit() {
      *s_.session_ << "COMMIT";
      done_ = true;
    }

   private:
    SqlStore& s_;
    bool done_ = false;
  };

  // Libpq's own limits would let a dead server hang a request for hours.
  static std::string ConnectionString(const std::string& url) {
    std::string s = url;
    char sep = s.find('?') == std::string::npos ? '?' : '&';
    auto add = [&](const char* key, const char* value) {
      if (s.find(std::string(key) + "=") != std::string::npos) return;
      s += sep;
      s += key;
      s += '=';
      s += value;
      sep = '&';
    };
    add("connect_timeout", "5");
    add("keepalives_idle", "5");
    add("keepalives_interval", "2");
    add("keepalives_count", "3");
    add("application_name", "tarvelle");
    return s;
  }

  // Error texts may quote what they were given: the address and its password never reach a log.
  std::string Redacted(std::string text) const {
    if (!postgres_) return text;
    auto hide = [&text](const std::string& secret, const std::string& shown) {
      if (secret.empty()) return;
      for (size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += shown.size())
        text.replace(at, secret.size(), shown);
    };
    hide(ConnectionString(settings_.url), Redact(settings_.url));
    hide(settings_.url, Redact(settings_.url));
    const std::string& u = settings_.url;
    const size_t scheme = u.find("://"), at = u.rfind('@', u.find('?'));
    if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
      const size_t colon = u.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) hide(u.substr(colon + 1, at - colon - 1), "***");
    }
    if (const size_t p = u.find("password="); p != std::string::npos)
      hide(u.substr(p + 9, u.find('&', p) - (p + 9)), "***");
    return text;
  }

  void PrepareTree() {
    Txn t(*this);
    // Two processes starting on a fresh server must not both create or seed.
    if (postgres_) *session_ << "SELECT pg_advisory_xact_lock(7134001)";
    for (const char* s : kSchema) *session_ << s;
    long long admin = 0;
    *session_ << "SELECT COUNT(*) FROM tree_nodes WHERE node = 'admin'", soci::into(admin);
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
      if (++rows > kMaxNodeRows) throw RequestError("node '" + node + "' is too large to read whole");
      if (docInd != soci::i_ok) continue;
      Json v = ParseDoc(doc, node + "/" + child);
      if (!v.is_null()) object[child] = std::move(v);
    }
    return object.empty() ? Json(nullptr) : object;
  }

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
      if (forUpdate) throw RequestError(node + "/" + child + " is too large to change");
      Log().warn("database: {}/{} is larger than {} bytes; read as absent", node, child, kMaxRecordBytes);
      return std::nullopt;
    }
    return ParseDoc(doc, node + "/" + child);
  }

  // The row's value, locked for this transaction (created empty when missing,
  // so that there is a row to lock).
  Json LockRow(const std::string& node, const std::string& child) {
    CheckSegment(node);
    CheckSegment(child);
    *session_ << "INSERT INTO tree_nodes (node, child, doc) VALUES (:n, :c, 'null') ON CONFLICT (node, child) DO NOTHING",
        soci::use(node), soci::use(child);
    std::optional<Json> doc = ReadRow(node, child, true);
    return doc ? *doc : Json(nullptr);
  }

  void WriteRow(const std::string& node, const std::string& child, const Json& value) {
    if (value.is_null() || (value.is_object() && value.empty())) {
      *session_ << "DELETE FROM tree_nodes WHERE node = :n AND child = :c", soci::use(node), soci::use(child);
      return;
    }
    const std::string text = Dump(value);
    if (text.size() > kMaxRecordBytes) throw RequestError(node + "/" + child + " would be larger than the limit");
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
    if (postgres_) *session_ << "SELECT pg_notify('" + std::string(kChannel) + "', :n)", soci::use(node);
  }

  Settings settings_;
  bool postgres_;
  std::unique_ptr<soci::session> session_;
  int pid_ = 0;

};

class PgListener : public ChangeListener {
 public:
  PgListener(std::string url, std::function<void(const std::string&, int)> onChange)
      : url_(std::move(url)), onChange_(std::move(onChange)), thread_([this] { Loop(); }) {}
  ~PgListener() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    double backoff = 0.5;
    while (!stop_) {
      PGconn* conn = PQconnectdb(url_.c_str());
      PGresult* r = conn && PQstatus(conn) == CONNECTION_OK ? PQexec(conn, (std::string("LISTEN ") + kChannel).c_str()) : nullptr;
      const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
      if (r) PQclear(r);
      if (!ok) {
        if (conn) PQfinish(conn);
        SleepFor(backoff);
        backoff = std::min(backoff * 2, 4.0);
        continue;
      }
      backoff = 0.5;
      // Notices sent before this point (or while no one listened) are lost: every read runs again.
      onChange_("", 0);
      while (!stop_ && PQstatus(conn) == CONNECTION_OK) {
        const int sock = PQsocket(conn);
        if (sock < 0) break;
        fd_set in;
        FD_ZERO(&in);
        FD_SET(sock, &in);
        timeval tv{0, 200000};
        if (select(sock + 1, &in, nullptr, nullptr, &tv) < 0) break;
        if (!PQconsumeInput(conn)) break;
        while (PGnotify* n = PQnotifies(conn)) {
          onChange_(n->extra ? n->extra : "", n->be_pid);
          PQfreemem(n);
        }
      }
      PQfinish(conn);
      // The server went away: the reads find out now, not at their next request.
      if (!stop_) onChange_("", 0);
    }
  }

  void SleepFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::string url_;
  std::function<void(const std::string&, int)> onChange_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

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

std::unique_ptr<Store> Store::Make(const Settings& settings) { return std::make_unique<SqlStore>(settings); }

std::unique_ptr<ChangeListener> ChangeListener::Make(const Settings& settings,
                                                     std::function<void(const std::string&, int)> onChange) {
  if (settings.url.empty()) return nullptr;
  return std::make_unique<PgListener>(settings.url, std::move(onChange));
}

}  // namespace engine::db
