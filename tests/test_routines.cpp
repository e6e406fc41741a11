#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/log.h"
#include "framework/helper_routine.h"

using engine::NextFrame;
using engine::Routine;
using engine::WaitSeconds;

namespace {

struct Runner : ::testing::Test {
  engine::Layer layer;
  int step = 0;  // runner passes so far
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++step;
      layer.TickProcessors(1.0f / 60.0f);
      layer.StepRoutines();
    }
  }
};

}  // namespace

TEST_F(Runner, WaitFrameRunsItsActionAtStepNumFramePlusTwo) {
  struct { int numFrame, step; } cases[] = {{-1, 1}, {0, 2}, {1, 3}, {5, 7}};
  for (auto& c : cases) {
    int ranAt = 0;
    step = 0;
    HelperRoutine::WaitFrame(&layer, c.numFrame, [&] { ranAt = step; });
    EXPECT_EQ(ranAt, 0) << "nothing runs inside the call";
    Pass(c.step + 2);
    EXPECT_EQ(ranAt, c.step) << "numFrame " << c.numFrame;
  }
}

TEST_F(Runner, WaitTrueAlreadyTrueEndsAtFirstStepAndCostsTheCallerAStep) {
  int calls = 0, resumedAt = 0;
  auto caller = [&]() -> Routine {
    co_await HelperRoutine::WaitTrue(&layer, [&] { ++calls; return true; });
    resumedAt = step;
  };
  layer.Run(caller());
  Pass(4);
  EXPECT_EQ(calls, 1);
  EXPECT_GE(resumedAt, 2);
}

TEST_F(Runner, StoppedOrRemovedWaitsNeverRunTheirAction) {
  bool ran = false, flag = false;
  auto h = HelperRoutine::WaitForTrue(&layer, [&] { return flag; }, [&] { ran = true; });
  Pass(2);
  h.Stop();
  flag = true;
  Pass(2);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(h.IsRunning());

  auto pending = HelperRoutine::WaitFrame(&layer, 3, [&] { ran = true; });
  Pass();
  layer.Teardown();
  Pass(6);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(pending.IsRunning());
}

TEST_F(Runner, SecondsFollowTheLayersScaledTime) {
  struct { float scale; double seconds; int frames; } cases[] = {{1, 0.5, 30}, {2, 0.5, 15}, {1, 0.7, 42}, {0.5, 0.1, 12}};
  for (auto& c : cases) {
    layer.timeScale = c.scale;
    int resumed = -1, frames = 0;
    layer.Run([](double s, int* out, int* f) -> Routine {
      co_await WaitSeconds{s};
      *out = *f;
    }(c.seconds, &resumed, &frames));
    Pass();  // first step: the wait starts
    for (frames = 1; frames < 100 && resumed < 0; ++frames) Pass();
    EXPECT_EQ(resumed, c.frames) << c.seconds << "s at scale " << c.scale;
  }
}

TEST_F(Runner, ARoutineMayStopItselfAndOthers) {
  engine::RoutineHandle self, other;
  int otherSteps = 0;
  other = layer.Run([](int* n) -> Routine {
    for (;;) {
      ++*n;
      co_await NextFrame{};
    }
  }(&otherSteps));
  self = layer.Run([](engine::RoutineHandle* me, engine::RoutineHandle* o) -> Routine {
    co_await NextFrame{};
    o->Stop();
    me->Stop();
    co_await NextFrame{};
    ADD_FAILURE() << "ran past its own stop";
  }(&self, &other));
  Pass(4);
  EXPECT_FALSE(self.IsRunning());
  EXPECT_FALSE(other.IsRunning());
  EXPECT_EQ(otherSteps, 2);
}

TEST_F(Runner, AwaitingAnotherRoutinesEnd) {
  std::vector<int> order;
  layer.Run([](engine::Layer* l, std::vector<int>* o) -> Routine {
    o->push_back(1);
    co_await HelperRoutine::WaitFrame(l, 1, [o] { o->push_back(2); });
    o->push_back(3);
  }(&layer, &order));
  Pass(6);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(layer.Routines().Count(), 0u);
}

namespace {
Routine WaitOn(std::function<bool()> condition, bool* done) {
  co_await engine::WaitUntil{std::move(condition)};
  *done = true;
}
}  // namespace

// The wait record in a co_await is destroyed once: a predicate that owns
// something is released exactly once, by the runner.
TEST_F(Runner, AWaitsPredicateIsReleasedOnce) {
  auto token = std::make_shared<int>(1);
  bool open = false, done = false;
  layer.Run(WaitOn([token, &open, pad = 0L] { return open && *token > 0 && pad == 0; }, &done));
  Pass(3);
  EXPECT_EQ(token.use_count(), 2) << "held by the waiting predicate";
  open = true;
  Pass(2);
  EXPECT_TRUE(done);
  EXPECT_EQ(token.use_count(), 1);
}

