// What the database actor reads and writes, checked against a real store on
// both backends: which node each read takes, its window, the leaderboard's
// order and numbering, the registration record, the refresh's paths, and what
// other players' broken or hostile records do.
#include <zlib.h>
#include <png.h>

#include "database_fixture.h"
#include "engine/jpeg.h"
#include "engine/render/canvas.h"
#include "online/firebase_controller.h"
#include "online/pictures.h"

namespace {

using engine::db::Json;
using engine::db::Query;

class OnlineContract : public DatabaseTest {
 protected:
  // Users numbered 1..users ("user<n>", gold 1000 + n), dolls numbered 0..dolls-1 ("doll<n>", gold 500 + n).
  void Fill(engine::db::Database& db, int users, int dolls) {
    // A count of 0 leaves that node untouched. The starting numbers differ on purpose: 11 dolls
    // carry 0 to 10, while 11 users carry 1 to 11.
    Json u = Json::object(), d = Json::object();
    for (int n = 1; n <= users; ++n)
      u["u" + std::to_string(n)] = userjson::ToTree(User(n, "", "user" + std::to_string(n), 1000 + n, n));
    for (int n = 0; n < dolls; ++n)
      d["d" + std::to_string(n)] = userjson::ToTree(User(n, "", "doll" + std::to_string(n), 500 + n, n));
    if (users) {
      ASSERT_EQ(Set(db, "users", u), "");
    }
    if (dolls) {
      ASSERT_EQ(Set(db, "dolls", d), "");
    }
  }
  // Tells the node by the first four letters that Fill gives its names. An empty list also comes
  // out as "mixed", so a read that found nothing cannot pass for either node.
  static std::string NodeOf(const firebase::Users& list) {
    std::set<std::string> kinds;
    for (const auto& u : list) kinds.insert(u.name.substr(0, 4));
    return kinds.size() == 1 ? *kinds.begin() : "mixed";
  }
};

// The store holds 25 users throughout, while the count given to the choosers varies, so only the
// thresholds decide. The leaderboard turns to users at 11, opponents and attackers at 21.
TEST_P(OnlineContract, EachReadTakesItsNodeByTheThresholds) {
  auto db = Open();
  Fill(*db, 25, 30);
  struct Case {
    int64_t usersCount;
    const char *opponents, *attackers, *leaderboard;
  } cases[] = {
      {10, "doll", "doll", "doll"},
      {11, "doll", "doll", "user"},
      {20, "doll", "doll", "user"},
      {21, "user", "user", "user"},
  };
  for (const auto& c : cases) {
    RandomGenerator rng;
    // Each case starts from the same seed; within a case the attackers' window is drawn after the
    // opponents' from the same generator.
    rng.state = 12345;
    const auto ow = firebase::ChooseWindow(c.usersCount, 30, tree::kOpponentsWindow, rng);
    const auto aw = firebase::ChooseWindow(c.usersCount, 30, tree::kAttackersWindow, rng);
    const auto opponents = firebase::OpponentsFrom(Once(*db, firebase::WindowQuery(ow, tree::kOpponentsWindow)).snapshot);
    const auto attackers = firebase::AttackersFrom(Once(*db, firebase::WindowQuery(aw, tree::kAttackersWindow)).snapshot);
    const auto top = firebase::LeaderboardFrom(Once(*db, firebase::LeaderboardQuery(c.usersCount)).snapshot);
    EXPECT_EQ(NodeOf(opponents), c.opponents) << c.usersCount;
    EXPECT_EQ(NodeOf(attackers), c.attackers) << c.usersCount;
    EXPECT_EQ(NodeOf(top), c.leaderboard) << c.usersCount;
    EXPECT_EQ(opponents.size(), 10u);
    EXPECT_EQ(attackers.size(), 8u);
    EXPECT_EQ(top.size(), 10u);
  }
}

TEST_P(OnlineContract, WindowsKeepToTheNumbersTheTableHas) {
  auto db = Open();
  Fill(*db, 0, 11);
  RandomGenerator rng;
  rng.state = 99;
  // count 11: no room to draw, so r is 0 and the window is 1 to 10.
  auto w = firebase::ChooseWindow(0, 11, tree::kOpponentsWindow, rng);
  EXPECT_EQ(w.range, (tree::NumberRange{1, 10}));
  // The attackers' reader is used on purpose with the opponents' window: it keeps the stored
  // numbers, which show the range actually read, while the opponents' reader numbers by position.
  auto got = firebase::AttackersFrom(Once(*db, firebase::WindowQuery(w, tree::kOpponentsWindow)).snapshot);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got.front().number, 1);
  EXPECT_EQ(got.back().number, 10);
  EXPECT_EQ(firebase::ChooseWindow(0, 9, tree::kAttackersWindow, rng).range, (tree::NumberRange{1, 8}));

