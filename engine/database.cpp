/*
 * Runs database requests on one worker thread and brings the answers back to the thread that calls
 * Pump. Each request becomes a job that Loop takes in a batch and runs against the store, and its
 * completion waits in `out` until the next Pump. A write returns the nodes it touched, which makes
 * the subscriptions on them read again; notices from other processes reach the same reruns through
 * `dirty`. One mutex, `m`, guards the jobs and notices, and another, `dm`, the deliveries.
 * Handlers belong to the main thread and need no lock.
 */
#include "engine/database.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/database_store.h"
#include "engine/log.h"

namespace engine::db {

const char* ToString(Backend backend) { return backend == Backend::Postgres ? "postgresql" : "sqlite"; }

Query Query::Node(std::string path) {
  Query q;
  q.path = std::move(path);
  return q;
}

Query Query::Range(std::string path, std::string child, int64_t first, int64_t last, int limit) {
  Query q;
  q.path = std::move(path);
  q.orderByChild = std::move(child);
  q.startAt = first;
  q.endAt = last;
  q.limitToFirst = limit;
  return q;
}

Query Query::Last(std::string path, std::string child, int n) {
  Query q;
  q.path = std::move(path);
  q.orderByChild = std::move(child);
  q.limitToLast = n;
  return q;
}

std::string Query::Describe() const {
  std::string s = path;
  if (Ordered()) s += " by " + orderByChild;
  if (startAt) s += " from " + std::to_string(*startAt);
  if (endAt) s += " to " + std::to_string(*endAt);
  if (limitToFirst) s += " first " + std::to_string(limitToFirst);
  if (limitToLast) s += " last " + std::to_string(limitToLast);
  return s;
}

std::string CheckUrl(const std::string& url) {
  if (url.empty()) return {};
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. An
  // empty URL has already passed, since it selects SQLite.
  if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0)
    return "--database takes a postgresql:// URL";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return "--database: the URL may not hold spaces or control characters";
  return {};
}

std::string Redact(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "(database)";
  std::string rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find('?'));
  // Looks for the last '@', so one inside the password does not end the cut early.
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  return url.substr(0, scheme + 3) + rest;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// Compact text for comparing results. Invalid UTF-8 is replaced, where the default handler would
// throw.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string TopNode(const std::string& path) {
  size_t i = 0;
  while (i < path.size() && path[i] == '/') ++i;
  // "/scores/abc" gives "scores". Without a second slash the length is huge and substr takes the
  // rest of the path.
  return path.substr(i, path.find('/', i) - i);
}

struct Delivery {
  std::function<void()> fn;  // a completion
  SubscriptionId sub = 0;    // or a subscription whose latest report is pending
};

}  // namespace

struct Database::Impl {
  Settings settings;
  std::string address;
  std::atomic<bool> connected{false};

  // Worker side: the store, the subscriptions and the reconnection timing.
  std::unique_ptr<Store> store;
  std::unique_ptr<ChangeListener> listener;
  struct Sub {
    Query query;
    std::string last;  // what was reported last, to report changes only
  };
  std::map<SubscriptionId, Sub> subs;
  SteadyClock::time_point nextTry{};
  double backoff = 0.5;
  bool outage = false;  // logged once per outage
  std::atomic<int> ownPid{0};

  // Shared with the other threads.
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  std::set<std::string> dirty;  // nodes that other processes changed
  bool dirtyAll = false;
  std::atomic<bool> stop{false};
  bool ended = false;  // the worker has left its loop
  // Counts queued and running jobs alike, and drops only after a whole batch is done, so zero
  // means that every completion is already in `out`.
  size_t inFlight = 0;  // requests taken but not yet answered
  // A synchronous run stopped waiting: frames go on without the answers until
  // it has caught up with a connected store.
  std::atomic<bool> stalled{false};
  std::condition_variable idle;
  std::thread worker;

  // The way to the main thread.
  std::mutex dm;
  std::deque<Delivery> out;
  std::map<SubscriptionId, Report> pending;

  // Main thread only.
  std::map<SubscriptionId, OnReport> handlers;
  // Starts at 1 because a Delivery with sub 0 is a completion.
  SubscriptionId nextId = 1;

  void Enqueue(std::function<void()> job) {
    {
      std::lock_guard lk(m);
      jobs.push_back(std::move(job));
      ++inFlight;
    }
    cv.notify_one();
  }

  void Deliver(std::function<void()> fn) {
    std::lock_guard lk(dm);
    out.push_back({std::move(fn), 0});
  }

  // Three changes between two frames lead to one handler call with the third result, at the place
  // in the queue the first one took.
  void Post(SubscriptionId id, Report report) {
    std::lock_guard lk(dm);
    const bool queued = pending.count(id) != 0;
    pending[id] = std::move(report);  // only the newest report of a subscription waits
    if (!queued) out.push_back({nullptr, id});
  }

