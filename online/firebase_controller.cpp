/*
 * Runs the game's online side as six behaviours on one actor: a starter that connects and reads
 * the admin counts, then the own record, opponents, leaderboard, attackers and the own-record
 * refresh. Apart from the starter, each pairs a trigger, which waits for its preconditions and
 * enables the behaviour, with a body that sends a request or subscribes and waits up to a
 * deadline. Results are published in StaticFirebase and SaveAttackers_static, where other triggers
 * look for them: the opponents' trigger needs the doll count, and those for leaderboard and
 * attackers need opponents. Developer operations and a state dump follow at the end.
 */
#include "online/firebase_controller.h"

#include <algorithm>
#include <limits>

#include "app/online_identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/save_records_world.h"
#include "app/social_login.h"
#include "engine/engine.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "islands/save_islands.h"
#include "online/opponent_names.h"
#include "online/pictures.h"
#include "raids/save_shield.h"

TARVELLE_REGISTER_COMPONENT(ActorFirebaseController);

using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;
using engine::db::Json;
using engine::db::Query;
using engine::db::Report;

// ---- requests and results ----------------------------------------------------

namespace firebase {

// Applied to each record that Entry reads. An icon longer than kMaxIconChars is swapped for
// iconEmpty instead of being cut, because shortened Base64 text no longer holds the whole picture;
// one of exactly kMaxIconChars stays.
void Sanitize(User& user) {
  user.name = engine::CapName(user.name);
  if (user.icon.size() > HelperFierbase::kMaxIconChars) user.icon = StaticFirebase::iconEmpty;
}

// Picks a random run of numbered records to read. The node follows from usersCount, and the count
// that bounds the draw is the one belonging to that node. A doll count of 0 puts the last number
// at -1 or lower, so the callers test Empty() before they query.
Window ChooseWindow(int64_t usersCount, int64_t dollsCount, int size, RandomGenerator& rng) {
  Window w;
  w.node = tree::NumberWindowNode(usersCount);
  const bool users = w.node == tree::kUsers;
  w.count = users ? usersCount : dollsCount;
  // The draw is made in 32 bits, so the limit is capped at the int32 maximum before the cast. A
  // limit of 0 or less skips the draw and starts at 0.
  const int64_t limit = std::min<int64_t>(tree::WindowDrawLimit(w.count, size), std::numeric_limits<int32_t>::max());
  w.r = limit > 0 ? rng.Range(0, static_cast<int32_t>(limit)) : 0;
  // WindowAfter is given the start and the size but not the count, so the end is capped
  // afterwards: with a count of 10, at number 10 for users and at 9 for dolls.
  w.range = tree::WindowAfter(w.r, size);
  // Users are numbered 1..count, dolls 0..count-1.
  w.range.last = std::min(w.range.last, users ? w.count : w.count - 1);
  return w;
}

Query WindowQuery(const Window& window, int size) {
  // At most one window's worth, even if numbers were ever given twice.
  return Query::Range(window.node, tree::kNumber, window.range.first, window.range.last, size);
}

// The last kLeaderboardSize records by gold are the richest ones. They are taken to arrive poorest
// first, which is why LeaderboardFrom walks them backwards.
Query LeaderboardQuery(int64_t usersCount) {
  return Query::Last(tree::LeaderboardNode(usersCount), tree::kGold, tree::kLeaderboardSize);
}

std::string UserPath(const std::string& idUnit) { return std::string(tree::kUsers) + "/" + idUnit; }

namespace {

// Gives nothing when FromTree rejects the value. The trip through text turns the database's Json
// into nlohmann::json, and the replace handler keeps bytes that are not valid UTF-8 from making
// dump throw.
std::optional<User> Entry(const Json& value) {
  auto u = userjson::FromTree(nlohmann::json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
  if (!u) return std::nullopt;
  Sanitize(*u);
  return u;
}

}  // namespace

// The number given here is the row's position among the readable records, not the one in the
// database: if the second of three children is unreadable, the first and third become 0 and 1.
// Houses are not carried over.
Users OpponentsFrom(const Snapshot& result) {
  Users out;
  for (const auto& child : result.children)
    if (auto u = Entry(child.value))
      out.emplace_back(static_cast<int64_t>(out.size()), u->icon, u->name, u->gold, u->level);
  return out;
}

// Puts the richest first while each number keeps the ascending position: golds 10, 20 and 30 come
// out as 30 with number 2, 20 with number 1 and 10 with number 0. Unreadable children are dropped
// beforehand, so they leave no gap.
Users LeaderboardFrom(const Snapshot& result) {
  std::vector<User> ascending;
  for (const auto& child : result.children)
    if (auto u = Entry(child.value)) ascending.push_back(*u);
  Users out;
  // The test comes before the decrement, so the body sees the unsigned index go down to 0 and not
  // wrap round.
  for (size_t p = ascending.size(); p-- > 0;) {
    const User& u = ascending[p];
    out.emplace_back(static_cast<int64_t>(p), u.icon, u.name, u.gold, u.level);
  }
  return out;
}

// Unlike opponents, attackers keep the whole record with its database number. Missing houses
// become an empty map, so readers of the list find the optional set.
Users AttackersFrom(const Snapshot& result) {
  Users out;
  for (const auto& child : result.children)
    if (auto u = Entry(child.value)) {
      if (!u->houses) u->houses = std::map<int, int32_t>{};
      out.push_back(std::move(*u));
    }
  return out;
}

// hadHouses is set before the record is parsed, so it is valid even when nothing is returned. A
// houses member that is not an object counts as none, and SaveLoadSelfBody then writes the houses
// anew.
std::optional<User> OwnRecordFrom(const Json& value, bool& hadHouses) {
  hadHouses = value.is_object() && value.contains(tree::kHouses) && value[tree::kHouses].is_object();
  return Entry(value);
}

// Takes a snapshot of the live assets for sending. Each asset, world 0 and each house is checked
// separately, so whatever does not exist yet keeps its default in Local.
Local ReadLocal() {
  Local l;
  if (DataSaveGame::inst) {
    l.gold = DataSaveGame::inst->valueGold;
    l.level = DataSaveGame::inst->numCityLevel;
  }
  if (DataGame::inst)
    if (auto w = DataGame::inst->dictWorld.find(0); w != DataGame::inst->dictWorld.end())
      for (size_t kind = 0; kind < l.levels.size(); ++kind)
        if (auto h = w->second.find(static_cast<int>(kind)); h != w->second.end() && h->second)
          l.levels[kind] = h->second->level;
  if (DataSaveIslands::inst) l.island = DataSaveIslands::inst->CurIslands();
  return l;
}

Json AllHouses(const Local& local) { return Json(userjson::HousesUpdate(userjson::HouseValues(local.levels, local.island))); }

// True once gold has drifted by more than kDriftGold either way, or the city level has risen. With
// a limit of, say, 100 and 1000 on record, 900 to 1100 sends nothing and 1101 does. A level below
// the recorded one does not count.
bool NeedsRefresh(const User& record, int64_t gold, int64_t level) {
  return record.gold + kDriftGold < gold || gold < record.gold - kDriftGold || record.level < level;
}

// Gold, level and the house entries are laid side by side in one object, so RefreshBody sends a
// single update and has a single answer to wait for.
Json RefreshUpdate(int64_t gold, int64_t level, const std::array<int32_t, 7>& levels) {
  Json j = Json::object();
  j[tree::kGold] = gold;
  j[tree::kLevel] = level;
  const Json houses = userjson::HousesUpdate(userjson::HouseValues(levels, 0), true);
  for (const auto& [path, value] : houses.items()) j[path] = value;
  return j;
}

}  // namespace firebase

// ---- the actor ---------------------------------------------------------------

namespace {

using A = ActorFirebaseController;

double Now() { return engine::Time::time; }

// The callback shares ownership of the flag, so an answer that comes after the waiting routine has
// given up still writes to live memory. The error is set before done, because done is what ends
// the wait.
engine::db::Done DoneInto(const RequestFlagPtr& f) {
  return [f](const std::string& error) {
    f->error = error;
    f->done = true;
  };
}

// Works like DoneInto but keeps the whole report; the error is copied out of it so that Failure
// serves both kinds of request.
engine::db::OnReport ReportInto(const RequestFlagPtr& f) {
  return [f](const Report& r) {
    f->report = r;
    f->error = r.error;
    f->done = true;
  };
}

// No wait on a request outlives kRequestTimeout. (Waits are written out at
// each co_await: this compiler mishandles temporaries made there by a call.)
double Deadline() { return Now() + A::kRequestTimeout; }

// A flag without an answer has an empty error too, so done is looked at first. The callers test
// both for the same reason.
std::string Failure(const RequestFlag& f) { return f.done ? f.error : std::string("no answer"); }

// Sets the time of the next try, then doubles the pause up to kRetryMax: a backoff of 4 at time
// 100 gives retryAt 104 and leaves 8 for the next failure. The triggers hold until retryAt.
void Backoff(double& retryAt, double& backoff) {
  retryAt = Now() + backoff;
  backoff = std::min(backoff * 2, A::kRetryMax);
}

// Gives 0 for a value that is no object, a missing key, a non-integer, or an unsigned number above
// the int64 maximum, which would not fit the result.
int64_t Int64Member(const Json& j, const char* key) {
  if (!j.is_object()) return 0;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return 0;
  return it->get<int64_t>();
}

std::shared_ptr<const SaveFirebase> Identity() { return StaticFirebase::saveFirebase.load(); }

// ---- start-up ----

Routine StarterBody(A* a) {
  // The first loop connects, the second reads the admin node. Each goes on until it succeeds, with
  // a pause that doubles up to kRetryMax; the second starts again from kRetryFirst.
  double backoff = A::kRetryFirst;
  for (;;) {
    // Every try has a new flag, so a late answer to the previous one lands in its own flag and is
    // not taken for an answer to this one.
    auto f = std::make_shared<RequestFlag>();
    // Asked for on each pass, so a client that is only created later is still found.
    engine::db::Database* db = engine::db::Main();
    if (db) {
      db->CheckDependencies(DoneInto(f));
      {
        const double until = Deadline();
    WaitUntil wait1{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait1);
  }
    } else {
      f->done = true;
      f->error = "no database client";
    }
    // Set after a failed or unanswered check as well: databaseAddressSet in Setup reads it, so the
    // login can go ahead while this loop keeps trying.
    a->dependencyAnswered = true;
    if (f->done && f->error.empty()) {
      a->app = db;
      a->dbRef = db;
      a->dbLink = db->Address();
      break;
    }
    engine::Log().error("database: dependency check failed: {}; trying again in {} s", Failure(*f), backoff);
    co_await WaitSeconds{backoff};
    backoff = std::min(backoff * 2, A::kRetryMax);
  }
  backoff = A::kRetryFirst;
  for (;;) {
    auto f = std::make_shared<RequestFlag>();
    a->dbRef->GetValue(tree::kAdmin, ReportInto(f));
    {
    const double until = Deadline();
    WaitUntil wait2{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait2);
  }
    if (f->done && f->error.empty()) {
      const Json& admin = f->report.snapshot.value;
      // A missing count is stored as 0. RandomEnemyTrigger and AttackersTrigger wait for a doll
      // count other than 0, so in that case they stay held back.
      StaticFirebase::dollsCount.store(Int64Member(admin, tree::kDollsCount));
      StaticFirebase::usersCount.store(Int64Member(admin, tree::kUsersCount));
      // The search is made only in an object. A key that is missing or not a string is published
      // as an empty text.
      const auto key = admin.is_object() ? admin.find(tree::kKeyAdmin) : admin.end();
      StaticFirebase::Publish(StaticFirebase::keyAdmin,
                              key != admin.end() && key->is_string() ? key->get<std::string>() : std::string());
      break;
    }
    engine::Log().warn("database: admin not read ({}); trying again in {} s", Failure(*f), backoff);
    co_await WaitSeconds{backoff};
    backoff = std::min(backoff * 2, A::kRetryMax);
  }
  co_await NextFrame{};
}

// ---- own record ----

bool IdentityFileLoaded() {
  // Serves as the condition of a wait, so it is tried again until it returns true. Each failing
  // path clears saveFirebase, so Identity() does not go on handing out an identity whose file is
  // gone or unreadable.
  std::filesystem::path file;
  if (!HelperSaving::GetPathSave("SaveFirebase", file)) {
    StaticFirebase::saveFirebase.store(nullptr);
    return false;
  }
  SaveFirebase s;
  if (!HelperSaving::Load(s, "SaveFirebase")) {
    StaticFirebase::saveFirebase.store(nullptr);
    return false;
  }
  // The push-ID names one record under "users": anything else is no identity.
  static const std::string kPushChars = FirebasePushIDGenerator::PUSH_CHARS;
  // idUnit becomes a path segment in UserPath, so it has to be non-empty, at most 64 characters
  // long and made of push-ID characters alone.
  if (s.idUnit.empty() || s.idUnit.size() > 64 || s.idUnit.find_first_not_of(kPushChars) != std::string::npos) {
    // The wait polls this function, so the static flag keeps the message from being repeated on
    // each poll.
    static bool logged = false;
    if (!logged) engine::Log().error("online identity: '{}' is not a push-ID; no online record", s.idUnit);
    logged = true;
    StaticFirebase::saveFirebase.store(nullptr);
    return false;
  }
  // A file written before names were capped registers the capped name.
  s.nameUnit = engine::CapName(s.nameUnit);
  // The capped name is only in memory at this point; it reaches the file with a later save, such
  // as the one in Register.
  StaticFirebase::Publish(StaticFirebase::saveFirebase, std::move(s));
  return true;
}

Routine SaveLoadSelfTrigger(ActorFirebaseController_SaveLoadSelf* s) {
  // The waits run one after another, and a condition once met is not looked at again. The load is
  // due when there is an address, a usable identity file and no own record yet, but not before
  // retryAt, which the body's Backoff sets.
  A* a = s->actor;
  co_await WaitUntil{[a] { return a->AddressSet(); }};
  co_await WaitUntil{IdentityFileLoaded};
  co_await WaitUntil{[] { return StaticFirebase::userSelf.load() == nullptr; }};
  co_await WaitUntil{[s] { return Now() >= s->retryAt; }};
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::firebase_SaveLoadUnit);
}

// The registration chain: each step once the one before has worked. The
// number comes from the server's counter, so it is never given twice.
Routine Register(A* a, SaveFirebase identity, std::shared_ptr<bool> ok) {
  *ok = false;
  // The identity is taken by value and ok is shared, so both stay valid while this coroutine is
  // suspended. ok turns true only at the very end; each early co_return below therefore counts as
  // a failure, and SaveLoadSelfBody backs off.
  auto f = std::make_shared<RequestFlag>();
  a->dbRef->Increment(std::string(tree::kAdmin) + "/" + tree::kUsersCount, 1, [f](const std::string& e, int64_t v) {
    f->error = e;
    f->value = v;
    f->done = true;
  });
  {
    const double until = Deadline();
    WaitUntil wait3{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait3);
  }
  if (!f->done || !f->error.empty()) {
    engine::Log().error("registration: no number ({}); the next try registers again", Failure(*f));
    co_return;
  }
  // The counter's new value is both this player's number and the user count: after 41 users the
  // increment gives 42, which fits the 1..count numbering in ChooseWindow. A try that fails
  // further down has used up its number, and the next one takes another.
  const int64_t number = f->value;
  StaticFirebase::usersCount.store(number);
  const firebase::Local local = firebase::ReadLocal();
  const User user(number, identity.iconUnit, identity.nameUnit, local.gold, local.level);
  const std::string path = firebase::UserPath(identity.idUnit);

  // Each step gets its own flag. The old one already has done set and would end the next wait at
  // once.
  f = std::make_shared<RequestFlag>();
  a->dbRef->SetRawJsonValue(path, userjson::RegistrationText(user), DoneInto(f));
  {
    const double until = Deadline();
    WaitUntil wait4{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait4);
  }
  if (!f->done || !f->error.empty()) {
    engine::Log().error("registration: record not written ({})", Failure(*f));
    co_return;
  }
  f = std::make_shared<RequestFlag>();
  // The levels are read again instead of being taken from local, since the game went on running
  // during the wait.
  a->dbRef->UpdateChildren(path, firebase::AllHouses(firebase::ReadLocal()), DoneInto(f));
  {
    const double until = Deadline();
    WaitUntil wait5{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait5);
  }
  if (!f->done || !f->error.empty()) {
    engine::Log().error("registration: houses not written ({})", Failure(*f));
    co_return;
  }
  // Written here, on the main thread, like every other write of the file.
  identity.onSaveFirebase = true;
  // A set onSaveFirebase makes SaveLoadSelfBody skip this chain, so it is saved only after the
  // number, the record and the houses have all gone through.
  HelperSaving::Save(identity, "SaveFirebase");
  StaticFirebase::Publish(StaticFirebase::saveFirebase, identity);
  engine::Log().info("registration: {} is player {}", identity.nameUnit, number);
  // The mark is written as ever; nothing in the game reads a right from it.
  if (!StaticFirebase::keyAdminName.empty() && identity.nameUnit == StaticFirebase::keyAdminName) {
    f = std::make_shared<RequestFlag>();
    a->dbRef->SetValue(std::string(tree::kAdmin) + "/" + tree::kKeyAdmin, identity.idUnit, DoneInto(f));
    {
    const double until = Deadline();
    WaitUntil wait6{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait6);
  }
    // A failure is only logged: the player is registered by now, and the chain does not have to
    // run again for this.
    if (!f->done || !f->error.empty()) engine::Log().warn("registration: keyAdmin not written ({})", Failure(*f));
  }
  *ok = true;
}

Routine SaveLoadSelfBody(ActorFirebaseController_SaveLoadSelf* s) {
  A* a = s->actor;
  co_await NextFrame{};
  co_await WaitSeconds{0.7};
  const auto identity = Identity();
  if (!identity) co_return;
  bool registered = false;
  if (!identity->onSaveFirebase) {
    auto ok = std::make_shared<bool>(false);
    // The whole chain is awaited here; ok carries its outcome back.
    const RoutineHandle chain = a->layer->Run(Register(a, *identity, ok));
    co_await chain;
    if (!*ok) {
      Backoff(s->retryAt, s->backoff);
      co_return;
    }
    registered = true;
  }
  // The handler below may send the houses through ReadLocal, which takes the levels from DataGame.
  co_await WaitUntil{[] { return DataGame::inst != nullptr; }};

  auto arrived = std::make_shared<RequestFlag>();
  // The subscription goes on after this routine has ended, so the handler holds the actor through
  // a Ref and checks it on each report.
  engine::Ref<A> self = a;
  const std::string id = Identity()->idUnit;
  a->Resubscribe(a->subOwn, Query::Node(firebase::UserPath(id)), [self, arrived, id](const Report& r) {
    A* c = self.Get();
    if (!c) return;
    // Neither an error nor an unreadable record sets arrived. The subscription stays, so a later
    // report may still succeed; otherwise the wait below runs to its deadline.
    if (!r.Ok()) {
      engine::Log().error("own record: {}", r.error);
      return;
    }
    if (!r.snapshot.Exists()) {
      // The record is gone from the server: the identity registers again.
      engine::Log().warn("own record {} is not in the database; it is registered again", id);
      // Acts only while the published identity is still this one and still marked as registered,
      // so a repeated report changes nothing. The published object is shared and const, hence the
      // copy.
      if (auto cur = Identity(); cur && cur->idUnit == id && cur->onSaveFirebase) {
        SaveFirebase again = *cur;
        again.onSaveFirebase = false;
        HelperSaving::Save(again, "SaveFirebase");
        StaticFirebase::Publish(StaticFirebase::saveFirebase, again);
      }
      // Ends the wait with an error, so the body backs off; a run that follows finds the mark
      // cleared and goes through Register.
      arrived->error = "missing";
      arrived->done = true;
      return;
    }
    bool hadHouses = false;
    auto user = firebase::OwnRecordFrom(r.snapshot.value, hadHouses);
    if (!user) {
      engine::Log().error("own record {} is not a record", id);
      return;
    }
    // Each good report replaces the published record, so RefreshTrigger takes its copy from the
    // latest one.
    StaticFirebase::Publish(StaticFirebase::userSelf, std::move(*user));
    if (hadHouses || !c->dbRef) {
      arrived->done = true;
      return;
    }
    // A record without houses gets them from the live game. arrived is set once that write is
    // answered, even if it failed, because the record itself has been read.
    c->dbRef->UpdateChildren(firebase::UserPath(id), firebase::AllHouses(firebase::ReadLocal()),
                             [arrived](const std::string& e) {
                               if (!e.empty()) engine::Log().warn("own record: houses not written ({})", e);
                               arrived->done = true;
                             });
  });
  {
    const double until = Deadline();
    WaitUntil wait7{[arrived, until] { return arrived->done || Now() >= until; }};
    co_await std::move(wait7);
  }
  if (!arrived->done || !arrived->error.empty()) {
    if (!arrived->done) engine::Log().warn("own record: no answer; asked again later");
    Backoff(s->retryAt, s->backoff);
    co_return;
  }
  // The pause goes back to its first length only after the record has really been read.
  s->backoff = A::kRetryFirst;
  // Registering changed usersCount, from which LeaderboardQuery picks its node, so the board is
  // read again without waiting for LeaderboardTrigger.
  if (registered) UtilsProcessor::EnableBehaviour(a->entity, EnumAI::firebase_LoadLeaderboard);
}

// ---- opponents ----

Routine RandomEnemyTrigger(ActorFirebaseController_LoadRandomEnemy* s) {
  // Waits for a doll count from the admin read and for an empty opponent list. onStop holds the
  // trigger after an answer; without it, an answer with no rows would leave the list empty and
  // start the read over and over.
  A* a = s->actor;
  co_await WaitUntil{[a] { return a->AddressSet(); }};
  co_await WaitUntil{[] { return StaticFirebase::dollsCount.load() != 0; }};
  co_await WaitUntil{[] { return StaticFirebase::listRandomUsersEnemy.load()->empty(); }};
  co_await WaitUntil{[s] { return !s->onStop; }};
  co_await WaitUntil{[s] { return Now() >= s->retryAt; }};
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::firebase_LoadRandomEnemy);
}