// A routine awaiting a sub-routine goes on after it, and cutting the caller
// short cuts the sub-routine short too (a lesson's waits end with the lesson).
TEST_F(Runner, ASubRoutineIsAwaitedAndStopsWithItsCaller) {
  struct Log {
    int subSteps = 0;
    bool after = false;
  };
  auto sub = [](Log* log, int frames) -> Routine {
    for (int i = 0; i < frames; ++i) {
      ++log->subSteps;
      co_await NextFrame{};
    }
  };
  auto caller = [sub](Log* log, int frames) -> Routine {
    co_await sub(log, frames);
    log->after = true;
  };
  Log done;
  layer.Run(caller(&done, 3));
  Pass(10);
  EXPECT_EQ(done.subSteps, 3);
  EXPECT_TRUE(done.after);

  Log cut;
  engine::RoutineHandle h = layer.Run(caller(&cut, 100));
  Pass(5);
  const int before = cut.subSteps;
  EXPECT_GT(before, 0);
  h.Stop();
  Pass(5);
  EXPECT_EQ(cut.subSteps, before) << "the sub-routine stopped with its caller";
  EXPECT_FALSE(cut.after);
}

namespace {

enum class End { Finishes, StoppedAfterPass2, LayerGoneAfterPass2 };

struct AwaitCase {
  const char* what;
  bool awaitedFirst;  // started before the waiters, so stepped before them in a pass
  int waiters;
  End end;
  int resumedAt;  // pass at which every waiter goes on
};

// The awaited routine lasts two frame waits: it finishes during pass 3.
const AwaitCase kAwaits[] = {
    {"finishes earlier in the pass", true, 1, End::Finishes, 3},
    {"finishes later in the pass", false, 1, End::Finishes, 4},
    {"two waiters, finishes earlier", true, 2, End::Finishes, 3},
    {"two waiters, finishes later", false, 2, End::Finishes, 4},
    {"stopped between passes", false, 1, End::StoppedAfterPass2, 3},
    {"two waiters, stopped between passes", true, 2, End::StoppedAfterPass2, 3},
    {"its layer torn down", false, 2, End::LayerGoneAfterPass2, 3},
};

}  // namespace

// Waiting on another routine's end goes on at the same pass however that end
// comes, and whatever the order the routines were started in.
TEST_F(Runner, AwaitingARoutineGoesOnAtThePassItsEndIsSeen) {
  for (const auto& c : kAwaits) {
    SCOPED_TRACE(c.what);
    step = 0;
    auto other = std::make_unique<engine::Layer>();
    engine::Layer& home = c.end == End::LayerGoneAfterPass2 ? *other : layer;
    auto twoFrames = []() -> Routine {
      co_await NextFrame{};
      co_await NextFrame{};
    };
    engine::RoutineHandle awaited;
    if (c.awaitedFirst) awaited = home.Run(twoFrames());
    std::vector<int> resumed(c.waiters, 0);
    for (int w = 0; w < c.waiters; ++w)
      layer.Run([](engine::RoutineHandle* h, int* out, int* now) -> Routine {
        co_await *h;
        *out = *now;
      }(&awaited, &resumed[w], &step));
    if (!c.awaitedFirst) awaited = home.Run(twoFrames());
    for (int p = 0; p < 6; ++p) {
      Pass();
      if (&home == other.get() && other) other->StepRoutines();
      if (step == 2 && c.end == End::StoppedAfterPass2) awaited.Stop();
      if (step == 2 && c.end == End::LayerGoneAfterPass2) other->Teardown();
    }
    for (int w = 0; w < c.waiters; ++w) EXPECT_EQ(resumed[w], c.resumedAt) << "waiter " << w;
    EXPECT_EQ(layer.Routines().Count(), 0u);
  }
}

TEST_F(Runner, AStoppedWaiterNeverGoesOnAndLeavesTheRunner) {
  bool open = false, after = false;
  auto awaited = HelperRoutine::WaitTrue(&layer, [&] { return open; });
  auto waiter = layer.Run([](engine::RoutineHandle* h, bool* a) -> Routine {
    co_await *h;
    *a = true;
  }(&awaited, &after));
  Pass(3);
  waiter.Stop();
  Pass();
  EXPECT_EQ(layer.Routines().Count(), 1u) << "only the wait is left";
  open = true;
  Pass(2);
  EXPECT_FALSE(after);
  EXPECT_FALSE(awaited.IsRunning());
  EXPECT_EQ(layer.Routines().Count(), 0u);
}

// The waits without a coroutine frame behave like the loops they stand for:
// an action that throws ends the wait with a log line, and a wait that stops
// itself from its predicate still runs its action when the predicate said yes.
TEST_F(Runner, FramelessWaitsEndLikeTheirLoops) {
  engine::SetStderrLevel(spdlog::level::off);
  int ran = 0;
  auto thrower = HelperRoutine::WaitForTrue(&layer, [] { return true; }, [&] {
    ++ran;
    throw std::runtime_error("boom");
  });
  engine::RoutineHandle self;
  self = HelperRoutine::WaitForTrue(&layer, [&] {
    self.Stop();
    return true;
  }, [&] { ++ran; });
  Pass(2);
  engine::SetStderrLevel(spdlog::level::info);
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(thrower.IsRunning());
  EXPECT_FALSE(self.IsRunning());
  EXPECT_EQ(layer.Routines().Count(), 0u);
}
