/*
 * Plays touches and key presses through the mouse controller frame by frame and checks the taps,
 * long presses, swipes, sounds and layer switches that come out. A press creates a sensor at the
 * finger, which meets triggers on the live input layer, and the release settles what the gesture
 * was. Taps then pass a gate that depends on the tutorial step and the layer; strokes pass a gate
 * of their own before they are routed to a new layer. The tests share the fixture's mouse, sounds,
 * switches and tapSignals, and set the layer, step and scene they need before the gesture.
 */
#include "tests/input_fixture.h"

namespace {

using engine::Touch;
using engine::TouchPhase;
using engine::Vec2;

// Half of the 1080-unit width that swipe lengths are measured against. Triggers and fingers both
// use this point by default, so a press lands on the trigger unless a test moves one of them.
constexpr Vec2 kInputAt{540, 960};

// ---- tap and long press -----------------------------------------------------------

struct GestureCase {
  const char* name;
  // One inner list holds the touches of one frame; an empty list lets a frame pass with the finger
  // still down. The two counts below are what the callbacks must report, and no row expects both,
  // because a long press uses up the release.
  std::vector<std::vector<Touch>> frames;
  int taps;
  int longPresses;
};

// Builds the frames of one press: Began, an optional Moved to the end point, the still frames,
// then Ended. Held(0) is two frames, Held(20) is 22, and Held(0, {550, 960}, true) is three.
// Without the Moved frame a different end point would show up only at the release.
std::vector<std::vector<Touch>> Held(int stillFrames, Vec2 end = kInputAt, bool moved = false) {
  std::vector<std::vector<Touch>> f{{{TouchPhase::Began, kInputAt}}};
  if (moved) f.push_back({{TouchPhase::Moved, end}});
  for (int i = 0; i < stillFrames; ++i) f.push_back({});
  f.push_back({{TouchPhase::Ended, end}});
  return f;
}

class GestureTest : public InputScene, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(GestureTest, RecognisesTapAndLongPress) {
  const GestureCase& c = GetParam();
  SetLayer("LayerSlotsMachine");
  auto* trigger = Make<MonoMouseOnTriggerEnter>("lever", kInputAt, "LayerSlotsMachine");
  int taps = 0, holds = 0;
  // Both callbacks sit on the same trigger, so the two counters show which of them the gesture
  // reached and that the other stayed silent.
  trigger->SetAction([&](engine::Entity) { ++taps; });
  trigger->SetActionOnTriggerStay2D([&](engine::Entity) { ++holds; });
  for (auto& f : c.frames) Frame(f);
  EXPECT_EQ(taps, c.taps);
  EXPECT_EQ(holds, c.longPresses);
  EXPECT_EQ(mouse->Sensor(), nullptr) << "the release frees the sensor";
}

// The rows close in on the limits from both sides: 40 still frames are a tap and 55 a long press,
// a move of 10 units is a tap and one of 20 is not. SameFrame sends press and release together, so
// the tap must not depend on a frame passing between them.
INSTANTIATE_TEST_SUITE_P(
    Touches, GestureTest,
    ::testing::Values(GestureCase{"QuickTap", Held(0), 1, 0}, GestureCase{"TapHeldStill", Held(20), 1, 0},
                      GestureCase{"SameFrame", {{{TouchPhase::Began, kInputAt}, {TouchPhase::Ended, kInputAt}}}, 1, 0},
                      // The measured distance is twice the finger's: 10 units read 20, 20 read 40.
                      GestureCase{"SmallMoveIsTap", Held(0, {550, 960}, true), 1, 0},
                      GestureCase{"TwentyUnitsIsNoTap", Held(0, {560, 960}, true), 0, 0},
                      GestureCase{"LongPress", Held(55), 0, 1}, GestureCase{"JustShortOfLong", Held(40), 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputScene, LongPressFiresWhileTheFingerIsDown) {
  SetLayer("LayerSlotsMachine");
  auto* trigger = Make<MonoMouseOnTriggerEnter>("lever", kInputAt, "LayerSlotsMachine");
  int taps = 0, holds = 0;
  trigger->SetAction([&](engine::Entity) { ++taps; });
  trigger->SetActionOnTriggerStay2D([&](engine::Entity) { ++holds; });
  Frame({{TouchPhase::Began, kInputAt}});
  Frames(50);
  // Checked before the release: the hold is reported from the passing frames alone, and only once.
  // Fifty still frames are enough, while the table above shows that 40 are not.
  EXPECT_EQ(holds, 1);
  EXPECT_TRUE(mouse->onWait);
  Frame({{TouchPhase::Ended, kInputAt}});
  // The release after a reported hold must not count again as a tap, neither for the trigger nor
  // as a signal.
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(tapSignals, 0);
}

TEST_F(InputScene, OffMouseIgnoresPressesButNotSwipes) {
  SetLayer("LayerGame");
  auto* trigger = Make<MonoMouseOnTriggerEnter>("b", kInputAt, "LayerGame");
  int taps = 0;
  trigger->SetAction([&](engine::Entity) { ++taps; });
  // The first field switches presses off when true and on again when false. While it is off no
  // sensor is left behind and no tap is signalled.
  engine::Broadcast(SignalControlAttack{true, {}, false});
  Tap(kInputAt);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(tapSignals, 0);
  EXPECT_EQ(mouse->Sensor(), nullptr);
  Frame({{TouchPhase::Began, kInputAt}});
  // A stroke of 600 units up, about 0.56 of the width, is still classified, because swipe
  // detection does not depend on the switch that holds back presses.
  Frame({{TouchPhase::Ended, {540, 1560}}});
  EXPECT_EQ(ActorMouseController::swiped, TypeSwipe::up);
  engine::Broadcast(SignalControlAttack{false, {}, false});
  Tap(kInputAt);
  // One in total: the tap made while presses were off is not kept and delivered later.
  EXPECT_EQ(taps, 1);
}

// ---- swipe recognition -----------------------------------------------------------

struct SwipeCase {
  const char* name;
  // The release point is start plus delta, in screen units with y growing upwards, so a positive y
  // is a swipe up.
  Vec2 delta;
  int frames;  // between Began and Ended
  std::vector<std::string> keys;
  TypeSwipe expected;
  Vec2 start = kInputAt;
};

class SwipeDetectTest : public InputScene, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeDetectTest, ClassifiesStroke) {
  const SwipeCase& c = GetParam();
  curScene = "LayerMap";  // the gate blocks: only detection is looked at
  // A negative frame count marks a row without a finger: the keys arrive in a single frame with no
  // touches. In the other rows the keys come with the release frame.
  if (c.frames < 0) {
    Frame({}, c.keys);
  } else {
    Frame({{TouchPhase::Began, c.start}});
    Frames(c.frames);
    Frame({{TouchPhase::Ended, c.start + c.delta}}, c.keys);
  }
  EXPECT_EQ(ActorMouseController::swiped, c.expected);
}

// The length limit lies between 180 and 184 units, that is 0.167 and 0.170 of the width. An exact
// diagonal counts as vertical, and of several keys in one frame the last direction tested wins.
// SlowStrokeReadsNoKeys is long enough but takes 40 frames, and its release frame does not fall
// back to the Up key.
INSTANTIATE_TEST_SUITE_P(
    Strokes, SwipeDetectTest,
    ::testing::Values(SwipeCase{"Up", {0, 600}, 6, {}, TypeSwipe::up}, SwipeCase{"Down", {0, -600}, 6, {}, TypeSwipe::down},
                      SwipeCase{"Left", {-600, 0}, 6, {}, TypeSwipe::left}, SwipeCase{"Right", {600, 0}, 6, {}, TypeSwipe::right},
                      // 0.2 screen widths: too slow at 0.6 s, a swipe at 0.4 s.
                      SwipeCase{"TooSlow", {0, 216}, 36, {}, TypeSwipe::none},
                      SwipeCase{"QuickEnough", {0, 216}, 23, {}, TypeSwipe::up},
                      // Both axes in widths: 184 of 1080 is long enough either way.
                      SwipeCase{"ShortUp", {0, 184}, 3, {}, TypeSwipe::up},
                      SwipeCase{"ShortRight", {184, 0}, 3, {}, TypeSwipe::right},
                      SwipeCase{"TooShort", {0, 180}, 3, {}, TypeSwipe::none},
                      SwipeCase{"DiagonalIsVertical", {-270, 270}, 3, {}, TypeSwipe::up, {540, 0}},
                      SwipeCase{"ArrowKey", {}, -1, {"Left"}, TypeSwipe::left},
                      SwipeCase{"LaterKeyWins", {}, -1, {"Up", "Down", "Right"}, TypeSwipe::right},
                      SwipeCase{"SlowStrokeReadsNoKeys", {0, 600}, 40, {"Up"}, TypeSwipe::none}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tap gate ----------------------------------------------------------------------

struct TapGateCase {
  int step;
  const char* layer;
  bool accepted;
};

class TapGateTest : public InputScene, public ::testing::WithParamInterface<TapGateCase> {};

TEST_P(TapGateTest, FiltersByTutorialStep) {
  const TapGateCase& c = GetParam();
  DataSaveGame::inst->tooltipStep = c.step;
  SetLayer(c.layer);
  int runs = 0;
  // The offer is set by hand and OnAction called directly, so only the gate decides; no touch,
  // sensor or trigger is involved.
  mouse->action = [&](engine::Entity) { ++runs; };
  EXPECT_EQ(mouse->OnAction(), c.accepted);
  EXPECT_EQ(runs, c.accepted ? 1 : 0);
  EXPECT_EQ(tapSignals, c.accepted ? 1 : 0);
  // A dropped tap keeps the offer until the next press.
  EXPECT_EQ(static_cast<bool>(mouse->action), !c.accepted);
}

// Rows for one layer at neighbouring steps pin the step where the answer flips: LayerGame passes
// at 4 but not at 5, and is held at 12 but passes at 13.
INSTANTIATE_TEST_SUITE_P(Steps, TapGateTest,
                         ::testing::Values(TapGateCase{17, "LayerSlotsMachine", false}, TapGateCase{18, "UI_Bilding", false},
                                           TapGateCase{17, "LayerGame", false}, TapGateCase{8, "LayerSlotsMachine", false},
                                           TapGateCase{8, "LayerMap", false}, TapGateCase{0, "LayerTooltip", true},
                                           TapGateCase{7, "LayerSlotMachineGold", true}, TapGateCase{4, "LayerGame", true},
                                           TapGateCase{5, "LayerGame", false}, TapGateCase{12, "LayerGame", false},
                                           TapGateCase{13, "LayerGame", true}, TapGateCase{4, "UI_Shop", false},
                                           TapGateCase{0, "UI_Bilding", true}, TapGateCase{12, "UI_Shop", false},
                                           TapGateCase{19, "UI_Shop", true}, TapGateCase{100, "info", true}));

TEST_F(InputScene, AcceptedTapWithoutOfferStillSignals) {
  SetLayer("LayerGame");
  // No trigger was made, so there is no action to run; the tap signal must go out all the same.
  Tap({100, 100});
  EXPECT_EQ(tapSignals, 1);
  EXPECT_EQ(mouse->lastGesture, "tap");
}

// ---- swipe gate and routing ---------------------------------------------------------

struct SwipeGateCase {
  const char* name;
  int step;
  const char* layer;
  const char* scene;
  TypeSwipe dir;
  // The sound tells that the gate let the stroke through, separately from the switch: a row with
  // the sound and no new layer passed the gate but had no route.
  bool sound;
  const char* newLayer;  // "" = no switch
  bool gold = false;
  bool raid = false;
  int goldSpins = 1;
  int island = 0;
};

class SwipeGateTest : public InputScene, public ::testing::WithParamInterface<SwipeGateCase> {};

TEST_P(SwipeGateTest, RoutesOrBlocks) {
  const SwipeGateCase& c = GetParam();
  DataSaveGame::inst->tooltipStep = c.step;
  // Step 19 looks at this count: with 0 a stroke down leads to the island, with 3 the same stroke
  // is dropped.
  DataSaveMachineGold::inst->rotationCount(c.goldSpins);
  DataSaveIslands::inst->CurIslands(c.island);
  if (c.raid) {
    // The state object has to be created first, since the next line reaches it through its static
    // inst.
    engine::SceneManager::Get().CreateObject(
        {{"name", "state"}, {"components", {{{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}}, *scene, nullptr);
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Attack;
  }
  SetLayer(c.layer);
  curScene = c.scene;
  // Called directly with a direction, so the stroke's length and time play no part here.
  mouse->OnSwipe(c.dir);
  EXPECT_EQ(!sounds.empty() && sounds.back() == NameClip::sound_swipe, c.sound);
  if (std::string(c.newLayer).empty()) {
    EXPECT_TRUE(switches.empty());
  } else {
    // A fatal check, because the lines below index the first switch.
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].newLayer, c.newLayer);
    EXPECT_EQ(switches[0].onGoldMashine, c.gold);
  }
}

using TS = TypeSwipe;
// Many rows differ from a neighbour in one value. At step 2 a left stroke sounds but leads nowhere
// while up opens the slots; step 18 is the reverse. At step 25 the tooltip layer blocks the stroke
// that the island layer lets through, although the scene is the same.
INSTANTIATE_TEST_SUITE_P(
    Gates, SwipeGateTest,
    ::testing::Values(
        SwipeGateCase{"IslandUp", 100, "LayerGame", "LayerGame", TS::up, true, "LayerSlotsMachine"},
        SwipeGateCase{"SlotsDownToIsland", 100, "LayerSlotsMachine", "LayerSlotsMachine", TS::down, true, "LayerGame"},
        SwipeGateCase{"GoldUpToThirdIsland", 100, "LayerSlotMachineGold", "LayerSlotMachineGold", TS::up, true,
                      "Location03_Inferno", false, false, 1, 2},
        SwipeGateCase{"SlotsRightToGold", 100, "LayerSlotsMachine", "LayerSlotsMachine", TS::right, true,
                      "LayerSlotMachineGold", true},
        SwipeGateCase{"GoldLeftToSlots", 100, "LayerSlotMachineGold", "LayerSlotMachineGold", TS::left, true,
                      "LayerSlotsMachine"},
        SwipeGateCase{"IslandLeftToSlots", 100, "LayerGame", "LayerGame", TS::left, true, "LayerSlotsMachine"},
        SwipeGateCase{"BuildPanel", 100, "UI_Bilding", "LayerGame", TS::up, false, ""},
        SwipeGateCase{"Shop", 100, "UI_Shop", "LayerSlotsMachine", TS::up, false, ""},
        SwipeGateCase{"Shop2", 100, "UI_Shop2", "LayerSlotsMachine", TS::left, false, ""},
        SwipeGateCase{"IslandTravel", 100, "MoveToNewIsland", "LayerGame", TS::up, false, ""},
        SwipeGateCase{"Step25OnTooltip", 25, "LayerTooltip", "LayerGame", TS::up, false, ""},
        SwipeGateCase{"Step25OnIsland", 25, "LayerGame", "LayerGame", TS::up, true, "LayerSlotsMachine"},
        SwipeGateCase{"FromMap", 100, "LayerMap", "LayerMap", TS::up, false, ""},
        SwipeGateCase{"FromThirdIsland", 100, "LayerGame", "Location03_Inferno", TS::up, false, ""},
        SwipeGateCase{"Raid", 100, "LayerGame", "LayerGame", TS::up, false, "", false, true},
        SwipeGateCase{"Step2Left", 2, "LayerGame", "LayerGame", TS::left, true, ""},
        SwipeGateCase{"Step2Up", 2, "LayerGame", "LayerGame", TS::up, true, "LayerSlotsMachine"},
        SwipeGateCase{"Step3Blocked", 3, "LayerGame", "LayerGame", TS::up, false, ""},
        SwipeGateCase{"Step8Right", 8, "LayerSlotsMachine", "LayerSlotsMachine", TS::right, true, ""},
        SwipeGateCase{"Step12Blocked", 12, "LayerGame", "LayerGame", TS::up, false, ""},
        SwipeGateCase{"Step13Blocked", 13, "LayerSlotsMachine", "LayerSlotsMachine", TS::down, false, ""},
        SwipeGateCase{"Step17Right", 17, "LayerSlotsMachine", "LayerSlotsMachine", TS::right, true,
                      "LayerSlotMachineGold", true},
        SwipeGateCase{"Step18Up", 18, "LayerGame", "LayerGame", TS::up, true, ""},
        SwipeGateCase{"Step18Left", 18, "LayerGame", "LayerGame", TS::left, true, "LayerSlotsMachine"},
        SwipeGateCase{"Step19GoldSpent", 19, "LayerSlotMachineGold", "LayerSlotMachineGold", TS::down, true, "LayerGame",
                      false, false, 0},
        SwipeGateCase{"Step19GoldSpentSideways", 19, "LayerSlotMachineGold", "LayerSlotMachineGold", TS::left, true, "",
                      false, false, 0},
        SwipeGateCase{"Step19GoldLeft", 19, "LayerSlotMachineGold", "LayerSlotMachineGold", TS::down, false, "", false,
                      false, 3},
        SwipeGateCase{"Step20Blocked", 20, "LayerSlotsMachine", "LayerSlotsMachine", TS::up, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the live input layer ----------------------------------------------------------

TEST_F(InputScene, NewLayerSignalSetsTheControllerAndTheLiveLayer) {
  SetLayer("UI_Shop");
  EXPECT_EQ(mouse->curLayerPhysics, engine::PhysicsLayers::NameToLayer("UI_Shop"));
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
  EXPECT_EQ(mouse->nameLayerNew, "UI_Shop");
  SetLayer("NoSuchLayer");
  // An unknown name gives -1 in both places instead of leaving the previous layer's number
  // standing.
  EXPECT_EQ(mouse->curLayerPhysics, -1);
  EXPECT_EQ(LiveInputLayer::curLayerPhysics, -1);
  // The pin writes the number only; the controller reads it as its own.
  LiveInputLayer::curLayerPhysics = engine::PhysicsLayers::NameToLayer("LayerTooltip");
  EXPECT_EQ(mouse->curLayerPhysics, engine::PhysicsLayers::NameToLayer("LayerTooltip"));
  EXPECT_EQ(mouse->curLayerPhysicsString, "NoSuchLayer");
}

TEST_F(InputScene, UnknownLayerLeavesTheSensorOnItsTemplateLayer) {
  SetLayer("NoSuchLayer");
  Frame({{TouchPhase::Began, kInputAt}});
  ASSERT_NE(mouse->Sensor(), nullptr);
  // The layer number is -1 here and is not copied to the collider, which keeps layer 0.
  EXPECT_EQ(mouse->Sensor()->GetComponent<engine::BoxCollider2D>()->CollisionLayer(), 0);
  Frame({{TouchPhase::Ended, kInputAt}});
}

TEST_F(InputScene, ThirdIslandPressMovesToTheIslandLayer) {
  DataSaveIslands::inst->CurIslands(2);
  curScene = "Location03_Inferno";
  SetLayer("Location03_Inferno");
  auto* trigger = Make<MonoMouseOnTriggerEnter>("house", kInputAt, "LayerGame");
  int taps = 0;
  trigger->SetAction([&](engine::Entity) { ++taps; });
  // The trigger sits on LayerGame while the live layer is the third island's own, so the press has
  // to change the layer early enough for this same tap to reach the house.
  Tap(kInputAt);
  EXPECT_EQ(mouse->curLayerPhysicsString, "LayerGame");
  EXPECT_EQ(mouse->curLayerPhysics, engine::PhysicsLayers::NameToLayer("LayerGame"));
  EXPECT_EQ(taps, 1);
}

TEST_F(InputScene, ControllerFollowsTheFinger) {
  Frame({{TouchPhase::Began, {100, 200}}});
  // The move of 200 units on each axis is far beyond the tap limit, so the press turns into a
  // drag, and both the controller and its sensor go to the new point.
  Frame({{TouchPhase::Moved, {300, 400}}});
  EXPECT_FLOAT_EQ(mouse->gameObject->Position().x, 300);
  EXPECT_FLOAT_EQ(mouse->Sensor()->Position().y, 400);
  EXPECT_TRUE(mouse->onDrag);
  EXPECT_FALSE(mouse->onTap);
  Frame({{TouchPhase::Ended, {300, 400}}});
  EXPECT_FALSE(mouse->onDrag);
}

}  // namespace