  void Loop() {
    std::unique_lock lk(m);
    for (;;) {
      // Notices wake the worker only while the store is connected. Those that come in meanwhile
      // are not lost, because a reconnect marks everything dirty.
      auto ready = [&] {
        return stop || !jobs.empty() || ((dirtyAll || !dirty.empty()) && store->IsConnected());
      };
      // While the store is away and reads wait for it, come back to retry.
      if (!store->IsConnected() && !subs.empty()) cv.wait_until(lk, nextTry, ready);
      else cv.wait(lk, ready);
      if (stop) break;
      // The work is taken under the lock and run without it. Other threads can then keep queueing
      // during a slow store call, and TryConnect, which locks `m` itself, does not deadlock.
      auto batch = std::move(jobs);
      jobs.clear();
      auto changed = std::move(dirty);
      dirty.clear();
      bool all = dirtyAll;
      dirtyAll = false;
      lk.unlock();
      // Reconnecting comes before the jobs so that this batch already finds the store. TryConnect
      // also sets dirtyAll, which causes one more round of reads; RunSub drops the results that
      // did not change.
      if (!store->IsConnected() && !subs.empty() && SteadyClock::now() >= nextTry && TryConnect()) all = true;
      for (auto& job : batch) job();
      if (store->IsConnected()) Rerun(all, changed);
      lk.lock();
      // Jobs queued while the batch ran are still counted, so the idle signal waits for them as
      // well.
      inFlight -= batch.size();
      if (inFlight == 0) {
        // Caught up, and with a store that answers: synchronous runs wait for it again.
        if (connected) stalled = false;
        idle.notify_all();
      }
    }
    ended = true;
    idle.notify_all();
  }

  bool TryConnect() {
    try {
      store->Connect();
    } catch (const std::exception& e) {
      connected = false;
      if (stop) return false;  // a quit cut it short
      if (!outage) {
        Log().warn("database: {} is not reachable ({}); the game goes on without online lists and tries again",
                   address, e.what());
        outage = true;
      } else {
        Log().debug("database: {} still not reachable", address);
      }
      // The waits between failed tries grow from 0.5 through 1, 2 and 4 to 8 seconds and stay
      // there until a connection works.
      nextTry = SteadyClock::now() + std::chrono::milliseconds(static_cast<int>(backoff * 1000));
      backoff = std::min(backoff * 2, 8.0);
      return false;
    }
    connected = true;
    ownPid = store->ServerPid();
    backoff = 0.5;
    if (outage) Log().info("database: {} is back", address);
    else Log().info("database: connected to {}", address);
    outage = false;
    // Whatever changed while away shows in the next reports.
    std::lock_guard lk(m);
    // Made once, at the first successful connection, and kept across later outages. The lock is
    // needed because the main thread reads the pointer in ListenerState and in the destructor.
    if (!listener && !stop)
      listener = ChangeListener::Make(settings, [this](const std::string& node, int pid) { OnNotice(node, pid); });
    dirtyAll = true;
    return true;
  }

  bool EnsureConnected(std::string& error) {
    if (store->IsConnected()) return true;
    // Between two tries a request fails at once, so a queue of requests does not sit through one
    // connection attempt each.
    if (SteadyClock::now() >= nextTry && TryConnect()) return true;
    error = "the database is not reachable";
    return false;
  }

  void LostConnection(const std::string& why) {
    store->Disconnect();
    connected = false;
    if (stop) return;
    Log().warn("database: lost the connection to {} ({}); the online lists keep what they hold until it is back",
               address, why);
    // Counts as an outage already logged: failed retries go to the debug log, and the next success
    // reports that the database is back.
    outage = true;
    backoff = 1.0;
    nextTry = SteadyClock::now() + std::chrono::milliseconds(500);
  }

  // Runs a store call; false with the reason when it failed.
  template <class F>
  bool Guard(F&& f, std::string& error) {
    if (!EnsureConnected(error)) return false;
    try {
      f();
      return true;
    } catch (const RequestError& e) {
      error = e.what();
    } catch (const std::exception& e) {
      error = e.what();
      if (!store->Healthy()) LostConnection(error);
    }
    return false;
  }

  void OnNotice(const std::string& node, int pid) {
    // A pid of 0 is never taken for our own, so such a notice always causes reads.
    if (pid != 0 && pid == ownPid.load()) return;  // our own writes re-ran their reads already
    {
      std::lock_guard lk(m);
      if (node.empty()) dirtyAll = true;
      else dirty.insert(node);
    }
    cv.notify_one();
  }

