/*
 * Converts `User` records to and from the database's JSON, picks the node and number range to
 * read, and resets the shared holders. For writing, Registration gives the flat fields, ToTree
 * adds a nested houses object to them, and HousesUpdate turns a map such as the one from
 * HouseValues into separate paths. For reading, FromTree replaces each field it cannot use with a
 * default, so one bad field does not lose the record.
 */
#include "online/online_records.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/log.h"

namespace tree {

int HouseIndex(std::string_view key) {
  for (int i = 0; i < kHouseCount; ++i)
    if (key == kHouseKeys[static_cast<size_t>(i)]) return i;
  return -1;
}

std::string HousePath(int index) {
  return std::string(kHouses) + "/" + kHouseKeys.at(static_cast<size_t>(index));
}

// With 11 to 20 users the two choices differ: the leaderboard already reads real players while the
// number windows still read the generated ones. From 21 on both use "users".
const char* NumberWindowNode(int64_t usersCount) { return usersCount >= kUsersForNumberWindows ? kUsers : kDolls; }
const char* LeaderboardNode(int64_t usersCount) { return usersCount >= kUsersForLeaderboard ? kUsers : kDolls; }

NumberRange WindowAfter(int64_t r, int size) { return {r + 1, r + size}; }
// For 21 users and a window of 10 the limit is 10, so r is at most 9 and the window ends at 19,
// inside the table. A small count gives zero or less, which leaves nothing to draw from.
int64_t WindowDrawLimit(int64_t count, int size) { return count - size - 1; }

}  // namespace tree

namespace userjson {

nlohmann::ordered_json Registration(const User& user) {
  // ordered_json keeps insertion order, whereas plain nlohmann::json sorts its keys, so the
  // sequence of these assignments is the order of the output.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j[tree::kNumber] = user.number;
  j[tree::kIcon] = user.icon;
  j[tree::kName] = user.name;
  j[tree::kGold] = user.gold;
  j[tree::kLevel] = user.level;
  return j;
}

std::string RegistrationText(const User& user) {
  // Names come from the social network: never let bad UTF-8 throw here.
  return Registration(user).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::ordered_json HousesUpdate(const std::map<int, int32_t>& houses, bool refresh) {
  // Example: {1: 3, 7: 0} gives "houses/island": 0, then "houses/boat": 3; with `refresh` only the
  // boat path remains.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (int index : tree::kHouseWriteOrder) {
    if (refresh && (index == tree::kIslandIndex || index == 0)) continue;
    if (const auto it = houses.find(index); it != houses.end()) j[tree::HousePath(index)] = it->second;
  }
  return j;
}

std::map<int, int32_t> HouseValues(const std::array<int32_t, 7>& levels, int32_t island) {
  std::map<int, int32_t> houses;
  // The cut loses information: levels 1 and 6 are both stored as 1, while 5 stays 5 and 10 becomes
  // 5.
  for (size_t kind = 0; kind < levels.size(); ++kind)
    houses[static_cast<int>(kind)] = StaticFirebase::CutLevelHouse(levels[kind]);
  houses[tree::kIslandIndex] = island;
  return houses;
}

nlohmann::ordered_json ToTree(const User& user) {
  nlohmann::ordered_json j = Registration(user);
  if (user.houses) {
    nlohmann::ordered_json h = nlohmann::ordered_json::object();
    for (int index : tree::kHouseWriteOrder)
      if (const auto it = user.houses->find(index); it != user.houses->end())
        h[tree::kHouseKeys[static_cast<size_t>(index)]] = it->second;
    j[tree::kHouses] = std::move(h);
  }
  return j;
}

namespace {

int64_t ReadInt64(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) {
    // is_number_integer is also true for unsigned values, and one above the int64_t maximum would
    // turn negative in get<int64_t>, so it is refused first.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      engine::Log().warn("online record: {} out of range", key);
      return 0;
    }
    return it->get<int64_t>();
  }
  engine::Log().warn("online record: {} is not an integer", key);
  return 0;
}

std::string ReadText(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  engine::Log().warn("online record: {} is not text", key);
  return {};
}

}  // namespace

std::optional<User> FromTree(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  User user(ReadInt64(value, tree::kNumber), ReadText(value, tree::kIcon), ReadText(value, tree::kName),
            ReadInt64(value, tree::kGold), ReadInt64(value, tree::kLevel));
  if (const auto h = value.find(tree::kHouses); h != value.end() && h->is_object()) {
    std::map<int, int32_t> houses;
    for (const auto& [key, v] : h->items()) {
      const int index = tree::HouseIndex(key);
      if (index >= 0) houses[index] = StaticFirebase::ObjectToInt32(v);
    }
    user.houses = std::move(houses);
  }
  return user;
}

}  // namespace userjson

namespace {

int32_t ParseInt32(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // from_chars takes no leading plus, so it is removed by hand; a second sign is then refused, or
  // "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return 0;
  }
  int32_t out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Refuses leftovers and overflow: "12a" stops before the end and "3000000000" sets an error, so
  // both give 0, as does empty text.
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return out;
}

}  // namespace

int32_t StaticFirebase::ObjectToInt32(const nlohmann::json& value) {
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  // Unsigned is tested first because is_number_integer accepts it too: 18446744073709551615 read
  // as int64_t would become -1 and pass the range check below.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    return v <= static_cast<uint64_t>(kMax) ? static_cast<int32_t>(v) : 0;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    return v >= kMin && v <= kMax ? static_cast<int32_t>(v) : 0;
  }
  if (value.is_number_float()) {
    // A whole double prints without a fraction ("3"), anything else does not parse.
    const double d = value.get<double>();
    // The range is checked before the cast, since converting a double that does not fit int32_t is
    // undefined behaviour. 3.0 gives 3, 3.5 gives 0.
    if (std::isfinite(d) && d == std::trunc(d) && d >= kMin && d <= kMax) return static_cast<int32_t>(d);
    return 0;
  }
  if (value.is_string()) return ParseInt32(value.get_ref<const std::string&>());
  return 0;
}

void StaticFirebase::Reset() {
  dollsCount.store(0);
  usersCount.store(0);
  // The key and the two lists get empty objects, not null, so a reader can dereference them
  // unchecked; null is kept for the two holders where it means nothing has arrived. keyAdminName
  // is left as it was.
  keyAdmin.store(std::make_shared<const std::string>());
  saveFirebase.store(nullptr);
  userSelf.store(nullptr);
  listRandomUsersEnemy.store(std::make_shared<const Users>());
  listLeaderboard.store(std::make_shared<const Users>());
}

// A plain 128 x 128 grey picture (883 bytes of JPEG).
const std::string StaticFirebase::iconEmpty =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAx"
    "NDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy"
    "MjIyMjIyMjL/wAARCACAAIADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUF"
    "BAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVW"
    "V1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi"
    "4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAEC"
    "AxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVm"
    "Z2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq"
    "8vP09fb3+Pn6/9oADAMBAAIRAxEAPwD0iiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiii"
    "gAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAoo"
    "ooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAK"
    "KKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigAooooAKKKKACiiigD//2Q==";
