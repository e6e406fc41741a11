/*
 * Checks how player records turn into JSON and back, and how the shared record holders behave
 * while one thread publishes and another reads. The conversion tests push literal JSON or built
 * records through userjson and compare whole records or exact text, so key order and default
 * values count as behaviour. The holder tests work on static state in StaticFirebase, which their
 * fixture resets around each test. A reader there loads a pointer once and does its checks on that
 * one value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/jpeg.h"
#include "online/online_records.h"
#include "online/pictures.h"

using nlohmann::json;

namespace {

// When ok is false, want and houses are ignored, because the test returns before it compares
// records. Houses sit apart from want because Rec takes no houses; the test joins the two before
// comparing.
struct FromTreeCase {
  const char* what;
  const char* text;
  bool ok;
  User want;
  std::optional<std::map<int, int32_t>> houses;
};

User Rec(int64_t n, const char* icon, const char* name, int64_t gold, int64_t level) {
  return User(n, icon, name, gold, level);
}

class OnlineRecordsFromTree : public ::testing::TestWithParam<FromTreeCase> {};

TEST_P(OnlineRecordsFromTree, ReadsRecord) {
  const auto& c = GetParam();
  // json::parse throws on malformed text, so each case must be valid JSON; what varies is the
  // shape of the tree, not its syntax.
  const auto user = userjson::FromTree(json::parse(c.text));
  ASSERT_EQ(user.has_value(), c.ok);
  if (!c.ok) return;
  User want = c.want;
  want.houses = c.houses;
  EXPECT_EQ(*user, want);
}

// House keys map to fixed indexes: working is 0, townHall is 6 and island is 7. A house that is
// present but unreadable gives an entry of 0, while a missing one gives no entry. A house value
// may be a string, so "3" reads as 3, but the string "7" for number reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineRecordsFromTree,
    ::testing::Values(
        FromTreeCase{"full", R"({"number":4,"icon":"QQ==","name":"Rook","gold":5000000000,"level":12,
            "houses":{"island":1,"working":5,"boat":"3","barracks":2,"fence":1,"town":4,"storage":5,"townHall":1}})",
                     true, Rec(4, "QQ==", "Rook", 5000000000, 12),
                     std::map<int, int32_t>{{0, 5}, {1, 3}, {2, 2}, {3, 1}, {4, 4}, {5, 5}, {6, 1}, {7, 1}}},
        FromTreeCase{"no houses stay absent", R"({"number":1,"icon":"","name":"a","gold":2,"level":3})", true,
                     Rec(1, "", "a", 2, 3), std::nullopt},
        FromTreeCase{"missing keys read defaults", R"({"name":"b"})", true, Rec(0, "", "b", 0, 0), std::nullopt},
        FromTreeCase{"extra keys skipped", R"({"number":2,"name":"c","gold":9,"level":1,"clan":"x",
            "houses":{"island":2,"garden":7}})",
                     true, Rec(2, "", "c", 9, 1), std::map<int, int32_t>{{7, 2}}},
        FromTreeCase{"wrong types read defaults", R"({"number":"7","icon":5,"name":null,"gold":2.5,"level":true,
            "houses":{"boat":2.5,"town":"x","fence":[1]}})",
                     true, Rec(0, "", "", 0, 0), std::map<int, int32_t>{{1, 0}, {3, 0}, {4, 0}}},
        FromTreeCase{"houses not an object", R"({"number":3,"houses":[1,2,3]})", true, Rec(3, "", "", 0, 0),
                     std::nullopt},
        FromTreeCase{"number beyond 64 bits", R"({"number":18446744073709551615})", true, Rec(0, "", "", 0, 0),
                     std::nullopt},
        FromTreeCase{"not an object", R"([1,2])", false, {}, std::nullopt},
        FromTreeCase{"null", R"(null)", false, {}, std::nullopt}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores here, and the results must differ from
      // each other. "not an object" becomes not_an_object.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(OnlineRecords, RoundTripThroughTree) {
  const User users[] = {
      Rec(0, "", "", 0, 0),
      Rec(947, StaticFirebase::iconEmpty.c_str(), "Волк_Пират", 99999, 59),
      [] {
        // The extreme values would lose digits if they passed through a double, and the quotes in
        // the name must be escaped by dump and restored by parse.
        User u = Rec(-3, "QUJD", "xX_\"quoted\"_Xx", INT64_MAX, INT64_MIN);
        u.houses = std::map<int, int32_t>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}, {6, 2}, {7, 2}};
        return u;
      }(),
      [] {
        User u = Rec(5, "", "partial", 1, 1);
        // A partial map must come back partial: index 7 keeps its 0 and the six other houses stay
        // missing instead of being filled in.
        u.houses = std::map<int, int32_t>{{7, 0}, {3, 4}};
        return u;
      }(),
  };
  for (const User& u : users) {
    const auto text = userjson::ToTree(u).dump();
    const auto back = userjson::FromTree(json::parse(text));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, u) << text;
  }
}

// The comparison is on text, so the order matters: a plain nlohmann::json sorts its keys and would
// put gold first. The houses set here must not appear in the result.
TEST(OnlineRecords, RegistrationHoldsFiveKeysInOrder) {
  User u = Rec(22, "QQ==", "Ann", 100, 7);
  u.houses = std::map<int, int32_t>{{7, 1}};
  EXPECT_EQ(userjson::RegistrationText(u), R"({"number":22,"icon":"QQ==","name":"Ann","gold":100,"level":7})");
}

// The byte 0xFF never occurs in valid UTF-8, and dump with its default error handler throws on
// such a string.
TEST(OnlineRecords, RegistrationSurvivesBrokenUtf8Name) {
  const User u = Rec(1, "", std::string("a\xff").c_str(), 0, 0);
  EXPECT_NO_THROW(userjson::RegistrationText(u));
}

TEST(OnlineRecords, HousesUpdatePaths) {
  // The seven listed values take indexes 0 to 6 and the last argument takes index 7, the island.
  // Values above 5 wrap on the way out: 6 gives 1, 10 gives 5 and 7 gives 2.
  const auto houses = userjson::HouseValues({1, 6, 10, 5, 0, 7, 3}, 2);
  EXPECT_EQ(userjson::HousesUpdate(houses).dump(),
            R"({"houses/island":2,"houses/working":1,"houses/boat":1,"houses/barracks":5,"houses/fence":5,)"
            R"("houses/town":0,"houses/storage":2,"houses/townHall":3})");
  // With the flag set, island and working are left out and the other six paths keep their values.
  EXPECT_EQ(userjson::HousesUpdate(houses, true).dump(),
            R"({"houses/boat":1,"houses/barracks":5,"houses/fence":5,"houses/town":0,"houses/storage":2,)"
            R"("houses/townHall":3})");
}

// Levels wrap in steps of five but land on 1 to 5, so 10 gives 5, where a plain remainder would
// give 0. Zero itself stays 0.
TEST(OnlineRecords, CutLevelHouse) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {5, 5}, {6, 1}, {10, 5}};
  for (auto [in, out] : cases) EXPECT_EQ(StaticFirebase::CutLevelHouse(in), out) << in;
}

// Whatever is not a whole number within 32 bits reads as 0: 2147483648 is neither clamped nor
// wrapped. A number written 3.0 counts as whole. Strings may carry outer blanks and one sign, but
// no hex form.
TEST(OnlineRecords, ObjectToInt32) {
  const std::pair<const char*, int32_t> cases[] = {
      {"3", 3},          {R"("3")", 3},          {"2.5", 0},        {R"("2.5")", 0},   {"-7", -7},
      {R"(" 12 ")", 12}, {R"("+4")", 4},         {R"("+-4")", 0},   {R"("")", 0},      {"null", 0},
      {"true", 0},       {"3.0", 3},             {"2147483647", 2147483647},
      {"2147483648", 0}, {R"("2147483648")", 0}, {"-2147483648", INT32_MIN},
      {"1e20", 0},       {R"("0x10")", 0},       {"[3]", 0},        {R"({"a":3})", 0},
  };
  for (auto [text, want] : cases) EXPECT_EQ(StaticFirebase::ObjectToInt32(json::parse(text)), want) << text;
}

TEST(OnlineRecords, QueryNodesAndWindows) {
  EXPECT_STREQ(tree::NumberWindowNode(20), "dolls");
  EXPECT_STREQ(tree::NumberWindowNode(21), "users");
  EXPECT_STREQ(tree::LeaderboardNode(10), "dolls");
  EXPECT_STREQ(tree::LeaderboardNode(11), "users");
  // The window starts one past the given number and holds ten numbers. By the same rule a window
  // after 937 covers 938 to 947, the last of 948 numbers counted from zero, which matches the
  // limit checked next.
  EXPECT_EQ(tree::WindowAfter(4, tree::kOpponentsWindow), (tree::NumberRange{5, 14}));
  EXPECT_EQ(tree::WindowDrawLimit(948, tree::kOpponentsWindow), 937);
  EXPECT_EQ(tree::WindowDrawLimit(948, tree::kAttackersWindow), 939);
}

TEST(OnlineRecords, EmptyIconIsA128Picture) {
  const auto sprite = HelperFierbase::Decode(StaticFirebase::iconEmpty);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture.width, 128);
  EXPECT_EQ(sprite->texture.height, 128);
}

// The holders are static and outlive a test, so they are reset on both sides: before, to drop what
// other tests left, and after, to leave nothing behind.
class OnlineRecordsHolders : public ::testing::Test {
 protected:
  void SetUp() override { StaticFirebase::Reset(); }
  void TearDown() override { StaticFirebase::Reset(); }
};

// The single-record holders start null and need a check before use, while the list holders start
// with an empty list that can be dereferenced at once.
TEST_F(OnlineRecordsHolders, StartState) {
  EXPECT_EQ(StaticFirebase::userSelf.load(), nullptr);
  EXPECT_EQ(StaticFirebase::saveFirebase.load(), nullptr);
  ASSERT_NE(StaticFirebase::listRandomUsersEnemy.load(), nullptr);
  EXPECT_TRUE(StaticFirebase::listRandomUsersEnemy.load()->empty());
  EXPECT_TRUE(StaticFirebase::listLeaderboard.load()->empty());
  EXPECT_EQ(*StaticFirebase::keyAdmin.load(), "");
}

// Publish must put a new list in place instead of editing the old one; the loaded pointer keeps
// the old list alive and unchanged.
TEST_F(OnlineRecordsHolders, ReaderKeepsTheValueItTook) {
  StaticFirebase::Publish(StaticFirebase::listLeaderboard, StaticFirebase::Users{Rec(0, "", "a", 10, 1)});
  const auto held = StaticFirebase::listLeaderboard.load();
  StaticFirebase::Publish(StaticFirebase::listLeaderboard,
                          StaticFirebase::Users{Rec(0, "", "b", 30, 1), Rec(1, "", "c", 20, 1)});
  ASSERT_EQ(held->size(), 1u);
  EXPECT_EQ((*held)[0].name, "a");
  EXPECT_EQ(StaticFirebase::listLeaderboard.load()->size(), 2u);
}

TEST_F(OnlineRecordsHolders, ReaderNeverSeesAHalfBuiltList) {
  // Every published list is n copies of a user numbered n.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 1; n <= 2000; ++n) {
      // For n = 13 this makes four users numbered 4, so a reader can check a list from its own
      // contents, without knowing n.
      StaticFirebase::Users list(static_cast<size_t>(n % 10 + 1), Rec(n % 10 + 1, "", "w", n, 0));
      StaticFirebase::Publish(StaticFirebase::listRandomUsersEnemy, std::move(list));
      StaticFirebase::Publish(StaticFirebase::userSelf, Rec(n, "", "self", n, n));
    }
    stop = true;
  });
  bool torn = false;
  while (!stop) {
    const auto list = StaticFirebase::listRandomUsersEnemy.load();
    // Size and elements come from the same loaded list. Loading again for the size could pair two
    // different lists and report a tear that never happened.
    for (const User& u : *list) torn |= u.number != static_cast<int64_t>(list->size());
    // The holder is null until the writer's first publish of userSelf, hence the test inside the
    // if.
    if (const auto self = StaticFirebase::userSelf.load()) torn |= self->gold != self->level;
  }
  writer.join();
  EXPECT_FALSE(torn);
}

}  // namespace