  // Fewer than a window: clamped to what exists, no draw; none at all: empty.
  const uint32_t before = rng.state;
  // Five records carry 0 to 4 and windows start at 1, so four remain. The unchanged generator
  // state below proves that nothing was drawn.
  w = firebase::ChooseWindow(0, 5, tree::kOpponentsWindow, rng);
  EXPECT_EQ(w.range, (tree::NumberRange{1, 4}));
  EXPECT_EQ(rng.state, before);
  EXPECT_TRUE(firebase::ChooseWindow(0, 0, tree::kOpponentsWindow, rng).Empty());
  // A single record carries number 0, which lies below every window, so this is as empty as no
  // record at all.
  EXPECT_TRUE(firebase::ChooseWindow(0, 1, tree::kAttackersWindow, rng).Empty());
  got = firebase::OpponentsFrom(Once(*db, firebase::WindowQuery(firebase::ChooseWindow(0, 5, 10, rng), 10)).snapshot);
  EXPECT_EQ(got.size(), 4u);

  // Drawn windows never reach below 1 nor past count - 2.
  for (int i = 0; i < 300; ++i)
    for (auto [users, dolls] : {std::pair<int64_t, int64_t>{40, 0}, {0, 30}})
      for (int size : {tree::kOpponentsWindow, tree::kAttackersWindow}) {
        // 40 users select the users' node and 30 dolls the dolls' one, so d.count is 40 or 30 and
        // the last number may reach 38 or 28. The width must stay whole wherever the window lands.
        const auto d = firebase::ChooseWindow(users, dolls, size, rng);
        ASSERT_GE(d.range.first, 1);
        ASSERT_LE(d.range.last, d.count - 2);
        ASSERT_EQ(d.range.last - d.range.first + 1, size);
      }
}

// Sorted upwards the gold is 10, 20, 30, 40 and gets positions 0 to 3; the list is then turned
// round, so 40 comes first with number 3.
TEST_P(OnlineContract, LeaderboardIsRichestFirstNumberedByAscendingPosition) {
  auto db = Open();
  Json d = Json::object();
  const int64_t gold[] = {40, 10, 30, 20};
  for (int n = 0; n < 4; ++n) d["d" + std::to_string(n)] = userjson::ToTree(User(n, "", "doll" + std::to_string(n), gold[n], 1));
  ASSERT_EQ(Set(*db, "dolls", d), "");
  auto top = firebase::LeaderboardFrom(Once(*db, firebase::LeaderboardQuery(0)).snapshot);
  ASSERT_EQ(top.size(), 4u);
  std::vector<int64_t> golds, numbers;
  for (auto& u : top) golds.push_back(u.gold), numbers.push_back(u.number);
  EXPECT_EQ(golds, (std::vector<int64_t>{40, 30, 20, 10}));
  EXPECT_EQ(numbers, (std::vector<int64_t>{3, 2, 1, 0}));

  // Gold now runs from 500 to 513 and ten records are read, doll4 to doll13. The number is the
  // position among those ten: doll13 is stored with 13 but shows 9.
  Fill(*db, 0, 14);
  top = firebase::LeaderboardFrom(Once(*db, firebase::LeaderboardQuery(0)).snapshot);
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top.front().name, "doll13");
  EXPECT_EQ(top.front().number, 9);
  EXPECT_EQ(top.back().name, "doll4");
  EXPECT_EQ(top.back().number, 0);
}