Routine RandomEnemyBody(ActorFirebaseController_LoadRandomEnemy* s) {
  A* a = s->actor;
  const auto w = firebase::ChooseWindow(StaticFirebase::usersCount.load(), StaticFirebase::dollsCount.load(),
                                        tree::kOpponentsWindow, Rand::Set);
  if (w.Empty()) {
    // Nothing to read: the list stays empty for this run.
    StaticFirebase::Publish(StaticFirebase::listRandomUsersEnemy, firebase::Users{});
    s->onStop = true;
    co_return;
  }
  // Only failures go into this flag. Success is told by onStop, which stays set after the run for
  // the trigger to see.
  auto failed = std::make_shared<RequestFlag>();
  a->Resubscribe(a->subOpponents, firebase::WindowQuery(w, tree::kOpponentsWindow), [s, failed](const Report& r) {
    if (!r.Ok()) {
      engine::Log().debug("opponents: {}", r.error);
      failed->error = r.error;
      failed->done = true;
      return;
    }
    auto list = firebase::OpponentsFrom(r.snapshot);
    for (const auto& u : list) engine::Log().debug("opponent {} gold {}", u.name, u.gold);
    // The subscription stays live, so later reports replace the list too.
    StaticFirebase::Publish(StaticFirebase::listRandomUsersEnemy, std::move(list));
    s->onStop = true;
  });
  const double until = Deadline();
  WaitUntil wait8{[s, failed, until] { return s->onStop || failed->done || Now() >= until; }};
  co_await std::move(wait8);
  // The subscription is left in place, so a late answer can still fill the list and set onStop. If
  // the body runs again, Resubscribe replaces it.
  if (!s->onStop) {
    engine::Log().warn("opponents: not read ({}); asked again later", Failure(*failed));
    Backoff(s->retryAt, s->backoff);
  }
  co_await NextFrame{};
}

