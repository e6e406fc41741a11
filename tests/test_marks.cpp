/*
 * Checks how long marks and flags live when they are set through static helpers and counted down
 * by the processors of an engine layer. Each test adds a processor to a local layer, sets a tag,
 * ticks the layer by hand and asks after each tick whether the tag still exists. The helpers find
 * their layer by themselves, so what a test sees depends on which layers are alive; when a layer
 * is destroyed, its tags go with it and the next test starts with none.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/layer.h"
#include "framework/marks.h"

namespace {

constexpr float kMarksDt = 1.0f / 60.0f;

TEST(Marks, ShortMarkIsSeenUntilTheSecondTick) {
  engine::Layer root;
  root.AddProcessor<ProcessorMarks>();
  EXPECT_FALSE(Check::ExistGlobalMark(TagMarks::onLineProgressBarChange));  // none at all
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange, false);
  // Seen in the frame of its creation (before the processor ran) and the next.
  const bool seenAfterTick[] = {true, false, false};
  EXPECT_TRUE(Check::ExistGlobalMark(TagMarks::onLineProgressBarChange));
  EXPECT_FALSE(Check::ExistGlobalMark(TagMarks::onEndAttack));
  for (bool seen : seenAfterTick) {
    root.TickProcessors(kMarksDt);
    EXPECT_EQ(Check::ExistGlobalMark(TagMarks::onLineProgressBarChange), seen);
  }
}

TEST(Marks, EitherOfTwoMarksKeepsTheTagAliveAndLongMarksStay) {
  engine::Layer root;
  root.AddProcessor<ProcessorMarks>();
  Check::SetGlobalMark(TagMarks::onEndAttack, false);
  root.TickProcessors(kMarksDt);
  // Two marks of one tag now overlap. The first was set before tick 1 and ends at tick 2, the
  // second was set before tick 2 and ends at tick 3.
  Check::SetGlobalMark(TagMarks::onEndAttack, false);  // one frame later
  root.TickProcessors(kMarksDt);
  EXPECT_TRUE(Check::ExistGlobalMark(TagMarks::onEndAttack));  // the first is gone, the second lives
  root.TickProcessors(kMarksDt);
  EXPECT_FALSE(Check::ExistGlobalMark(TagMarks::onEndAttack));

  Check::SetGlobalMark(TagMarks::Attack, true);
  // A short mark is gone after two ticks, so 100 ticks show that the true argument takes the mark
  // out of the countdown.
  for (int i = 0; i < 100; ++i) root.TickProcessors(kMarksDt);
  EXPECT_TRUE(Check::ExistGlobalMark(TagMarks::Attack));
}

TEST(Marks, WithoutAMarksLayerNothingIsSet) {
  EXPECT_TRUE(Check::SetGlobalMark(TagMarks::Main).Empty());
  EXPECT_FALSE(Check::ExistGlobalMark(TagMarks::Main));
}

TEST(Flags, LifetimeInTicks) {
  struct Case {
    int frameLive;
    int releasedAtTick;  // 0: never
  };
  // A positive count n ends at tick n, 0 ends at tick 1 just as 1 does, and -1 stays. With 2, the
  // flag is alive after tick 1 and gone after tick 2.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {-1, 0}};
  for (const auto& c : cases) {
    engine::Layer layer;
    layer.AddProcessor<Core::ProcessorFlags>();
    engine::Entity f = Core::HelpersFlags::SetFlagNew(Core::TagFlags::save, c.frameLive);
    engine::Entity found;
    ASSERT_TRUE(Core::HelpersFlags::ExistFlagNew(Core::TagFlags::save, found));
    EXPECT_EQ(found, f);
    for (int tick = 1; tick <= 8; ++tick) {
      layer.TickProcessors(kMarksDt);
      const bool alive = c.releasedAtTick == 0 || tick < c.releasedAtTick;
      EXPECT_EQ(Core::HelpersFlags::ExistFlagNew(Core::TagFlags::save), alive) << c.frameLive << " tick " << tick;
    }
  }
  // The last case, -1, is still alive after its eight ticks, so only the destruction of its layer
  // can have emptied the list.
  EXPECT_TRUE(Core::HelpersFlags::flags.empty());  // dropped with their layer
}

// Two layers with their own flags processors: unloading either keeps the
// other's flags and lets new flags go to the one left.
TEST(Flags, UnloadingOneLayerKeepsAnothersFlags) {
  for (bool laterGoes : {true, false}) {
    SCOPED_TRACE(laterGoes ? "the later layer unloads" : "the earlier layer unloads");
    auto earlier = std::make_unique<engine::Layer>();
    earlier->AddProcessor<Core::ProcessorFlags>();
    const engine::Entity a = Core::HelpersFlags::SetFlagNew(Core::TagFlags::save, -1);
    auto later = std::make_unique<engine::Layer>();
    later->AddProcessor<Core::ProcessorFlags>();
    const engine::Entity b = Core::HelpersFlags::SetFlagNew(Core::TagFlags::Attack, -1);
    ASSERT_FALSE(a.Empty());
    ASSERT_FALSE(b.Empty());
    // These are references to the owning pointers, so the resets below really destroy the layers.
    std::unique_ptr<engine::Layer>& gone = laterGoes ? later : earlier;
    std::unique_ptr<engine::Layer>& kept = laterGoes ? earlier : later;
    const int goneTag = laterGoes ? Core::TagFlags::Attack : Core::TagFlags::save;
    const int keptTag = laterGoes ? Core::TagFlags::save : Core::TagFlags::Attack;
    ASSERT_EQ(Core::HelpersFlags::flags.size(), 2u);
    gone.reset();
    EXPECT_TRUE(Core::HelpersFlags::ExistFlagNew(keptTag));
    EXPECT_FALSE(Core::HelpersFlags::ExistFlagNew(goneTag));
    ASSERT_EQ(Core::HelpersFlags::flags.size(), 1u);
    // A new flag lands on the layer left standing and is counted down by it.
    const engine::Entity c = Core::HelpersFlags::SetFlagNew(Core::TagFlags::onEndAttack, 2);
    ASSERT_FALSE(c.Empty());
    EXPECT_EQ(engine::World::Get().LayerOf(c), kept.get());
    kept->TickProcessors(kMarksDt);
    kept->TickProcessors(kMarksDt);
    EXPECT_FALSE(Core::HelpersFlags::ExistFlagNew(Core::TagFlags::onEndAttack));
    kept.reset();
    EXPECT_TRUE(Core::HelpersFlags::flags.empty());
    EXPECT_TRUE(Core::HelpersFlags::SetFlagNew(Core::TagFlags::save, 1).Empty()) << "no processor left";
  }
}

}  // namespace
