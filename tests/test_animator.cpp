/*
 * Checks three ways of playing frames and clips. The first tests drive ProcessorAnimator through
 * an entity's ComponentAnimator and read the label of the sprite it shows; the next play JSON
 * clips through engine::Animator and HelperAnimator::AnimPlay; the last use an armature that poses
 * and orders its parts. Time moves only when a test ticks the layer, so the expected values can be
 * worked out by hand. The fixtures hold raw pointers into a loaded scene, which TearDown unloads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/animator.h"

namespace {

using engine::Entity;
using engine::World;

// Frames labelled "A0".."A3" (key 2), "B0", "B1" (key 1) and "C0".."C2" (key 3).
const SpriteFrame* Frame(const std::string& label) {
  // The sequences keep raw frame pointers, so a frame must not move or go away while they are in
  // use. The vector may grow, but what the unique_ptrs point to stays put until the program ends.
  static std::vector<std::unique_ptr<SpriteFrame>> store;
  store.push_back(std::make_unique<SpriteFrame>());
  store.back()->name = label;
  store.back()->label = label;
  return store.back().get();
}

// Seq("A", 4, 3) gives A0 to A3 and then hands over to the sequence under key 3; a next of 0 means
// no follow-up.
sequence Seq(const std::string& prefix, int n, int32_t next = 0) {
  sequence s;
  for (int i = 0; i < n; ++i) s.sprites.push_back(Frame(prefix + std::to_string(i)));
  s.animation_next = next;
  return s;
}

// Builds a pawn with a body sprite and a child image, and an entity whose animator draws to the
// body sprite. The image is not connected until a test sets sourceImage.
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    nlohmann::json scene = {{"layer", "Layer"},
                            {"objects",
                             {{{"name", "pawn"},
                               {"components", {{{"type", "Sprite"}}}},
                               {"children", {{{"name", "image"}, {"components", {{{"type", "Sprite"}}}}}}}}}}};
    auto& s = engine::SceneManager::Get().LoadFromData("AnimatorTest", scene);
    layer = s.layer.get();
    layer->AddProcessor<ProcessorAnimator>();
    pawn = s.roots[0].get();
    sprite = pawn->GetComponent<engine::Sprite>();
    image = pawn->FindChild("image")->GetComponent<engine::Sprite>();
    map.Add(1, Seq("B", 2));
    map.Add(2, Seq("A", 4));
    map.Add(3, Seq("C", 3));
    map.Add(6, Seq("A", 4, 3));  // the A frames, followed by sequence 3
    e = engine::EntityOf(pawn);
    auto& a = World::Get().Add<ComponentAnimator>(e);
    // The component points at the fixture's own map, so the map must outlive it. It does: TearDown
    // unloads the scene before the members are destroyed.
    a.map = &map;
    World::Get().Add<ComponentRenderer>(e).sourceSr = sprite;
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  ComponentAnimator& A() { return World::Get().GetComp<ComponentAnimator>(e); }
  // One tick; the label shown after it ("" when the tick showed nothing new).
  std::string Tick(float dt) {
    // Without this, a tick that shows nothing would read as the previous frame's label.
    sprite->label.clear();
    layer->TickProcessors(dt);
    return sprite->label;
  }
  std::vector<std::string> Shown(int ticks, float dt) {
    std::vector<std::string> out;
    for (int i = 0; i < ticks; ++i) out.push_back(Tick(dt));
    return out;
  }

  engine::Layer* layer = nullptr;
  engine::GameObject* pawn = nullptr;
  engine::Sprite* sprite = nullptr;
  engine::Sprite* image = nullptr;
  sequences map;
  Entity e;
};

struct PaceCase {
  const char* name;
  float speedMulti;
  float dt;
  std::vector<int> frameTicks;  // 1-based ticks that show a new frame, over the first ticks
  int ticks;
};

// The gathered time carries its remainder over, and a tick never shows two frames.
const PaceCase kPace[] = {
    {"fast_loop_carries_remainder", 0.1f, 0.016f, {4, 7, 10}, 10},
    {"faster_loop", 0.05f, 0.016f, {2, 4, 5, 7}, 7},
    {"two_per_second", 1.0f, 0.125f, {4, 8, 12}, 12},
    {"long_frames_show_one_each", 0.1f, 1.0f, {1, 2, 3}, 3},
};

// At speed factor 1 a frame falls due after 0.5 seconds, and the factor scales that: 0.1 gives
// 0.05. With ticks of 0.016 the fourth reaches 0.064, shows a frame and keeps 0.014. Three more
// ticks then make 0.062, so the next frames come at ticks 7 and 10.
TEST_F(AnimatorTest, FramesComeAtTheSpeedFactorsPace) {
  for (const auto& c : kPace) {
    SCOPED_TRACE(c.name);
    A() = ComponentAnimator{};
    A().map = &map;
    A().anim_speedMulti = c.speedMulti;
    A().animNext = 3;
    // The С in animPlayСount is a Cyrillic letter, so typing the name with a Latin C doesn't match
    // it.
    A().animPlayСount = draw::kEndless;
    std::vector<int> got;
    for (int t = 1; t <= c.ticks; ++t)
      if (!Tick(c.dt).empty()) got.push_back(t);
    EXPECT_EQ(got, c.frameTicks);
  }
}

struct EndingCase {
  const char* name;
  int32_t key;
  int32_t plays;
  AnimatorGuide* guide;
  std::vector<std::string> shown;  // the draw order's own frame first, then each tick
  // Stays true while a follow-up plays, and is false once the guide has taken over or the finished
  // sequence goes round again.
  bool overridingAfter;
};

// The two rows with key 6 differ by one tick: after C2 the order is still in force, and the next
// tick shows B0 and ends it.
const EndingCase kEndings[] = {
    // Runs out, the pawn guide takes over: sequence 1 from its first sprite.
    {"one_play_then_pawn_fallback", 2, 1, &AnimatorGuidePawn::Instance(),
     {"A0", "A0", "A1", "A2", "A3", "B0", "B1", "B0"}, false},
    {"two_plays_then_pawn_fallback", 2, 2, &AnimatorGuidePawn::Instance(),
     {"A0", "A0", "A1", "A2", "A3", "A0", "A1", "A2", "A3", "B0"}, false},
    // No guide to choose: the finished sequence simply goes round again.
    {"one_play_default_guide_repeats", 2, 1, &AnimatorGuide::Default(),
     {"A0", "A0", "A1", "A2", "A3", "A0", "A1"}, false},
    // A follow-up keeps the order in force while it plays.
    {"follow_up_sequence", 6, 1, &AnimatorGuidePawn::Instance(),
     {"A0", "A0", "A1", "A2", "A3", "C0", "C1", "C2"}, true},
    // ... and has no plays of its own: then the guide takes over.
    {"follow_up_then_pawn_fallback", 6, 1, &AnimatorGuidePawn::Instance(),
     {"A0", "A0", "A1", "A2", "A3", "C0", "C1", "C2", "B0"}, false},
};

TEST_F(AnimatorTest, PlayCountRunsOutIntoTheFollowUpOrTheGuide) {
  for (const auto& c : kEndings) {
    SCOPED_TRACE(c.name);
    A() = ComponentAnimator{};
    A().map = &map;
    A().guide = c.guide;
    A().animNext = 0;
    sprite->label.clear();
    draw::animation(e, c.key, c.plays, 1, 0);
    // draw::animation shows the first frame at once, before any tick, and the first tick shows it
    // again; hence the two A0 at the start of each row.
    std::vector<std::string> shown{sprite->label};
    // Ticks of 0.5 make one frame due each time, so the list has no gaps. The first entry is
    // already there, so one tick fewer is run.
    for (auto& s : Shown(static_cast<int>(c.shown.size()) - 1, 0.5f)) shown.push_back(s);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(A().overriding, c.overridingAfter);
  }
}

TEST_F(AnimatorTest, PausedAnimatorKeepsItsFrameAndTheClockRuns) {
  A().animNext = 2;
  A().animPlayСount = draw::kEndless;
  EXPECT_EQ(Tick(0.5f), "A0");
  A().pause = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(0.5f), "");
  // frame is the index to show next, so it is 1 after A0 and must not move during the pause.
  EXPECT_EQ(A().frame, 1);
  // Time gathered while paused is spent, not banked: 0.2 of it is left over.
  EXPECT_EQ(Tick(0.2f), "");
  A().pause = false;
  // The pause left 0.2, so this tick makes 0.4, still short of 0.5. The next makes 0.6, shows A1
  // and keeps 0.1.
  EXPECT_EQ(Tick(0.2f), "");
  EXPECT_EQ(Tick(0.2f), "A1");
  EXPECT_EQ(Tick(0.5f), "A2");
}

TEST_F(AnimatorTest, SpriteAndImageShowTheSameFrame) {
  World::Get().GetComp<ComponentRenderer>(e).sourceImage = image;
  A().animNext = 2;
  A().animPlayСount = draw::kEndless;
  Tick(0.5f);
  Tick(0.5f);
  EXPECT_EQ(sprite->label, "A1");
  EXPECT_EQ(image->label, "A1");
  EXPECT_EQ(A().frame, 2);
}

TEST_F(AnimatorTest, GoneSpritesAndEmptySequencesAreSkipped) {
  map.Add(9, sequence{});
  A().animNext = 9;
  A().animPlayСount = draw::kEndless;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(0.5f), "");
  // The renderer's object goes away: the animator goes on without drawing.
  A().animNext = 2;
  engine::SceneManager::Get().Destroy(pawn->FindChild("image"));
  World::Get().GetComp<ComponentRenderer>(e).sourceImage = image;
  // The body sprite still gets its frame although the object of the other target has been
  // destroyed.
  EXPECT_EQ(Tick(0.5f), "A0");
}

TEST_F(AnimatorTest, ReleasedEntityComesBackToDefaults) {
  // The fields are moved off their defaults first, so a value carried over from the released
  // entity would show.
  A().animNext = 4;
  A().frame = 3;
  A().guide = &AnimatorGuidePawn::Instance();
  World::Get().Release(e);
  Entity fresh = layer->CreateEntity();
  auto& a = World::Get().Add<ComponentAnimator>(fresh);
  EXPECT_EQ(a.frame, 0);
  EXPECT_EQ(a.animNext, 1);
  EXPECT_EQ(a.guide, &AnimatorGuide::Default());
  EXPECT_EQ(a.anim_speedMulti, 1.0f);
}

// --- the engine animator stand-in and AnimPlay ---

const char* kPanel = R"({
  "clips": [
    {"name": "open", "length": 0.5, "tracks": [{"property": "y", "keys": [[0, 0], [0.5, 100]]}]},
    {"name": "close", "length": 0.8, "tracks": [{"property": "alpha", "keys": [[0, 1], [0.8, 0]]}]}
  ],
  "states": [
    {"name": "open", "speedParameter": "directionAnim"},
    {"name": "close"},
    {"name": "idle", "clip": "none_such"}
  ],
  "parameters": [{"name": "directionAnim", "value": 1}]
})";

// Provides an animator and two controllers made from the same JSON, one with the directionAnim
// parameter and one without. A test picks one with SetController; SetUp leaves the animator
// without either.
class EngineAnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    nlohmann::json scene = {{"layer", "Layer"},
                            {"objects",
                             {{{"name", "panel"},
                               {"pos", {10, 20}},
                               {"components", {{{"type", "Sprite"}}, {{"type", "Animator"}}}}}}}};
    auto& s = engine::SceneManager::Get().LoadFromData("EngineAnimatorTest", scene);
    layer = s.layer.get();
    panel = s.roots[0].get();
    animator = panel->GetComponent<engine::Animator>();
    auto c = std::make_shared<const engine::AnimatorController>(
        engine::AnimatorController::FromJson("panel", nlohmann::json::parse(kPanel)));
    auto plain = nlohmann::json::parse(kPanel);
    plain.erase("parameters");
    // The state's reference has to go together with the parameter, or it would name one that is no
    // longer there.
    plain["states"][0].erase("speedParameter");
    withParam = c;
    withoutParam = std::make_shared<const engine::AnimatorController>(engine::AnimatorController::FromJson("plain", plain));
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  void Frame(float dt) {
    layer->TickProcessors(dt);
    layer->StepRoutines();
  }
  engine::Layer* layer = nullptr;
  engine::GameObject* panel = nullptr;
  engine::Animator* animator = nullptr;
  std::shared_ptr<const engine::AnimatorController> withParam, withoutParam;
};

struct AnimPlayCase {
  const char* name;
  bool hasDirection;
  const char* state;
  float direction;
  float length;
  float startAt;
  const char* playing;
};

// Only a negative direction on a controller that has the parameter starts at the end, a normalized
// time of 1. The idle state asks for none_such, which is not among the clips, hence its length of
// 0.
const AnimPlayCase kAnimPlay[] = {
    {"forwards", true, "open", 1, 0.5f, 0, "open"},
    {"backwards_from_the_end", true, "open", -1, 0.5f, 1, "open"},
    {"zero_direction_starts_at_the_start", true, "open", 0, 0.5f, 0, "open"},
    {"no_direction_parameter_always_from_the_start", false, "open", -1, 0.5f, 0, "open"},
    {"state_without_a_clip_of_its_name_plays_and_answers_0", true, "idle", 1, 0, 0, "idle"},
    {"clip_of_the_name_gives_its_length", false, "close", 1, 0.8f, 0, "close"},
};

TEST_F(EngineAnimatorTest, AnimPlayStartsTheStateAndAnswersItsClipLength) {
  for (const auto& c : kAnimPlay) {
    SCOPED_TRACE(c.name);
    animator->SetController(c.hasDirection ? withParam : withoutParam);
    EXPECT_FLOAT_EQ(HelperAnimator::AnimPlay(animator, c.state, c.direction), c.length);
    EXPECT_EQ(animator->CurrentState(), c.playing);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(), c.startAt);
    if (c.hasDirection) {
      EXPECT_FLOAT_EQ(animator->GetFloat("directionAnim"), c.direction);
    }
  }
}

TEST_F(EngineAnimatorTest, DrivesItsObjectEachFrameBothWays) {
  animator->SetController(withParam);
  HelperAnimator::AnimPlay(animator, "open", 1);
  Frame(0.25f);
  EXPECT_NEAR(panel->transform.localPosition.y, 70, 1e-3);  // rest 20, halfway up 100
  EXPECT_FALSE(animator->StateFinished());
  // 0.25 + 0.5 seconds overshoots the half-second clip, so the value holds at its last key: 20 +
  // 100.
  Frame(0.5f);
  EXPECT_NEAR(panel->transform.localPosition.y, 120, 1e-3);
  EXPECT_TRUE(animator->StateFinished());
  // Played back from its end, it comes home.
  HelperAnimator::AnimPlay(animator, "open", -1);
  // A quarter of the clip played back from 100 leaves 75, and 75 on top of the rest position 20 is
  // 95.
  Frame(0.125f);
  EXPECT_NEAR(panel->transform.localPosition.y, 95, 1e-3);
  Frame(1.0f);
  EXPECT_NEAR(panel->transform.localPosition.y, 20, 1e-3);
  EXPECT_TRUE(animator->StateFinished());
  EXPECT_FLOAT_EQ(panel->transform.localPosition.x, 10);
}

TEST_F(EngineAnimatorTest, DisabledAnimatorStandsStillAndUnknownStatesAreIgnored) {
  animator->SetController(withParam);
  animator->Play("close");
  panel->SetActive(false);
  Frame(0.4f);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0);
  panel->SetActive(true);
  Frame(0.4f);
  // The 0.4 seconds spent inactive don't count. Only the second 0.4 of the 0.8-second clip has
  // passed, which also puts alpha halfway from 1 to 0.
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
  EXPECT_NEAR(panel->GetComponent<engine::Sprite>()->color.a, 0.5f, 1e-4);
  animator->Play("no_such_state");
  EXPECT_EQ(animator->CurrentState(), "close");
  EXPECT_FLOAT_EQ(HelperAnimator::AnimPlay(nullptr, "open", 1), 0);
}

// --- the armature stand-in ---

const char* kSkeleton = R"({"clips": [
  {"name": "walk", "length": 1, "tracks": [{"target": "leg", "property": "rot", "keys": [[0, 0], [1, 90]]}]},
  {"name": "flash", "length": 0}
]})";

// Adds a hero with a leg part to the base fixture's scene. The base SetUp has to run first,
// because Find looks that scene up by name.
class ArmatureTest : public EngineAnimatorTest {
 protected:
  void SetUp() override {
    EngineAnimatorTest::SetUp();
    nlohmann::json hero = {{"name", "hero"},
                           {"components", {{{"type", "Armature"}}, {{"type", "Sprite"}, {"order", 3}}}},
                           {"children", {{{"name", "leg"}, {"components", {{{"type", "Sprite"}, {"order", 5}}}}}}}};
    auto* scene = engine::SceneManager::Get().Find("EngineAnimatorTest");
    heroObj = engine::SceneManager::Get().CreateObject(hero, *scene, nullptr);
    armature = heroObj->GetComponent<engine::Armature>();
    armature->SetSkeleton(std::make_shared<const engine::AnimatorController>(
        engine::AnimatorController::FromJson("hero", nlohmann::json::parse(kSkeleton))));
    pack = {heroObj, armature, &armature->animation};
  }
  engine::GameObject* heroObj = nullptr;
  engine::Armature* armature = nullptr;
  AnimPack pack;
};

struct ArmatureStep {
  float dt;
  float progress;
  bool playing;
  bool completed;
};

struct ArmatureCase {
  const char* name;
  int playTimes;
  std::vector<ArmatureStep> steps;
};

// In the first row 0.5 + 1.0 is halfway through the second play. Another 0.6 passes the end of
// both, so progress stays at 1 instead of wrapping to 0.1. With 0 plays the clip keeps wrapping:
// 10.5 seconds is again halfway.
const ArmatureCase kArmature[] = {
    {"two_plays", 2, {{0.5f, 0.5f, true, false}, {1.0f, 0.5f, true, false}, {0.6f, 1.0f, false, true}}},
    {"one_play_ends_on_its_last_pose", 1, {{0.75f, 0.75f, true, false}, {0.25f, 1.0f, false, true}}},
    {"zero_loops_for_good", 0, {{0.5f, 0.5f, true, false}, {10.0f, 0.5f, true, false}}},
};

TEST_F(ArmatureTest, PlayCountProgressAndCompletion) {
  for (const auto& c : kArmature) {
    SCOPED_TRACE(c.name);
    pack.animation->Play("walk", c.playTimes);
    // Play must restart an armature that the previous row left completed.
    EXPECT_TRUE(pack.animation->isPlaying());
    for (const auto& s : c.steps) {
      Frame(s.dt);
      EXPECT_NEAR(pack.animation->progress(), s.progress, 1e-4);
      EXPECT_EQ(pack.animation->isPlaying(), s.playing);
      EXPECT_EQ(pack.animation->isCompleted(), s.completed);
    }
  }
}

TEST_F(ArmatureTest, GotoProgressPosesTheParts) {
  // A quarter of the turn from 0 to 90 is 22.5, and the stopped pose has to survive the half
  // second that follows.
  pack.animation->GotoAndStopByProgress("walk", 0.25f);
  Frame(0.5f);
  EXPECT_NEAR(heroObj->FindChild("leg")->transform.localRotation, 22.5f, 1e-3);
  EXPECT_FALSE(pack.animation->isPlaying());
  pack.animation->GotoAndPlayByProgress("walk", 0.5f, 1);
  // Starting at 0.5, a quarter second of the one-second clip leads to 0.75, and 0.75 × 90 is 67.5.
  Frame(0.25f);
  EXPECT_NEAR(heroObj->FindChild("leg")->transform.localRotation, 67.5f, 1e-3);
  // An animation of no length completes at once; an unknown one changes nothing.
  pack.animation->Play("flash", 1);
  Frame(0.1f);
  EXPECT_TRUE(pack.animation->isCompleted());
  pack.animation->Play("dance", 1);
  EXPECT_EQ(pack.animation->lastAnimationName(), "flash");
}

TEST_F(ArmatureTest, SortingOrderMovesEveryPartAndKeepsTheirOffsets) {
  // The hero's own sprite starts at order 3 and the leg at 5, so the leg stays 2 ahead: 40 gives
  // 42, and later -1 gives 1.
  armature->SetSortingOrder(40);
  EXPECT_EQ(heroObj->GetComponent<engine::Sprite>()->order, 40);
  EXPECT_EQ(heroObj->FindChild("leg")->GetComponent<engine::Sprite>()->order, 42);
  armature->SetSortingOrder(-1);
  EXPECT_EQ(heroObj->FindChild("leg")->GetComponent<engine::Sprite>()->order, 1);
  EXPECT_EQ(armature->sortingOrder(), -1);
}

}  // namespace
