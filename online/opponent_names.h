#pragma once
// Generated opponents: the name table (a data asset), the records that seed the "dolls" node,
// and two byte/text converters of the developer tools.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/random.h"
#include "online/save_attackers.h"

// The opponents' names, read from the data asset "OpponentNames" at first use.
// Fixed order: a doll's number is its index here. Names repeat on purpose.
class NameTable {
 public:
  const std::vector<std::string>& List() const;
  size_t size() const { return List().size(); }
  bool empty() const { return List().empty(); }
  const std::string& operator[](size_t i) const { return List()[i]; }
  const std::string& at(size_t i) const { return List().at(i); }
  const std::string& front() const { return List().front(); }
  const std::string& back() const { return List().back(); }
  auto begin() const { return List().begin(); }
  auto end() const { return List().end(); }
};

struct StaticName {
  static const NameTable nameList;
};

// One record for the "dolls" node: its push-ID key, the registration object
// and the houses update written once the record is in.
struct DollSeed {
  std::string key;
  User user;
  nlohmann::ordered_json record;
  nlohmann::ordered_json houses;
};

struct DollSeeder {
  // Doll number `index`: gold in [1, 100000) and level in [1, 60), then
  // "island" in [0, 2) and each of the seven levels in [1, 6), drawn in that order.
  static DollSeed Make(int64_t index, const std::string& name, const std::string& icon,
                       RandomGenerator& rng = Rand::Set);
  // The same under a key the caller made.
  static DollSeed Make(int64_t index, const std::string& name, const std::string& icon, RandomGenerator& rng,
                       std::string key);
  // Every name of the table, numbered from 0.
  static std::vector<DollSeed> MakeAll(const std::string& icon, RandomGenerator& rng = Rand::Set);
};

// Text as UTF-16 code units, two bytes each, low byte first. Input and output
// text is UTF-8; a broken sequence becomes U+FFFD.
struct StringEncoder {
  static std::vector<uint8_t> EncodeToBytes(std::string_view text);
  static std::string DecodeToString(std::span<const uint8_t> bytes);
};

// Bytes packed two to a UTF-16 character, after a leading "0" (even count) or
// "1" (odd count).
struct BytesEncoder {
  static std::u16string EncodeToString(std::span<const uint8_t> bytes);
  static std::vector<uint8_t> DecodeToBytes(std::u16string_view text);
};