// ---- leaderboard ----

Routine LeaderboardTrigger(ActorFirebaseController_LoadLeaderboard* s) {
  A* a = s->actor;
  co_await WaitUntil{[a] { return a->AddressSet(); }};
  // An answer with no rows is still an answer: the live subscription reports when rows come.
  co_await WaitUntil{[s] {
    // All three are tested in the same poll: opponents are in, the board is empty and no answer
    // has been taken. As separate waits, an early condition could change while a later one was
    // still pending.
    return !StaticFirebase::listRandomUsersEnemy.load()->empty() && StaticFirebase::listLeaderboard.load()->empty() &&
           !s->reported;
  }};
  co_await WaitUntil{[s] { return Now() >= s->retryAt; }};
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::firebase_LoadLeaderboard);
}

Routine LeaderboardBody(ActorFirebaseController_LoadLeaderboard* s) {
  A* a = s->actor;
  // SaveLoadSelfBody can enable this directly while an older board is still published, so the list
  // and the reported mark are both cleared before the new query.
  StaticFirebase::Publish(StaticFirebase::listLeaderboard, firebase::Users{});
  s->reported = false;
  co_await NextFrame{};
  auto failed = std::make_shared<RequestFlag>();
  a->Resubscribe(a->subLeaderboard, firebase::LeaderboardQuery(StaticFirebase::usersCount.load()),
                 [s, failed](const Report& r) {
                   if (!r.Ok()) {
                     engine::Log().error("leaderboard: {}", r.error);
                     engine::Log().debug("leaderboard: not read");
                     failed->error = r.error;
                     failed->done = true;
                     return;
                   }
                   auto list = firebase::LeaderboardFrom(r.snapshot);
                   for (const auto& u : list) engine::Log().debug("leaderboard gold {}", u.gold);
                   StaticFirebase::Publish(StaticFirebase::listLeaderboard, std::move(list));
                   s->reported = true;
                 });
  const double until = Deadline();
  WaitUntil wait9{[s, failed, until] { return s->reported || failed->done || Now() >= until; }};
  co_await std::move(wait9);
  // Without an answer reported stays false, so the trigger can pass again once retryAt is reached.
  if (!s->reported) {
    engine::Log().warn("leaderboard: not read ({}); asked again later", Failure(*failed));
    Backoff(s->retryAt, s->backoff);
  }
  co_await NextFrame{};
}

