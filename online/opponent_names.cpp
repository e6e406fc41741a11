#include "online/opponent_names.h"

#include "app/data_assets.h"
#include "app/online_identity.h"
#include "online/online_records.h"

namespace {

// The data asset "OpponentNames": {"names": [...]}, in doll order.
struct OpponentNamesAsset {
  std::vector<std::string> names;
  void Configure(const nlohmann::json& j) { names = j.at("names").get<std::vector<std::string>>(); }
};

}  // namespace

const std::vector<std::string>& NameTable::List() const {
  // Read once, on whichever thread asks first (the database seeds on its own).
  static const std::vector<std::string> list = DataAssets::Load<OpponentNamesAsset>("OpponentNames")->names;
  return list;
}

const NameTable StaticName::nameList;

DollSeed DollSeeder::Make(int64_t index, const std::string& name, const std::string& icon, RandomGenerator& rng) {
  return Make(index, name, icon, rng, FirebasePushIDGenerator::GeneratePushID());
}

DollSeed DollSeeder::Make(int64_t index, const std::string& name, const std::string& icon, RandomGenerator& rng,
                          std::string key) {
  DollSeed seed;
  seed.key = std::move(key);
  const int64_t gold = rng.Range(1, 100000);
  const int64_t level = rng.Range(1, 60);
  seed.user = User(index, icon, name, gold, level);
  std::map<int, int32_t> houses;
  houses[tree::kIslandIndex] = rng.Range(0, 2);
  for (int kind = 0; kind < 7; ++kind) houses[kind] = rng.Range(1, 6);
  seed.user.houses = houses;
  seed.record = userjson::Registration(seed.user);
  seed.houses = userjson::HousesUpdate(houses);
  return seed;
}

std::vector<DollSeed> DollSeeder::MakeAll(const std::string& icon, RandomGenerator& rng) {
  std::vector<DollSeed> dolls;
  dolls.reserve(StaticName::nameList.size());
  for (size_t i = 0; i < StaticName::nameList.size(); ++i)
    dolls.push_back(Make(static_cast<int64_t>(i), StaticName::nameList[i], icon, rng));
  return dolls;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Next code point of UTF-8 text; advances `i`.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::vector<uint8_t> StringEncoder::EncodeToBytes(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  const auto unit = [&](char16_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string StringEncoder::DecodeToString(std::span<const uint8_t> bytes) {
  const size_t units = bytes.size() / 2;  // an odd last byte has no character
  const auto at = [&](size_t k) { return static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  std::string out;
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = at(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string BytesEncoder::EncodeToString(std::span<const uint8_t> bytes) {
  std::u16string out;
  out.reserve(1 + (bytes.size() + 1) / 2);
  out += bytes.size() % 2 == 0 ? u'0' : u'1';
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char16_t c = bytes[i];
    if (i + 1 < bytes.size()) c = static_cast<char16_t>(c | (bytes[i + 1] << 8));
    out += c;
  }
  return out;
}

std::vector<uint8_t> BytesEncoder::DecodeToBytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  if (text.size() < 2) return out;  // no packed characters: no bytes
  out.reserve(2 * (text.size() - 1));
  for (size_t k = 1; k < text.size(); ++k) {
    out.push_back(static_cast<uint8_t>(text[k] & 0xFF));
    out.push_back(static_cast<uint8_t>(text[k] >> 8));
  }
  if (text.front() != u'0') out.pop_back();
  return out;
}
