#pragma once
// The one actor that talks to the online database: it connects, reads the
// admin counters, registers the player's record once the player has an online
// identity, keeps the own record current, and reads opponents, attackers and
// the leaderboard into the holders of online_records.h.
//
// The database delivers every answer on the main thread (engine/database.h).
// Each request is waited for through a flag of its own and never for ever: a
// database that is down, slow or failing leaves the lists empty, and the
// states try again with growing pauses until it answers.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/text.h"
#include "framework/actor_bases.h"
#include "framework/random.h"
#include "online/online_records.h"

namespace firebase {

using engine::db::Json;
using engine::db::Query;
using engine::db::Snapshot;
using Users = std::vector<User>;

// Other players' records are outside input.
inline constexpr size_t kMaxNameChars = engine::kMaxNameChars;
// Control characters go, the name is cut to kMaxNameChars characters, and an
// icon larger than a picture may be becomes the empty icon.
void Sanitize(User& user);

// A window of registration numbers on "users" or "dolls".
struct Window {
  std::string node;
  int64_t count = 0;
  int64_t r = 0;
  tree::NumberRange range;
  bool Empty() const { return range.last < range.first; }
};
// Node and count by the thresholds; r drawn in [0, count - size - 1) when that
// holds any number (else 0, with no draw); the window then keeps to the
// numbers the table has (users 1..count, dolls 0..count-1).
Window ChooseWindow(int64_t usersCount, int64_t dollsCount, int size, RandomGenerator& rng);
Query WindowQuery(const Window& window, int size);
Query LeaderboardQuery(int64_t usersCount);
std::string UserPath(const std::string& idUnit);

// Results as the lists hold them.
Users OpponentsFrom(const Snapshot& result);    // number = position, ascending; no houses
Users LeaderboardFrom(const Snapshot& result);  // richest first; number = position in ascending gold
Users AttackersFrom(const Snapshot& result);    // own numbers; houses filled (empty when none)
// The own record; hadHouses tells whether it holds a "houses" object.
std::optional<User> OwnRecordFrom(const Json& value, bool& hadHouses);

// The game's values for the record, read on the main thread.
struct Local {
  int64_t gold = 0;
  int64_t level = 0;
  std::array<int32_t, 7> levels{};
  int32_t island = 0;
};
Local ReadLocal();
// The eight house values (registration, and an own record without houses).
Json AllHouses(const Local& local);

// The drift rule: gold off by more than 3000, or the city level above the record's.
inline constexpr int32_t kDriftGold = 3000;
bool NeedsRefresh(const User& record, int64_t gold, int64_t level);
// Gold, level and six houses; never "houses/island" nor "houses/working".
Json RefreshUpdate(int64_t gold, int64_t level, const std::array<int32_t, 7>& levels);

}  // namespace firebase

// What a state waits for: one request's answer, or one subscription's first report.
struct RequestFlag {
  bool done = false;
  std::string error;
  int64_t value = 0;
  engine::db::Report report;
};
using RequestFlagPtr = std::shared_ptr<RequestFlag>;

class ActorFirebaseController : public ParentActorAI<ActorFirebaseController> {
 public:
  engine::db::Database* app = nullptr;    // the client, once the dependency check passed
  engine::db::Database* dbRef = nullptr;  // the tree's root; every request goes through it
  std::string dbLink;                     // the endpoint, without credentials

  // A wait on one request gives up after this long (game seconds).
  static constexpr double kRequestTimeout = 20.0;
  static constexpr double kRetryFirst = 1.0;
  static constexpr double kRetryMax = 30.0;

  bool AddressSet() const { return app != nullptr && !dbLink.empty(); }
  // The first dependency check has answered, either way: the login waits no longer.
  bool dependencyAnswered = false;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void OnDestroy() override;
  // Developer keys: J subscribes to the test record (H does nothing).
  void Tick() override;

  // One live subscription per read: asking again replaces it.
  void Resubscribe(engine::db::SubscriptionId& slot, const engine::db::Query& query, engine::db::OnReport handler);
  void Unsubscribe(engine::db::SubscriptionId& slot);

  engine::db::SubscriptionId subOwn = 0, subOpponents = 0, subLeaderboard = 0, subAttackers = 0;
  engine::db::SubscriptionId subTest = 0, subTestLeaderboard = 0;

  // Developer operations; they refuse to run without the developer switch.
  static bool DeveloperAllowed(const char* operation);
  void GetTestCreate();
  void TestCreate();
  void addCreate0(const std::string& id);
  void OnLoadLeaderBoard();
  // Writes every name of the name table under "dolls", one every 0.2 s.
  engine::RoutineHandle CoWait();
};

struct ActorFirebaseController_starter : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_starter(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
};

struct ActorFirebaseController_SaveLoadSelf : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_SaveLoadSelf(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
  double retryAt = 0, backoff = ActorFirebaseController::kRetryFirst;
};

struct ActorFirebaseController_LoadRandomEnemy : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_LoadRandomEnemy(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
  bool onStop = false;  // set by every report; never cleared
  double retryAt = 0, backoff = ActorFirebaseController::kRetryFirst;
};

struct ActorFirebaseController_LoadLeaderboard : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_LoadLeaderboard(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
  bool reported = false;  // the live subscription has answered (even with nothing)
  double retryAt = 0, backoff = ActorFirebaseController::kRetryFirst;
};

struct ActorFirebaseController_LoadAttackers : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_LoadAttackers(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
  bool nextStep = false;  // set by every report; never cleared
  double retryAt = 0, backoff = ActorFirebaseController::kRetryFirst;
};

struct ActorFirebaseController_actualizationSelfDataBase : GenericBeh<ActorFirebaseController> {
  explicit ActorFirebaseController_actualizationSelfDataBase(ActorFirebaseController* a) : GenericBeh(a) { Set(); }
  void Set();
  User user;  // the own record the drift is measured from
  double retryAt = 0, backoff = ActorFirebaseController::kRetryFirst;
};
