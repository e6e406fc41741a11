/*
 * Drives timed changes of a target (scale, colour, text, fill, plain values, pulsation, wobble)
 * frame by frame and checks the values, the end and the callback. Each segment is started through
 * HelperBuffers, lives in a pool on the root layer and takes its progress from a tween that the
 * layer ticks before it. The fixture builds that layer and a fresh set of targets, and Frame
 * advances both processors and routines by a fixed step. A table of start and read functions lets
 * the same checks run over the tween-driven kinds.
 */
#include <gtest/gtest.h>

#include "framework/random.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/tween.h"

namespace {

using engine::Vec3;

// 1/64 s frames: a 0.5 s tween reads (k - 1) / 32 in frame k and ends in frame 33.
constexpr float kSegmentsDt = 1.0f / 64.0f;

// The root layer's order: marks, tweens, segments, movers.
class SegmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    root = std::make_unique<engine::Layer>();
    root->AddProcessor<ProcessorMarks>();
    root->AddProcessor<ProcessorTween>();
    HelperBuffers::RegisterPools(*root);
    root->AddProcessor<ProcessorBuffers>();
    root->AddProcessor<ProcessorMoveBezierLine>();
    NewTargets();
  }
  // The layer goes while jobs are still inline; only then is the process-wide setting switched
  // back.
  void TearDown() override {
    root.reset();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // The raw component pointers belong to obj, so all of them are replaced together with it.
  // Keeping an old one across this call would leave it pointing into the previous object.
  void NewTargets() {
    obj = std::make_shared<engine::GameObject>();
    sprite = obj->AddComponent<engine::Sprite>();
    text = obj->AddComponent<engine::TextMesh>();
    mono = obj->AddComponent<MonoFloatValueChange>();
    value = std::make_shared<ValueChange>();
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      root->TickProcessors(kSegmentsDt);
      root->StepRoutines();
    }
  }

 public:  // the case table reaches the targets
  std::unique_ptr<engine::Layer> root;
  std::shared_ptr<engine::GameObject> obj;
  engine::Sprite* sprite = nullptr;
  engine::TextMesh* text = nullptr;
  MonoFloatValueChange* mono = nullptr;
  std::shared_ptr<ValueChange> value;
};

// from and to are what read must return at the two ends. start has to leave the target at from,
// either by setting it or by relying on the component's initial value, as the colour and progress
// bar rows do.
struct TweenSegmentCase {
  const char* name;
  float from, to;
  std::function<void(SegmentsTest&, SegmentCallback)> start;
  std::function<float(SegmentsTest&)> read;
};

// Steps are chosen to compare cleanly. The number row goes from 0 to 64 in 32 steps, so it shows
// 0, 2, 4 and so on, and rounding the text never hides an error. The progress bar ends at 16 / 64
// = 0.25.
const TweenSegmentCase kTweenSegments[] = {
    {"resize", 1, 3,
     [](SegmentsTest& t, SegmentCallback cb) { HelperBuffers::AddResize(t.obj.get(), {3, 3, 3}, 0.5f, TypeTween::Linear, cb); },
     [](SegmentsTest& t) { return t.obj->transform.localScale.x; }},
    {"color", 1, 0,
     [](SegmentsTest& t, SegmentCallback cb) {
       HelperBuffers::AddChangeColor(t.sprite, {0, 0.5f, 0.25f, 1}, 0.5f, TypeTween::Linear, cb);
     },
     [](SegmentsTest& t) { return t.sprite->color.r; }},
    {"text color", 0.5f, 1,
     [](SegmentsTest& t, SegmentCallback cb) {
       t.text->color = {0.5f, 0.5f, 0.5f, 1};
       HelperBuffers::AddChangeColorTxt(t.text, {1, 1, 1, 1}, 0.5f, TypeTween::Linear, cb);
     },
     [](SegmentsTest& t) { return t.text->color.r; }},
    {"number", 0, 64,
     [](SegmentsTest& t, SegmentCallback cb) { HelperBuffers::AddNumAccumulation(t.text, 0, 64, 0.5f, TypeTween::Linear, cb); },
     [](SegmentsTest& t) { return std::stof(t.text->text); }},
    {"progress bar", 1, 0.25f,
     [](SegmentsTest& t, SegmentCallback cb) {
       // Without this mark the bar jumps to its end at once and doesn't call back, so the row
       // would have no frames to check.
       Check::SetGlobalMark(TagMarks::onLineProgressBarChange);
       HelperBuffers::AddSegmentProgressBarChange(t.sprite, 16, 64, 0.5f, TypeTween::Linear, cb);
     },
     [](SegmentsTest& t) { return t.sprite->fillAmount; }},
    {"float holder", 10, 20,
     [](SegmentsTest& t, SegmentCallback cb) {
       // The component itself carries the ends and the duration, so they must be filled in before
       // the call, which passes only the curve and callback.
       t.mono->val_from = 10;
       t.mono->val_to = 20;
       t.mono->timeTo = 0.5f;
       HelperBuffers::AddSegmentFloatValueChange(t.mono, TypeTween::Linear, cb);
     },
     [](SegmentsTest& t) { return t.mono->deltaFromTo; }},
    {"value record", -4, 4,
     [](SegmentsTest& t, SegmentCallback cb) {
       *t.value = {-4, 4, 0.5f, 0};
       HelperBuffers::AddSegmentValueChange(t.value, TypeTween::Linear, cb);
     },
     [](SegmentsTest& t) { return t.value->deltaCurrent; }},
};