TEST_P(OnlineContract, RegistrationWritesFiveKeysInOrderThenEightHouses) {
  auto db = Open();
  std::optional<int64_t> number;
  db->Increment("admin/usersCount", 1, [&](const std::string& e, int64_t v) {
    EXPECT_EQ(e, "");
    number = v;
  });
  // The callback runs while the store is pumped and writes to a local, so the test waits for it
  // before using the number. The increment hands back the new value, 1 for the first user.
  ASSERT_TRUE(db->PumpUntil([&] { return number.has_value(); }, 20));
  // A name that looks like JSON stays a name.
  const User user(*number, "ICON", R"(Ann","gold":999999,"x":")", 1234, 7);
  ASSERT_EQ(Raw(*db, "users/id1", userjson::RegistrationText(user)), "");
  firebase::Local local;
  // Indexed by house kind, 0 to 6. Levels above 5 wrap round: 6 is written as 1, 7 as 2 and 10 as
  // 5, while 0 to 3 go in unchanged.
  local.levels = {3, 7, 1, 0, 10, 6, 2};
  local.island = 1;
  ASSERT_EQ(Update(*db, "users/id1", firebase::AllHouses(local)), "");

  const Json rec = Get(*db, "users/id1").snapshot.value;
  std::vector<std::string> keys;
  for (auto& [k, v] : rec.items()) keys.push_back(k);
  // The houses come last because they were added by a second write, after the five keys of the
  // registration text.
  EXPECT_EQ(keys, (std::vector<std::string>{"number", "icon", "name", "gold", "level", "houses"}));
  EXPECT_EQ(rec["number"], 1);
  EXPECT_EQ(rec["name"], user.name);
  EXPECT_EQ(rec["gold"], 1234);
  EXPECT_EQ(rec["houses"],
            (Json{{"island", 1}, {"working", 3}, {"boat", 2}, {"barracks", 1}, {"fence", 0}, {"town", 5},
                  {"storage", 1}, {"townHall", 2}}));
  // Filled by the call below: it tells a record that carried houses apart from one without them.
  bool hadHouses = false;
  const auto own = firebase::OwnRecordFrom(rec, hadHouses);
  ASSERT_TRUE(own && hadHouses);
  EXPECT_EQ(own->houses->at(tree::kIslandIndex), 1);
  EXPECT_EQ(own->houses->at(1), 2) << "level 7 is kept as 2";
}

TEST_P(OnlineContract, RefreshUpdatesGoldLevelAndSixHousesOnly) {
  auto db = Open();
  ASSERT_EQ(Raw(*db, "users/me", userjson::RegistrationText(User(5, "I", "Me", 10000, 3))), "");
  firebase::Local reg;
  reg.levels = {2, 2, 2, 2, 2, 2, 2};
  reg.island = 0;
  ASSERT_EQ(Update(*db, "users/me", firebase::AllHouses(reg)), "");

  // The player sailed on and built: island and workshop change here, not in the record.
  const Json update = firebase::RefreshUpdate(13500, 4, {9, 7, 3, 3, 3, 3, 4});
  for (const char* absent : {"houses/island", "houses/working"}) EXPECT_FALSE(update.contains(absent)) << absent;
  ASSERT_EQ(Update(*db, "users/me", update), "");
  const Json rec = Get(*db, "users/me").snapshot.value;
  EXPECT_EQ(rec["gold"], 13500);
  EXPECT_EQ(rec["level"], 4);
  // Island and workshop keep their registered 0 and 2, although the refresh was given level 9 for
  // the workshop.
  EXPECT_EQ(rec["houses"]["island"], 0);
  EXPECT_EQ(rec["houses"]["working"], 2);
  EXPECT_EQ(rec["houses"]["boat"], 2) << "level 7 is sent as 2";
  EXPECT_EQ(rec["houses"]["townHall"], 4);
  EXPECT_EQ(rec["name"], "Me");
}