// ---- attackers ----

Routine AttackersTrigger(ActorFirebaseController_LoadAttackers* s) {
  A* a = s->actor;
  co_await WaitUntil{[a] { return a->AddressSet(); }};
  co_await WaitUntil{[] {
    return StaticFirebase::dollsCount.load() != 0 && !StaticFirebase::listRandomUsersEnemy.load()->empty();
  }};
  // Besides the doll count and opponents, the read needs at least one entry in the shield's
  // defenses. Until then no attackers are fetched.
  co_await WaitUntil{[] { return DataSaveShield::inst && !DataSaveShield::inst->defenses.empty(); }};
  co_await WaitUntil{[] {
    const auto list = SaveAttackers_static::listAttackers.load();
    return !list || list->empty();
  }};
  // nextStep is set by an answer and by an empty window. It keeps a list that came back empty from
  // starting another read.
  co_await WaitUntil{[s] { return !s->nextStep; }};
  co_await WaitUntil{[s] { return Now() >= s->retryAt; }};
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::firebase_LoadAttackers);
}

Routine AttackersBody(ActorFirebaseController_LoadAttackers* s) {
  A* a = s->actor;
  engine::Log().debug("attackers: reading");
  // This draw is separate from the one for opponents, so the two windows may overlap.
  const auto w = firebase::ChooseWindow(StaticFirebase::usersCount.load(), StaticFirebase::dollsCount.load(),
                                        tree::kAttackersWindow, Rand::Set);
  if (w.Empty()) {
    SaveAttackers_static::listAttackers.store(std::make_shared<const firebase::Users>());
    s->nextStep = true;
    co_return;
  }
  auto failed = std::make_shared<RequestFlag>();
  a->Resubscribe(a->subAttackers, firebase::WindowQuery(w, tree::kAttackersWindow), [s, failed](const Report& r) {
    if (!r.Ok()) {
      engine::Log().error("attackers: {}", r.error);
      failed->error = r.error;
      failed->done = true;
      return;
    }
    auto list = firebase::AttackersFrom(r.snapshot);
    for (const auto& u : list) engine::Log().debug("attacker {} number {}", u.name, u.number);
    SaveAttackers_static::listAttackers.store(std::make_shared<const firebase::Users>(std::move(list)));
    s->nextStep = true;
  });
  const double until = Deadline();
  WaitUntil wait10{[s, failed, until] { return s->nextStep || failed->done || Now() >= until; }};
  co_await std::move(wait10);
  if (!s->nextStep) {
    engine::Log().warn("attackers: not read ({}); asked again later", Failure(*failed));
    Backoff(s->retryAt, s->backoff);
  }
  co_await NextFrame{};
}

