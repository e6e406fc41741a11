/*
 * Drives the slot reels by hand, one fixed step at a time, and checks what their strips hold
 * afterwards. A shared fixture loads a bare layer, has HelperReels build three reels on it, and
 * lets Frame() run processors, actors, routines and the removal of destroyed objects in that
 * order. Spin() leaves a ComponentCreatorController on the reels, the processors work through it,
 * and Idle() is true again once it is gone. The world, scene manager, job mode, log level and
 * random generator are process-wide, so tests set them first and put the modes back at the end.
 * The last test runs a complete screen and compares drawn pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "slots/reels.h"

namespace {

using engine::Entity;
using engine::World;
using Enums::TypeCreatorSlots;
using Enums::TypeSlot;

// Sixty steps make one second, so frame counts convert directly: 150 frames are 2.5 s.
constexpr float kReelsDt = 1.0f / 60.0f;

TEST(ConstSlotTest, ColumnsAndStopTimeBands) {
  EXPECT_FLOAT_EQ(ConstSlot::GetLine(TypeCreatorSlots::line0), 303.6363f);
  EXPECT_FLOAT_EQ(ConstSlot::GetLine(TypeCreatorSlots::line1), 543.9456f);
  EXPECT_FLOAT_EQ(ConstSlot::GetLine(TypeCreatorSlots::line2), 783.5883f);
  EXPECT_EQ(ConstSlot::GetLine(static_cast<TypeCreatorSlots>(3)), 0);
  EXPECT_NEAR(ConstSlot::posYStartSlot, 524.618f, 1e-3);

  // A half-open range of stop times: lo may be drawn, hi may not.
  struct Band {
    TypeCreatorSlots line;
    float lo, hi;
  };
  // The bands touch at 0.75 but never overlap, which is what makes the reels stop from left to
  // right whatever is drawn.
  const Band bands[] = {{TypeCreatorSlots::line0, 0.6f, 0.75f},
                        {TypeCreatorSlots::line1, 0.75f, 0.87f},
                        {TypeCreatorSlots::line2, 0.9f, 1.05f}};
  RandomGenerator rng;
  // A fixed seed repeats the same draws on each run, so the edge checks below cannot fail by
  // chance.
  rng.state = 2463534242u;
  for (const auto& b : bands) {
    // Both start outside the bands on the wrong side, so the first draw replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < 20000; ++i) {
      float t = ConstSlot::GetTimeToEnd(b.line, rng);
      ASSERT_GE(t, b.lo);
      ASSERT_LT(t, b.hi);
      lo = std::min(lo, t), hi = std::max(hi, t);
    }
    // Staying inside the band is not enough; the draws must also reach within 0.01 of both ends,
    // so a range that was narrowed by mistake fails here.
    EXPECT_LT(lo, b.lo + 0.01f);
    EXPECT_GT(hi, b.hi - 0.01f);
  }
  // An unknown line yields 0 but still uses up one draw: the state must equal a single Step() from
  // the saved one. Returning before the draw would shift later random results.
  const uint32_t before = rng.state;
  EXPECT_EQ(ConstSlot::GetTimeToEnd(static_cast<TypeCreatorSlots>(9), rng), 0);
  EXPECT_EQ(rng.state, RandomGenerator::Step(before));
}

TEST(ConstSlotTest, NextSymbolSetterHasNoBlankFace) {
  ComponentCreatorSlots reel;
  // Setting none reads back as slotGreen, while a real symbol is kept as given.
  reel.TypeCurSlot(TypeSlot::none);
  EXPECT_EQ(reel.TypeCurSlot(), TypeSlot::slotGreen);
  reel.TypeCurSlot(TypeSlot::slotSword);
  EXPECT_EQ(reel.TypeCurSlot(), TypeSlot::slotSword);
}

// A slot-screen layer with its movers and three empty reels. The parameter
// runs the movers' jobs inline or on the workers.
class ReelsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The job mode is chosen before the scene loads, so both the building of the reels and the later
  // frames run under it.
  void SetUp() override {
    engine::Jobs::SetInline(GetParam());
    engine::SetStderrLevel(spdlog::level::off);
    auto& s = engine::SceneManager::Get().LoadFromData("ReelsTest", {{"layer", "LayerTestReels"}});
    layer = s.layer.get();
    reels = HelperReels::CreateReels(*layer);
  }
  // Unloading comes first because it ends the layer the fixture points to; the job mode and log
  // level then return to what other tests expect.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // Destroyed objects are flushed last, so the assertions after a frame see only what survived it.
  void Frame() {
    layer->TickProcessors(kReelsDt);
    layer->TickActors();
    layer->StepRoutines();
    engine::SceneManager::Get().FlushDestroyed();
  }
  ComponentCreatorSlots& Reel(size_t i) { return World::Get().GetComp<ComponentCreatorSlots>(reels[i]); }
  static float Y(Entity e) { return engine::ObjectOf(e)->Position().y; }
  static TypeSlot Kind(Entity e) { return World::Get().GetComp<ComponentSlot>(e).typeSlot; }

  // Borrowed from the loaded scene, which owns it; not valid after UnloadAll().
  engine::Layer* layer = nullptr;
  std::vector<Entity> reels;
};

TEST_P(ReelsTest, EmptyStripFillsInSevenFramesInCyclicOrder) {
  // Only the middle reel is told which symbol to begin with, so the checks can tell a requested
  // start from the default one.
  Reel(1).onFirstSlot = true;
  Reel(1).TypeCurSlot(TypeSlot::slotGold);
  Frame();
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Reel(i).slots.size(), 8u);
  engine::GameObject* first = engine::ObjectOf(Reel(0).slots[0]);
  EXPECT_NEAR(first->Position().x, 303.6363f, 1e-3);
  EXPECT_NEAR(first->Position().y, 524.618f, 1e-3);
  EXPECT_EQ(Kind(Reel(1).slots[0]), TypeSlot::slotGold);
  // Green after gold shows the cycle wrapping from its last kind to its first.
  EXPECT_EQ(Kind(Reel(1).slots[1]), TypeSlot::slotGreen);
  // One frame added 8 symbols, so six more bring the strip to 7 * 8 = 56.
  for (int f = 0; f < 6; ++f) Frame();
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const auto& slots = Reel(r).slots;
    ASSERT_EQ(slots.size(), 56u);
    EXPECT_EQ(Reel(r).alphaSlot, slots.back());
    for (size_t k = 1; k < slots.size(); ++k) {
      // Index order is height order: slots[0] is the lowest symbol and back() the highest, one
      // deltaPos apart. Target picking and thinning are checked against this order.
      EXPECT_NEAR(Y(slots[k]) - Y(slots[k - 1]), ConstSlot::deltaPos, 2e-3);
      EXPECT_EQ(static_cast<int>(Kind(slots[k])), (static_cast<int>(Kind(slots[k - 1])) + 1) % 6);
      EXPECT_EQ(World::Get().GetComp<ComponentSlot>(slots[k]).creatorEnt, reels[r]);
    }
  }
  Frame();
  EXPECT_EQ(Reel(0).slots.size(), 56u);  // full strips stay as they are
}

TEST_P(ReelsTest, TargetIsTheHighestMatchWithTwoSymbolsAbove) {
  for (int f = 0; f < 7; ++f) Frame();
  const size_t L = Reel(0).slots.size();
  struct Pick {
    size_t fromTop;   // the kind of this symbol, counted from the top (0 the top one)
    size_t expected;  // index of the chosen target
  };
  // Kinds repeat every 6 symbols and a target needs two symbols above it. With L = 56 the top is
  // index 55: its kind has nothing above it there, so the match 6 lower wins, 49 = L - 7. Index 54
  // has one above, giving 48 = L - 8. Index 53 has exactly two above and is taken itself, L - 3.
  const Pick picks[] = {{0, L - 7}, {1, L - 8}, {2, L - 3}};
  for (size_t r = 0; r < 3; ++r) {
    const auto& slots = Reel(r).slots;
    // The controller is added directly instead of through Spin(), so only the choice of target is
    // under test.
    World::Get().Add<ComponentCreatorController>(reels[r]).typeTargetSlot = Kind(slots[L - 1 - picks[r].fromTop]);
  }
  // A single frame is enough for the processor to pick the target and move on to step 1.
  Frame();
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const auto& c = World::Get().GetComp<ComponentCreatorController>(reels[r]);
    EXPECT_EQ(c.targetSlot, Reel(r).slots[picks[r].expected]);
    EXPECT_EQ(c.step, 1);
  }
}

TEST_P(ReelsTest, SpinIsRefusedWhileAReelStopsAndForBadLines) {
  for (int f = 0; f < 7; ++f) Frame();
  const std::vector<TypeSlot> line{TypeSlot::slotGold, TypeSlot::slotRook, TypeSlot::slotSword};
  // A line is refused if it holds none, and the next one because it has two symbols for three
  // reels. Neither may leave a controller behind, which Idle() confirms.
  EXPECT_FALSE(HelperReels::Spin(reels, {TypeSlot::slotGold, TypeSlot::none, TypeSlot::slotGold}));
  EXPECT_FALSE(HelperReels::Spin(reels, {TypeSlot::slotGold, TypeSlot::slotGold}));
  EXPECT_TRUE(HelperReels::Idle(reels));
  World::Get().Add<ComponentCreatorController>(reels[2]).typeTargetSlot = TypeSlot::slotGold;
  EXPECT_FALSE(HelperReels::Spin(reels, line));  // refused before the processor has even seen it
  // Refusal is all or nothing: the free left reel must not have started although only the right
  // one was busy.
  EXPECT_FALSE(World::Get().Has<ComponentCreatorController>(reels[0]));
  // The limit of 200 frames, about 3.3 s, turns a reel that never stops into a failure instead of
  // a hang.
  for (int f = 0; f < 200 && !HelperReels::Idle(reels); ++f) Frame();
  ASSERT_TRUE(HelperReels::Idle(reels));
  EXPECT_TRUE(HelperReels::Spin(reels, line));
}

struct StopCase {
  const char* name;
  uint32_t seed;
  std::vector<TypeSlot> line;
};

// Every entry is spun twice in both job modes, so these six give 24 spins.
const StopCase kStops[] = {
    {"three_gold", 1u, {TypeSlot::slotGold, TypeSlot::slotGold, TypeSlot::slotGold}},
    {"mixed", 77u, {TypeSlot::slotGreen, TypeSlot::slotRook, TypeSlot::slotSword}},
    {"big_gold_pair", 4242u, {TypeSlot::slotGoldBig, TypeSlot::slotGold, TypeSlot::slotGoldBig}},
    {"spins_pair", 99991u, {TypeSlot::slotEnergy, TypeSlot::slotEnergy, TypeSlot::slotSword}},
    {"shields", 31337u, {TypeSlot::slotRook, TypeSlot::slotRook, TypeSlot::slotRook}},
    {"greens", 271828u, {TypeSlot::slotGreen, TypeSlot::slotGreen, TypeSlot::slotGoldBig}},
};

// Time from the stop's first step to the controller's removal, by settle style:
// the long move is past 0.93 at 0.74 of its time (InOutCubic), the first 0.4 s
// OutCubic creep at 0.235 s, the dip must end (0.4 s) and so must the rise.
float ExpectedStopTime(int style, float longTime) {
  // The factors come from solving the easing curves for 0.93. InOutCubic gives 1 - (2 - 2t)^3 / 2
  // = 0.93 at t = 0.7404; OutCubic gives 1 - (1 - t)^3 = 0.93 at t = 0.588, and 0.588 * 0.4 s =
  // 0.235 s. A changed curve, threshold or duration needs new numbers here.
  const float past93 = 0.7405f * longTime, creep = 0.2350f, dip = 0.4f, rise = 0.12f;
  // With a long move of 1 s, style 0 takes 0.7405 + 0.235 + 0.4 + 0.12 = 1.4955 s, style 1 takes
  // 1.2605 s, and the remaining style, which lets the long move finish, 1.12 s.
  switch (style) {
    case 0: return past93 + creep + dip + rise;
    case 1: return past93 + dip + rise;
    default: return longTime + rise;
  }
}

TEST_P(ReelsTest, ReelsSettleOnTheOutcomeInOrderAndOnTime) {
  for (const auto& c : kStops) {
    SCOPED_TRACE(c.name);
    // Seeding per case keeps its draws independent of how many the cases before it used.
    Rand::Set.state = c.seed;
    for (int f = 0; f < 8; ++f) Frame();
    // Two spins in a row: the second one runs on a thinned and refilled strip.
    for (int spin = 0; spin < 2; ++spin) {
      SCOPED_TRACE(spin);
      ASSERT_TRUE(HelperReels::Spin(reels, c.line));
      // The target, the stop time and the settle style exist only after the processor has run
      // once.
      Frame();
      std::vector<float> longTime(3);
      std::vector<int> style(3);
      std::vector<Entity> target(3);
      // These are copied out now because the controller is removed when its reel stops, before the
      // results are compared.
      for (size_t r = 0; r < 3; ++r) {
        const auto& ctl = World::Get().GetComp<ComponentCreatorController>(reels[r]);
        longTime[r] = ctl.timeToEnd;
        style[r] = ctl.randomEndIndexPos;
        target[r] = ctl.targetSlot;
        EXPECT_FLOAT_EQ(World::Get().GetComp<ComponentMoveBezierLine>(target[r]).timeTo, ctl.timeToEnd);
      }
      EXPECT_FLOAT_EQ(ProcessorCreatorController::timeToEndSlot3, longTime[2]);
      // The left reel's long move always ends first, the right one's last.
      EXPECT_LT(longTime[0], longTime[1]);
      EXPECT_LT(longTime[1], longTime[2]);
      // -1 marks a reel that is still moving, so only the first frame without a controller is
      // recorded.
      std::vector<float> stoppedAt(3, -1);
      for (int f = 1; f < 300 && !HelperReels::Idle(reels); ++f) {
        Frame();
        for (size_t r = 0; r < 3; ++r)
          if (stoppedAt[r] < 0 && !World::Get().Has<ComponentCreatorController>(reels[r])) stoppedAt[r] = f * kReelsDt;
      }
      ASSERT_TRUE(HelperReels::Idle(reels));
      for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        // Phases can change only on frame boundaries, so the delays add up; five frames, about
        // 0.083 s, are allowed for them.
        EXPECT_NEAR(stoppedAt[r], ExpectedStopTime(style[r], longTime[r]), 5 * kReelsDt) << "style " << style[r];
        // The symbol in the centre must be the very entity chosen at the start, not just another
        // of the same kind.
        EXPECT_EQ(HelperReels::CentreSymbol(reels[r]), target[r]);
        EXPECT_EQ(Kind(target[r]), c.line[r]);
        EXPECT_NEAR(Y(target[r]), ConstSlot::centreY, 2e-3);
        const auto& slots = Reel(r).slots;
        for (size_t k = 0; k < slots.size(); ++k) {
          // Symbols that sank under thinBelow must be gone, and the remaining ones must still be
          // evenly spaced.
          EXPECT_GE(Y(slots[k]), ConstSlot::thinBelow);
          if (k > 0) {
            EXPECT_NEAR(Y(slots[k]) - Y(slots[k - 1]), ConstSlot::deltaPos, 5e-3);
          }
        }
      }
      // Gives the thinned strips time to refill before the next spin looks for a target.
      for (int f = 0; f < 8; ++f) Frame();
      for (size_t r = 0; r < 3; ++r) EXPECT_GE(Reel(r).slots.size(), 52u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ReelsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Inline" : "Workers"; });

// The test screen spins onto the line its data names; mid-spin and stopped it looks different.
TEST(ReelsScreenTest, SpinsOntoTheScenesLineAndDraws) {
  engine::Jobs::SetInline(true);
  engine::SetStderrLevel(spdlog::level::off);
  auto data = engine::Assets::LoadJson("scenes", "TestReels");
  // Changes the loaded copy of the data only; the line must match the list named want further
  // down.
  for (auto& o : data["objects"])
    if (o["name"] == "Reels") o["components"][0]["line"] = {"slotRook", "slotGoldBig", "slotEnergy"};
  auto& scene = engine::SceneManager::Get().LoadFromData("TestReels", data);
  auto* actor = engine::SceneManager::Get().FindFirstActive<ActorTestReels>();
  ASSERT_NE(actor, nullptr);
  // The process id keeps test processes running side by side from writing over each other's
  // pictures.
  auto dir = std::filesystem::temp_directory_path() / ("tarvelle-reels-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  engine::Canvas canvas;
  ASSERT_TRUE(canvas.Ok());
  // Draws one frame, saves it, and returns every second pixel of every second row, a quarter of
  // the picture, for comparison.
  auto shot = [&](const std::string& name) {
    canvas.Clear(engine::colors::Black);
    engine::DrawFrame(canvas);
    EXPECT_TRUE(canvas.SavePNG(dir / name));
    std::vector<engine::Rgba8> px;
    for (int y = 0; y < canvas.Height(); y += 2)
      for (int x = 0; x < canvas.Width(); x += 2) px.push_back(canvas.Pixel(x, y));
    return px;
  };
  auto frame = [&] {
    scene.layer->TickProcessors(kReelsDt);
    scene.layer->TickActors();
    scene.layer->StepRoutines();
    engine::SceneManager::Get().FlushDestroyed();
  };
  // The screen waits before it spins: not yet at 0.3 s, but by 0.8 s.
  for (int f = 0; f < 18; ++f) frame();
  EXPECT_FALSE(actor->spun);
  for (int f = 0; f < 30; ++f) frame();
  EXPECT_TRUE(actor->spun);
  auto mid = shot("reels_mid_spin.png");
  for (int f = 0; f < 150; ++f) frame();
  ASSERT_TRUE(HelperReels::Idle(actor->reels));
  auto stopped = shot("reels_stopped.png");
  size_t differing = 0;
  for (size_t i = 0; i < mid.size(); ++i) differing += mid[i] == stopped[i] ? 0 : 1;
  // More than 2% of the samples must differ, so a few stray pixels do not count as a changed
  // picture.
  EXPECT_GT(differing, mid.size() / 50);
  const std::vector<TypeSlot> want{TypeSlot::slotRook, TypeSlot::slotGoldBig, TypeSlot::slotEnergy};
  for (size_t r = 0; r < 3; ++r) {
    Entity s = HelperReels::CentreSymbol(actor->reels[r]);
    ASSERT_FALSE(s.Empty());
    EXPECT_EQ(World::Get().GetComp<ComponentSlot>(s).typeSlot, want[r]);
  }
  engine::SceneManager::Get().UnloadAll();
  engine::Jobs::SetInline(false);
  engine::SetStderrLevel(spdlog::level::info);
}

}  // namespace