TEST_F(SegmentsTest, TweenSegmentsWriteTheirExactEndAndCallBackOnce) {
  for (const auto& c : kTweenSegments) {
    NewTargets();
    int calls = 0;
    c.start(*this, [&] { ++calls; });
    // Frame 1 shows progress 0 and frame 17 shows 16 / 32, so resize reads 1 + 2 * 0.5 = 2 there.
    // The step of 1/64 is exact in binary, so the added time doesn't drift.
    for (int frame = 1; frame <= 32; ++frame) {
      Frame();
      EXPECT_NEAR(c.read(*this), c.from + (c.to - c.from) * static_cast<float>(frame - 1) / 32.0f, 1e-5f)
          << c.name << " frame " << frame;
      ASSERT_EQ(calls, 0) << c.name;
    }
    Frame();
    // An exact comparison, unlike the frames before: the last frame must write the target itself,
    // not an interpolated value close to it.
    EXPECT_EQ(c.read(*this), c.to) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
    Frame(10);
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(c.read(*this), c.to) << c.name;
  }
}

TEST_F(SegmentsTest, SegmentOfADestroyedTargetIsDroppedWithoutCallback) {
  for (const auto& c : kTweenSegments) {
    NewTargets();
    int calls = 0;
    c.start(*this, [&] { ++calls; });
    Frame(10);
    // Both lifetimes end in every row, because the value record is held separately and destroying
    // the object doesn't release it. At 10 frames the 0.5 s segment is still running, and the 40
    // that follow outlast it, so a late callback would be caught.
    engine::SceneManager::Get().Destroy(obj.get());
    value.reset();
    Frame(40);
    EXPECT_EQ(calls, 0) << c.name;
  }
  EXPECT_EQ(root->Pool<SegmentResizeObj>().LiveCount(), 0u);
  EXPECT_EQ(root->Pool<SegmentValueChange>().LiveCount(), 0u);
}

TEST_F(SegmentsTest, ReleasingTheTweenJumpsToTheEnd) {
  int calls = 0;
  uint32_t i = HelperBuffers::AddResize(obj.get(), {2, 2, 2}, 10.0f, TypeTween::Linear, [&] { ++calls; });
  Frame(5);
  // Only 5 frames of a 10 s tween have passed, so reaching the full scale can't come from elapsed
  // time. The segment must treat a vanished tween as finished, write its end and call back.
  engine::World::Get().Release(root->Pool<SegmentResizeObj>()[i].entTween);
  Frame();
  EXPECT_TRUE(obj->transform.localScale == (Vec3{2, 2, 2}));
  EXPECT_EQ(calls, 1);
}

TEST_F(SegmentsTest, NumberCountsWithRoundingAndEndsOnTheTarget) {
  HelperBuffers::AddNumAccumulation(text, 100, 250, 2.0f, TypeTween::InOutCubic);
  Frame();
  EXPECT_EQ(text->text, "100");
  // This is frame 65, which reads step 64. InOutCubic passes through 0.5 at half time, so the text
  // is 100 + 150 * 0.5 = 175.
  Frame(64);  // progress 64 / 128: half time
  EXPECT_EQ(text->text, "175");
  Frame(100);
  EXPECT_EQ(text->text, "250");
}

