#pragma once
// The shape of the shared online database, the JSON form of a `User` record,
// and the holders through which the database thread hands its results to the
// screens.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save_records.h"
#include "online/save_attackers.h"

namespace tree {

// Nodes and members of the database.
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kUsersCount = "usersCount";
inline constexpr const char* kDollsCount = "dollsCount";
inline constexpr const char* kKeyAdmin = "keyAdmin";
inline constexpr const char* kUsers = "users";
inline constexpr const char* kDolls = "dolls";
inline constexpr const char* kTest = "test";

inline constexpr const char* kNumber = "number";
inline constexpr const char* kIcon = "icon";
inline constexpr const char* kName = "name";
inline constexpr const char* kGold = "gold";
inline constexpr const char* kLevel = "level";
inline constexpr const char* kHouses = "houses";

// House index -> key under "houses"; index 7 holds the island, not a level.
inline constexpr int kHouseCount = 8;
inline constexpr int kIslandIndex = 7;
inline constexpr std::array<const char*, kHouseCount> kHouseKeys = {
    "working", "boat", "barracks", "fence", "town", "storage", "townHall", "island"};
// The order in which every houses update lists its paths.
inline constexpr std::array<int, kHouseCount> kHouseWriteOrder = {7, 0, 1, 2, 3, 4, 5, 6};
// The refresh leaves "island" and "working" alone.
inline constexpr std::array<int, 6> kHouseRefreshOrder = {1, 2, 3, 4, 5, 6};

// Index of a house key, or -1.
int HouseIndex(std::string_view key);
// "houses/<key>" for an index in 0..7.
std::string HousePath(int index);

// Reads switch from the generated opponents to real players at these counts.
inline constexpr int64_t kUsersForNumberWindows = 21;
inline constexpr int64_t kUsersForLeaderboard = 11;
inline constexpr int kOpponentsWindow = 10;
inline constexpr int kAttackersWindow = 8;
inline constexpr int kLeaderboardSize = 10;

// "users" or "dolls" for the opponent and attacker reads.
const char* NumberWindowNode(int64_t usersCount);
const char* LeaderboardNode(int64_t usersCount);

// A window of registration numbers, both ends included.
struct NumberRange {
  int64_t first = 0;
  int64_t last = 0;
  friend bool operator==(const NumberRange&, const NumberRange&) = default;
};
// r + 1 to r + size.
NumberRange WindowAfter(int64_t r, int size);
// r is drawn in [0, limit): count - size - 1.
int64_t WindowDrawLimit(int64_t count, int size);

}  // namespace tree

// Record <-> database JSON.
namespace userjson {

// The registration object: exactly number, icon, name, gold, level, in that order.
nlohmann::ordered_json Registration(const User& user);
std::string RegistrationText(const User& user);

// Multi-path update of the houses: "houses/island" first, then the seven levels.
// Only the indices the map holds are written; `refresh` drops "island" and "working".
nlohmann::ordered_json HousesUpdate(const std::map<int, int32_t>& houses, bool refresh = false);

// The eight house values as written from the game: the seven levels cut, the island as is.
std::map<int, int32_t> HouseValues(const std::array<int32_t, 7>& levels, int32_t island);

// The whole record as the tree holds it (registration keys plus a "houses" object when present).
nlohmann::ordered_json ToTree(const User& user);

// A record read from the tree. Nothing when the value is not an object. A missing
// or non-integer number/gold/level reads 0, a non-text icon/name reads empty; the
// houses stay absent unless "houses" is an object, whose unknown keys are skipped.
std::optional<User> FromTree(const nlohmann::json& value);

}  // namespace userjson

struct StaticFirebase {
  template <class T>
  using Held = std::atomic<std::shared_ptr<const T>>;
  using Users = std::vector<User>;

  static inline std::string keyAdminName;
  // Stands for "no picture": readers show nothing for an icon equal to it.
  static const std::string iconEmpty;

  // Written by database handlers off the main thread, read by screens: the
  // counters are atomic, every other field is published whole and never
  // changed after it was stored, so a reader sees the old value or the new one.
  static inline std::atomic<int64_t> dollsCount{0};
  static inline std::atomic<int64_t> usersCount{0};
  static inline Held<std::string> keyAdmin{std::make_shared<const std::string>()};
  static inline Held<SaveFirebase> saveFirebase;  // none until read
  static inline Held<User> userSelf;              // none until received
  static inline Held<Users> listRandomUsersEnemy{std::make_shared<const Users>()};
  static inline Held<Users> listLeaderboard{std::make_shared<const Users>()};

  template <class T>
  static void Publish(Held<T>& field, T value) {
    field.store(std::make_shared<const T>(std::move(value)));
  }

  // Levels above 5 are stored as the level minus 5.
  static int32_t CutLevelHouse(int32_t level) { return level < 6 ? level : level - 5; }
  // The value's text form as a decimal 32-bit integer; 0 when it is not one.
  static int32_t ObjectToInt32(const nlohmann::json& value);

  // Back to the start-up state (tests, and a fresh run in the same process).
  static void Reset();
};
