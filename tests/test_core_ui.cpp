/*
 * Drives UI triggers frame by frame and checks which of their callbacks run, when and in what
 * order. The CoreUI fixture loads a scene from JSON built in the test, and Frame() then feeds
 * touches, ticks processors, actors and routines, and flushes destroyed objects. An input passes
 * from a trigger armed with SetTrigger into the queue of Core::ProcessorUI, waits out a window of
 * frame time and then reaches the callback. CoreDemo repeats this on the objects of the example
 * scene, where behaviours arm the triggers. The current UI layer and ProcessorUI::inst are static
 * state, so tests must load, set and unload in a fixed order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/sound.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/core_demo.h"
#include "framework/core_ui.h"
#include "framework/segments.h"
#include "framework/tween.h"

using Core::EnumInputPriority;
using Core::EnumInputType;
using Core::EnumInputTypeDetails;
using Core::EnumLayerUI;
using engine::TouchPhase;
using nlohmann::json;

namespace {

// The examples layer's machine and input processors, plus the press animation's
// tweens and segments. (The flags processor is left out: its header clashes with
// the touch controller's, see the report.)
class LayerTestCoreUI : public engine::Layer {
 public:
  void Setup() override {
    AddProcessor<ProcessorTween>();
    HelperBuffers::RegisterPools(*this);
    AddProcessor<ProcessorBuffers>();
    AddProcessor<Core::ProcessorAI>();
    AddProcessor<Core::ProcessorUI>();
  }
};
// Registers the class under the name that Load() passes in the scene's "layer" entry; the two
// spellings must stay equal.
TARVELLE_REGISTER_LAYER(LayerTestCoreUI);

// Builds one tappable 100 by 100 sprite at height 300. With anim set, trAnimInput "." resolves to
// the object itself, which is why a later test can watch the object's own localScale. Without it
// the tap has no transform to animate.
json Image(const std::string& name, float x, const std::string& priority, bool anim = true) {
  json trigger = {{"type", "Core.MonoTriggerUI_TapToImage"}, {"enumInputPriority", priority}, {"inputTypeDetails", "right"}};
  if (anim) trigger["trAnimInput"] = ".";
  return {{"name", name},
          {"pos", {x, 300}},
          {"components", json::array({{{"type", "Sprite"}, {"size", {100, 100}}}, trigger})}};
}

class CoreUI : public ::testing::Test {
 protected:
  // Seconds passed to the processors on each Frame(). A test may change it before stepping: 0.05
  // puts two frames in 0.1 s, 0.02 puts five there.
  float dt = 0.05f;
  engine::Scene* scene = nullptr;
  std::vector<NameClip> sounds;
  engine::SignalToken soundToken;

  // The layer values set here are static and outlive a test, so each test starts from none, and
  // with an empty touch list.
  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    Core::CurrentLayerApp::EnumLayerPhysics = Core::EnumLayerPhysics::none;
    engine::Input::BeginFrame({}, {});
  }
  void TearDown() override {
    // The sound callback captures this fixture, so the subscription is dropped before the scenes
    // are unloaded.
    soundToken.Reset();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Input::BeginFrame({}, {});
    Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  void Load(json objects, const std::string& layerClass = "LayerTestCoreUI") {
    // Unloading first lets one test call Load() several times. Pointers obtained from an earlier
    // scene, and the old value of scene, must not be used afterwards.
    engine::SceneManager::Get().UnloadAll();
    scene = &engine::SceneManager::Get().LoadFromData("CoreUITest", {{"layer", layerClass}, {"objects", objects}});
    // The subscription starts once the scene has loaded, so sounds holds only signals sent after
    // that. It is not cleared by a second Load(), and accumulates over the whole test.
    soundToken = scene->layer->Receive<SignalSoundPlay>([this](const SignalSoundPlay& s) { sounds.push_back(s.nameClip); });
  }
  void Frame(std::vector<engine::Touch> touches = {}) {
    // Touches must be in place before the processors tick, because they are read during the frame.
    // The second BeginFrame below empties them again, so a touch is seen by one frame only.
    engine::Input::BeginFrame(std::move(touches), {});
    engine::Layer* l = scene->layer.get();
    l->TickProcessors(dt);
    l->TickActors();
    l->StepRoutines();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Input::BeginFrame({}, {});
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  engine::GameObject* Obj(const std::string& name) {
    engine::GameObject* found = nullptr;
    // The walk does not stop at a match, so with duplicate names the last one visited wins. An
    // unknown name gives null.
    scene->ForEachObject([&](engine::GameObject& o) {
      if (o.name == name) found = &o;
    });
    return found;
  }
  // Null when either the object or the component is absent. Most callers dereference the result at
  // once, so the name and type must match the loaded data.
  template <class T>
  T* Get(const std::string& name) {
    engine::GameObject* o = Obj(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  Core::MonoTriggerUI_TapToImage* Img(const std::string& name) { return Get<Core::MonoTriggerUI_TapToImage>(name); }
  // Zero also when no queue exists, so a zero alone does not prove that a ProcessorUI is present.
  size_t Pending() const { return Core::ProcessorUI::inst ? Core::ProcessorUI::inst->source.size() : 0; }
};

// One row of queued inputs. The position in priorities becomes the number in the object's name,
// and winner is that same position.
struct PriorityCase {
  const char* what;
  std::vector<std::string> priorities;  // queued in this order
  int winner;
};

// Ties keep the earlier input. In the last row "highest" at 1 beats "normal" at 0, "high" at 2 is
// lower, and the second "highest" at 3 only equals it, so 1 wins.
const PriorityCase kPriorities[] = {
    {"higher second", {"normal", "high"}, 1},
    {"higher first", {"high", "normal"}, 0},
    {"tie goes to the earlier", {"normal", "normal"}, 0},
    {"all none: the first", {"none", "none", "none"}, 0},
    {"strictly higher than every one before", {"normal", "highest", "high", "highest"}, 1},
};

TEST_F(CoreUI, OnlyTheHighestPriorityInputOfAWindowRuns) {
  for (const auto& c : kPriorities) {
    SCOPED_TRACE(c.what);
    json objs = json::array();
    for (size_t i = 0; i < c.priorities.size(); ++i)
      objs.push_back(Image("img" + std::to_string(i), 200.0f * static_cast<float>(i) + 100, c.priorities[i]));
    Load(objs);
    std::vector<int> fired;
    std::vector<EnumInputTypeDetails> details;
    for (size_t i = 0; i < c.priorities.size(); ++i)
      Img("img" + std::to_string(i))->SetTrigger([&fired, &details, i](EnumInputType t, EnumInputTypeDetails d) {
        EXPECT_EQ(t, EnumInputType::tap);
        fired.push_back(static_cast<int>(i));
        details.push_back(d);
      });
    for (size_t i = 0; i < c.priorities.size(); ++i) {
      Core::MonoTriggerUI_TapToImage* t = Img("img" + std::to_string(i));
      t->OnPointerUp();
      EXPECT_FALSE(t->interactable()) << "an armed trigger serves one input";
    }
    // Twelve frames of 0.05 s make 0.6 s, enough for the window and the press animation. A loser
    // that was merely postponed would have time to show up in fired as well.
    Frames(12);
    EXPECT_EQ(fired, std::vector<int>{c.winner});
    EXPECT_EQ(details, std::vector<EnumInputTypeDetails>{EnumInputTypeDetails::right});
    EXPECT_EQ(Pending(), 0u) << "the losers are dropped";
  }
}

TEST_F(CoreUI, InputsWaitOneTenthOfASecondOfFrameTime) {
  Load(json::array({Image("a", 100, "normal")}));
  Core::MonoTriggerUI_TapToImage* a = Img("a");
  int fired = 0;
  // Half a second passes with nothing queued. If the window ran while idle, the first input would
  // be dispatched too early and the check after two frames would fail.
  Frames(10);  // idle frames do not count towards the window
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    a->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { ++fired; });
    a->OneShotUse(EnumInputType::swipe, EnumInputTypeDetails::up);  // no press animation
    // Two frames add up to a nominal 0.1 s, yet the input is still expected to be waiting; the
    // third frame dispatches it. The second round shows that the window starts afresh for a new
    // input.
    Frames(2);
    EXPECT_EQ(fired, round) << "0.1 s not yet reached";
    Frame();
    EXPECT_EQ(fired, round + 1);
    EXPECT_EQ(Pending(), 0u);
    Frames(5);
  }
}

TEST_F(CoreUI, TapDuringThePressAnimationWaitsForTheNextWindow) {
  dt = 0.02f;
  Load(json::array({Image("a", 100, "normal"), Image("b", 300, "highest")}));
  std::vector<std::string> fired;
  Img("a")->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { fired.push_back("a"); });
  Img("b")->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { fired.push_back("b"); });
  Img("a")->OnPointerUp();
  int frames = 0;
  float minScale = 1;
  // A curTime of -1 marks that the window has closed and its input was dispatched. The limit of 20
  // frames keeps a stuck queue from hanging the test; the assertion after the loop catches that
  // case.
  while (Core::ProcessorUI::inst->curTime != -1 && frames < 20) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(Core::ProcessorUI::inst->curTime, -1) << "dispatched: the animation runs";
  EXPECT_EQ(sounds, std::vector<NameClip>{NameClip::sound_onButton});
  Img("b")->OnPointerUp();  // queued although it outranks the running tap
  // Frame numbers at which each callback was first seen, with -1 for not yet. If b never fires,
  // bAt stays -1 and the final difference check fails too.
  int aAt = -1, bAt = -1;
  for (int i = 0; i < 40 && bAt < 0; ++i) {
    Frame();
    minScale = std::min(minScale, Obj("a")->transform.localScale.x);
    if (aAt < 0 && !fired.empty()) aAt = i;
    if (fired.size() == 2) bAt = i;
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(minScale, 0.99f) << "the animation scales trAnimInput";
  EXPECT_GE(minScale, 0.94f - 1e-4f);
  EXPECT_FLOAT_EQ(Obj("a")->transform.localScale.x, 1.0f);
  // Five frames of 0.02 s are the 0.1 s window. A smaller gap would mean that b's window had been
  // running during a's animation.
  EXPECT_GE(bAt - aAt, 5) << "a full 0.1 s window after the animation, then b's own animation";
}

TEST_F(CoreUI, UnarmedTriggerProducesNothing) {
  Load(json::array({Image("a", 100, "normal")}));
  Img("a")->OnPointerUp();
  // Arming needs SetTrigger, which supplies the callback. Neither the press before this line nor
  // the one after it may queue an input or play the button sound.
  Img("a")->interactable(true);  // writing true arms nothing
  Img("a")->OnPointerUp();
  Frames(12);
  EXPECT_EQ(Pending(), 0u);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(CoreUI, TapWithoutAnimatedTransformStillRunsAndReopens) {
  Load(json::array({Image("a", 100, "normal", false)}));
  int fired = 0;
  for (int round = 1; round <= 2; ++round) {
    Img("a")->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { ++fired; });
    Img("a")->OnPointerUp();
    // Four frames cover the three that the window takes at this step. The second round passes only
    // if the queue reopened even though there was no animation to finish.
    Frames(4);
    EXPECT_EQ(fired, round);
  }
}

TEST_F(CoreUI, PressedObjectDestroyedMidAnimationDoesNotShutTheQueue) {
  dt = 0.02f;
  Load(json::array({Image("a", 100, "normal"), Image("b", 300, "normal")}));
  std::vector<std::string> fired;
  Img("a")->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { fired.push_back("a"); });
  Img("b")->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { fired.push_back("b"); });
  Img("a")->OnPointerUp();
  // Steps until the tap is dispatched, so that the object is destroyed while its animation is
  // running and before its callback has been called.
  for (int i = 0; i < 20 && Core::ProcessorUI::inst->curTime != -1; ++i) Frame();
  engine::SceneManager::Get().Destroy(Obj("a"));
  // Destroyed objects are flushed at the end of a frame, so a is gone before b is pressed. The
  // expected list holds only b: a's callback must not run, and the queue must still accept input.
  Frame();
  Img("b")->OnPointerUp();
  Frames(30);
  EXPECT_EQ(fired, std::vector<std::string>{"b"});
}

// Two screens with their own queues (the island and the characters screen);
// one of them unloads while the other stays.
TEST_F(CoreUI, EachLayerKeepsItsQueueWhenAnotherUnloads) {
  struct Case {
    const char* what;
    const char* unloaded;  // "first" or "second"; the trigger lives on the other
  };
  const Case cases[] = {{"the later layer unloads", "second"}, {"the earlier layer unloads", "first"}};
  auto& sm = engine::SceneManager::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sm.UnloadAll();
    sm.FlushDestroyed();
    engine::Scene& first = sm.LoadFromData("CoreUIFirst", {{"layer", "LayerTestCoreUI"}, {"objects", json::array({Image("a", 100, "normal", false)})}});
    engine::Scene& second = sm.LoadFromData("CoreUISecond", {{"layer", "LayerTestCoreUI"}, {"objects", json::array({Image("a", 100, "normal", false)})}});
    // The case names the scene that unloads, so the trigger and queue under test come from the
    // other one.
    const bool keepFirst = std::string(c.unloaded) == "second";
    engine::Scene& kept = keepFirst ? first : second;
    engine::Layer* keptLayer = kept.layer.get();
    // Found through the layer itself, because inst can point to only one of the two queues at a
    // time.
    Core::ProcessorUI* own = keptLayer->FindProcessor<Core::ProcessorUI>();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Core::ProcessorUI::For(keptLayer), own);
    Core::MonoTriggerUI_TapToImage* t = nullptr;
    kept.ForEachObject([&](engine::GameObject& o) {
      if (o.name == "a") t = o.GetComponent<Core::MonoTriggerUI_TapToImage>();
    });
    ASSERT_NE(t, nullptr);
    sm.UnloadNow(keepFirst ? "CoreUISecond" : "CoreUIFirst");
    sm.FlushDestroyed();
    EXPECT_EQ(Core::ProcessorUI::inst, own) << "the queue left standing takes over";
    int fired = 0;
    for (int round = 1; round <= 2; ++round) {
      t->SetTrigger([&fired](EnumInputType, EnumInputTypeDetails) { ++fired; });
      t->OnPointerUp();
      // Frame() works on the scene set by Load(), which this test does not use, so the kept layer
      // is ticked directly. Six steps of 0.05 s outlast the window.
      for (int i = 0; i < 6; ++i) {
        keptLayer->TickProcessors(dt);
        keptLayer->StepRoutines();
      }
      EXPECT_EQ(fired, round) << "the tap reached its own layer's queue and reopened it";
    }
  }
  sm.UnloadAll();
  EXPECT_EQ(Core::ProcessorUI::inst, nullptr);
  EXPECT_EQ(Core::ProcessorUI::sourceUI, nullptr);
}

struct SwipeCase {
  const char* what;
  float dx, dy;  // on a diagonal of 1000
  EnumInputTypeDetails expected;
};

// Strokes start at (500, 500), and positive dy means up. With a diagonal of 1000, a length of 90
// is 9 % and 100 is 10 %. For (100, 173.2051) the angle from the vertical is atan(100 / 173.2051)
// = 30 degrees, which is already dropped, while 29 degrees still counts.
const SwipeCase kSwipes[] = {
    {"9 % is too short", 0, 90, EnumInputTypeDetails::none},
    {"10 % is reported", 0, 100, EnumInputTypeDetails::up},
    {"down", 10, -300, EnumInputTypeDetails::down},
    {"left", -300, 40, EnumInputTypeDetails::left},
    {"right", 300, -40, EnumInputTypeDetails::right},
    {"45 degrees is dropped", 200, 200, EnumInputTypeDetails::none},
    {"30 degrees off the vertical is dropped", 100, 173.2051f, EnumInputTypeDetails::none},
    {"29 degrees off the vertical is up", 96.96f, 174.92f, EnumInputTypeDetails::up},
};

TEST_F(CoreUI, SwipeDirectionAndLength) {
  Load(json::array({{{"name", "s"}, {"components", json::array({{{"type", "Core.MonoTriggerUI_swipe"}}})}}}));
  auto* s = Get<Core::MonoTriggerUI_swipe>("s");
  EXPECT_NEAR(s->distanceScreenSize, 2202.9f, 0.1f);
  // Replaces the measured length with a round one, so the offsets in the table read directly as
  // tenths of a percent.
  s->distanceScreenSize = 1000;
  for (const auto& c : kSwipes) {
    SCOPED_TRACE(c.what);
    std::vector<EnumInputTypeDetails> got;
    s->SetTrigger([&got](EnumInputType t, EnumInputTypeDetails d) {
      EXPECT_EQ(t, EnumInputType::swipe);
      got.push_back(d);
    });
    s->MouseDown(500, 500);
    s->Release(500 + c.dx, 500 + c.dy);
    Frames(4);
    if (c.expected == EnumInputTypeDetails::none) {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(s->interactable()) << "a dropped stroke leaves the trigger armed";
    } else {
      EXPECT_EQ(got, std::vector<EnumInputTypeDetails>{c.expected});
    }
    // A dropped stroke leaves the trigger armed with a callback that refers to this pass's got, so
    // the trigger is closed before got goes out of scope.
    s->interactable(false);
  }
}

TEST_F(CoreUI, TouchesReachTheColliderAndSwipeTriggers) {
  Load(json::array({{{"name", "c"},
                     {"pos", {500, 500}},
                     {"components", json::array({{{"type", "BoxCollider2D"}, {"size", {100, 100}}},
                                                 {{"type", "MonoTriggerUI_TapToCollider"}, {"inputTypeDetails", 2}}})}},
                    {{"name", "s"}, {"components", json::array({{{"type", "MonoTriggerUI_swipe"}}})}}}));
  std::vector<std::string> got;
  auto* c = Get<Core::MonoTriggerUI_TapToCollider>("c");
  auto* s = Get<Core::MonoTriggerUI_swipe>("s");
  auto record = [&got](const std::string& who) {
    return [&got, who](EnumInputType t, EnumInputTypeDetails d) {
      got.push_back(who + ":" + Core::ToString(t) + ":" + std::to_string(static_cast<int>(d)));
    };
  };
  c->SetTrigger(record("c"));
  // The collider is 100 wide and this touch is 200 from its position, so it misses. The later
  // touch at (520, 480) is only 20 off on each axis.
  Frame({{TouchPhase::Began, {700, 500}}});  // outside the collider
  Frame({{TouchPhase::Ended, {700, 500}}});  // too short for a swipe
  Frames(4);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(c->interactable());
  Frame({{TouchPhase::Began, {520, 480}}});
  Frame({{TouchPhase::Ended, {520, 480}}});
  Frames(4);
  EXPECT_EQ(got, std::vector<std::string>{"c:tap:2"});

  got.clear();
  s->SetTrigger(record("s"));
  // Both touches arrive in one frame and the stroke ends in the next. From x 300 to x -100 it
  // covers 400 to the left, reported as detail 3.
  Frame({{TouchPhase::Began, {300, 900}}, {TouchPhase::Moved, {200, 900}}});
  Frame({{TouchPhase::Ended, {-100, 900}}});
  Frames(4);
  EXPECT_EQ(got, std::vector<std::string>{"s:swipe:3"});
}

// ---- demo actors ------------------------------------------------------------------

class CoreDemo : public CoreUI {
 protected:
  void LoadExamples() {
    // Only the objects are taken from the example scene; Load() puts them on this test's own layer
    // class.
    json data = engine::Assets::LoadJson("scenes", "LayerExamplesUI");
    Load(data["objects"]);
  }
  engine::Sprite* Picture(const std::string& name) { return Get<ActorMobType>(name)->Picture(); }
  // A press needs two frames, one for the start and one for the release, so time advances by 2 *
  // dt before the caller continues.
  void Press(engine::Vec3 at) {
    Frame({{TouchPhase::Began, {at.x, at.y}}});
    Frame({{TouchPhase::Ended, {at.x, at.y}}});
  }
  // Frames until the predicate holds; -1 when it never does.
  template <class P>
  int Until(P pred, int max = 60) {
    // Steps before testing, so the result counts frames from 1 and callers can check for success
    // with a value above 0.
    for (int i = 1; i <= max; ++i) {
      Frame();
      if (pred()) return i;
    }
    return -1;
  }
};

const engine::Color kMagenta{1, 0, 1, 1};
const engine::Color kBlack{0, 0, 0, 1};

TEST_F(CoreDemo, TapFlashesTheActorOnceAndARepeatedTapIsRefused) {
  for (const char* name : {"MobEnemy", "MobPlayer"}) {
    SCOPED_TRACE(name);
    LoadExamples();
    Frames(2);
    auto* trigger = Get<Core::MonoTriggerUI_TapToCollider>(name);
    ASSERT_TRUE(trigger->interactable()) << "the tap state's trigger arms the collider";
    // Starts from white, so that magenta and black can only come from the tap behaviour.
    Picture(name)->color = engine::Color{1, 1, 1, 1};
    Press(Obj(name)->Position());
    ASSERT_GT(Until([&] { return Picture(name)->color == kMagenta; }), 0);
    EXPECT_TRUE(Core::HelperProcessorAI::IsRunningBehaviour(Get<ActorMobType>(name)->entity, Core::EnumNameBeh::UItap));
    Press(Obj(name)->Position());  // dispatched while the body runs: refused
    EXPECT_FALSE(trigger->interactable()) << "the second press was queued";
    ASSERT_GT(Until([&] { return Picture(name)->color == kBlack; }, 30), 0);
    Frame();
    EXPECT_FALSE(Core::HelperProcessorAI::IsAnyRunningBehaviour(Get<ActorMobType>(name)->entity))
        << "the body was not restarted";
    Frames(12);
    EXPECT_EQ(Picture(name)->color, kBlack);
    EXPECT_TRUE(trigger->interactable()) << "released, the state arms the trigger again";
  }
}

TEST_F(CoreDemo, FreeUILayerKeepsTapsOffAndRecordsOneSwipe) {
  // Set before loading, so that the actors' states already see the free layer on their first
  // frame. TearDown puts it back to none.
  Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_Free;
  LoadExamples();
  Frames(2);
  auto* player = Get<ActorMobTypePlayer>("MobPlayer");
  EXPECT_FALSE(Get<Core::MonoTriggerUI_TapToCollider>("MobEnemy")->interactable());
  EXPECT_FALSE(Get<Core::MonoTriggerUI_TapToCollider>("MobPlayer")->interactable());
  ASSERT_TRUE(player->monoTriggerUISwipe->interactable());
  engine::Color before = Picture("MobEnemy")->color;
  Press(Obj("MobEnemy")->Position());
  Frames(10);
  EXPECT_EQ(Picture("MobEnemy")->color, before);

  auto swipe = [this] {
    Frame({{TouchPhase::Began, {540, 400}}});
    Frame({{TouchPhase::Ended, {540, 900}}});
    Frames(6);
  };
  swipe();
  EXPECT_EQ(player->enumInputType, EnumInputType::swipe);
  // Cleared by hand so that a second recorded swipe would be visible. It stays none because the
  // first swipe used up the trigger.
  player->enumInputType = EnumInputType::none;
  swipe();
  EXPECT_EQ(player->enumInputType, EnumInputType::none) << "the swipe trigger was armed once";
}

TEST_F(CoreDemo, HitIsNeverCutShortAndIdleStatesGiveWay) {
  LoadExamples();
  Frames(2);
  engine::Entity e = Get<ActorMobType>("MobEnemy")->entity;
  using Core::EnumNameBeh;
  using Core::HelperProcessorAI;
  // Enemy list: UItap, idle, wait, hit.
  ASSERT_EQ(HelperProcessorAI::GetNumBehaviour(e, EnumNameBeh::hit), 3);
  ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::wait, {}));
  // No frame runs between the two calls, so wait is replaced at once rather than on the next tick.
  // A second hit is refused while the first one runs.
  EXPECT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::hit, {})) << "wait's kill predicate gives way";
  EXPECT_FALSE(HelperProcessorAI::IsRunningBehaviour(e, EnumNameBeh::wait));
  Frame();
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::hit, {})) << "hit runs";
  Frames(3);
  EXPECT_FALSE(HelperProcessorAI::IsAnyRunningBehaviour(e));
  EXPECT_EQ(engine::World::Get().GetComp<Core::ComponentAI>(e).indexActiveBeh, 0) << "released";
}

}  // namespace