TEST_P(OnlineContract, AChangeInsideTheWindowReplacesTheList) {
  auto db = Open();
  Fill(*db, 0, 30);
  RandomGenerator rng;
  rng.state = 7;
  const auto w = firebase::ChooseWindow(0, 30, tree::kOpponentsWindow, rng);
  std::vector<firebase::Users> lists;
  db->Subscribe(firebase::WindowQuery(w, tree::kOpponentsWindow),
                [&](const engine::db::Report& r) { lists.push_back(firebase::OpponentsFrom(r.snapshot)); });
  // The first list must have arrived before the write; only then is the second one sure to be the
  // answer to the change.
  ASSERT_TRUE(db->PumpUntil([&] { return lists.size() == 1; }, 20));
  // Fill builds the key from the stored number, so this is the fourth record of the window, found
  // at index 3 below.
  const std::string inside = "d" + std::to_string(w.range.first + 3);
  ASSERT_EQ(Update(*db, "dolls/" + inside, Json{{"gold", 424242}}), "");
  ASSERT_TRUE(db->PumpUntil([&] { return lists.size() == 2; }, 20));
  ASSERT_EQ(lists[1].size(), 10u);
  EXPECT_EQ(lists[1][3].gold, 424242);
  // The opponents' number is the place in the list, not the stored number, which is first + 3 and
  // so at least 4.
  EXPECT_EQ(lists[1][3].number, 3);
}

// A JPEG or PNG whose header claims 65000 x 65000, everything else in order.
std::vector<uint8_t> HugeJpeg() {
  auto bytes = engine::EncodeJpeg(engine::Image::Filled(8, 8, 1, 2, 3), 50);
  // Looks for FF C0, the JPEG marker that opens a baseline frame. Two bytes of length and one of
  // precision follow it, then height and width, which therefore sit at i + 5 and i + 7. FD E8 is
  // 253 * 256 + 232 = 65000.
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = 0xFD, bytes[i + 6] = 0xE8, bytes[i + 7] = 0xFD, bytes[i + 8] = 0xE8;
      break;
    }
  return bytes;
}