  void RunSub(SubscriptionId id, Sub& sub) {
    Report r;
    std::string error;
    if (!Guard([&] { r.snapshot = store->Run(sub.query); }, error)) {
      // A store that is away reports nothing: the read runs again once it is back.
      if (!store->IsConnected()) return;
      r.error = error;
    }
    std::string text = r.Ok() ? Dump(r.snapshot.value) : "error: " + r.error;
    // A new subscription has an empty `last`, while even a missing node dumps as "null", so the
    // first result is always reported. An error that repeats with the same text is reported once.
    if (text == sub.last) return;
    sub.last = std::move(text);
    Post(id, std::move(r));
  }

  void Rerun(bool all, const std::set<std::string>& nodes) {
    for (auto& [id, sub] : subs) {
      // The connection can drop halfway through; the remaining reads run after the reconnect,
      // which marks everything dirty.
      if (!store->IsConnected()) return;
      // Matching is by top-level node, so a change to one child of "scores" reruns every
      // subscription below "scores".
      if (all || nodes.count(TopNode(sub.query.path))) RunSub(id, sub);
    }
  }

  // A write done: reads of the nodes it touched report again.
  void Changed(const std::set<std::string>& nodes) {
    if (!nodes.empty()) Rerun(false, nodes);
  }
};

namespace {
// A quit waits this long for the worker, then leaves it to the system.
constexpr auto kQuitWait = std::chrono::milliseconds(1500);
}  // namespace

Database::Database(Settings settings) : impl_(std::make_shared<Impl>()) {
  backend_ = settings.url.empty() ? Backend::Sqlite : Backend::Postgres;
  // Built before the settings are moved into Impl, because the URL and file name are gone from the
  // parameter afterwards.
  address_ = backend_ == Backend::Sqlite ? "SQLite " + settings.sqliteFile.string() : "PostgreSQL " + Redact(settings.url);
  impl_->settings = std::move(settings);
  impl_->address = address_;
  impl_->store = Store::Make(impl_->settings);
  // The thread holds its own shared pointer to Impl, so a worker detached at quit still has valid
  // memory. The store must exist before the thread starts, as Loop uses it at once.
  impl_->worker = std::thread([d = impl_] { d->Loop(); });
}

Database::~Database() {
  Impl* d = impl_.get();
  std::unique_lock lk(d->m);
  // Set under the lock, so the worker cannot miss it between testing its condition and going to
  // sleep. Interrupt then asks a running store call to give up.
  d->stop = true;
  if (d->listener) d->listener->Stop();
  d->cv.notify_one();
  d->store->Interrupt();
  if (d->idle.wait_for(lk, kQuitWait, [d] { return d->ended; })) {
    lk.unlock();
    d->worker.join();
    d->listener.reset();
    d->store.reset();
    return;
  }
  // Still inside a call that would not give up: the worker keeps what it
  // uses and ends with the process. What belongs to the game is let go here.
  d->jobs.clear();
  lk.unlock();
  Log().warn("database: {} did not answer within {} ms at quit; the game does not wait for it", address_,
             kQuitWait.count());
  d->handlers.clear();
  {
    std::lock_guard dl(d->dm);
    d->out.clear();
    d->pending.clear();
  }
  d->worker.detach();
}

bool Database::Connected() const { return impl_->connected && !impl_->stalled; }

std::string Database::ListenerState() const {
  std::lock_guard lk(impl_->m);
  return impl_->listener ? impl_->listener->State() : "";
}

void Database::CheckDependencies(Done done) {
  Impl* d = impl_.get();
  d->Enqueue([d, done = std::move(done)] {
    std::string error;
    // Fills `error` only on failure. During the wait between two tries it reports the failure
    // without a new attempt.
    d->EnsureConnected(error);
    d->Deliver([done, error] {
      if (done) done(error);
    });
  });
}

void Database::GetValue(const std::string& path, OnReport done) {
  Impl* d = impl_.get();
  d->Enqueue([d, path, done = std::move(done)] {
    Report r;
    std::string error;
    if (!d->Guard([&] { r.snapshot = d->store->Run(Query::Node(path)); }, error)) r.error = error;
    d->Deliver([done, r = std::move(r)] {
      if (done) done(r);
    });
  });
}

void Database::SetRawJsonValue(const std::string& path, const std::string& json, Done done) {
  Json value = Json::parse(json, nullptr, false);
  if (value.is_discarded()) {
    // Goes through the delivery queue so that `done` runs in Pump, never inside this call. It
    // skips the worker and can therefore arrive before the answers to earlier requests.
    impl_->Deliver([done] {
      if (done) done("the raw value is not JSON");
    });
    return;
  }
  SetValue(path, std::move(value), std::move(done));
}