// ---- own-record refresh ----

Routine RefreshTrigger(ActorFirebaseController_actualizationSelfDataBase* s) {
  A* a = s->actor;
  // The refresh comes after the other reads: opponents, leaderboard and the own record must be in
  // before anything is compared.
  co_await WaitUntil{[a] { return a->AddressSet(); }};
  co_await WaitUntil{[] {
    return !StaticFirebase::listRandomUsersEnemy.load()->empty() && !StaticFirebase::listLeaderboard.load()->empty();
  }};
  co_await WaitUntil{[] { return StaticFirebase::userSelf.load() != nullptr; }};
  co_await WaitUntil{[s] { return Now() >= s->retryAt; }};
  // Works on a private copy: the gold and level to send are written into it below, while the
  // published record keeps what the database reported. After a failed write the difference is
  // therefore still there and starts the next try.
  s->user = *StaticFirebase::userSelf.load();
  // Three comparisons a frame; the houses are read only when something is sent.
  co_await WaitUntil{[s] {
    const DataSaveGame* g = DataSaveGame::inst.get();
    // While there is no save asset the comparison is skipped and the wait goes on.
    return g && firebase::NeedsRefresh(s->user, g->valueGold, g->numCityLevel);
  }};
  const auto l = firebase::ReadLocal();
  s->user.gold = l.gold;
  s->user.level = l.level;
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::actualizationSelfDataBase);
}