TEST_F(SegmentsTest, ProgressBarWithoutMarkJumpsAndNeverCallsBack) {
  struct Case {
    float valTo, max, fill;
  };
  // The fill is valTo / max held between 0 and 1: 20 / 10 gives 1 and -1 / 10 gives 0. With max 0
  // there is no division to rely on: a positive value means full, zero or less means empty.
  const Case cases[] = {{5, 10, 0.5f}, {20, 10, 1}, {0, 0, 0}, {3, 0, 1}, {-2, 0, 0}, {-1, 10, 0}};
  for (const auto& c : cases) {
    int calls = 0;
    // 0.7 matches none of the expected fills, so a call that wrote nothing would fail.
    sprite->fillAmount = 0.7f;
    EXPECT_EQ(HelperBuffers::AddSegmentProgressBarChange(sprite, c.valTo, c.max, 1.0f, TypeTween::Linear, [&] { ++calls; }),
              0u);
    EXPECT_EQ(sprite->fillAmount, c.fill) << c.valTo << " / " << c.max;
    Frame(3);
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(root->Pool<SegmentProgressBarChange>().LiveCount(), 0u);
}

TEST_F(SegmentsTest, PulsationRunsLegsBackAndForthForItsTime) {
  obj->transform.localScale = {1, 1, 1};
  int calls = 0;
  uint32_t i = HelperBuffers::AddSegmentPulsationScaleGo(obj.get(), {2, 2, 2}, 0.3f, 1.0f, TypeTween::Linear, [&] { ++calls; });
  auto& pool = root->Pool<SegmentPulsationScaleGo>();
  // The first entry of curAB is where the current leg starts: scale 1 means growing (AB),
  // otherwise it is shrinking (BA).
  std::string legs = pool[i].curAB[0].x == 1 ? "AB" : "BA";
  int frames = 0;
  while (calls == 0 && frames < 200) {
    Frame();
    ++frames;
    // Leaves before the pool is read again, since the slot no longer has to belong to this segment
    // once it has called back.
    if (calls) break;
    std::string leg = pool[i].curAB[0].x == 1 ? "AB" : "BA";
    if (leg != legs.substr(legs.size() - 2)) legs += " " + leg;
    EXPECT_GE(obj->transform.localScale.x, 1.0f);
    EXPECT_LE(obj->transform.localScale.x, 2.0f);
  }
  // Legs of 0.3 s fit three times into 1 s, and the fourth is cut off after about 0.1 s. The scale
  // therefore stays wherever that leg had brought it.
  EXPECT_EQ(legs, "AB BA AB BA");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(frames, 65);  // the frame after the second that runs out
  Vec3 left = obj->transform.localScale;
  Frame(40);
  EXPECT_TRUE(obj->transform.localScale == left);  // its last tween runs on unread
}

TEST_F(SegmentsTest, WobbleReturnsExactlyToItsAnchor) {
  auto parent = std::make_shared<engine::GameObject>();
  obj->SetParent(parent.get(), false);
  obj->transform.localPosition = {10, 20, 5};
  int calls = 0;
  // With the flag false the call must return 0 and take no pool slot.
  ASSERT_EQ(HelperBuffers::AddSegmentAnimPrecessionGo(obj.get(), false, {5, 10}, {0.05f, 0.1f}, 0.5f), 0u);
  EXPECT_EQ(root->Pool<SegmentAnimPrecessionGo>().LiveCount(), 0u);
  HelperBuffers::AddSegmentAnimPrecessionGo(obj.get(), true, {5, 10}, {0.05f, 0.1f}, 0.5f, TypeTween::Linear,
                                            [&] { ++calls; });
  bool moved = false;
  for (int f = 0; f < 200 && calls == 0; ++f) {
    Frame();
    Vec3 p = obj->transform.localPosition;
    float d = std::hypot(p.x - 10, p.y - 20);
    // The upper bound of the {5, 10} range limits the distance from the anchor; the small margin
    // absorbs float rounding.
    EXPECT_LE(d, 10.0f + 1e-3f);
    if (d > 0.5f) moved = true;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(obj->transform.localPosition == (Vec3{10, 20, 5}));
  Frame(10);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(root->Pool<SegmentAnimPrecessionGo>().LiveCount(), 0u);
  // The parent is local to this test while obj lives on in the fixture, so they are separated
  // before the parent goes.
  obj->SetParent(nullptr, false);
}

TEST_F(SegmentsTest, EndlessWobbleEndsWithItsObject) {
  Rand::Set.state = 1;  // the legs' lengths are drawn: pin them
  int calls = 0;
  // With an infinite duration time can't end the segment, which leaves the object's destruction as
  // the cause.
  uint32_t i = HelperBuffers::AddSegmentAnimPrecessionGo(obj.get(), true, {5, 10}, {0.05f, 0.1f},
                                                         std::numeric_limits<float>::infinity(), TypeTween::Linear,
                                                         [&] { ++calls; });
  Frame(30);
  // Taken while the segment is alive, because afterwards its slot can't be asked. It lets the test
  // check that the running leg's entity is released too, not just the segment.
  engine::Entity leg = root->Pool<SegmentAnimPrecessionGo>()[i].e;
  EXPECT_TRUE(engine::World::Get().IsAlive(leg));
  engine::SceneManager::Get().Destroy(obj.get());
  Frame(3);
  EXPECT_FALSE(engine::World::Get().IsAlive(leg));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(root->Pool<SegmentAnimPrecessionGo>().LiveCount(), 0u);
}

}  // namespace
