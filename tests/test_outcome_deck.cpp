/*
 * Pins how the slot outcome deck is built: how many copies of each outcome a block holds, which
 * symbols its reels show, how blocks top up a deck and which loaded outcomes are kept.
 * GetWinLine100 makes one block from a generator, TopUpDeck appends whole blocks, and
 * ValidOutcomes filters a list without reordering it. Each test sets its generator to a known
 * state, so a failure repeats exactly. The order of random draws is part of the tested behaviour,
 * since one draw more or less changes what follows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/log.h"
#include "framework/random.h"
#include "slots/const_slot_value.h"
#include "slots/outcome_deck.h"

namespace {

using Enums::TypeCell;
using Enums::TypeSlot;

// The golden codes and the final state in GoldenFirstBlock were taken from this start state; the
// three values change together.
constexpr uint32_t kGoldenState = 2463534242u;

RandomGenerator Gen(uint32_t state) {
  RandomGenerator g;
  g.state = state;
  return g;
}

// Kind, symbol and the three reels as digits, e.g. "44435".
std::string Code(const SlotsSet& s) {
  // The digits are the numeric values of the enumerators, so renumbering either enum changes the
  // golden codes even when the deck is the same. "44435" reads as kind 4, symbol 4, and reels 4,
  // 3, 5.
  std::string c = std::to_string(static_cast<int>(s.typeCell)) + std::to_string(static_cast<int>(s.typeSlot));
  for (TypeSlot t : s.arrWinLineSet) c += std::to_string(static_cast<int>(t));
  return c;
}

// Every block logs a debug line; keep the test output readable.
class OutcomeDeck : public ::testing::Test {
 protected:
  void SetUp() override { engine::SetStderrLevel(spdlog::level::info); }
  // Trace lets messages of each level through again for the tests that run later in this process.
  void TearDown() override { engine::SetStderrLevel(spdlog::level::trace); }
};

// Empty when the line fits the outcome's kind, else what is wrong with it.
std::string ShapeError(const SlotsSet& s) {
  const auto& l = s.arrWinLineSet;
  // The length is checked first because the kind checks below count on three reels: one with S and
  // two others.
  if (l.size() != 3) return "line is not three symbols";
  const TypeSlot S = s.typeSlot;
  int withS = 0;
  for (TypeSlot t : l) withS += (t == S);
  std::vector<TypeSlot> others;
  // The others keep their reel order, which does not matter for two equal golds; the mixed kind
  // compares them as a set.
  for (TypeSlot t : l)
    if (t != S) others.push_back(t);
  switch (s.typeCell) {
    case TypeCell::triple:
      return withS == 3 ? "" : "triple not S S S";
    case TypeCell::single:
      // The two remaining symbols may equal each other; what they may not be is S, either gold, or
      // none.
      if (withS != 1) return "single holds S more than once";
      for (TypeSlot t : others)
        if (t == TypeSlot::slotGold || t == TypeSlot::slotGoldBig || t == TypeSlot::none) return "single shows gold";
      return "";
    case TypeCell::dual_gold_2big:
      return withS == 1 && others == std::vector{TypeSlot::slotGoldBig, TypeSlot::slotGoldBig} ? "" : "not S + 2 big";
    case TypeCell::dual_gold_2small:
      return withS == 1 && others == std::vector{TypeSlot::slotGold, TypeSlot::slotGold} ? "" : "not S + 2 small";
    case TypeCell::dual_gold_1small_1big: {
      if (withS != 1 || others.size() != 2) return "not S + 2 gold";
      // As a set, small-big and big-small look the same, so both orders pass, while two equal
      // golds shrink to one element and fail.
      const std::set<TypeSlot> golds(others.begin(), others.end());
      return golds == std::set{TypeSlot::slotGold, TypeSlot::slotGoldBig} ? "" : "not one small, one big";
    }
  }
  // Reached when the kind is a number outside the five enumerators, which a cast or loaded data
  // can produce.
  return "unknown kind";
}

// An expected count for one kind and symbol. A row with 0 copies is useful too: it states that
// triple green never enters a block.
struct CopyCase {
  TypeCell cell;
  TypeSlot slot;
  int copies;
};

// One block, per kind and symbol.
constexpr CopyCase kBlockCopies[] = {
    {TypeCell::triple, TypeSlot::slotSword, 2},
    {TypeCell::triple, TypeSlot::slotRook, 2},
    {TypeCell::triple, TypeSlot::slotGold, 6},
    {TypeCell::triple, TypeSlot::slotGoldBig, 6},
    {TypeCell::triple, TypeSlot::slotGreen, 0},
    {TypeCell::triple, TypeSlot::slotEnergy, 4},
    {TypeCell::single, TypeSlot::slotSword, 2},
    {TypeCell::single, TypeSlot::slotRook, 2},
    {TypeCell::single, TypeSlot::slotGold, 6},
    {TypeCell::single, TypeSlot::slotGoldBig, 6},
    {TypeCell::single, TypeSlot::slotGreen, 2},
    {TypeCell::single, TypeSlot::slotEnergy, 2},
    {TypeCell::dual_gold_2big, TypeSlot::slotSword, 1},
    {TypeCell::dual_gold_2big, TypeSlot::slotRook, 1},
    {TypeCell::dual_gold_2big, TypeSlot::slotGold, 6},
    {TypeCell::dual_gold_2big, TypeSlot::slotGreen, 1},
    {TypeCell::dual_gold_2big, TypeSlot::slotEnergy, 1},
    {TypeCell::dual_gold_2small, TypeSlot::slotSword, 2},
    {TypeCell::dual_gold_2small, TypeSlot::slotRook, 2},
    {TypeCell::dual_gold_2small, TypeSlot::slotGoldBig, 12},
    {TypeCell::dual_gold_2small, TypeSlot::slotGreen, 2},
    {TypeCell::dual_gold_2small, TypeSlot::slotEnergy, 2},
    {TypeCell::dual_gold_1small_1big, TypeSlot::slotSword, 8},
    {TypeCell::dual_gold_1small_1big, TypeSlot::slotRook, 8},
    {TypeCell::dual_gold_1small_1big, TypeSlot::slotGreen, 8},
    {TypeCell::dual_gold_1small_1big, TypeSlot::slotEnergy, 8},
};

TEST_F(OutcomeDeck, BlockCompositionFollowsTheTable) {
  // The counts must hold whatever the state is; randomness affects the order of the block and the
  // lines, not how many copies there are.
  for (uint32_t seed : {1u, 7u, kGoldenState, 4294967295u}) {
    SCOPED_TRACE(seed);
    RandomGenerator g = Gen(seed);
    const std::vector<SlotsSet> block = ConstSlotsChance::GetWinLine100(g);
    // A block has 102 outcomes, not 100. Copies are rounded per symbol, so the total need not be
    // round: the mixed gold kind has four symbols with 8 copies each, which makes 32.
    ASSERT_EQ(block.size(), 102u);

    std::map<std::pair<TypeCell, TypeSlot>, int> counts;
    std::map<TypeCell, int> perKind;
    for (const SlotsSet& s : block) {
      ++counts[{s.typeCell, s.typeSlot}];
      ++perKind[s.typeCell];
    }
    int listed = 0;
    for (const CopyCase& c : kBlockCopies) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.cell)) + "/" + std::string(Enums::Name(c.slot)));
      // The inner parentheses keep the macro from splitting its argument at the comma between the
      // braces. Looking up a pair that never occurred creates a 0, which is what the triple green
      // row needs.
      EXPECT_EQ((counts[{c.cell, c.slot}]), c.copies);
      // If each listed pair has its exact count and the counts add up to the block size, no
      // outcome is left over for an unlisted pair.
      listed += c.copies;
    }
    EXPECT_EQ(listed, 102);  // no pair outside the table
    EXPECT_EQ(perKind[TypeCell::triple], 20);
    EXPECT_EQ(perKind[TypeCell::single], 20);
    EXPECT_EQ(perKind[TypeCell::dual_gold_2big], 10);
    EXPECT_EQ(perKind[TypeCell::dual_gold_2small], 20);
    EXPECT_EQ(perKind[TypeCell::dual_gold_1small_1big], 32);

    // Each copy keeps the weight of the entry it came from.
    for (const SlotsSet& s : block) {
      // The entry is looked up by symbol within the copy's own kind, since the same symbol appears
      // under several kinds.
      const auto& entries = ConstSlotsChance::dictCountGlobalSet().at(s.typeCell).slotsSet;
      auto it = std::find_if(entries.begin(), entries.end(), [&](const SlotsSet& e) { return e.typeSlot == s.typeSlot; });
      ASSERT_NE(it, entries.end());
      EXPECT_EQ(s.GetChanceAndCount(), it->GetChanceAndCount());
    }
  }
}

// The product must be formed in float and then rounded to nearest, with halves going to the even
// number. In float 0.175 x 20 is exactly 3.5 and gives 4; in doubles it falls just below and gives
// 3. In float 0.025 x 20 is 0.5 and gives 0, where rounding halves up would give 1.
TEST_F(OutcomeDeck, CopyCountsUseSinglePrecision) {
  struct Case {
    float weight;
    int count;
    float product;  // exact single-precision product
    int copies;
    bool doubleDiffers;  // the same sum in doubles rounds the other way
  };
  const Case cases[] = {
      {0.175f, 20, 3.5f, 4, true},   // 3.49999994 in doubles
      {0.025f, 20, 0.5f, 0, true},   // 0.50000001 in doubles
      {0.25f, 30, 7.5f, 8, false},   // a true half, to even
      {0.3f, 20, 6.0f, 6, false},
      {0.6f, 20, 12.0f, 12, false},
      {0.6f, 10, 6.0f, 6, false},
      {0.1f, 10, 1.0f, 1, false},
      {0.1f, 20, 2.0f, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " x " << c.count);
    // This checks the platform before the function: a build that evaluates float products in wider
    // precision fails here, which points to the cause.
    EXPECT_EQ(c.weight * static_cast<float>(c.count), c.product);
    EXPECT_EQ(ConstSlotsChance::CopiesPerBlock(c.weight, c.count), c.copies);
    // The float weight is widened only after it was rounded to single precision, so its small
    // error shows up in the product. nearbyint follows the current rounding mode, by default
    // nearest with halves to even.
    const int inDoubles = static_cast<int>(std::nearbyint(static_cast<double>(c.weight) * c.count));
    EXPECT_EQ(inDoubles != c.copies, c.doubleDiffers);
  }
}

TEST_F(OutcomeDeck, EveryLineFitsItsKind) {
  RandomGenerator g = Gen(99991u);
  bool singleWithEqualOthers = false;
  std::set<std::vector<TypeSlot>> mixedGoldOrders;
  std::map<TypeCell, std::set<size_t>> symbolReels;
  // Twenty blocks give 2040 outcomes, enough for the rarer arrangements collected here to turn up
  // from this fixed state.
  for (int b = 0; b < 20; ++b) {
    for (const SlotsSet& s : ConstSlotsChance::GetWinLine100(g)) {
      ASSERT_EQ(ShapeError(s), "") << Code(s);
      const auto& l = s.arrWinLineSet;
      // A triple shows its symbol on each reel, so it has no single position to record.
      if (s.typeCell == TypeCell::triple) continue;
      // ShapeError has already established that the symbol occurs exactly once, so the search
      // cannot run to the end. For the line S, big, small, p is 0 and the others are big, small.
      const size_t p = static_cast<size_t>(std::find(l.begin(), l.end(), s.typeSlot) - l.begin());
      symbolReels[s.typeCell].insert(p);
      std::vector<TypeSlot> others;
      for (size_t r = 0; r < 3; ++r)
        if (r != p) others.push_back(l[r]);
      if (s.typeCell == TypeCell::single && others[0] == others[1]) singleWithEqualOthers = true;
      // Stored as a vector, the pair keeps its reel order, so the two arrangements count as
      // different entries.
      if (s.typeCell == TypeCell::dual_gold_1small_1big) mixedGoldOrders.insert(others);
    }
  }
  EXPECT_TRUE(singleWithEqualOthers);
  EXPECT_EQ(mixedGoldOrders.size(), 2u);  // small-big and big-small both occur
  for (const auto& [cell, reels] : symbolReels) EXPECT_EQ(reels.size(), 3u) << static_cast<int>(cell);
}

TEST_F(OutcomeDeck, SymbolDraws) {
  RandomGenerator g = Gen(12345u);
  std::set<TypeSlot> any;
  // With 600 draws over six symbols, a missing one points to the draw itself and not to bad luck;
  // the fixed state makes the outcome the same on each run.
  for (int i = 0; i < 600; ++i) any.insert(GetSlots::GetRandTypeSlot(g));
  EXPECT_EQ(any.size(), 6u);
  EXPECT_EQ(any.count(TypeSlot::none), 0u);

  const std::array ex = {TypeSlot::slotSword, TypeSlot::slotGold, TypeSlot::slotGoldBig};
  std::set<TypeSlot> left;
  for (int i = 0; i < 600; ++i) left.insert(GetSlots::GetRandTypeSlotEx(ex, g));
  EXPECT_EQ(left, (std::set{TypeSlot::slotGreen, TypeSlot::slotEnergy, TypeSlot::slotRook}));

  // Nothing left to draw: no endless loop, and no draw taken.
  const std::array all = {TypeSlot::slotGreen, TypeSlot::slotEnergy, TypeSlot::slotRook,
                          TypeSlot::slotGoldBig, TypeSlot::slotSword, TypeSlot::slotGold};
  const uint32_t before = g.state;
  EXPECT_EQ(GetSlots::GetRandTypeSlotEx(all, g), TypeSlot::none);
  EXPECT_EQ(g.state, before);

  // A reel symbol of none is replaced by green, while a real symbol passes through unchanged.
  EXPECT_EQ(GetSlots::SetTypeSlot(TypeSlot::none), TypeSlot::slotGreen);
  EXPECT_EQ(GetSlots::SetTypeSlot(TypeSlot::slotSword), TypeSlot::slotSword);
}

// Below 1000 entries, whole blocks of 102 are added until the deck has at least 1000. An empty
// deck takes ten blocks and ends at 1020. 898 needs one block and stops at exactly 1000, while 897
// reaches 999 after one and takes another, ending at 1101. A deck that starts at 1000 or more is
// left alone.
TEST_F(OutcomeDeck, TopUpSizes) {
  struct Case {
    size_t before, after;
  };
  const Case cases[] = {{0, 1020}, {999, 1101}, {1000, 1000}, {1001, 1001}, {898, 1000}, {897, 1101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::vector<SlotsSet> deck;
    // The index is stored as the weight, so each old entry can be recognised by position after the
    // top-up.
    for (size_t i = 0; i < c.before; ++i)
      deck.emplace_back(TypeCell::triple, TypeSlot::slotGold, static_cast<float>(i));
    RandomGenerator g = Gen(kGoldenState);
    TopUpDeck(deck, g);
    ASSERT_EQ(deck.size(), c.after);
    // The old entries stay at the head, in order.
    for (size_t i = 0; i < c.before; ++i) ASSERT_EQ(deck[i].GetChanceAndCount(), static_cast<float>(i));
    // New blocks go to the tail, in block order.
    if (c.after > c.before) {
      // A second generator from the same state repeats the first block TopUpDeck made. This also
      // shows that no draw is spent before that block.
      RandomGenerator fresh = Gen(kGoldenState);
      const std::vector<SlotsSet> first = ConstSlotsChance::GetWinLine100(fresh);
      EXPECT_TRUE(std::equal(first.begin(), first.end(), deck.begin() + static_cast<ptrdiff_t>(c.before)));
    }
  }
}

// The first block from a fixed state, in order. Any change here changes
// every player's deck.
TEST_F(OutcomeDeck, GoldenFirstBlock) {
  const std::vector<std::string> golden = {
      "44435", "32552", "03333", "33553", "12012", "03333", "33355", "40350", "10101", "30055",
      "40053", "44435", "01111", "42325", "11212", "25335", "01111", "44354", "33553", "03333",
      "25335", "40053", "13113", "40305", "15215", "22332", "25533", "33355", "33355", "30505",
      "33355", "42532", "12120", "34554", "11021", "41351", "40305", "24433", "33355", "25533",
      "31155", "13310", "44453", "15205", "13304", "41531", "42235", "25353", "33355", "41513",
      "14241", "33553", "03333", "41315", "01111", "14004", "05555", "03333", "21133", "05555",
      "15152", "05555", "42532", "13340", "05555", "40530", "15542", "44435", "13203", "01111",
      "41531", "41513", "42235", "15500", "33535", "44543", "41531", "44354", "02222", "40305",
      "42235", "04444", "33553", "15450", "40035", "25353", "10440", "33553", "20303", "42253",
      "31515", "05555", "34455", "05555", "02222", "03333", "13023", "42352", "41135", "44453",
      "32552", "04444",
  };
  RandomGenerator g = Gen(kGoldenState);
  const std::vector<SlotsSet> block = ConstSlotsChance::GetWinLine100(g);
  std::vector<std::string> codes;
  for (const SlotsSet& s : block) codes.push_back(Code(s));
  EXPECT_EQ(codes, golden);
  // Matching codes alone would not reveal an extra draw at the end of the block; the final state
  // does.
  EXPECT_EQ(g.state, 2892047539u);  // every draw accounted for

  // By default the shared generator is used.
  const uint32_t saved = Rand::Set.state;
  // Rand::Set is shared by the whole process, so its state is saved and put back. The check in
  // between is an EXPECT, which does not leave the test early and skip the restore.
  Rand::Set.state = kGoldenState;
  const std::vector<SlotsSet> shared = ConstSlotsChance::GetWinLine100();
  EXPECT_EQ(Rand::Set.state, 2892047539u);
  Rand::Set.state = saved;
  EXPECT_EQ(shared, block);
}

TEST_F(OutcomeDeck, LoadedOutcomesAreValidated) {
  auto valid = [] {
    // The base outcome that each case alters: a single whose symbol, small gold, stands on the
    // middle reel between two symbols that are not gold.
    SlotsSet s(TypeCell::single, TypeSlot::slotGold, 0.3f);
    s.arrWinLineSet = {TypeSlot::slotGreen, TypeSlot::slotGold, TypeSlot::slotRook};
    return s;
  };
  struct Case {
    const char* name;
    std::function<void(SlotsSet&)> change;
    bool kept;
  };
  const Case cases[] = {
      {"as built", [](SlotsSet&) {}, true},
      {"triple green, in the table though never drawn",
       [](SlotsSet& s) {
         // Kind, symbol and line change together so that the outcome stays consistent. Rounding
         // gives this pair 0 copies in a block, yet it is a legal outcome and must be kept.
         s.typeCell = TypeCell::triple;
         s.typeSlot = TypeSlot::slotGreen;
         s.arrWinLineSet.assign(3, TypeSlot::slotGreen);
       },
       true},
      {"unknown kind", [](SlotsSet& s) { s.typeCell = static_cast<TypeCell>(5); }, false},
      {"negative kind", [](SlotsSet& s) { s.typeCell = static_cast<TypeCell>(-1); }, false},
      {"unknown symbol", [](SlotsSet& s) { s.typeSlot = static_cast<TypeSlot>(9); }, false},
      {"symbol none", [](SlotsSet& s) { s.typeSlot = TypeSlot::none; }, false},
      {"symbol the kind has no reward for",
       [](SlotsSet& s) {
         // Both values are known enumerators; it is the pair that has no reward. With small gold
         // as the symbol, a line of one small and one big gold beside it would show small gold
         // twice.
         s.typeCell = TypeCell::dual_gold_1small_1big;
         s.typeSlot = TypeSlot::slotGold;
       },
       false},
      {"short line", [](SlotsSet& s) { s.arrWinLineSet.pop_back(); }, false},
      {"empty line", [](SlotsSet& s) { s.arrWinLineSet.clear(); }, false},
      {"long line", [](SlotsSet& s) { s.arrWinLineSet.push_back(TypeSlot::slotRook); }, false},
      {"none on a reel", [](SlotsSet& s) { s.arrWinLineSet[2] = TypeSlot::none; }, false},
      {"unknown symbol on a reel", [](SlotsSet& s) { s.arrWinLineSet[0] = static_cast<TypeSlot>(-3); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new copy, so one case's damage cannot carry over to the next.
    SlotsSet s = valid();
    c.change(s);
    EXPECT_EQ(IsValidOutcome(s), c.kept);

    // Survivors keep their order; the caller's top-up refills behind them.
    SlotsSet head = valid();
    // The weights 1 and 2 set the neighbours apart from each other and from the 0.3 of the tested
    // outcome between them.
    head.SetChanceAndCount(1.0f);
    SlotsSet tail = valid();
    tail.SetChanceAndCount(2.0f);
    std::vector<SlotsSet> deck = ValidOutcomes({head, s, tail});
    const std::vector<SlotsSet> expected = c.kept ? std::vector{head, s, tail} : std::vector{head, tail};
    EXPECT_EQ(deck, expected);
  }

  RandomGenerator g = Gen(kGoldenState);
  std::vector<SlotsSet> deck;
  TopUpDeck(deck, g);
  EXPECT_EQ(ValidOutcomes(deck).size(), deck.size());  // the builder only makes playable outcomes
}

// A separate suite name is needed because gtest does not allow TEST and TEST_F in one suite, and
// this test does not use the fixture. The cap is exclusive: with 50, a count of 49 passes and 50
// does not.
TEST(OutcomeDeckConstSlotValue, SpinCapIsReadAtEveryCheck) {
  ASSERT_EQ(ConstSlotValue::rotationMaxCount, ConstSlotValue::rotationMaxCountDefault);
  EXPECT_TRUE(ConstSlotValue::CheckRotation(49));
  EXPECT_FALSE(ConstSlotValue::CheckRotation(50));
  // The cap is changed while the program runs, and the next check must already use it; a limit
  // copied at start-up would still refuse 99.
  ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountBunnerUp;
  EXPECT_TRUE(ConstSlotValue::CheckRotation(99));
  EXPECT_FALSE(ConstSlotValue::CheckRotation(100));
  // The cap is static, so leaving it raised would fail the opening ASSERT when the test is
  // repeated in the same process.
  ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
}

}  // namespace
