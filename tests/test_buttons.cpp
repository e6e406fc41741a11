/*
 * Drives buttons, UI-image triggers and contact relays through simulated touches and physics
 * steps, then checks which bound actions ran. A typical test makes an object in the fixture's
 * scene, binds an action that bumps a counter, makes one input layer live with SetLayer, and feeds
 * touches with Tap or Frame. A button's press outlasts the tap that starts it, so tests let frames
 * pass before they read the counter. An accepted press also leaves the button switched off, which
 * is why repeated presses need interactable(true) in between. The last test sends a script to the
 * headless game instead and reads the JSON states it prints.
 */
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/headless_run.h"
#include "tests/input_fixture.h"
#include "case_names.h"

namespace {

using engine::TouchPhase;
using engine::Vec2;
using engine::Vec3;

// Both the default place of a button and the point most tests tap, so a plain Tap(kAt) lands on a
// plain Button().
constexpr Vec2 kAt{540, 960};

class ButtonTest : public InputScene {
 protected:
  // The extra object carries component fields by name, such as alwaysPressed or spritePressed, for
  // tests that need more than the defaults.
  MonoMouseOnTriggerEnterButton* Button(const std::string& layerName = "LayerGame", Vec2 at = kAt,
                                        nlohmann::json extra = nlohmann::json::object()) {
    return Make<MonoMouseOnTriggerEnterButton>("button", at, layerName, extra);
  }
  // A child sprite the button can name.
  engine::Sprite* ChildSprite(MonoMouseOnTriggerEnterButton* b, const std::string& name, bool visible) {
    // The sprite becomes a child of a button that is already set up, so a test that names it in a
    // field must call Awake again before the button can find it.
    engine::GameObject* o =
        engine::SceneManager::Get().CreateObject({{"name", name}, {"components", {{{"type", "Sprite"}}}}}, *scene, b->gameObject);
    auto* s = o->GetComponent<engine::Sprite>();
    s->visible = visible;
    return s;
  }
};

// ---- input layers -------------------------------------------------------------

struct LayerCase {
  const char* buttonLayer;
  const char* liveLayer;
  bool answers;
};

// Runs one tap per pair of layers: the layer the button sits on and the layer that is live.
class ButtonLayerTest : public ButtonTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(ButtonLayerTest, AnswersOnlyOnItsLayer) {
  const LayerCase& c = GetParam();
  auto* b = Button(c.buttonLayer);
  int presses = 0;
  b->SetAction([&](engine::Entity) { ++presses; });
  SetLayer(c.liveLayer);
  Tap(kAt);
  // Twenty frames at 60 a second are 0.33 s, well past the 0.16 s of a press, so a count of zero
  // means the tap was refused and not that the callback is still to come.
  Frames(20);
  EXPECT_EQ(presses, c.answers ? 1 : 0);
}

// The pairs run both ways between two layers, so neither layer is let through as a special case.
// The last pair shares the beginning "LayerSlot" and must still be refused: names have to match
// whole, not by prefix.
INSTANTIATE_TEST_SUITE_P(Layers, ButtonLayerTest,
                         ::testing::Values(LayerCase{"LayerGame", "LayerGame", true}, LayerCase{"LayerGame", "UI_Shop", false},
                                           LayerCase{"UI_Shop", "UI_Shop", true}, LayerCase{"UI_Shop", "LayerGame", false},
                                           LayerCase{"LayerSlotsMachine", "LayerSlotMachineGold", false}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants each one unique, so a new pair must not repeat an old
                           // one.
                           return std::string(info.param.buttonLayer) + "_live_" + info.param.liveLayer;
                         });

TEST_F(ButtonTest, TapOutsideTheButtonMissesIt) {
  auto* b = Button();
  int presses = 0;
  b->SetAction([&](engine::Entity) { ++presses; });
  SetLayer("LayerGame");
  Tap({kAt.x + 300, kAt.y});
  Frames(20);
  EXPECT_EQ(presses, 0);
  // A press turns the button off as soon as it starts, so still being interactable shows that none
  // began.
  EXPECT_TRUE(b->interactable());
}

// ---- press sequence ------------------------------------------------------------

TEST_F(ButtonTest, PressPlaysSoundAtOnceAndCallsBackAfterBothScaleSteps) {
  auto* b = Button();
  int presses = 0;
  b->SetAction([&](engine::Entity) { ++presses; });
  SetLayer("LayerGame");
  Tap(kAt);
  // Fatal on purpose: the next line indexes the list, which would be out of range if no sound had
  // played.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0], NameClip::sound_onButton);
  EXPECT_FALSE(b->interactable());
  float smallest = 1;
  int frames = 0;
  // The limit of 60 frames makes a callback that never comes fail the checks below instead of
  // hanging the run.
  while (presses == 0 && frames < 60) {
    Frame();
    ++frames;
    smallest = std::min(smallest, b->gameObject->transform.localScale.x);
    if (frames == 3) {
      // A second tap while the first runs finds the collider off.
      Tap(kAt);
      // The second tap is counted as two frames, which keeps the total comparable with the press
      // time: 0.16 s times 60 is 9.6 frames, inside the 9 to 13 allowed below.
      frames += 2;
    }
  }
  EXPECT_EQ(presses, 1);
  // 0.16 s at 60 frames a second, give or take the tween's frame rounding.
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 13);
  // The narrow tolerance needs a sampled frame to show the scale at its lowest point. The scale is
  // not sampled during the second tap, so a change in step lengths can break this check even if
  // the motion is right.
  EXPECT_NEAR(smallest, 0.94f, 1e-4);
  EXPECT_FLOAT_EQ(b->gameObject->transform.localScale.x, 1.0f);
  // The ignored second tap must not click either, so the count is still one.
  EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(ButtonTest, StaysNonInteractableUntilItsScreenSaysSo) {
  auto* b = Button();
  int presses = 0;
  b->SetAction([&](engine::Entity) { ++presses; });
  SetLayer("LayerGame");
  Tap(kAt);
  Frames(20);
  // The first press has finished by now, yet this tap is ignored: the end of a press does not
  // switch the button back on, only the write of true below does.
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(presses, 1);
  b->interactable(true);
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(presses, 2);
}

TEST_F(ButtonTest, BindingANewActionReplacesTheOld) {
  auto* b = Button();
  int first = 0, second = 0;
  b->SetAction([&](engine::Entity) { ++first; });
  // The second call overwrites the slot instead of adding to it, so only the later counter moves.
  b->SetAction([&](engine::Entity) { ++second; });
  SetLayer("LayerGame");
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(ButtonTest, ZeroRestScaleComesBackAsOne) {
  auto* b = Button();
  // The press returns the button to its rest scale. With a zero vector taken literally the button
  // would shrink to nothing after its first press, so one is used in its place.
  b->localScaleDefault = {};
  int presses = 0;
  b->SetAction([&](engine::Entity) { ++presses; });
  SetLayer("LayerGame");
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(b->gameObject->transform.localScale, (Vec3{1, 1, 1}));
}

struct PressedLookCase {
  const char* name;
  bool alwaysPressed;
  // One entry per press, in order. The length sets how many presses run, and each starts from the
  // look the one before left behind.
  std::vector<bool> visibleAfterEachPress;
};

class PressedLookTest : public ButtonTest, public ::testing::WithParamInterface<PressedLookCase> {};

TEST_P(PressedLookTest, ShowsThePressedSprite) {
  const PressedLookCase& c = GetParam();
  auto* b = Button("LayerGame", kAt, {{"alwaysPressed", c.alwaysPressed}, {"spritePressed", "pressed"}});
  engine::Sprite* pressed = ChildSprite(b, "pressed", false);
  b->Awake();  // the child was added after set-up: look it up again
  // The action does nothing but has to be there: a button with no action bound offers nothing to
  // the tap and would not start a press.
  b->SetAction([](engine::Entity) {});
  SetLayer("LayerGame");
  for (bool expected : c.visibleAfterEachPress) {
    // Finger down and finger up go in as separate frames so the sprite can be looked at straight
    // after the release, before the press has run its course.
    Frame({{TouchPhase::Began, kAt}});
    Frame({{TouchPhase::Ended, kAt}});
    EXPECT_TRUE(pressed->visible || !expected) << "shown while pressing";
    Frames(20);
    EXPECT_EQ(pressed->visible, expected);
    // Without this the next pass would tap a button that is still off and see no change.
    b->interactable(true);
  }
}

// With alwaysPressed the look flips on each press and stays, so from hidden it goes shown, hidden,
// shown. Without it the sprite is hidden again after every press.
INSTANTIATE_TEST_SUITE_P(Looks, PressedLookTest,
                         ::testing::Values(PressedLookCase{"OnlyDuringPress", false, {false, false}},
                                           PressedLookCase{"Toggles", true, {true, false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, InteractableWriteTogglesColliderAndUnavailableLook) {
  auto* b = Button("LayerGame", kAt, {{"spriteNotAvailable", "off"}});
  engine::Sprite* off = ChildSprite(b, "off", false);
  b->Awake();
  // Writing false both blocks touches and shows the sprite named by spriteNotAvailable; writing
  // true undoes both.
  b->interactable(false);
  EXPECT_FALSE(b->interactable());
  EXPECT_TRUE(off->visible);
  b->interactable(true);
  EXPECT_TRUE(b->interactable());
  EXPECT_FALSE(off->visible);
}

TEST_F(ButtonTest, LongPressDisablesTheColliderForOneFrame) {
  auto* b = Button();
  int holds = 0;
  bool offDuringCallback = false;
  b->SetActionOnTriggerStay2D([&](engine::Entity) {
    ++holds;
    // Read inside the callback, since the collider is back on soon afterwards and a later look
    // would miss the gap.
    offDuringCallback = !b->interactable();
  });
  SetLayer("LayerGame");
  Frame({{TouchPhase::Began, kAt}});
  // The finger stays down for 50 frames, about 0.83 s, and the hold still has to fire exactly once
  // in that time.
  Frames(50);
  EXPECT_EQ(holds, 1);
  EXPECT_TRUE(offDuringCallback);
  // Unlike a tap, a hold gives the collider back by itself, with no interactable(true) from
  // outside.
  Frames(2);
  EXPECT_TRUE(b->interactable());
  Frame({{TouchPhase::Ended, kAt}});
}

// ---- offers of overlapping buttons ------------------------------------------------

struct OfferCase {
  const char* name;
  bool existing;
  bool highPriority;
  bool offerEmpty;
  int expected;  // 0 none, 1 the existing offer, 2 the new one
};

class OfferTest : public InputScene, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, FirstOfferStaysUnlessHighPriority) {
  const OfferCase& c = GetParam();
  int got = 0;
  if (c.existing) mouse->action = [&](engine::Entity) { got = 1; };
  EntityAction mine;
  if (!c.offerEmpty) mine = [&](engine::Entity) { got = 2; };
  // The same action goes in for both the tap slot and the hold slot, so one call exercises the two
  // together.
  mouse->Offer(mine, mine, c.highPriority);
  // With EmptyHighPriorityRemoves the slot is empty here, and skipping the call leaves got at 0.
  if (mouse->action) mouse->action({});
  EXPECT_EQ(got, c.expected);
  // Each slot is decided by itself. In FirstStays the tap slot keeps the old action, yet the hold
  // slot was empty and still takes the new one.
  EXPECT_EQ(static_cast<bool>(mouse->actionOnTriggerStay2D), !c.offerEmpty);
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferTest,
                         ::testing::Values(OfferCase{"FillsEmptySlot", false, false, false, 2},
                                           OfferCase{"FirstStays", true, false, false, 1},
                                           OfferCase{"HighPriorityReplaces", true, true, false, 2},
                                           OfferCase{"EmptyHighPriorityRemoves", true, true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, HighPriorityButtonWinsUnderTheFinger) {
  auto* low = Make<MonoMouseOnTriggerEnter>("low", kAt, "LayerGame");
  auto* high = Make<MonoMouseOnTriggerEnter>("high", kAt, "LayerGame", {{"onHighPriority", true}});
  // Both actions append to one string, so if both ran it would read "lowhigh" or "highlow" and not
  // just hide behind the last writer.
  std::string who;
  low->SetAction([&](engine::Entity) { who += "low"; });
  high->SetAction([&](engine::Entity) { who += "high"; });
  SetLayer("LayerGame");
  Tap(kAt);
  // Checked with no frames in between: this component runs its action within the tap, without the
  // scale steps of a button.
  EXPECT_EQ(who, "high");
}

// ---- UI-image triggers ----------------------------------------------------------

TEST_F(ButtonTest, OnLayerTriggerAnswersOnlyOnItsLayerAndOncePerArming) {
  // The object lives on "UI", while workLayer names the input layer that has to be live for it to
  // answer.
  auto* t = Make<MonoTriggerUI_TapToImage_OnLayer>("attack", kAt, "UI", {{"workLayer", "LayerGame"}});
  t->gameObject->AddComponent<engine::Sprite>();
  int runs = 0;
  t->action = [&] { ++runs; };
  SetLayer("UI_Shop");
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(runs, 0);
  // A tap on the wrong layer must not use up the arming, or the valid tap below would do nothing.
  EXPECT_TRUE(t->interactable());
  SetLayer("LayerGame");
  Tap(kAt);
  Tap(kAt);  // within the 0.16 s of the first
  Frames(20);
  EXPECT_EQ(runs, 1);
  // The press is over, so the trigger is no longer busy, but it stays off until it is armed again.
  EXPECT_FALSE(t->interactable());
  EXPECT_FALSE(t->Busy());
}

TEST_F(ButtonTest, TapToImageLockAndOneShotArming) {
  auto* t = Make<MonoTriggerUI_TapToImage>("login", kAt, "UI");
  t->gameObject->AddComponent<engine::Sprite>();
  int runs = 0;
  t->SetAction(true, [&] { ++runs; });
  Tap(kAt);
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(runs, 1);
  // This tap comes after the press has ended, so it is the spent arming that stops it and not a
  // press still running.
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(runs, 1) << "each arming serves one press";
  t->SetAction(false, [&] { ++runs; });
  // Arming with true does not lift the lock set by the false just before, so the count stays at 1.
  t->SetAction(true, [&] { ++runs; });
  Tap(kAt);
  Frames(20);
  EXPECT_EQ(runs, 1) << "made unavailable, it stays locked";
}

// A press whose action disarmed the trigger (itself or through a neighbour's
// press) leaves it locked: a window that turns its buttons off keeps them off.
TEST_F(ButtonTest, TapToImageDisarmedDuringItsPressStaysLocked) {
  auto* pay = Make<MonoTriggerUI_TapToImage>("pay", kAt, "UI");
  auto* other = Make<MonoTriggerUI_TapToImage>("other", {500, 1100}, "UI");
  pay->gameObject->AddComponent<engine::Sprite>();
  other->gameObject->AddComponent<engine::Sprite>();
  int runs = 0;
  // Shared by both triggers: whichever finishes first turns off itself and its neighbour.
  auto once = [&] {
    ++runs;
    pay->InteractableOff();
    other->InteractableOff();
  };
  pay->SetAction(true, once);
  other->SetAction(true, once);
  // Called directly so that both releases come before any frame passes. A Tap for each would let
  // time run between them.
  pay->OnPointerUp();
  other->OnPointerUp();  // during the first one's press
  Frames(20);
  EXPECT_EQ(runs, 1);
  // The end of a press must not switch the trigger back on over the InterableOff call made by its
  // own action.
  EXPECT_FALSE(pay->Answers());
  EXPECT_FALSE(other->Answers());
}

// ---- what a script may press -------------------------------------------------------

// The list a `press` picks from holds what a tap on the live layer would reach, at the
// point a tap must land on; a tap there runs exactly that object's action.
TEST_F(ButtonTest, TouchablesAreWhatATapOnTheLiveLayerReaches) {
  std::map<std::string, int> runs;
  // The counter takes any arguments because buttons pass an entity and image triggers pass
  // nothing. It keeps its own copy of the name, as the string it was given may be gone by the time
  // the action runs.
  auto count = [&](const std::string& name) { return [&runs, name](auto&&...) { ++runs[name]; }; };
  auto button = [&](const std::string& name, Vec2 at, const std::string& layerName) {
    auto* b = Make<MonoMouseOnTriggerEnterButton>(name, at, layerName);
    b->SetAction(count(name));
    return b;
  };
  button("live", {200, 300}, "LayerGame");
  button("elsewhere", {500, 300}, "UI_Shop");
  button("hidden", {800, 300}, "LayerGame")->gameObject->SetActive(false);
  button("off", {200, 700}, "LayerGame")->interactable(false);
  // Its collider sits beside the object: the tap goes to the collider's centre.
  engine::GameObject* moved = engine::SceneManager::Get().CreateObject(
      {{"name", "offset"},
       {"pos", {500, 700}},
       {"physicsLayer", "LayerGame"},
       {"components",
        {{{"type", "BoxCollider2D"}, {"size", {200, 200}}, {"offset", {250, 0}}}, {{"type", "MonoMouseOnTriggerEnterButton"}}}}},
      *scene, nullptr);
  // The collider is centred at x 500 + 250 = 750 and is 200 wide, so it covers 650 to 850. A tap
  // at the object's own x of 500 would miss it.
  moved->GetComponent<MonoMouseOnTriggerEnterButton>()->SetAction(count("offset"));
  auto image = [&](auto* t) {
    // The template keyword is required because t has a deduced type here; without it the < would
    // be parsed as less-than.
    t->gameObject->template AddComponent<engine::Sprite>();
    return t;
  };
  image(Make<MonoTriggerUI_TapToImage>("image", {200, 1100}, "UI"))->SetAction(true, count("image"));
  image(Make<MonoTriggerUI_TapToImage>("locked", {500, 1100}, "UI"))->SetAction(false, count("locked"));
  image(Make<MonoTriggerUI_TapToImage_OnLayer>("layered", {200, 1500}, "UI", {{"workLayer", "LayerGame"}}))->action =
      count("layered");
  image(Make<MonoTriggerUI_TapToImage_OnLayer>("layeredElsewhere", {500, 1500}, "UI", {{"workLayer", "UI_Shop"}}))
      ->action = count("layeredElsewhere");
  SetLayer("LayerGame");

  // Taken once, before any tap. The presses below switch objects off one by one, so a list read
  // inside the loop would shrink.
  const engine::Touchables::View now = engine::Touchables::Now();
  EXPECT_EQ(now.layer, "LayerGame");
  std::vector<std::string> names;
  for (const auto& t : now.items) names.push_back(t.name);
  // Five of the nine objects are left out: two belong to another layer, one is inactive, one is
  // not interactable and one is locked. The order is compared too, and the check on items[1] below
  // relies on it.
  EXPECT_EQ(names, (std::vector<std::string>{"live", "offset", "image", "layered"}));
  for (const auto& t : now.items) {
    SCOPED_TRACE(t.name);
    Tap(t.position);
    Frames(20);
    // The whole map is compared, so a tap that also ran some other object's action fails here.
    // Clearing it afterwards keeps each tap's count separate.
    EXPECT_EQ(runs, (std::map<std::string, int>{{t.name, 1}}));
    runs.clear();
  }
  EXPECT_FLOAT_EQ(now.items[1].position.x, 750);
}

// ---- contact relays ---------------------------------------------------------------

TEST_F(ButtonTest, TriggerRelayIgnoresTouchesAndHonoursOffTrigger) {
  auto* relay = Make<MonoOnTriggerEnter>("fx", kAt, "LayerGame");
  int hits = 0;
  relay->action = [&] { ++hits; };
  SetLayer("LayerGame");
  Tap(kAt);
  EXPECT_EQ(hits, 0);
  Make<MonoOnTriggerEnter>("ball", kAt, "LayerGame", nlohmann::json::object(), true);
  engine::Physics::Get().Step(kDt);
  EXPECT_EQ(hits, 1);
  relay->OffTrigger(true);
  // A new body gives a new contact, so the unchanged count comes from OffTrigger and not from the
  // first ball already lying there.
  Make<MonoOnTriggerEnter>("ball2", kAt, "LayerGame", nlohmann::json::object(), true);
  engine::Physics::Get().Step(kDt);
  EXPECT_EQ(hits, 1);
}

TEST_F(ButtonTest, CollisionRelayMatchesTheTargetById) {
  auto* ball = Make<MonoOnCollEnter>("ball", {100, 100}, "LayerGame", nlohmann::json::object(), true, false);
  // The houses use solid colliders, not triggers, since this relay reacts to collisions. Each is
  // 200 wide and 700 away from the ball's start, so nothing touches before the ball is moved.
  auto house = [&](const std::string& name, Vec2 at) {
    nlohmann::json data = {{"name", name},
                           {"pos", {at.x, at.y}},
                           {"physicsLayer", "LayerGame"},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {200, 200}}, {"isTrigger", false}},
                                           {{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}};
    return engine::SceneManager::Get().CreateObject(data, *scene, nullptr)->GetComponent<engine::Actor>();
  };
  engine::Actor* target = house("target", {800, 100});
  engine::Actor* other = house("other", {100, 800});
  std::vector<uint32_t> hit;
  ball->entTarget = {target->entity.id, target->entity.gen + 7};  // the age is not compared
  ball->action = [&](engine::Entity e) { hit.push_back(e.id); };
  // First onto the wrong house: the contact is real, but its id differs from the target's and the
  // action must stay quiet.
  ball->gameObject->SetPosition({100, 800, 0});
  engine::Physics::Get().Step(kDt);
  EXPECT_TRUE(hit.empty());
  ball->gameObject->SetPosition({800, 100, 0});
  engine::Physics::Get().Step(kDt);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0], target->entity.id);
  (void)other;
}

TEST_F(ButtonTest, ListShowsAndHidesItsButtons) {
  auto* a = Make<MonoMouseOnTriggerEnterButton>("a", kAt, "LayerGame");
  auto* b = Make<MonoMouseOnTriggerEnterButton>("b", kAt, "LayerGame");
  // The list refers to its buttons by name and hides them as it is set up, so both have to exist
  // before it is created.
  engine::GameObject* holder = engine::SceneManager::Get().CreateObject(
      {{"name", "list"}, {"components", {{{"type", "MonoListButton"}, {"offOnSetup", true}, {"buttonList", {"a", "b"}}}}}},
      *scene, nullptr);
  EXPECT_FALSE(a->gameObject->ActiveSelf());
  EXPECT_FALSE(b->gameObject->ActiveSelf());
  holder->GetComponent<MonoListButton>()->ShowAll(true);
  EXPECT_TRUE(a->gameObject->ActiveSelf());
  EXPECT_TRUE(b->interactable());
}

// ---- the real binary ---------------------------------------------------------------

TEST(ButtonsHeadless, TapHoldAndSwipeReachTheGame) {
  auto dir = FreshDir("buttons");
  // Each state command prints one JSON line, giving four snapshots: before any touch, after the
  // tap, after the hold and after the swipe.
  auto r = RunHeadlessScript(
      "state\n"
      "tap 540 960\n"
      "wait 0.5\n"
      "state\n"
      "hold 100 100 1\n"
      "state\n"
      "swipe left\n"
      "state\n",
      dir, "--scene TestButtons");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<nlohmann::json> states;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') states.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(states.size(), 4u) << r.out;
  EXPECT_EQ(states[0]["touch"]["lastGesture"], "");
  EXPECT_TRUE(states[0]["touch"]["controller"].get<bool>());
  // No screen binds the test button, so it offers nothing and stays interactable.
  EXPECT_TRUE(states[1]["buttons"].at(0)["interactable"].get<bool>());
  EXPECT_EQ(states[1]["touch"]["lastGesture"], "tap");
  EXPECT_EQ(states[2]["touch"]["lastGesture"], "longPress");
  EXPECT_EQ(states[3]["touch"]["lastGesture"], "swipe left");
  // A failed ASSERT above returns early, so the directory is then left behind with its contents.
  std::filesystem::remove_all(dir);
}

}  // namespace