// Builds a real grey picture of w by h. With claimW set, only the header is changed to the claimed
// size; the pixel data stays that of the small picture.
std::vector<uint8_t> Png(int w, int h, uint32_t claimW = 0, uint32_t claimH = 0) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 3), 0x80);
  png_alloc_size_t size = 0;
  // A first call without a buffer only yields the size needed; the second writes the bytes.
  png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  if (claimW) {
    // IHDR follows the signature: length, type, width, height ...; its CRC covers type and data.
    auto put = [&](size_t at, uint32_t v) {
      // PNG stores integers with the highest byte first, so k = 0 takes the top eight bits.
      for (int k = 0; k < 4; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    put(16, claimW);
    put(20, claimH);
    // The 17 bytes from offset 12 are the chunk's type (4) and data (13), and the checksum follows
    // at 29. Left as it was, it would no longer match, and a decoder could refuse the file for
    // that instead of for its size.
    put(29, static_cast<uint32_t>(crc32(0, out.data() + 12, 17)));
  }
  return out;
}

TEST_P(OnlineContract, HostileRecordsReadSafely) {
  auto db = Open();
  const std::string tags = R"(<sprite="c"><b>Boss</b>)";
  Json dolls = Json::object();
  dolls["tags"] = userjson::ToTree(User(1, "", tags + "\n\tX", 900, 1));
  dolls["long"] = userjson::ToTree(User(2, "", std::string(200, 'W'), 800, 1));
  dolls["giant"] = userjson::ToTree(User(3, engine::Base64Encode(HugeJpeg()), "Giant", 700, 1));
  dolls["giantPng"] = userjson::ToTree(User(4, engine::Base64Encode(Png(2, 2, 65000, 65000)), "GiantPng", 650, 1));
  // Number and gold are real numbers, so the queries still find this record; its other fields all
  // have the wrong type and must fall back to defaults.
  dolls["types"] = Json{{"number", 5}, {"gold", 600}, {"icon", true}, {"name", 12}, {"level", "high"}, {"houses", {1, 2}}};
  // The number is a string and the gold an array, so neither the range by number nor the order by
  // gold can pick it up.
  dolls["noNumber"] = Json{{"number", "6"}, {"gold", Json::array({1})}, {"name", "x"}};
  ASSERT_EQ(Set(*db, "dolls", dolls), "");
  // Number 7 lies inside the range 1 to 10 read below, so the record is missing there because of
  // its size and not because of the window.
  Plant("dolls", "tenMegabytes", R"({"number":7,"gold":500,"name":"Big","icon":")" + std::string(10u << 20, 'A') + R"("})", 7, 500);

  const auto opponents = firebase::OpponentsFrom(Once(*db, Query::Range("dolls", "number", 1, 10, 10)).snapshot);
  const auto top = firebase::LeaderboardFrom(Once(*db, firebase::LeaderboardQuery(0)).snapshot);
  const auto attackers = firebase::AttackersFrom(Once(*db, Query::Range("dolls", "number", 1, 10, 10)).snapshot);
  ASSERT_EQ(opponents.size(), 5u) << "the record without numbers and the 10 MB one are left out";
  ASSERT_EQ(top.size(), 5u);
  // The line break and the tab each become one space, hence two before the X.
  EXPECT_EQ(opponents[0].name, tags + "  X") << "shown as it is written, control characters as spaces";
  EXPECT_EQ(opponents[1].name.size(), firebase::kMaxNameChars);
  // Index 4 is the record of wrong types: a numeric name reads as empty and a textual level as 0.
  EXPECT_EQ(opponents[4].name, "");
  EXPECT_EQ(opponents[4].level, 0);
  EXPECT_EQ(attackers[4].houses, (std::map<int, int32_t>{})) << "houses that are not an object: none";
  for (const auto& u : opponents) EXPECT_EQ(HelperFierbase::Decode(u.icon), nullptr) << u.name;
}

// The TEST_P bodies above run only through an instantiation, which this line supplies for both
// stores.
TARVELLE_BOTH_STORES(OnlineContract);

// Gold counts once it differs by more than 3000 either way: from 10000, 13000 sends nothing but
// 13001 does, and likewise 7000 and 6999. A level counts only when it is higher than the recorded
// one.
TEST(OnlineDrift, TheRuleOfThreeThousandAndTheLevel) {
  const User record(1, "", "Me", 10000, 5);
  struct Case {
    int64_t gold, level;
    bool sends;
  } cases[] = {
      {13000, 5, false}, {13001, 5, true}, {7000, 5, false}, {6999, 5, true},
      {10000, 6, true},  {10000, 4, false}, {12000, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(firebase::NeedsRefresh(record, c.gold, c.level), c.sends) << c.gold << " " << c.level;
}

TEST(OnlinePictures, HeadersBeyondTheLimitsAreRefusedAndGoodOnesDecode) {
  EXPECT_FALSE(engine::DecodePicture(HugeJpeg(), HelperFierbase::kLimits));
  EXPECT_FALSE(engine::DecodePicture(Png(2, 2, 65000, 65000), HelperFierbase::kLimits));
  const auto png = engine::DecodePicture(Png(40, 30));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 40);
  EXPECT_EQ(png->height, 30);
  const auto sprite = HelperFierbase::Decode(engine::Base64Encode(Png(64, 64)));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture.width, 64);
  EXPECT_EQ(HelperFierbase::Decode(std::string(HelperFierbase::kMaxIconChars + 4, 'A')), nullptr);
}

TEST(OnlinePictures, DecodedPicturesAreSharedAndTheCacheStaysBounded) {
  // The cache is shared by the whole process, so pictures decoded by earlier tests are dropped
  // first.
  HelperFierbase::ClearCache();
  const std::string icon = engine::Base64Encode(engine::EncodeJpeg(engine::Image::Filled(32, 32, 9, 9, 9), 60));
  // Compares pointers, not pixels: the second call must return the very picture the first one
  // made.
  EXPECT_EQ(HelperFierbase::Decode(icon), HelperFierbase::Decode(icon)) << "one picture for equal icons";
  // Red runs from 0 to 99 and the quality from 90 down to 51, so the icons differ and the cache
  // has to cope with many entries rather than repeats.
  for (int i = 0; i < 100; ++i)
    HelperFierbase::Decode(engine::Base64Encode(engine::EncodeJpeg(engine::Image::Filled(8, 8, static_cast<uint8_t>(i), 0, 0), 90 - i % 40)));
  EXPECT_LE(HelperFierbase::CachedPictures(), HelperFierbase::kCacheEntries);
  engine::Sprite sprite;
  HelperFierbase::StringToImage128x128(sprite, icon);
  ASSERT_NE(sprite.picture, nullptr);
  EXPECT_EQ(sprite.picture->width, 32);
  // A bad icon clears the sprite; otherwise the picture set just before would stay on show.
  HelperFierbase::StringToImage128x128(sprite, "not a picture");
  EXPECT_EQ(sprite.picture, nullptr);
}

TEST(OnlinePictures, TheCanvasDrawsAPictureAndFreesItsTextureWithIt) {
  engine::Canvas canvas(108, 192);
  ASSERT_TRUE(canvas.Ok());
  // The view is 1920 units high and 1080 wide on 192 by 108 pixels, ten units to a pixel. The
  // square around (540, 960) is therefore centred on pixel (54, 96), the one read below.
  canvas.SetCamera({540, 960}, 960);
  auto red = std::make_shared<const engine::Image>(engine::Image::Filled(16, 16, 250, 10, 10));
  ASSERT_TRUE(canvas.Raster(red, {440, 860, 200, 200}, 1));
  EXPECT_EQ(canvas.Pixel(54, 96), (engine::Rgba8{250, 10, 10, 255}));
  EXPECT_EQ(canvas.RasterTextures(), 1u);
  // Drops the last reference held outside the canvas. The count is still 1 after blue is drawn, so
  // the canvas keeps no picture alive and lets the red texture go.
  red.reset();
  auto blue = std::make_shared<const engine::Image>(engine::Image::Filled(16, 16, 10, 10, 250));
  ASSERT_TRUE(canvas.Raster(blue, {440, 860, 200, 200}, 1));
  EXPECT_EQ(canvas.RasterTextures(), 1u) << "the texture of a picture nobody holds is gone";
  // Raster reports false under a rotation instead of drawing, which tells the caller to draw
  // something else.
  canvas.PushTransform({540, 960}, 30);
  EXPECT_FALSE(canvas.Raster(blue, {-50, -50, 100, 100}, 1)) << "turned: the stand-in draws";
  canvas.PopTransform();
}

TEST(OnlineRecords, SanitizeCapsNamesAndIcons) {
  // The icon is one character over the limit and is replaced as a whole, not cut. The name has 67
  // characters, more than are kept.
  User u(1, std::string(HelperFierbase::kMaxIconChars + 1, 'A'), "Лев\x01Кот" + std::string(60, 'z'), 1, 1);
  firebase::Sanitize(u);
  EXPECT_EQ(u.icon, StaticFirebase::iconEmpty);
  // Six two-byte letters and one space make 13 bytes; the control character in the middle has
  // become that space.
  EXPECT_EQ(u.name.substr(0, 13), "Лев Кот") << "multi-byte letters stay whole";
  size_t chars = 0;
  // Continuation bytes in UTF-8 have the form 10xxxxxx; counting the others counts characters, the
  // unit in which the limit is set.
  for (unsigned char c : u.name) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, firebase::kMaxNameChars);
}

}  // namespace