Routine RefreshBody(ActorFirebaseController_actualizationSelfDataBase* s) {
  A* a = s->actor;
  const auto identity = Identity();
  if (!identity) co_return;
  auto f = std::make_shared<RequestFlag>();
  // Gold and level are the values the trigger stored, while the house levels are read at the
  // moment of sending.
  a->dbRef->UpdateChildren(firebase::UserPath(identity->idUnit),
                           firebase::RefreshUpdate(s->user.gold, s->user.level, firebase::ReadLocal().levels),
                           DoneInto(f));
  {
    const double until = Deadline();
    WaitUntil wait11{[f, until] { return f->done || Now() >= until; }};
    co_await std::move(wait11);
  }
  if (!f->done || !f->error.empty()) {
    // The values are sent again once the database answers, not every frame meanwhile.
    engine::Log().warn("own record: refresh not written ({}); tried again later", Failure(*f));
    Backoff(s->retryAt, s->backoff);
  } else {
    s->backoff = A::kRetryFirst;
  }
}

}  // namespace

// The starter has no trigger, and its behaviour captures the actor instead of this object, because
// StarterBody keeps no state on the behaviour.
void ActorFirebaseController_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [a = actor](Entity, Entity, BehAction) { return StarterBody(a); };
}

// name has to be the value that SaveLoadSelfTrigger passes to EnableBehaviour; the same pairing
// holds for the Set methods below. Trigger and body both get this object and share retryAt and
// backoff through it.
void ActorFirebaseController_SaveLoadSelf::Set() {
  name = EnumAI::firebase_SaveLoadUnit;
  onepunchBeh = true;
  trigger = [this](Entity, EnumAI) { return SaveLoadSelfTrigger(this); };
  behaviour = [this](Entity, Entity, BehAction) { return SaveLoadSelfBody(this); };
}

void ActorFirebaseController_LoadRandomEnemy::Set() {
  name = EnumAI::firebase_LoadRandomEnemy;
  onepunchBeh = true;
  trigger = [this](Entity, EnumAI) { return RandomEnemyTrigger(this); };
  behaviour = [this](Entity, Entity, BehAction) { return RandomEnemyBody(this); };
}

