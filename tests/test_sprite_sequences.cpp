/*
 * Checks the sprite animation tables, the frames they refer to and the orders that play them. The
 * table tests build collectAnim and look sequences up by key, while the frame test loads pictures
 * by path. The DrawTest cases put a coin with an animator and a renderer on a layer, order a
 * sequence through draw::animation, tick the layer and read back the animator or the child sprite.
 * The scene manager, world and random generator are shared, so the fixture builds its scene before
 * a case and unloads it afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/animator.h"
#include "framework/random.h"
#include "framework/sprite_sequences.h"

namespace {

using engine::Entity;
using engine::World;

std::vector<std::string> Names(const sequence& s) {
  std::vector<std::string> out;
  for (auto* f : s.sprites) out.push_back(f->name);
  return out;
}

TEST(SpriteSequencesTable, HoldsThePointerAndBothCoinSpins) {
  collectAnim::setup();
  const auto& t = collectAnim::animations_pawn_shovel;
  ASSERT_EQ(t.length, 3);
  EXPECT_EQ((std::vector<int32_t>{t.keys[0], t.keys[1], t.keys[2]}), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(Names(t[1]), (std::vector<std::string>{"Content/Anim/cursor_idle_01", "Content/Anim/cursor_idle_02"}));
  std::vector<std::string> coin;
  for (int i = 1; i <= 8; ++i) coin.push_back("Content/Anim/coinanim" + std::to_string(i));
  EXPECT_EQ(Names(t[4]), coin);
  std::reverse(coin.begin(), coin.end());
  EXPECT_EQ(Names(t[5]), coin);
  for (int key : {1, 4, 5}) EXPECT_EQ(t[key].animation_next, 0);
  // Built again, the same frames come from the cache.
  const SpriteFrame* first = t[4][0];
  collectAnim::setup();
  EXPECT_EQ(collectAnim::animations_pawn_shovel[4][0], first);
}

TEST(SpriteSequencesTable, KeyedListGrowsAndAnswersLikeTheGame) {
  sequences list;
  EXPECT_EQ(list.elements.size(), 3u);
  EXPECT_EQ(list[7].Count(), 0);  // empty list: an empty sequence, no crash
  for (int k = 1; k <= 4; ++k) {
    sequence s;
    s.animation_next = k * 10;
    list.Add(k, s);
  }
  // Four entries in five slots: length counts what was added and elements.size() the room, so a
  // loop over elements would also meet an unused slot.
  EXPECT_EQ(list.length, 4);
  EXPECT_EQ(list.elements.size(), 5u);  // 3, then 2 more
  sequence again;
  again.animation_next = 99;
  list.Add(2, again);
  EXPECT_EQ(list[2].animation_next, 20);   // the first of a repeated key wins
  EXPECT_EQ(list[42].animation_next, 10);  // an unknown key answers element 0
}

TEST(SpriteSequencesFrames, CoinFramesTurnEdgeOnAndMissingOnesShowAStandIn) {
  engine::SetStderrLevel(spdlog::level::off);
  // The face narrows to its edge at the third and seventh frame, full at the first and fifth.
  const std::array<float, 8> width{1, 0.707f, 0.12f, 0.707f, 1, 0.707f, 0.12f, 0.707f};
  // The widths follow the absolute cosine of 45-degree steps, with 0.12 where the cosine is 0, so
  // an edge-on coin keeps a thin visible line.
  for (int i = 0; i < 8; ++i) {
    const SpriteFrame* f = SpriteFrames::Load("Content/Anim/coinanim" + std::to_string(i + 1));
    ASSERT_TRUE(f->scale.has_value());
    EXPECT_NEAR(f->scale->x, width[static_cast<size_t>(i)], 1e-3) << i;
    EXPECT_EQ(f->shape, engine::Sprite::Shape::Circle);
  }
  const SpriteFrame* missing = SpriteFrames::Load("Content/Anim/nothing_here");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->label, "?");
  EXPECT_EQ(SpriteFrames::Load("Content/Anim/nothing_here"), missing);
  engine::SetStderrLevel(spdlog::level::info);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    collectAnim::setup();
    auto& s = engine::SceneManager::Get().LoadFromData("DrawTest", {{"layer", "Layer"}});
    layer = s.layer.get();
    layer->AddProcessor<ProcessorAnimator>();
    coin = engine::SceneManager::Get().Instantiate("coin", layer, {540, 960, 0});
    view = coin->FindChild("view");
    e = engine::EntityOf(coin);
    auto& a = World::Get().Add<ComponentAnimator>(e);
    a.map = &collectAnim::animations_pawn_shovel;
    a.guide = &AnimatorGuidePawn::Instance();
    // The renderer draws into the child's sprite, so the scale of a frame lands on view and the
    // coin object keeps its own size.
    World::Get().Add<ComponentRenderer>(e).sourceSr = view->GetComponent<engine::Sprite>();
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  ComponentAnimator& A() { return World::Get().GetComp<ComponentAnimator>(e); }
  engine::Layer* layer = nullptr;
  engine::GameObject* coin = nullptr;
  engine::GameObject* view = nullptr;
  Entity e;
};

struct TotalCase {
  const char* name;
  int32_t key;
  int32_t plays;
  float speed;
  int32_t frame;
  float total;
};

// The total is (plays * frames - first frame) * 0.5 s * speed. Two plays of the 8-frame coin give
// 16 * 0.5 = 8.0; starting at frame 3 leaves 13 * 0.5 = 6.5; the reverse spin at speed 0.1 gives 8
// * 0.05 = 0.4.
const TotalCase kTotals[] = {
    {"two_plays_of_the_coin", 4, 2, 1, 0, 8.0f},
    {"two_plays_from_frame_3", 4, 2, 1, 3, 6.5f},
    {"fast_reverse_spin", 5, 1, 0.1f, 0, 0.4f},
    {"pointer_idle", 1, 3, 1, 0, 0.0f},  // sequence 1 is what a fresh animator already plays
};

TEST_F(DrawTest, OrderReturnsTheTimeItTakes) {
  for (const auto& c : kTotals) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh animator, or the order of the previous case would still be in force. The
    // assignment also drops the table, so map has to be set again.
    A() = ComponentAnimator{};
    A().map = &collectAnim::animations_pawn_shovel;
    EXPECT_NEAR(draw::animation(e, c.key, c.plays, c.speed, c.frame), c.total, 1e-5);
    EXPECT_EQ(A().animPlayСount, c.plays);
    EXPECT_EQ(A().overriding, c.key != 1);
  }
}

TEST_F(DrawTest, SameKeyAgainOnlyResetsThePlayCount) {
  // Three plays less the two skipped frames are 22 frames of 0.1 s, about 2.2 s. The repeated
  // order below hands back this same total, although it asks for seven plays at another speed.
  float total = draw::animation(e, 4, 3, 0.2f, 2);
  ComponentAnimator& a = A();
  layer->TickProcessors(0.1f);
  layer->TickProcessors(0.1f);
  const int32_t frame = a.frame;
  EXPECT_FLOAT_EQ(draw::animation(e, 4, 7, 1.0f, 0), total);
  EXPECT_EQ(a.frame, frame);
  EXPECT_EQ(a.animPlayСount, 7);
  EXPECT_FLOAT_EQ(a.anim_speedMulti, 0.2f);
}

TEST_F(DrawTest, RandomFirstFrameUsesTheSharedGeneratorEvenly) {
  std::array<int, 8> seen{};
  Rand::Set.state = 12345;
  for (int i = 0; i < 8000; ++i) {
    // Makes key 4 look new again; otherwise the repeated order would keep its frame and draw no
    // random number.
    A().animNext = 1;
    const uint32_t state = Rand::Set.state;
    draw::animation(e, 4, draw::kEndless, 0.1f, -1);
    // Scales the 32-bit state to 0..7 by taking the high half of state * 8: 0x20000000 gives 1,
    // 0xFFFFFFFF gives 7. The frame comes from the state before the step, and one order advances
    // the generator once.
    const int expected = static_cast<int>((static_cast<uint64_t>(state) * 8u) >> 32);
    ASSERT_EQ(A().frame, expected);
    ASSERT_EQ(Rand::Set.state, RandomGenerator::Step(state));
    ++seen[static_cast<size_t>(A().frame)];
  }
  for (int n : seen) EXPECT_NEAR(n, 1000, 150);
}

TEST_F(DrawTest, UnknownKeyDrawsThePointerFrames) {
  // No entry has key 77, so the lookup falls back to element 0, the pointer, whose frames are
  // triangles. The animator still remembers 77 as the ordered key.
  draw::animation(e, 77, 1, 1, 0);
  EXPECT_EQ(view->GetComponent<engine::Sprite>()->shape, engine::Sprite::Shape::Triangle);
  EXPECT_EQ(A().animNext, 77);
}

TEST_F(DrawTest, ResetEndsAnOrderAndLeavesOthersAlone) {
  A().frame = 1;
  A().animPlayСount = 5;
  draw::animationReset(e);  // no order in force
  EXPECT_EQ(A().frame, 1);
  EXPECT_EQ(A().animPlayСount, 5);
  draw::animation(e, 4, draw::kEndless, 0.1f, 6);
  draw::animationReset(e);
  EXPECT_FALSE(A().overriding);
  EXPECT_EQ(A().frame, 0);
  EXPECT_EQ(A().animPlayСount, 1);
}

TEST_F(DrawTest, SpinningCoinWidthFollowsItsFramesAtItsSpeed) {
  coin->transform.localScale = {1.5f, 1.5f, 1};  // the fountain's own size stays
  draw::animation(e, 4, draw::kEndless, 0.1f, 0);  // 0.05 s a frame
  std::vector<float> widths{view->transform.localScale.x};
  // Nine ticks plus the sample taken at the order make ten widths. The ninth tick moves past the
  // eighth picture and wraps to frame 0, at full width.
  for (int i = 0; i < 9; ++i) {
    layer->TickProcessors(0.05f);
    widths.push_back(view->transform.localScale.x);
  }
  // The order's own frame, then frame 0 again, then one frame per 0.05 s and round again.
  const std::vector<float> want{1, 1, 0.707f, 0.12f, 0.707f, 1, 0.707f, 0.12f, 0.707f, 1};
  ASSERT_EQ(widths.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(widths[i], want[i], 1e-3) << i;
  EXPECT_FLOAT_EQ(coin->transform.localScale.x, 1.5f);
}

TEST_F(DrawTest, OrderOnAnEntityWithoutAnimatorIsIgnored) {
  Entity bare = layer->CreateEntity();
  EXPECT_EQ(draw::animation(bare, 4), 0);
  draw::animationReset(bare);
  EXPECT_FALSE(World::Get().Has<ComponentAnimator>(bare));
}

}  // namespace
