#pragma once
// The PostgreSQL server of the contract tests: a throw-away cluster made by
// pg_virtualenv (postgresql-common). ctest runs these tests inside one
// (TARVELLE_TEST_POSTGRES=1 marks it); run by hand, the first test that needs
// it starts one for this process, dropped when the process ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <libpq-fe.h>

extern char** environ;

namespace pgtest {

inline std::string Encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline bool HavePgVirtualenv() { return std::system("command -v pg_virtualenv >/dev/null 2>&1") == 0; }

// Starts pg_virtualenv around a command that prints its environment and then
// waits for its standard input to close.
inline bool StartOwnCluster() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  const char* argv[] = {"pg_virtualenv", "sh", "-c", "env; echo __READY__; cat >/dev/null", nullptr};
  pid_t pid;
  const int rc = posix_spawnp(&pid, "pg_virtualenv", &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  if (rc != 0) return false;
  fcntl(in[1], F_SETFD, FD_CLOEXEC);  // the game processes the tests start must not hold it open
  FILE* f = fdopen(out[0], "r");
  char line[4096];
  bool ready = false;
  while (f && std::fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l == "__READY__") {
      ready = true;
      break;
    }
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = l.substr(0, eq);
    if (key.rfind("PG", 0) == 0) setenv(key.c_str(), l.substr(eq + 1).c_str(), 1);
  }
  if (!ready) return false;
  setenv("TARVELLE_TEST_POSTGRES", "1", 1);
  // Closing its input at exit ends the command; pg_virtualenv then drops the cluster.
  static int keep = in[1];
  static pid_t child = pid;
  std::atexit([] {
    close(keep);
    int st;
    waitpid(child, &st, 0);
  });
  return true;
}

// The server's URL, or nothing when there is no way to have one here.
inline std::optional<std::string> Url() {
  static std::optional<std::string> url = [] () -> std::optional<std::string> {
    if (Env("TARVELLE_TEST_POSTGRES").empty() && (!HavePgVirtualenv() || !StartOwnCluster())) return std::nullopt;
    std::string host = Env("PGHOST").empty() ? "localhost" : Env("PGHOST");
    std::string u = "postgresql://" + Encode(Env("PGUSER")) + ":" + Encode(Env("PGPASSWORD")) + "@";
    if (!host.empty() && host[0] == '/') u += "/" + Encode(Env("PGDATABASE")) + "?host=" + Encode(host) + "&port=" + Env("PGPORT");
    else u += host + ":" + Env("PGPORT") + "/" + Encode(Env("PGDATABASE"));
    return u;
  }();
  return url;
}

// Runs SQL outside the game (fixtures: empty the tree, plant hostile rows).
inline bool Exec(const std::string& sql) {
  auto u = Url();
  if (!u) return false;
  PGconn* c = PQconnectdb(u->c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::fprintf(stderr, "pgtest: %s", PQerrorMessage(c));
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

// The first cell of a query's answer, or nothing.
inline std::optional<std::string> Value(const std::string& sql) {
  auto u = Url();
  if (!u) return std::nullopt;
  PGconn* c = PQconnectdb(u->c_str());
  std::optional<std::string> v;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) v = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return v;
}

// The cluster's server process, stopped and started again (a server that goes away mid-run).
inline bool Ctl(const std::string& action) {
  const std::string cmd = "pg_ctlcluster " + Env("PGVERSION") + " regress " + action + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace pgtest