void ActorFirebaseController_LoadLeaderboard::Set() {
  name = EnumAI::firebase_LoadLeaderboard;
  trigger = [this](Entity, EnumAI) { return LeaderboardTrigger(this); };
  behaviour = [this](Entity, Entity, BehAction) { return LeaderboardBody(this); };
}

void ActorFirebaseController_LoadAttackers::Set() {
  name = EnumAI::firebase_LoadAttackers;
  onepunchBeh = true;
  trigger = [this](Entity, EnumAI) { return AttackersTrigger(this); };
  behaviour = [this](Entity, Entity, BehAction) { return AttackersBody(this); };
}

void ActorFirebaseController_actualizationSelfDataBase::Set() {
  name = EnumAI::actualizationSelfDataBase;
  trigger = [this](Entity, EnumAI) { return RefreshTrigger(this); };
  behaviour = [this](Entity, Entity, BehAction) { return RefreshBody(this); };
}

void ActorFirebaseController::Setup() {
  ParentActorAI::Setup();
  single = this;
  // The login makes the identity once the client is set up, or once it is
  // known not to be (the identity needs no server).
  ActorFacebookManager::databaseAddressSet = [] {
    // With no controller left the answer is true, so the login does not wait for a client that
    // nobody would set up.
    A* c = single.Get();
    return !c || c->AddressSet() || c->dependencyAnswered;
  };
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_SaveLoadSelf>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_LoadRandomEnemy>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_LoadLeaderboard>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_LoadAttackers>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFirebaseController_actualizationSelfDataBase>(this));
}

void ActorFirebaseController::HandleEnable() {
  // Tick only serves the developers' J key, so a normal run does not register it.
  if (engine::Engine::Get().Options().developer) RegisterTick();
}

void ActorFirebaseController::HandleDisable() { UnregisterTick(); }

void ActorFirebaseController::OnDestroy() {
  // Handlers hold bare pointers to the behaviours, so the subscriptions end before the base class
  // is torn down. Slots that were never used hold 0 and are passed over.
  for (auto* slot : {&subOwn, &subOpponents, &subLeaderboard, &subAttackers, &subTest, &subTestLeaderboard})
    Unsubscribe(*slot);
  ParentActorAI::OnDestroy();
}

void ActorFirebaseController::Tick() {
  if (!engine::Engine::Get().Options().developer) return;
  if (engine::Input::KeyDown("J")) GetTestCreate();
}

void ActorFirebaseController::Resubscribe(engine::db::SubscriptionId& slot, const engine::db::Query& query,
                                          engine::db::OnReport handler) {
  // The slot's old subscription ends first, so a slot has at most one live subscription. Without
  // dbRef nothing is subscribed and the slot stays 0.
  Unsubscribe(slot);
  if (dbRef) slot = dbRef->Subscribe(query, std::move(handler));
}

void ActorFirebaseController::Unsubscribe(engine::db::SubscriptionId& slot) {
  // An id means something only to the client that gave it. If that client is no longer the main
  // one, the pointer is not used and only the slot is cleared.
  if (slot && dbRef && engine::db::Main() == dbRef) dbRef->Unsubscribe(slot);
  slot = 0;
}

// ---- developer operations ------------------------------------------------------

bool ActorFirebaseController::DeveloperAllowed(const char* operation) {
  // Gate for the operations below: a refused call logs the operation's name, and the caller
  // returns without touching the database.
  if (engine::Engine::Get().Options().developer) return true;
  engine::Log().warn("{}: a developer operation; start the game with --developer", operation);
  return false;
}

namespace {
std::string DummyIcon() { return engine::Base64Encode(SocialPicture::Fallback()); }
}  // namespace

void ActorFirebaseController::GetTestCreate() {
  if (!DeveloperAllowed("GetTestCreate") || !dbRef) return;
  // This is a subscription and not a single read, so later changes of the record are logged as
  // well. Pressing J again replaces it.
  Resubscribe(subTest, Query::Node(std::string(tree::kTest) + "/ttttttz"), [](const Report& r) {
    if (!r.Ok()) {
      engine::Log().error("test record: {}", r.error);
      return;
    }
    const Json& v = r.snapshot.value;
    // Without a houses object, or without island in it, null is logged.
    const Json island = v.is_object() && v.contains(tree::kHouses) && v[tree::kHouses].is_object()
                            ? v[tree::kHouses].value("island", Json())
                            : Json();
    engine::Log().info("test record: island {}", island.dump());
  });
}

void ActorFirebaseController::TestCreate() {
  if (!DeveloperAllowed("TestCreate") || !dbRef) return;
  const std::string path = std::string(tree::kTest) + "/ttttttz";
  const User user(123, DummyIcon(), "test", 100000, 31);
  // The callback keeps the client pointer instead of the actor and compares it with Main() before
  // using it, since the client may have changed by the time the answer comes.
  engine::db::Database* db = dbRef;
  db->SetRawJsonValue(path, userjson::RegistrationText(user), [db, path](const std::string& e) {
    if (!e.empty()) {
      engine::Log().error("test record: {}", e);
      return;
    }
    std::map<int, int32_t> houses;
    for (int i = 0; i < tree::kHouseCount; ++i) houses[i] = i == tree::kIslandIndex ? 2 : 0;
    if (engine::db::Main() == db) db->UpdateChildren(path, Json(userjson::HousesUpdate(houses)), nullptr);
  });
}

