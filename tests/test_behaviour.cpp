/*
 * Runs the state machine behind ComponentAI frame by frame and pins down which requested state
 * gets to run. A state's place in arrBeh is its rank: EnableBehaviour records a request, the next
 * processor pass grants or drops it, and a granted body runs as a routine. After a body ends, the
 * following pass sets the active index back to 0, except after Remove. The fixture fills the list
 * before the first Frame, because that pass joins the actor and appends Pause and Restart behind
 * its states.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/behaviour.h"

using engine::NextFrame;
using engine::World;

namespace {

class Machine : public ::testing::Test {
 protected:
  engine::Layer layer;
  Entity e;
  std::vector<std::string> log;
  // A name that was never set reads as false, since operator[] inserts a default entry, so
  // triggers stay quiet until a test arms them.
  std::map<EnumAI, bool> fire;  // trigger conditions

  void SetUp() override {
    layer.AddProcessor<ProcessorAI>();
    e = layer.CreateEntity();
    World::Get().Add<ComponentAI>(e);
  }
  // Looked up on each call, not cached, because a test may release e and put a new entity in its
  // place.
  ComponentAI& C() { return World::Get().GetComp<ComponentAI>(e); }
  Behaviour& S(int i) { return *C().arrBeh[i]; }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The pass comes before the routines are stepped. A body of n frames granted in frame 1
      // therefore ends while stepping frame n + 1, and the pass of frame n + 2 is the first to see
      // it finished.
      layer.TickProcessors(1.0f / 60.0f);
      layer.StepRoutines();
    }
  }
  // A body that logs its start and end and lasts `frames` frames (forever when negative).
  BodyFactory Body(std::string tag, int frames) {
    // The captures live in the closure, not in the coroutine frame, so the factory has to outlive
    // the routines it makes.
    return [this, tag, frames](Entity, Entity other, BehAction) -> Routine {
      log.push_back(tag + (other.Empty() ? "" : "+other"));
      for (int i = 0; frames < 0 || i < frames; ++i) co_await NextFrame{};
      log.push_back("/" + tag);
    };
  }
  // A trigger that requests its own state once fire[name] is set.
  TriggerFactory Trigger() {
    return [this](Entity ent, EnumAI name) -> Routine {
      while (!fire[name]) co_await NextFrame{};
      // The wait after the request keeps this routine alive through the next pass, which is the
      // one that decides on the request.
      UtilsProcessor::EnableBehaviour(ent, name);
      co_await NextFrame{};
    };
  }
  // Call order sets the index and so the rank. Without a trigger a state runs by request alone, or
  // as the starter at index 0.
  void Add(EnumAI name, BodyFactory body, bool trigger = false, bool onepunch = false, KillPredicate kill = {}) {
    UtilsProcessor::AddBehaviour(C(), MakeBehaviour(name, std::move(body), trigger ? Trigger() : TriggerFactory{},
                                                    onepunch, std::move(kill)));
  }
  // The usual list: a one-frame starter, then Wait, Work, Win.
  void Standard(int workFrames = 3) {
    Add(EnumAI::Starter, Body("starter", 1));
    Add(EnumAI::Wait, Body("wait", 2));
    Add(EnumAI::Work, Body("work", workFrames));
    Add(EnumAI::Win, Body("win", 2));
  }
};

}  // namespace

TEST_F(Machine, JoinAppendsPauseAndRestartAndRunsStateZeroAsStarter) {
  Standard();
  Frame();
  ASSERT_EQ(C().arrBeh.size(), 6u);
  EXPECT_EQ(S(4).name, EnumAI::Pause);
  EXPECT_EQ(S(5).name, EnumAI::Restart);
  for (auto& s : C().arrBeh) EXPECT_TRUE(static_cast<bool>(s->killBehaviour));
  EXPECT_EQ(log, (std::vector<std::string>{"starter"}));
  // The starter run is tracked by handleStarter, so state 0 is not marked as having worked and can
  // still be requested.
  EXPECT_EQ(S(0).stepBeh, BehStep::onTrigger);  // the starter run changes nothing else
  EXPECT_EQ(C().previousBehWork, EnumAI::None);
}

TEST_F(Machine, RequestRules) {
  Standard(-1);
  Frame(3);  // starter done
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame();
  ASSERT_EQ(C().indexActiveBeh, 2);
  ASSERT_TRUE(UtilsProcessor::IsRunningBehaviour(e, EnumAI::Work));

  struct Case {
    EnumAI name;
    BehStep expected;
    const char* why;
  } cases[] = {
      {EnumAI::Wait, BehStep::onTrigger, "below the active index: refused"},
      {EnumAI::Work, BehStep::endWorkBeh, "the active state at work: refused"},
      {EnumAI::Win, BehStep::onSelf, "above the active index: recorded"},
      {EnumAI::Zevanie, BehStep::onTrigger, "not in the list: refused, nothing changes"},
  };
  for (auto& c : cases) {
    UtilsProcessor::EnableBehaviour(e, c.name);
    int i = UtilsProcessor::GetNumBehaviour(e, c.name);
    if (i >= 0) {
      EXPECT_EQ(S(i).stepBeh, c.expected) << c.why;
    } else {
      EXPECT_EQ(c.name, EnumAI::Zevanie);
    }
  }
  EXPECT_EQ(C().indexActiveBeh, 2);
}

TEST_F(Machine, RequestForTheActiveStateWhileOnTriggerIsAccepted) {
  Standard();
  Frame(2);
  ASSERT_EQ(C().indexActiveBeh, 0);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Starter);
  // A request for the active index passes only while that state is onTrigger; a state at work
  // stands at endWorkBeh and is refused.
  EXPECT_EQ(S(0).stepBeh, BehStep::onSelf);
}

TEST_F(Machine, RunningBodyIsNeverInterruptedAndTheRefusedRequestKeepsItsEntity) {
  Standard(3);
  Frame(3);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame();
  Entity other = layer.CreateEntity();
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win, other);
  Frame();
  EXPECT_EQ(S(3).stepBeh, BehStep::onTrigger) << "dropped by the default kill predicate";
  EXPECT_EQ(S(3).entAnother, other);
  EXPECT_TRUE(UtilsProcessor::IsRunningBehaviour(e, EnumAI::Work));
  // Granted in frame 1, the three-frame body ends in the step of frame 4 and is released by the
  // pass of frame 5, the last one here.
  Frame(3);  // work ends; back to index 0
  EXPECT_EQ(C().indexActiveBeh, 0);
  // This request names no entity and does not clear the one stored by the dropped request.
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  Frame();
  EXPECT_EQ(log.back(), "win+other") << "the stored entity serves the next granted run";
}

TEST_F(Machine, KillPredicateThatStopsTheBodyHandsOver) {
  Add(EnumAI::Starter, Body("starter", 0));
  // Returning true allows the hand-over, but the predicate must stop the old body itself. The
  // stopped body never reaches its last line, so the log has no "/work".
  Add(EnumAI::Work, Body("work", -1), false, false, [](Entity ent) {
    UtilsProcessor::StopThisBehOld(ent);
    return true;
  });
  Add(EnumAI::Win, Body("win", 1));
  Frame(2);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame();
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  Frame();
  EXPECT_EQ(C().indexActiveBeh, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"starter", "/starter", "work", "win"}));
  EXPECT_FALSE(S(1).handleBehaviour.IsRunning());
}

TEST_F(Machine, TwoRequestsInOneFrame) {
  Standard();
  Frame(3);
  // The higher is granted; the lower request is dropped.
  UtilsProcessor::EnableBehaviour(e, EnumAI::Wait);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  Frame();
  EXPECT_EQ(C().indexActiveBeh, 3);
  EXPECT_EQ(S(1).stepBeh, BehStep::onTrigger);
  Frame(3);
  EXPECT_EQ(C().indexActiveBeh, 0);

  // The higher is refused by a running body; the lower is tried next in the same pass.
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame();
  // Answering false without stopping the body vetoes the hand-over: the request falls back to
  // onTrigger and does not stay pending.
  C().arrBeh[2]->killBehaviour = [](Entity) { return false; };
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  Frame();
  EXPECT_EQ(S(3).stepBeh, BehStep::onTrigger);
  EXPECT_EQ(C().indexActiveBeh, 2);
}

TEST_F(Machine, RequestBetweenEndAndNextPassIsRefusedThenAccepted) {
  Standard(1);
  Frame(3);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame(2);  // body ran its one frame and ended; the pass that releases it has not come
  ASSERT_FALSE(S(2).handleBehaviour.IsRunning());
  ASSERT_EQ(C().indexActiveBeh, 2);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Wait);
  EXPECT_EQ(S(1).stepBeh, BehStep::onTrigger);
  // A pass without stepping routines is enough to release the ended body. With the active index at
  // 0 again, Wait at index 1 is no longer below it.
  layer.TickProcessors(1.0f / 60.0f);
  EXPECT_EQ(C().indexActiveBeh, 0);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Wait);
  EXPECT_EQ(S(1).stepBeh, BehStep::onSelf);
}

TEST_F(Machine, TriggersStartAtOrAboveTheActiveIndex) {
  Add(EnumAI::Starter, Body("starter", 0));
  Add(EnumAI::Wait, Body("wait", 1), true);
  Add(EnumAI::Work, Body("work", 5), true);
  Add(EnumAI::Win, Body("win", 1), true);
  Frame(2);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(S(i).handleTrigger.IsRunning()) << i;
  // The trigger files its request in the next step, the pass after that grants it, and the
  // five-frame body is still active when the third frame is over.
  fire[EnumAI::Work] = true;
  Frame(3);
  ASSERT_EQ(C().indexActiveBeh, 2);
  EXPECT_FALSE(S(1).handleTrigger.IsRunning()) << "below the active state: stopped";
  EXPECT_FALSE(S(2).handleTrigger.IsRunning()) << "its own trigger stops on hand-over";
  EXPECT_TRUE(S(3).handleTrigger.IsRunning()) << "above: keeps watching";
}

TEST_F(Machine, OneShotStateRunsOnceFromItsTriggerButAgainOnRequest) {
  Add(EnumAI::Starter, Body("starter", 0));
  Add(EnumAI::Wait, Body("wait", 1));
  Add(EnumAI::Work, Body("work", 1), true, true);
  // The flag stays set, so a trigger started again after the run would request Work again and
  // raise the count.
  fire[EnumAI::Work] = true;
  Frame(8);
  EXPECT_EQ(std::count(log.begin(), log.end(), "work"), 1);
  EXPECT_EQ(S(2).stepBeh, BehStep::endWorkBeh);
  EXPECT_FALSE(S(2).handleTrigger.IsRunning());
  EXPECT_EQ(C().indexActiveBeh, 0) << "every pass that reaches it resets the active index";
  UtilsProcessor::EnableBehaviour(e, EnumAI::Wait);
  Frame();
  ASSERT_EQ(C().indexActiveBeh, 1);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame(3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "work"), 2);
}

TEST_F(Machine, OneShotAtIndexZeroNeverRunsAgain) {
  Add(EnumAI::Starter, Body("starter", 0), false, true);
  Add(EnumAI::Work, Body("work", 1));
  Frame(2);
  // Accepted because the starter run left state 0 at onTrigger. The requested run leaves it at
  // endWorkBeh, and as no active index lies below 0, a later request can never outrank it.
  UtilsProcessor::EnableBehaviour(e, EnumAI::Starter);
  Frame(3);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Starter);
  Frame(3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "starter"), 2) << "the starter run, then one requested run";
  EXPECT_EQ(S(0).stepBeh, BehStep::endWorkBeh);
}

TEST_F(Machine, RemoveStopsTheMachineForGood) {
  Add(EnumAI::Starter, Body("starter", 0));
  Add(EnumAI::Remove, Body("remove", 1));
  Frame(2);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Remove);
  Frame(3);
  // The list holds four states with Pause and Restart, so the active index becomes 4. That is
  // above each index, even Restart at 3, and so the rule for lower states refuses them all.
  EXPECT_EQ(C().indexActiveBeh, static_cast<int>(C().arrBeh.size()));
  UtilsProcessor::EnableBehaviour(e, EnumAI::Restart);
  Frame(2);
  EXPECT_EQ(S(3).stepBeh, BehStep::onTrigger) << "every request is refused";
}

TEST_F(Machine, RestartResetsEveryStateAndReturnsToZero) {
  Standard(-1);
  Frame(3);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame();
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);  // pending, dropped by the restart
  // Work's body never ends by itself, so without a predicate that stops it Restart would be
  // dropped like other requests against a running body.
  C().arrBeh[2]->killBehaviour = [](Entity ent) {
    UtilsProcessor::StopThisBehOld(ent);
    return true;
  };
  UtilsProcessor::EnableBehaviour(e, EnumAI::Restart);
  Frame();
  EXPECT_EQ(C().indexActiveBeh, 5);
  // Covers both leftovers: Work, which stood at endWorkBeh, and Win, whose request was still
  // pending at onSelf.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S(i).stepBeh, BehStep::onTrigger) << i;
  Frame(2);
  EXPECT_EQ(C().indexActiveBeh, 0);
}

TEST_F(Machine, PauseHoldsUntilTheEntityDies) {
  Standard();
  Frame(3);
  UtilsProcessor::EnableBehaviour(e, EnumAI::Pause);
  Frame(10);
  EXPECT_EQ(C().indexActiveBeh, 4);
  EXPECT_TRUE(S(4).handleBehaviour.IsRunning());
  // Pause is active at index 4, so Win at 3 is below it and is refused at once, without a pass.
  UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  EXPECT_EQ(S(3).stepBeh, BehStep::onTrigger) << "only Restart outranks Pause";
}

TEST_F(Machine, OwnStarterBlocksServingUntilItEnds) {
  bool done = false;
  // Set before the first pass, so that joining finds a starter already there. The flag goes in as
  // a parameter because the temporary lambda is gone after this statement, while parameters are
  // kept in the coroutine frame.
  C().handleStarter = layer.Run([](bool* d) -> Routine {
    while (!*d) co_await NextFrame{};
  }(&done));
  Add(EnumAI::Starter, Body("state0", 0));
  Add(EnumAI::Work, Body("work", 1));
  Frame();
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
  Frame(3);
  EXPECT_TRUE(log.empty()) << "state 0 is not run as starter, and nothing is served";
  done = true;
  // The first frame ends the starter in its step, and the second frame's pass serves the Work
  // request, which stayed pending all along.
  Frame(2);
  EXPECT_EQ(log, (std::vector<std::string>{"work"}));
}

TEST_F(Machine, EmptyListGetsPauseAsStarter) {
  Frame(5);
  // With no states of its own, the list begins with the appended Pause, which becomes state 0 and
  // is run as a starter that does not end.
  EXPECT_EQ(S(0).name, EnumAI::Pause);
  EXPECT_TRUE(C().handleStarter.IsRunning());
}

TEST_F(Machine, SecondJoinIsRefused) {
  Standard();
  Frame();
  auto* proc = layer.FindProcessor<ProcessorAI>();
  // Joins the same entity by hand once more. If that were accepted, Pause and Restart would be
  // appended again and the list would grow from 6 to 8.
  proc->OnAdd(std::span<const Entity>(&e, 1));
  EXPECT_EQ(C().arrBeh.size(), 6u);
}

TEST_F(Machine, LeavingStopsEveryRoutineTheStarterToo) {
  Add(EnumAI::Starter, Body("starter", -1));
  Add(EnumAI::Work, Body("work", 1), true);
  Frame();
  // Copied out because the component is gone after Release, while the handle can still be asked
  // about its routine.
  RoutineHandle starter = C().handleStarter;
  ASSERT_TRUE(starter.IsRunning());
  World::Get().Release(e);
  EXPECT_FALSE(starter.IsRunning());
  Frame(2);
  EXPECT_EQ(log, (std::vector<std::string>{"starter"}));
}

TEST_F(Machine, ContinueIsOneShot) {
  EXPECT_FALSE(C().Continue());
  C().continue_ = true;
  // Reading a set flag clears it, so one setting lets one caller through.
  EXPECT_TRUE(C().Continue());
  EXPECT_FALSE(C().Continue());
}

// A pass that finds nothing to do for an actor is skipped from then on, until
// something it rests on changes: each change below must be seen at the next pass.
TEST_F(Machine, AWaitingActorIsServedAgainWhenWhatItWaitsOnChanges) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int state;  // whose trigger must run again after one pass
  } cases[] = {
      {"its trigger stopped from outside", [this] { S(1).handleTrigger.Stop(); }, 1},
      {"every trigger stopped", [this] { for (auto& s : C().arrBeh) s->handleTrigger.Stop(); }, 2},
      {"a state pushed straight onto the list",
       [this] { C().arrBeh.push_back(MakeBehaviour(EnumAI::Bonus, Body("bonus", 1), Trigger())); },
       5},
      {"a trigger replaced by one that has ended",
       [this] {
         S(2).handleTrigger.Stop();
         S(2).handleTrigger = layer.Run([]() -> Routine { co_return; }());
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new actor for each case, so that no list or stopped trigger carries over.
    World::Get().Release(e);
    e = layer.CreateEntity();
    World::Get().Add<ComponentAI>(e);
    Add(EnumAI::Starter, Body("starter", 0));
    Add(EnumAI::Wait, Body("wait", 1), true);
    Add(EnumAI::Work, Body("work", 1), true);
    // Enough frames for the starter to end and for passes that find nothing to do, so the change
    // hits an actor that is already being skipped.
    Frame(4);
    ASSERT_TRUE(S(1).handleTrigger.IsRunning());
    ASSERT_TRUE(S(2).handleTrigger.IsRunning());
    c.change();
    Frame(2);  // the replaced trigger ends in the first; the second pass must see it
    EXPECT_TRUE(S(c.state).handleTrigger.IsRunning());
    // The restarted triggers have no flag set in fire, so they wait and request nothing.
    EXPECT_EQ(C().indexActiveBeh, 0);
  }
}
