/*
 * Pins the random generator, the helpers that draw from it, and the buying, comparing and rounding
 * helpers to exact results. The generator tests start from a known state, draw, and compare the
 * values; several also compare the state left behind, so an extra or missing draw is caught even
 * when the result looks right. Since each draw moves the one state on, the state is set again
 * before every pinned sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "framework/random.h"

namespace {

// Sequences pinned from an independent implementation of the same arithmetic.
constexpr uint32_t kState = 2463534242u;

RandomGenerator At(uint32_t state) {
  RandomGenerator g;
  g.state = state;
  return g;
}

// The smallest item that Select can weigh: it hands out the stored weight and nothing else.
struct Weighted : IRandom {
  float w;
  explicit Weighted(float weight) : w(weight) {}
  float GetChanceAndCount() const override { return w; }
  void SetChanceAndCount(float v) override { w = v; }
};

}  // namespace

TEST(RandomGolden, RawDrawsUseTheStateBeforeTheStep) {
  // State 1 is itself the first draw, and 270369, the state after one step, is the second.
  auto g = At(1);
  const uint32_t expected[] = {1, 270369, 67634689, 2647435461u, 307599695, 2398689233u};
  for (uint32_t e : expected) EXPECT_EQ(g.NextRaw(), e);
}

TEST(RandomGolden, IntegerFloatAndBooleanDraws) {
  auto g = At(kState);
  for (int e : {57, 16, 58, 48, 46, 82, 8, 31}) EXPECT_EQ(g.Range(0, 100), e);
  g = At(kState);
  // The same draws as above, moved by the lower bound: 57 - 50 = 7 and 16 - 50 = -34.
  for (int e : {7, -34, 8, -2}) EXPECT_EQ(g.Range(-50, 50), e);
  g = At(kState);
  for (float e : {0.5735862255096436f, 0.16844630241394043f, 0.5814634561538696f, 0.48059606552124023f})
    EXPECT_EQ(g.Value(), e);
  g = At(kState);
  // This is no comparison of Value with a half: the second draw, about 0.17, gives true, while the
  // fourth, about 0.48, gives false.
  for (bool e : {false, true, false, false, false, true, false, false}) EXPECT_EQ(g.Bool(), e);
}

TEST(RandomGolden, ShuffleOfTen) {
  auto g = At(kState);
  std::vector<int> v(10);
  std::iota(v.begin(), v.end(), 0);
  HelperList::Shuffle(v, g);
  EXPECT_EQ(v, (std::vector<int>{8, 9, 6, 0, 7, 2, 3, 4, 1, 5}));
  EXPECT_EQ(g.state, 746858951u);
}

TEST(RandomGolden, WeightedPicks) {
  auto g = At(kState);
  std::vector<Weighted> items{Weighted(1), Weighted(2), Weighted(3), Weighted(0), Weighted(4)};
  // The weights add up to 10. The first draw, about 0.574, lands at 5.74, past 1 and 3 but below
  // 6, hence index 2. Index 3 has weight 0 and is not picked.
  for (int e : {2, 1, 2, 2, 2, 4, 0, 2, 1, 1}) {
    int index = -2;
    auto* picked = RandomDice::Select(items, index, g);
    EXPECT_EQ(index, e);
    EXPECT_EQ(picked, &items[e]);
  }
}

TEST(RandomEdges, ShortShufflesDrawNothingAndTwoElementsFollowTheTopBit) {
  for (uint32_t state : {1u, 0x80000000u}) {
    auto g = At(state);
    std::vector<int> none, one{7};
    HelperList::Shuffle(none, g);
    HelperList::Shuffle(one, g);
    EXPECT_EQ(g.state, state);
    std::vector<int> two{1, 2};
    HelperList::Shuffle(two, g);
    // j = t >> 31: a clear top bit swaps.
    EXPECT_EQ(two, (state & 0x80000000u) ? std::vector<int>({1, 2}) : std::vector<int>({2, 1}));
    EXPECT_EQ(g.state, RandomGenerator::Step(state));
  }
}

TEST(RandomEdges, PickFromEmptyOrZeroWeights) {
  auto g = At(kState);
  std::vector<Weighted> empty;
  int index = 5;
  EXPECT_EQ(RandomDice::Select(empty, index, g), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(g.state, kState);

  std::vector<Weighted> zeros{Weighted(0), Weighted(0)};
  // Unlike the empty list, weights of 0 still cost one draw and yield the first item.
  auto* p = RandomDice::Select(zeros, index, g);
  EXPECT_EQ(p, &zeros[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(g.state, RandomGenerator::Step(kState));
}

TEST(Helpers, CurrencyComparerAndRounding) {
  int32_t gold = 100;
  EXPECT_TRUE(StaticGameMethod::CanBuy(100, gold));
  EXPECT_FALSE(StaticGameMethod::CanBuy(101, gold));
  StaticGameMethod::Buy(150, gold);
  EXPECT_EQ(gold, -50);  // no floor: callers test first

  ComparerFloat cmp;
  EXPECT_EQ(cmp(1, 2), -1);
  EXPECT_EQ(cmp(2, 1), 1);
  EXPECT_EQ(cmp(NAN, 1), 0);
  EXPECT_EQ(cmp(1, NAN), 0);

  // Balances near the 32-bit limit (a full gold counter, a repair price of
  // all of it) saturate instead of overflowing the cast.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Halves go to the even neighbour, so 0.5 becomes 0 and 1.5 becomes 2. NAN becomes 0.
  struct { double in; int32_t out; } rounding[] = {
      {0.5, 0},  {1.5, 2},  {2.5, 2},  {199.5, 200},  {-0.5, 0},  {-1.5, -2},  {2.4, 2},
      {2147483646.5, 2147483646}, {2147483647.0, INT32_MAX}, {2147483647.5, INT32_MAX},
      {1e12, INT32_MAX},  {kInf, INT32_MAX},  {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN},
      {-2147483647.5, INT32_MIN}, {-1e12, INT32_MIN}, {-kInf, INT32_MIN}, {NAN, 0},
  };
  for (auto& r : rounding) EXPECT_EQ(RoundHalfEven(r.in), r.out) << r.in;
}

TEST(Helpers, PointOnCircleKeepsRadiusAndDepth) {
  auto g = At(kState);
  auto p = HelperMove::PosToRadius({10, 20, 5}, 100, g);
  EXPECT_NEAR(std::hypot(p.x - 10, p.y - 20), 100, 1e-3);
  EXPECT_EQ(p.z, 5);
  EXPECT_EQ(g.state, RandomGenerator::Step(kState));
}