// Draws an island and seven house levels at random for the given id and sends only those, not the
// record's other members.
void ActorFirebaseController::addCreate0(const std::string& id) {
  if (!DeveloperAllowed("addCreate0") || !dbRef) return;
  std::map<int, int32_t> houses;
  houses[tree::kIslandIndex] = Rand::Set.Range(0, 2);
  for (int kind = 0; kind < 7; ++kind) houses[kind] = Rand::Set.Range(1, 6);
  dbRef->UpdateChildren(firebase::UserPath(id), Json(userjson::HousesUpdate(houses)), [](const std::string& e) {
    if (!e.empty()) engine::Log().error("addCreate0: {}", e);
  });
}

void ActorFirebaseController::OnLoadLeaderBoard() {
  if (!DeveloperAllowed("OnLoadLeaderBoard") || !dbRef) return;
  // This test asks under users for the top 10 by gold, where the game's own query leaves the node
  // to LeaderboardNode.
  Resubscribe(subTestLeaderboard, Query::Last(tree::kUsers, tree::kGold, 10), [](const Report& r) {
    if (!r.Ok()) {
      engine::Log().error("leaderboard test: {}", r.error);
      return;
    }
    // Walked from the back, so the richest come first. The rows do not pass through Sanitize, so
    // names are logged as FromTree gives them.
    for (auto it = r.snapshot.children.rbegin(); it != r.snapshot.children.rend(); ++it) {
      const auto u = userjson::FromTree(nlohmann::json::parse(it->value.dump(-1, ' ', false, Json::error_handler_t::replace)));
      if (!u) continue;
      engine::Log().info("{} {} {}", it->key, u->name, u->gold);
      HelperFierbase::Decode(u->icon);  // decoded and not used
    }
  });
}

namespace {

Routine SeedDolls(engine::Ref<A> self) {
  engine::Log().info("dolls: seeding starts");
  const std::string icon = DummyIcon();
  for (size_t i = 0; i < StaticName::nameList.size(); ++i) {
    // Looked up on every pass, because the actor may go or lose its client during the pause; the
    // seeding then simply stops.
    A* a = self.Get();
    if (!a || !a->dbRef) co_return;
    DollSeed seed = DollSeeder::Make(static_cast<int64_t>(i), StaticName::nameList[i], icon);
    engine::db::Database* db = a->dbRef;
    const std::string path = std::string(tree::kDolls) + "/" + seed.key;
    Json houses = Json(seed.houses);
    // The houses are sent from the answer to the record's write, so a doll whose record failed
    // gets none. houses is copied into the callback because seed is gone by then.
    db->SetRawJsonValue(path, seed.record.dump(), [db, path, houses](const std::string& e) {
      if (!e.empty() || engine::db::Main() != db) return;
      db->UpdateChildren(path, houses, [path](const std::string& e2) {
        engine::Log().debug("dolls: {} {}", path, e2.empty() ? "written" : e2);
      });
    });
    // Spreads the writes out: 500 names would take about 100 seconds. The loop does not wait for
    // the answers.
    co_await WaitSeconds{0.2};
  }
  engine::Log().info("dolls: seeding done");
  co_await WaitSeconds{0.1};
}

}  // namespace

engine::RoutineHandle ActorFirebaseController::CoWait() {
  // A refused call or a missing layer gives back an empty handle, and no routine is started.
  if (!DeveloperAllowed("CoWait") || !layer) return {};
  return layer->Run(SeedDolls(this));
}

// ---- the state dump --------------------------------------------------------------

namespace {

// Icon and houses are left out, which keeps a row of the dump short.
nlohmann::ordered_json Row(const User& u) {
  return {{"number", u.number}, {"name", u.name}, {"gold", u.gold}, {"level", u.level}};
}

// A null list gives the same empty array as a list with no rows.
nlohmann::ordered_json Rows(const std::shared_ptr<const firebase::Users>& list) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (list)
    for (const auto& u : *list) rows.push_back(Row(u));
  return rows;
}

// Without a client, backend, address and listener are null, connected is false and subscriptions
// is 0. The counts and lists come from the published values either way.
nlohmann::ordered_json DatabaseState() {
  nlohmann::ordered_json j;
  engine::db::Database* db = engine::db::Main();
  j["backend"] = db ? nlohmann::ordered_json(engine::db::ToString(db->GetBackend())) : nlohmann::ordered_json();
  j["address"] = db ? nlohmann::ordered_json(db->Address()) : nlohmann::ordered_json();
  j["connected"] = db && db->Connected();
  // A server's change listener: "connecting", "listening" or "away"; null without one.
  const std::string listener = db ? db->ListenerState() : std::string();
  j["listener"] = listener.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(listener);
  j["usersCount"] = StaticFirebase::usersCount.load();
  j["dollsCount"] = StaticFirebase::dollsCount.load();
  const auto self = StaticFirebase::userSelf.load();
  j["self"] = self ? Row(*self) : nlohmann::ordered_json();
  j["opponents"] = Rows(StaticFirebase::listRandomUsersEnemy.load());
  j["attackers"] = Rows(SaveAttackers_static::listAttackers.load());
  j["leaderboard"] = Rows(StaticFirebase::listLeaderboard.load());
  j["subscriptions"] = db ? db->LiveSubscriptions() : 0;
  return j;
}

// The comma expression drops the result of Register, so the constant serves only to make the call
// run during static initialisation.
const bool registered = (engine::StateDump::Register("database", DatabaseState), true);

}  // namespace
