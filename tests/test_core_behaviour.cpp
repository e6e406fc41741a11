/*
 * Drives the state machine of one entity through a bare layer, with no scene loaded. Tests add
 * states with small coroutine bodies that write to a shared log, ask for a state through
 * HelperProcessorAI, step frames and then compare the log, the flags and the active index. A
 * request is decided at once, while bodies and triggers move on only in frames, so the number of
 * frames between two checks is part of what is tested. The current physics and UI layers are
 * global, and the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "framework/core_behaviour.h"

using Core::EnumInputType;
using Core::EnumInputTypeDetails;
using Core::EnumLayerPhysics;
using Core::EnumLayerUI;
using Core::EnumNameBeh;
using Core::HelperProcessorAI;
using Core::WorkPhysics;
using Core::WorkUI;
using engine::Entity;
using engine::NextFrame;
using engine::Routine;
using engine::World;

namespace {

using Log = std::vector<std::string>;

// Logs its start and end; lasts `frames` frames (for good when negative).
Routine Body(Log* log, std::string tag, int frames) {
  // The tag is taken by value because a coroutine outlives the call that made it, and a reference
  // could point to a string that is already gone. The log is only pointed to and must outlive the
  // body.
  log->push_back(tag);
  for (int i = 0; frames < 0 || i < frames; ++i) co_await NextFrame{};
  log->push_back("/" + tag);
}

// Stands in for a trigger that never ends by itself, so a handle that is no longer running has
// been stopped by something else.
Routine Forever() {
  for (;;) co_await NextFrame{};
}

// States are found by their place in arrBeh, and that place is also their rank: a later one can
// take over from an earlier one. The order in which a test calls Physics and UI is therefore part
// of its setup.
class CoreMachine : public ::testing::Test {
 protected:
  engine::Layer layer;
  Entity e;
  Log log;

  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    Core::CurrentLayerApp::EnumLayerPhysics = EnumLayerPhysics::none;
    Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    layer.AddProcessor<Core::ProcessorAI>();
    e = layer.CreateEntity();
    World::Get().Add<Core::ComponentAI>(e);
  }
  void TearDown() override {
    World::Get().Release(e);
    Core::CurrentLayerApp::EnumLayerPhysics = EnumLayerPhysics::none;
    Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    engine::SetStderrLevel(spdlog::level::info);
  }
  Core::ComponentAI& C() { return World::Get().GetComp<Core::ComponentAI>(e); }
  Core::Behaviour& S(int i) { return *C().arrBeh[i]; }
  // The processors run before the routines, so a pass first looks at the states and the bodies
  // take their step afterwards. A body that ends in one frame is therefore noticed only by the
  // pass of the next.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      layer.TickProcessors(1.0f / 60.0f);
      layer.StepRoutines();
    }
  }
  // Adds a state to the end of the list and returns a shared pointer to it, so a test can still
  // read its handles after the list has been cleared or the component removed.
  std::shared_ptr<Core::Beh> Physics(EnumNameBeh name, int frames, WorkPhysics gate = {}, Core::KillFn kill = {},
                                     bool onepunch = false, bool trigger = false) {
    auto s = std::make_shared<Core::Beh>();
    s->statBeh = Core::BehStat(name, onepunch);
    s->workPhysicsesWork = gate;
    std::string tag = Core::ToString(name);
    s->behRoutine = [this, tag, frames](Core::EntitySet ents) {
      // The log entry carries the number of entities handed over, if there are any: a request with
      // two gives Birth+2. This is how a test sees that the set reached the body.
      return Body(&log, tag + (ents.empty() ? "" : "+" + std::to_string(ents.size())), frames);
    };
    // An empty kill argument falls back to waiting for the body to complete, so an endless body
    // with the default can't be pushed aside by a higher state.
    s->killBehaviour = kill ? kill : Core::KillFn(&HelperProcessorAI::wait_for_the_behavior_to_complete);
    if (trigger) s->trigger = [](EnumNameBeh) { return Forever(); };
    HelperProcessorAI::AddBehaviour(C(), s);
    return s;
  }
  std::shared_ptr<Core::BehUI> UI(EnumNameBeh name, int frames, WorkUI gate, bool trigger = false) {
    auto s = std::make_shared<Core::BehUI>();
    s->statBeh = Core::BehStat(name, false);
    s->selfStartWorkUI = gate;
    std::string tag = Core::ToString(name);
    s->behRoutineUI = [this, tag, frames](EnumInputType t, EnumInputTypeDetails d) {
      // Type and detail both go into the tag, with the detail as its number, so a tap with the
      // left detail is logged as UItap:tap:3.
      return Body(&log, tag + ":" + Core::ToString(t) + ":" + std::to_string(static_cast<int>(d)), frames);
    };
    s->killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
    if (trigger) s->trigger = [](EnumNameBeh) { return Forever(); };
    HelperProcessorAI::AddBehaviourUI(C(), s);
    return s;
  }
};

constexpr auto N = EnumLayerPhysics::none;
constexpr auto M = EnumLayerPhysics::main;

struct PhysicsGateCase {
  const char* what;
  WorkPhysics state, request;
  EnumLayerPhysics current;
  bool granted;
  EnumLayerPhysics after;
};

// The first field is the layer that must be current, the second the one that is set by a grant.
// Both fields of state and request must agree, and the first must equal the current layer: {none,
// main} asked on none is granted and leaves main behind. A refusal leaves the layer as it was.
const PhysicsGateCase kPhysicsGates[] = {
    {"open gate", {N, N}, {N, N}, N, true, N},
    {"moves the layer on", {N, M}, {N, M}, N, true, M},
    {"new layer differs", {N, N}, {N, M}, N, false, N},
    {"required layer differs", {M, N}, {N, N}, M, false, M},
    {"required layer not current", {M, N}, {M, N}, N, false, N},
    {"required layer current", {M, N}, {M, N}, M, true, M},
    {"name matches only", {M, M}, {M, N}, M, false, M},
};

TEST_F(CoreMachine, PhysicsGateNeedsBothFieldsAndTheCurrentLayer) {
  for (const auto& c : kPhysicsGates) {
    SCOPED_TRACE(c.what);
    // All rows share one entity, so the former state is dropped and the active index put back to
    // 0; otherwise the index would refer to a list that no longer exists.
    C().arrBeh.clear();
    C().indexActiveBeh = 0;
    log.clear();
    Physics(EnumNameBeh::Work, 2, c.state);
    Core::CurrentLayerApp::EnumLayerPhysics = c.current;
    EXPECT_EQ(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Work, c.request), c.granted);
    EXPECT_EQ(Core::CurrentLayerApp::EnumLayerPhysics, c.after);
    EXPECT_EQ(S(0).onWorking, c.granted);
    Frame(3);
    EXPECT_EQ(log, c.granted ? Log({"Work", "/Work"}) : Log{});
  }
}

constexpr auto UN = EnumLayerUI::UI_none;
constexpr auto UF = EnumLayerUI::UI_Free;
constexpr auto UB = EnumLayerUI::UI_SingleBehBusy;

struct UIGateCase {
  const char* what;
  WorkUI state, request;
  EnumLayerUI current;
  bool granted;
  EnumLayerUI after;
};

// Unlike the physics gate, one matching field is enough, and a state that requires UI_none passes
// on any current layer. The layer set by a grant comes from the request, not from the state, and
// UI_none there changes nothing: the fourth row is granted on UI_Free and stays on it.
const UIGateCase kUIGates[] = {
    {"single state takes the layer", {UF, UN}, {UF, UB}, UF, true, UB},
    {"busy layer shuts the gate", {UF, UN}, {UF, UB}, UB, false, UB},
    {"new layer matches, name differs", {UF, UB}, {UB, UB}, UF, true, UB},
    {"state needing none passes on any layer", {UN, UN}, {UF, UN}, UF, true, UF},
    {"neither field matches", {UF, UN}, {UN, UB}, UF, false, UF},
    {"request's new layer is taken", {UN, UN}, {UN, UF}, UN, true, UF},
};

TEST_F(CoreMachine, UIGateNeedsEitherFieldAndTheCurrentLayer) {
  for (const auto& c : kUIGates) {
    SCOPED_TRACE(c.what);
    C().arrBeh.clear();
    C().indexActiveBeh = 0;
    log.clear();
    UI(EnumNameBeh::UItap, 1, c.state);
    Core::CurrentLayerApp::DataUI = c.current;
    EXPECT_EQ(HelperProcessorAI::EnableBehaviourUI(e, EnumNameBeh::UItap, EnumInputType::tap,
                                                   EnumInputTypeDetails::left, c.request),
              c.granted);
    EXPECT_EQ(Core::CurrentLayerApp::DataUI, c.after);
    Frame(2);
    EXPECT_EQ(log, c.granted ? Log({"UItap:tap:3", "/UItap:tap:3"}) : Log{});
  }
}

// No frame is stepped between the calls, so the answers come from the global layer as it stands at
// each request. The grant at the end makes the layer busy again, which closes the gate for the
// next request.
TEST_F(CoreMachine, BusyLayerRefusesUntilABodySetsItFreeAgain) {
  UI(EnumNameBeh::UI_button, 1, {UF, UN});
  Core::CurrentLayerApp::DataUI = UB;
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviourUI(e, EnumNameBeh::UI_button, EnumInputType::tap,
                                                    EnumInputTypeDetails::none, {UF, UB}));
  Core::Check::SetLayerUI(e, EnumNameBeh::None, UF);
  EXPECT_TRUE(HelperProcessorAI::EnableBehaviourUI(e, EnumNameBeh::UI_button, EnumInputType::tap,
                                                   EnumInputTypeDetails::none, {UF, UB}));
  EXPECT_EQ(Core::Check::GetEnumLayerUI(e), UB);
}

// List: idle (0), Work (1, running when `workRuns`), Win (2).
struct HandOverCase {
  const char* what;
  bool quickStop;  // Work's kill predicate: quick_stop, else never
  EnumNameBeh request;
  bool granted;
  bool workStillRuns;
};

// Only a request above the active index gets as far as the kill predicate. With Work active at 1,
// asking for Work itself or for idle at 0 is refused even though quick_stop would allow the cut,
// and the running body isn't disturbed.
const HandOverCase kHandOvers[] = {
    {"higher state, active body may not be cut", false, EnumNameBeh::Win, false, true},
    {"higher state, active body stopped", true, EnumNameBeh::Win, true, false},
    {"the working state itself", true, EnumNameBeh::Work, false, true},
    {"state below the active index", true, EnumNameBeh::idle, false, true},
};

TEST_F(CoreMachine, HandOverAsksTheActiveStatesKillPredicate) {
  for (const auto& c : kHandOvers) {
    SCOPED_TRACE(c.what);
    C().arrBeh.clear();
    C().indexActiveBeh = 0;
    log.clear();
    auto idle = Physics(EnumNameBeh::idle, 1, {}, {}, false, true);
    // The endless body makes sure that Work can stop only through the hand-over. The empty KillFn
    // makes Physics use its waiting default, which is the case that may not be cut.
    auto work = Physics(EnumNameBeh::Work, -1, {},
                        c.quickStop ? Core::KillFn(&HelperProcessorAI::quick_stop) : Core::KillFn{});
    Physics(EnumNameBeh::Win, 1);
    Frame();  // join; idle's trigger starts
    ASSERT_TRUE(idle->handleTrigger.IsRunning());
    ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Work, {}));
    EXPECT_FALSE(idle->handleTrigger.IsRunning()) << "a grant stops the triggers below it";
    Frame();
    // The grant of Work has just stopped idle's trigger, so a new one is started by hand. Without
    // it the check after a refusal would have nothing left to lose.
    idle->handleTrigger = layer.Run(Forever());  // a trigger that must survive a refusal
    EXPECT_EQ(HelperProcessorAI::EnableBehaviour(e, c.request, {}), c.granted);
    EXPECT_EQ(work->handleBehaviour.IsRunning(), c.workStillRuns);
    EXPECT_EQ(C().indexActiveBeh, c.granted ? 2 : 1);
    if (!c.granted && c.request == EnumNameBeh::idle) {
      EXPECT_TRUE(idle->handleTrigger.IsRunning());
    }
    // The endless routines belong to the layer, which lives on through all rows, so they are ended
    // here before the next row clears the list.
    idle->handleTrigger.Stop();
    work->handleBehaviour.Stop();
  }
}

TEST_F(CoreMachine, PreemptedStateStaysWorkingUntilAPassReleasesIt) {
  auto work = Physics(EnumNameBeh::Work, -1, {}, &HelperProcessorAI::quick_stop);
  auto win = Physics(EnumNameBeh::Win, -1);
  Frame();
  ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Work, {}));
  Frame();
  ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Win, {}));
  // Taking over cuts Work's body but doesn't clear its flag at once, so for a while two states are
  // marked as working. Code that reads onWorking must not assume that only one is set.
  EXPECT_TRUE(work->onWorking);
  EXPECT_TRUE(win->onWorking);
  Frame();
  // The pass walks down to the active index only: Work lies below it.
  EXPECT_TRUE(work->onWorking);
  HelperProcessorAI::StopThisBeh(e);
  Frame();
  // Releasing Win lowers the bound, so the same pass reaches and releases Work.
  EXPECT_FALSE(win->onWorking);
  EXPECT_FALSE(work->onWorking);
  // With both states released the index is back at 0, the value a machine without an active state
  // has.
  EXPECT_EQ(C().indexActiveBeh, 0);
}

TEST_F(CoreMachine, OneShotStateLeavesTheListAfterItsBody) {
  Physics(EnumNameBeh::idle, 1);
  Physics(EnumNameBeh::Birth, 1, {}, {}, true);
  Physics(EnumNameBeh::Win, 1);
  Frame();
  // Birth is added with onepunch set, which is what lets it leave the list after one run. Its body
  // starts in the first of the next two frames and ends in the second, so the third pass is the
  // first that can remove it.
  ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Birth, {}, {e, e}));
  Frame(2);
  EXPECT_EQ(C().arrBeh.size(), 3u) << "the body has just ended: removed by the next pass";
  Frame();
  ASSERT_EQ(C().arrBeh.size(), 2u);
  EXPECT_EQ(S(1).statBeh.nameBeh, EnumNameBeh::Win) << "the states above move down";
  // The index must not go on pointing at place 1, which now belongs to Win. Win can then be
  // started under its new place, while the name Birth is no longer found and gives -1.
  EXPECT_EQ(C().indexActiveBeh, 0);
  EXPECT_EQ(log, Log({"Birth+2", "/Birth+2"}));
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Birth, {}));
  EXPECT_EQ(HelperProcessorAI::GetNumBehaviour(e, EnumNameBeh::Birth), -1);
  EXPECT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Win, {}));
}

TEST_F(CoreMachine, GrantedCheckWithoutABodyIsReleasedByTheNextPass) {
  auto work = Physics(EnumNameBeh::Work, 1);
  Frame();
  // The check goes through the same grant as EnableBehaviour and marks the state as working but
  // starts no body. The next pass finds a working state with nothing running and releases it, so a
  // caller has to start its own work before then.
  EXPECT_TRUE(HelperProcessorAI::CheckOnBehaviour(e, EnumNameBeh::Work, {}));
  EXPECT_TRUE(work->onWorking);
  EXPECT_FALSE(work->handleBehaviour.IsRunning());
  Frame();
  EXPECT_FALSE(work->onWorking);
  EXPECT_TRUE(log.empty());
}

// The states and requests use default or none gates, so it isn't the layer that refuses. A physics
// request must not find a UI state, nor the other way round, and a name that isn't in the list is
// refused without side effects.
TEST_F(CoreMachine, RequestsOfTheWrongKindOrAbsentNameChangeNothing) {
  Physics(EnumNameBeh::Work, 1);
  UI(EnumNameBeh::UItap, 1, {UN, UN});
  Frame();
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::UItap, {}));
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviourUI(e, EnumNameBeh::Work, EnumInputType::tap,
                                                    EnumInputTypeDetails::none, {}));
  EXPECT_FALSE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Win, {}));
  for (auto& s : C().arrBeh) EXPECT_FALSE(s->onWorking);
  Frame(2);
  EXPECT_TRUE(log.empty());
}

struct TriggerGateCase {
  const char* what;
  bool ui;
  // Held as int because the row serves either enum; ui decides which one it is cast to. In these
  // rows 0 is none for both, 1 is main or UI_Free, and 2 is the busy UI layer.
  int gate;  // the state's required layer
  int current;
  bool starts;
};

// A trigger needs an exact match of its required layer. This differs from a UI request: a state
// that requires UI_none can be asked for on any layer, yet its trigger doesn't start on UI_Free.
const TriggerGateCase kTriggerGates[] = {
    {"physics none on none", false, 0, 0, true},
    {"physics main on none", false, 1, 0, false},
    {"physics none on main", false, 0, 1, false},
    {"ui none on none", true, 0, 0, true},
    {"ui none on free", true, 0, 1, false},
    {"ui free on free", true, 1, 1, true},
    {"ui free on busy", true, 1, 2, false},
};

TEST_F(CoreMachine, TriggersStartOnlyWhileTheirRequiredLayerIsCurrent) {
  for (const auto& c : kTriggerGates) {
    SCOPED_TRACE(c.what);
    // Triggers are stopped while the list still leads to their handles. Clearing the list first
    // would leave no way to reach them from here.
    for (auto& s : C().arrBeh) s->handleTrigger.Stop();
    C().arrBeh.clear();
    C().indexActiveBeh = 0;
    std::shared_ptr<Core::Behaviour> s;
    if (c.ui) {
      s = UI(EnumNameBeh::UItap, 1, {static_cast<EnumLayerUI>(c.gate), UN}, true);
      Core::CurrentLayerApp::DataUI = static_cast<EnumLayerUI>(c.current);
    } else {
      s = Physics(EnumNameBeh::idle, 1, {static_cast<EnumLayerPhysics>(c.gate), N}, {}, false, true);
      Core::CurrentLayerApp::EnumLayerPhysics = static_cast<EnumLayerPhysics>(c.current);
    }
    Frame();
    EXPECT_EQ(s->handleTrigger.IsRunning(), c.starts);
    s->handleTrigger.Stop();
  }
}

TEST_F(CoreMachine, LeavingStopsTriggersAndBodies) {
  auto idle = Physics(EnumNameBeh::idle, 1, {}, {}, false, true);
  auto work = Physics(EnumNameBeh::Work, -1);
  Frame();
  ASSERT_TRUE(HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::Work, {}));
  Frame();
  idle->handleTrigger = layer.Run(Forever());
  // Removing the component must end what it had started, because the routines are run by the layer
  // and not by the component. The local shared pointers keep both states alive so that their
  // handles can still be read.
  World::Get().Remove<Core::ComponentAI>(e);
  EXPECT_FALSE(idle->handleTrigger.IsRunning());
  EXPECT_FALSE(work->handleBehaviour.IsRunning());
  World::Get().Add<Core::ComponentAI>(e);  // for TearDown's release
}

}  // namespace

namespace {

using CoreStates = std::vector<Core::Behaviour*>;

// A pass that finds nothing to do for an actor is skipped from then on, until
// something it rests on changes: each change below must be seen at the next pass.
struct WakeCase {
  const char* what;
  void (*before)(Core::ComponentAI& c, CoreStates& s);  // optional, followed by two passes
  void (*change)(Core::ComponentAI& c, CoreStates& s);
  int state;  // whose trigger must run after one pass
};

// State 0 waits for nothing, state 1 needs UI_Free and state 2 needs the main physics layer, so
// the first two rows each open one gate. In the last row an active index of 1 keeps the walk from
// reaching state 0, so its stopped trigger stays stopped until the index is 0 again.
const WakeCase kWakes[] = {
    {"the UI layer becomes the gate's", nullptr,
     [](Core::ComponentAI&, CoreStates&) { Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_Free; }, 1},
    {"the physics layer becomes the gate's", nullptr,
     [](Core::ComponentAI&, CoreStates&) { Core::CurrentLayerApp::EnumLayerPhysics = EnumLayerPhysics::main; }, 2},
    {"a trigger stopped from outside", nullptr, [](Core::ComponentAI&, CoreStates& s) { s[0]->handleTrigger.Stop(); },
     0},
    {"the active index moved back down",
     [](Core::ComponentAI& c, CoreStates& s) {
       s[0]->handleTrigger.Stop();  // not restarted while the walk stops above it
       c.indexActiveBeh = 1;
     },
     [](Core::ComponentAI& c, CoreStates&) { c.indexActiveBeh = 0; }, 0},
};

}  // namespace

TEST_F(CoreMachine, AWaitingActorIsServedAgainWhenWhatItWaitsOnChanges) {
  for (const auto& c : kWakes) {
    SCOPED_TRACE(c.what);
    for (auto& s : C().arrBeh) s->handleTrigger.Stop();
    C().arrBeh.clear();
    C().indexActiveBeh = 0;
    Core::CurrentLayerApp::EnumLayerPhysics = N;
    Core::CurrentLayerApp::DataUI = UN;
    // Plain pointers are enough here, because arrBeh holds shared ownership of the states until
    // the next round clears it.
    CoreStates states{Physics(EnumNameBeh::idle, 1, {}, {}, false, true).get(),
                  UI(EnumNameBeh::UItap, 1, {UF, UN}, true).get(),
                  Physics(EnumNameBeh::Work, 1, {M, N}, {}, false, true).get()};
    // Several frames let the machine settle with one trigger running and two shut out, so that a
    // pass finds nothing to do. Only then does the change below test the waking and not the first
    // start.
    Frame(3);
    ASSERT_TRUE(states[0]->handleTrigger.IsRunning());
    ASSERT_FALSE(states[1]->handleTrigger.IsRunning());
    ASSERT_FALSE(states[2]->handleTrigger.IsRunning());
    if (c.before) {
      c.before(C(), states);
      Frame(2);
      ASSERT_FALSE(states[c.state]->handleTrigger.IsRunning());
    }
    c.change(C(), states);
    // One frame only: a wake that came a pass late would go unnoticed with more.
    Frame();
    EXPECT_TRUE(states[c.state]->handleTrigger.IsRunning());
  }
}
