// Performance goals read off one bench run: each compares two figures taken in
// the same run (ours against a baseline), so a busy machine moves both alike.
// `make bench` prints every goal's ratio after the usual table.
#pragma once

#include <functional>
#include <string>

namespace bench {

// A figure is a benchmark's full name as Google Benchmark prints it
// ("BM_TweensJob/real_time"), read as its time per iteration in nanoseconds,
// or "NAME@counter" for one of its counters.
struct Goal {
  std::string title;
  std::string ours;
  std::string baseline;            // empty: `limit` is an absolute bound on ours
  double limit = 1.0;              // ours / (baseline / divisor) must be <= limit (>= when atLeast)
  std::function<double()> divisor;  // optional, e.g. the cores a job spreads over
  bool atLeast = false;
  std::string divisorFigure;  // optional: a figure ("NAME@counter") that divides the baseline
};

// Registers a goal; returns true so it can initialise a static.
bool AddGoal(std::string title, std::string ours, std::string baseline, double limit,
             std::function<double()> divisor = {}, bool atLeast = false);
// The same with the baseline divided by another figure of the run.
bool AddGoalDividedBy(std::string title, std::string ours, std::string baseline, double limit, std::string divisorFigure);

}  // namespace bench

#define BENCH_GOAL_CAT2(a, b) a##b
#define BENCH_GOAL_CAT(a, b) BENCH_GOAL_CAT2(a, b)
#define BENCH_GOAL(...) \
  static const bool BENCH_GOAL_CAT(benchGoal_, __LINE__) [[maybe_unused]] = ::bench::AddGoal(__VA_ARGS__)
#define BENCH_GOAL_DIVIDED_BY(...) \
  static const bool BENCH_GOAL_CAT(benchGoal_, __LINE__) [[maybe_unused]] = ::bench::AddGoalDividedBy(__VA_ARGS__)
