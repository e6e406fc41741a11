/*
 * Checks that work split by ScheduleParallelFor covers its indices exactly once, gives the same
 * results on worker threads as inline, and reports its end or its failure through the JobHandle. A
 * test picks inline or threaded running through a global switch before it schedules, and the
 * fixture puts the old value back. The job bodies write through captured references into locals of
 * the test, so the handle has to be waited on before those locals are read or go away: by
 * Complete, by assigning over it, or by its destructor. CompleteEach instead hands over finished
 * batches while later ones may still be running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/jobs.h"
#include "framework/easing.h"

namespace {

// Restores the global inline switch whatever a test does with it.
class JobSystem : public ::testing::Test {
 protected:
  void SetUp() override { was_ = engine::Jobs::Inline(); }
  // Runs after a failed assertion too, so a test that stops early does not leave its mode to the
  // tests after it.
  void TearDown() override { engine::Jobs::SetInline(was_); }

 private:
  bool was_ = false;
};

// How many indices there are and how many one call may take at most; a batch of 0 is expected to
// act as 1.
struct SplitCase {
  size_t count, batch;
};

// Also a job landed in order (claimed from both ends) that is completed whole,
// on as few as one core: the completing thread runs it all then.
TEST_F(JobSystem, EveryIndexRunsOnceInBatches) {
  // The sizes sit around the batch edges: 0 makes no call, 33 by 32 makes [0, 32) and [32, 33),
  // and 10 by 1000 makes the single call [0, 10).
  const SplitCase cases[] = {{0, 32}, {1, 32}, {31, 32}, {32, 32}, {33, 32}, {5000, 32}, {100, 0}, {100, 7}, {10, 1000}};
  struct Mode {
    unsigned cores;
    bool inOrder;
  };
  for (const Mode mode : {Mode{~0u, false}, Mode{2, true}, Mode{1, true}}) {
    for (bool inlineMode : {false, true}) {
      engine::Jobs::SetInline(inlineMode);
      for (const auto& c : cases) {
        // Atomic because batches may run at the same time; with plain ints a lost increment could
        // hide an index that ran twice.
        std::vector<std::atomic<int>> hits(c.count);
        std::atomic<bool> badBatch{false};
        // Matches the rule for a batch of 0 and keeps the modulo below from dividing by zero.
        const size_t batch = c.batch == 0 ? 1 : c.batch;
        engine::JobHandle h = engine::ScheduleParallelFor(
            c.count, c.batch,
            [&](size_t begin, size_t end) {
              // A batch starts on a multiple of the batch size, is never empty and never passes
              // the end. For 100 by 7 the last one is [98, 100), shorter than the rest.
              if (begin % batch != 0 || end - begin > batch || end > c.count || begin >= end) badBatch = true;
              for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
            },
            mode.cores, mode.inOrder);
        h.Complete();
        EXPECT_FALSE(badBatch) << "count " << c.count << " batch " << c.batch << " inline " << inlineMode << " cores "
                               << mode.cores;
        for (size_t i = 0; i < c.count; ++i) {
          ASSERT_EQ(hits[i].load(), 1) << "index " << i << " count " << c.count << " batch " << c.batch;
        }
      }
    }
  }
}

TEST_F(JobSystem, ParallelTweenFramesMatchInline) {
  // Mixed curves and durations, a few of them zero, stepped over many frames.
  std::vector<Twin> start(5000);
  for (size_t i = 0; i < start.size(); ++i) {
    start[i].entity = {static_cast<uint32_t>(i + 1), 1};
    start[i].typeTween = static_cast<TypeTween>(i % 12);
    // Indices divisible by 97 get a zero duration, 52 of the 5000; the others get 0.10 to 0.59.
    start[i].param = {(i % 97 == 0) ? 0.0f : 0.1f + 0.01f * static_cast<float>(i % 50), 0, 0, 0};
  }
  for (size_t count : {size_t{1}, size_t{33}, start.size()}) {
    std::vector<Twin> serial(start.begin(), start.begin() + count), parallel = serial;
    for (int frame = 0; frame < 90; ++frame) {
      // The step cycles through three sizes. Over 90 frames they add up to about 1.59, well past
      // the longest duration of 0.59, so the frames after a tween's end are compared as well.
      const float delta = 1.0f / 60.0f + 0.001f * static_cast<float>(frame % 3);
      engine::Jobs::SetInline(true);
      // Completed before the switch flips, so no job is under way when the mode changes.
      JobTweenUpdate{serial.data(), delta}.Schedule(serial.size()).Complete();
      engine::Jobs::SetInline(false);
      JobTweenUpdate{parallel.data(), delta}.Schedule(parallel.size()).Complete();
    }
    for (size_t i = 0; i < count; ++i) {
      // Bit for bit: the same float operations must run whichever thread runs them.
      ASSERT_EQ(std::memcmp(&serial[i].param, &parallel[i].param, sizeof(engine::Vec4)), 0) << i << " of " << count;
      ASSERT_EQ(serial[i].entity, parallel[i].entity) << i;
      ASSERT_EQ(serial[i].typeTween, parallel[i].typeTween) << i;
    }
  }
}

TEST_F(JobSystem, InlineRunsOnCallingThreadAndIsDoneAtOnce) {
  engine::Jobs::SetInline(true);
  std::atomic<bool> otherThread{false};
  const auto self = std::this_thread::get_id();
  engine::JobHandle h = engine::ScheduleParallelFor(200, 8, [&](size_t, size_t) {
    if (std::this_thread::get_id() != self) otherThread = true;
  });
  // Nothing has called Complete yet: an inline job has already ended when ScheduleParallelFor
  // returns.
  EXPECT_TRUE(h.IsCompleted());
  EXPECT_FALSE(otherThread);
}

TEST_F(JobSystem, CompleteIsIdempotent) {
  engine::Jobs::SetInline(false);
  // A handle without a job counts as completed, and completing it, even twice, is allowed.
  EXPECT_TRUE(engine::JobHandle().IsCompleted());
  engine::JobHandle empty;
  empty.Complete();
  empty.Complete();

  std::atomic<int> runs{0};
  engine::JobHandle h = engine::ScheduleParallelFor(64, 32, [&](size_t, size_t) { runs.fetch_add(1); });
  h.Complete();
  EXPECT_TRUE(h.IsCompleted());
  h.Complete();
  // 64 by 32 is two calls; the second Complete must not run them again.
  EXPECT_EQ(runs.load(), 2);
}

// A job slow enough to be still running when its handle goes away.
std::function<void(size_t, size_t)> SlowFill(std::vector<int>& out) {
  // The vector is captured by reference and must outlive the job. Batches write separate ranges,
  // so plain ints are enough.
  return [&out](size_t begin, size_t end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (size_t i = begin; i < end; ++i) out[i] = 1;
  };
}

TEST_F(JobSystem, DroppedHandleWaitsForItsJob) {
  engine::Jobs::SetInline(false);
  std::vector<int> out(256, 0);
  { engine::JobHandle h = engine::ScheduleParallelFor(out.size(), 16, SlowFill(out)); }
  // No Complete was called: these reads rely on the handle's destructor having waited at the end
  // of the block above.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 1) << i;
}

TEST_F(JobSystem, ReassignedHandleWaitsForItsOldJob) {
  engine::Jobs::SetInline(false);
  std::vector<int> first(256, 0), second(256, 0);
  engine::JobHandle h = engine::ScheduleParallelFor(first.size(), 16, SlowFill(first));
  // The second job is scheduled before the assignment takes place, so both can be running; the
  // assignment then waits for the first, whose results are read before h.Complete().
  h = engine::ScheduleParallelFor(second.size(), 16, SlowFill(second));
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], 1) << i;
  h.Complete();
  for (size_t i = 0; i < second.size(); ++i) ASSERT_EQ(second[i], 1) << i;
}

TEST_F(JobSystem, FailureSurfacesOnceFromComplete) {
  engine::Jobs::SetInline(false);
  engine::JobHandle h = engine::ScheduleParallelFor(4, 1, [](size_t begin, size_t) {
    if (begin == 2) throw std::runtime_error("bad record");
  });
  EXPECT_THROW(h.Complete(), std::runtime_error);
  // The first Complete threw the job's error and used it up, so a second call returns normally.
  EXPECT_NO_THROW(h.Complete());
  EXPECT_TRUE(h.IsCompleted());
}

// Landing batch by batch: each batch is handed over once, in index order, only
// after it has run; a slow batch holds back the landing of those after it.
TEST_F(JobSystem, CompleteEachLandsEveryBatchInOrderOnceItHasRun) {
  engine::Jobs::SetInline(false);
  for (const SplitCase& c : {SplitCase{1, 32}, SplitCase{1000, 32}, SplitCase{5000, 32}, SplitCase{100, 7}}) {
    std::vector<std::atomic<int>> out(c.count);
    engine::JobHandle h = engine::ScheduleParallelFor(
        c.count, c.batch,
        [&](size_t begin, size_t end) {
          // Holding up the first batch lets later ones finish before it, so the landing order
          // cannot come from luck in the timing.
          if (begin == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          for (size_t i = begin; i < end; ++i) out[i].store(static_cast<int>(i) + 1);
        },
        2, c.count != 100);  // one job without marks: completed whole, then landed
    // Where the next batch must begin. Gaps, repeats and swaps all break the equality, and the
    // final value must be the whole count.
    size_t next = 0;
    bool unfinished = false;
    ASSERT_TRUE(h.CompleteEach([&](size_t begin, size_t end) {
      EXPECT_EQ(begin, next) << "count " << c.count;
      for (size_t i = begin; i < end; ++i) unfinished |= out[i].load() != static_cast<int>(i) + 1;
      next = end;
    }));
    EXPECT_EQ(next, c.count);
    EXPECT_FALSE(unfinished) << "count " << c.count;
    EXPECT_TRUE(h.IsCompleted());
    // The batches have been handed over, so a second call returns false and lands nothing.
    EXPECT_FALSE(h.CompleteEach([](size_t, size_t) { ADD_FAILURE() << "landed twice"; }));
  }
}

TEST_F(JobSystem, CompleteEachLeavesDoneJobsToTheCaller) {
  engine::Jobs::SetInline(true);
  std::atomic<int> runs{0};
  engine::JobHandle h = engine::ScheduleParallelFor(64, 32, [&](size_t, size_t) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 2);  // ran inline already: nothing to land batch by batch
  // False tells the caller that no batch was landed and that it has to deal with the whole result
  // itself.
  EXPECT_FALSE(h.CompleteEach([](size_t, size_t) { ADD_FAILURE(); }));
  EXPECT_FALSE(engine::JobHandle().CompleteEach([](size_t, size_t) { ADD_FAILURE(); }));
}

TEST_F(JobSystem, CompleteEachStopsLandingAtAFailure) {
  engine::Jobs::SetInline(false);
  engine::JobHandle h = engine::ScheduleParallelFor(8, 1, [](size_t begin, size_t) {
    if (begin == 3) throw std::runtime_error("bad record");
  });
  size_t landed = 0;
  EXPECT_THROW(h.CompleteEach([&](size_t begin, size_t) { landed = std::max(landed, begin + 1); }), std::runtime_error);
  // Batch 3 throws, so at most batches 0, 1 and 2 land and the count stays at 3 or below. How many
  // of those three land is left open.
  EXPECT_LE(landed, 3u);
  EXPECT_TRUE(h.IsCompleted());
}

}  // namespace
