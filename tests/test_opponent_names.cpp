/*
 * Pins the table of opponent names, the records seeded from it and the two encoders, one for bytes
 * and one for text. A name's position in the table becomes its doll's number, and opponents are
 * drawn as a run of neighbouring numbers, so the order of the table matters as much as its
 * contents. The tests use generators with a fixed state, which makes the drawn values repeatable.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/online_identity.h"
#include "online/firebase_controller.h"
#include "online/online_records.h"
#include "online/opponent_names.h"

namespace {

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so each character counts
// once at its lead byte. "ЛЕВ27" has 8 bytes but 5 code points.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(OpponentNames, TableShape) {
  const auto& names = StaticName::nameList;
  EXPECT_EQ(names.size(), 948u);
  // Names repeat: 948 entries hold 680 different ones, so a name cannot identify a doll; its
  // number or key has to.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 680u);
  for (const auto& n : names) {
    EXPECT_GE(CodePoints(n), 2u) << n;
    EXPECT_LE(CodePoints(n), 29u) << n;
    // Every name goes through the records as valid UTF-8.
    EXPECT_EQ(StringEncoder::DecodeToString(StringEncoder::EncodeToBytes(n)), n);
  }
}

TEST(OpponentNames, SeedingNumbersDollsInTableOrderWithinRanges) {
  FirebasePushIDGenerator::Reset();
  RandomGenerator rng;
  rng.state = 12345;
  const auto dolls = DollSeeder::MakeAll("QQ==", rng);
  // Equal sizes are required before the loop, which uses one index for both the dolls and the name
  // table.
  ASSERT_EQ(dolls.size(), StaticName::nameList.size());
  std::set<std::string> keys;
  for (size_t i = 0; i < dolls.size(); ++i) {
    const auto& d = dolls[i];
    EXPECT_EQ(d.user.number, static_cast<int64_t>(i));
    EXPECT_EQ(d.user.name, StaticName::nameList[i]);
    EXPECT_EQ(d.user.icon, "QQ==");
    EXPECT_GE(d.user.gold, 1);
    EXPECT_LE(d.user.gold, 99999);
    EXPECT_GE(d.user.level, 1);
    EXPECT_LE(d.user.level, 59);
    ASSERT_TRUE(d.user.houses.has_value());
    ASSERT_EQ(d.user.houses->size(), 8u);
    for (const auto& [index, value] : *d.user.houses) {
      // The island takes 0 or 1, unlike the other seven houses, which run from 1 to 5.
      if (index == tree::kIslandIndex) {
        EXPECT_TRUE(value == 0 || value == 1) << value;
      } else {
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 5);
      }
    }
    EXPECT_EQ(d.key.size(), 20u);
    keys.insert(d.key);
    // What goes to the tree reads back as the same doll.
    nlohmann::json tree = nlohmann::json::parse(d.record.dump());
    nlohmann::json houses = nlohmann::json::object();
    // The houses are keyed by flat paths, while FromTree expects a nested object. Cutting the
    // prefix turns "houses/boat" into "boat" and rebuilds the nested form.
    for (const auto& [path, v] : d.houses.items()) houses[path.substr(std::string("houses/").size())] = v;
    tree["houses"] = houses;
    EXPECT_EQ(userjson::FromTree(tree), d.user);
  }
  EXPECT_EQ(keys.size(), dolls.size());
}

// The first character tells whether the byte count is odd, '1', or even, '0'. The bytes follow in
// pairs, low byte first: 01 02 03 gives '1', 0x0201, 0x0003. Without that flag a lone 00 could not
// be told from 00 00.
TEST(OpponentNames, BytesEncoder) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {{}, u"0"},
      {{0x01, 0x02, 0x03}, std::u16string{u'1', char16_t{0x0201}, char16_t{0x0003}}},
      {{0xFF, 0xFE}, std::u16string{u'0', char16_t{0xFEFF}}},
      {{0x00}, std::u16string{u'1', char16_t{0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesEncoder::EncodeToString(c.bytes), c.text);
    EXPECT_EQ(BytesEncoder::DecodeToBytes(c.text), c.bytes);
  }
  EXPECT_TRUE(BytesEncoder::DecodeToBytes(u"").empty());
  // The flag promises an odd count, but no unit follows to take a byte from, so the result is
  // empty.
  EXPECT_TRUE(BytesEncoder::DecodeToBytes(u"1").empty());
}

// Text goes from UTF-8 to UTF-16 with the low byte first: "Я" is U+042F and becomes 2F 04.
TEST(OpponentNames, StringEncoder) {
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"ab", {0x61, 0x00, 0x62, 0x00}},
      {"", {}},
      {"Я", {0x2F, 0x04}},
      {"\xF0\x9F\x8E\xB2", {0x3C, 0xD8, 0xB2, 0xDF}},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringEncoder::EncodeToBytes(c.text), c.bytes) << c.text;
    EXPECT_EQ(StringEncoder::DecodeToString(c.bytes), c.text) << c.text;
  }
  // An odd last byte has no character; a lone surrogate reads as U+FFFD.
  EXPECT_EQ(StringEncoder::DecodeToString(std::vector<uint8_t>{0x61, 0x00, 0x62}), "a");
  EXPECT_EQ(StringEncoder::DecodeToString(std::vector<uint8_t>{0x3C, 0xD8}), "\xEF\xBF\xBD");
  // An invalid input byte becomes U+FFFD, stored as FD FF, so broken text does not survive a round
  // trip.
  EXPECT_EQ(StringEncoder::EncodeToBytes("\xFF"), (std::vector<uint8_t>{0xFD, 0xFF}));
}

// The names are the dolls the game draws opponents from: a seed must draw the
// same opponents whatever holds the table.
TEST(OpponentNames, SeededDrawsNameTheSameOpponents) {
  const auto& names = StaticName::nameList;
  ASSERT_EQ(names.size(), 948u);
  EXPECT_EQ(names.front(), "xX_sh4DOw_Xx");
  EXPECT_EQ(names.back(), "ЛЕВ27");
  struct Case {
    uint32_t seed;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {2026u, {"Бандит789", "aNna1249", "iCeGHOst11", "~1r0N~", "Sh4rk.KA7e"}},
      {0xC0FFEEu, {"iCeGHOst11", "~1r0N~", "Sh4rk.KA7e", "p1r4teroguE15", "Shark.knIGht"}},
      {0x5EED1E55u, {"4nchor.JaCk", "JackSILver16", "QueENmax10", "Капитан_Ночь", "xX_Акула_Xx"}},
      {0x9E3779B9u, {"xX_FrOst_Xx", "~REaP3R~", "~7itAN~", "xX_Король_Xx", "~king~"}},
  };
  for (const auto& c : cases) {
    RandomGenerator rng;
    rng.state = c.seed;
    const firebase::Window w = firebase::ChooseWindow(0, static_cast<int64_t>(names.size()), 5, rng);
    std::vector<std::string> drawn;
    // Both ends of the range belong to the window, so five numbers give five names in table order.
    // at() throws if a window reaches past the table. Inserting or moving a name shifts the later
    // numbers and changes what a seed draws.
    for (int64_t n = w.range.first; n <= w.range.last; ++n) drawn.push_back(names.at(static_cast<size_t>(n)));
    EXPECT_EQ(drawn, c.drawn) << c.seed;
  }
}

}  // namespace