void Database::SetValue(const std::string& path, Json value, Done done) {
  Impl* d = impl_.get();
  d->Enqueue([d, path, value = std::move(value), done = std::move(done)] {
    std::string error;
    std::set<std::string> touched;
    // Subscriptions rerun before the completion is queued, so their handlers see the new value
    // before `done` is called.
    if (d->Guard([&] { touched = d->store->Set(SplitPath(path), value); }, error)) d->Changed(touched);
    d->Deliver([done, error] {
      if (done) done(error);
    });
  });
}

void Database::UpdateChildren(const std::string& path, Json paths, Done done) {
  Impl* d = impl_.get();
  d->Enqueue([d, path, paths = std::move(paths), done = std::move(done)] {
    std::string error;
    std::set<std::string> touched;
    if (d->Guard([&] { touched = d->store->Update(SplitPath(path), paths); }, error)) d->Changed(touched);
    d->Deliver([done, error] {
      if (done) done(error);
    });
  });
}

void Database::Increment(const std::string& path, int64_t by, OnCount done) {
  Impl* d = impl_.get();
  d->Enqueue([d, path, by, done = std::move(done)] {
    std::string error;
    std::set<std::string> touched;
    // Stays 0 when the call fails, so the callback has to look at the error first.
    int64_t value = 0;
    if (d->Guard([&] { value = d->store->Increment(SplitPath(path), by, touched); }, error)) d->Changed(touched);
    d->Deliver([done, error, value] {
      if (done) done(error, value);
    });
  });
}

SubscriptionId Database::Subscribe(Query query, OnReport onReport) {
  Impl* d = impl_.get();
  const SubscriptionId id = d->nextId++;
  // Registered before the job is queued, so the handler is in place whenever the first report
  // arrives.
  d->handlers[id] = std::move(onReport);
  d->Enqueue([d, id, query = std::move(query)] {
    auto& sub = d->subs[id];
    sub.query = query;
    // Not reachable now: the first report comes once the store is back.
    std::string error;
    // When this fails the subscription still stays in `subs`, and that is what makes Loop wake up
    // to retry the connection.
    if (d->store->IsConnected() || d->EnsureConnected(error)) d->RunSub(id, sub);
  });
  return id;
}

void Database::Unsubscribe(SubscriptionId id) {
  Impl* d = impl_.get();
  // Removing the handler takes effect at once: a report the worker posts later finds none and is
  // dropped. The worker's own entry goes through the queue, behind the Subscribe job that creates
  // it.
  d->handlers.erase(id);
  {
    std::lock_guard lk(d->dm);
    d->pending.erase(id);
  }
  d->Enqueue([d, id] { d->subs.erase(id); });
}

size_t Database::LiveSubscriptions() const { return impl_->handlers.size(); }

void Database::Pump() {
  Impl* d = impl_.get();
  if (synchronous_ && !d->stalled) {
    std::unique_lock lk(d->m);
    const auto bound = std::chrono::milliseconds(d->settings.answerWaitMs);
    if (!d->idle.wait_for(lk, bound, [d] { return d->inFlight == 0; })) {
      // Waiting on, frame after frame, would stall the script for as long as the database.
      d->stalled = true;
      Log().warn("database: {} has not answered for {} ms; the run goes on as offline until it does", address_,
                 d->settings.answerWaitMs);
    }
  }
  std::deque<Delivery> batch;
  {
    std::lock_guard lk(d->dm);
    // Swapping the queue out lets callbacks run without the lock, so they may make new requests.
    // Whatever is queued meanwhile waits for the next Pump.
    batch.swap(d->out);
  }
  for (auto& item : batch) {
    if (!item.sub) {
      item.fn();
      continue;
    }
    Report r;
    {
      std::lock_guard lk(d->dm);
      // The report is fetched only now, so one that replaced it after the swap is the one
      // delivered. No entry means the subscription ended in the meantime.
      auto it = d->pending.find(item.sub);
      if (it == d->pending.end()) continue;
      r = std::move(it->second);
      d->pending.erase(it);
    }
    auto h = d->handlers.find(item.sub);
    if (h == d->handlers.end()) continue;
    OnReport handler = h->second;  // a handler may end its own subscription
    if (handler) handler(r);
  }
}

bool Database::PumpUntil(const std::function<bool()>& predicate, double seconds) {
  const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Pumps before the time check, so the predicate is tested at least once even with zero
    // seconds.
    Pump();
    if (predicate()) return true;
    if (SteadyClock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {
std::unique_ptr<Database>& MainSlot() {
  static std::unique_ptr<Database> db;
  return db;
}
}  // namespace

Database* Main() { return MainSlot().get(); }
// Replacing or clearing the database destroys the old one here, which can block for up to
// kQuitWait while its worker finishes.
void SetMain(std::unique_ptr<Database> db) { MainSlot() = std::move(db); }
void PumpMain() {
  if (Database* d = Main()) d->Pump();
}

}  // namespace engine::db
