// The bench's own main: the usual console table, then one line per goal with
// both figures, the ratio and whether it holds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/goals.h"

namespace bench {
namespace {

// Goals are added by static initialisers in other source files, whose order is not fixed, so the
// list is built on first use rather than as a plain global.
std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}

struct Figure {
  bool fromMedian = false;
  double nsPerIteration = 0;
  std::map<std::string, double> counters;
};

// Figures are gathered as runs are reported and judged only in Finalize, because a goal's two
// sides may arrive in different ReportRuns calls.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  explicit GoalReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions a goal reads their median, never whichever came last.
    for (const Run& run : runs) {
      // A failed run leaves no figure, so a goal that needs it prints "not run" instead of a
      // ratio.
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Figure& f = figures_[run.run_name.str()];
      // Plain repetitions overwrite one another until the median arrives; from then on a single
      // run can no longer replace it. Other aggregates, such as the mean, were dropped above.
      if (f.fromMedian && !median) continue;
      f.fromMedian = median;
      // The library reports total time over all iterations: 0.5 s for 1000 iterations becomes
      // 500000 ns each. Zero iterations divide as 1.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations ? run.iterations : 1);
      f.nsPerIteration = seconds * 1e9;
      for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (Goals().empty()) return;
    std::printf("\n%-44s %14s %14s %9s %9s  %s\n", "goal (ours / baseline)", "ours", "baseline", "ratio", "limit", "");
    for (const Goal& g : Goals()) {
      double ours = 0, base = 0;
      if (!Find(g.ours, ours)) {
        std::printf("%-44s %14s\n", g.title.c_str(), "not run");
        continue;
      }
      // Without a baseline the figure itself is held against the limit.
      double ratio = ours;
      if (!g.baseline.empty()) {
        if (!Find(g.baseline, base) || base <= 0) {
          std::printf("%-44s %14.4g %14s\n", g.title.c_str(), ours, "not run");
          continue;
        }
        // The divisor shrinks the baseline: ours 30, baseline 100 and divisor 4 compare 30 with
        // 25, a ratio of 1.2. A divisorFigure replaces the function's value, and a divisor of zero
        // or less counts as 1.
        double div = g.divisor ? g.divisor() : 1.0;
        if (!g.divisorFigure.empty() && !Find(g.divisorFigure, div)) {
          std::printf("%-44s %14.4g %14s\n", g.title.c_str(), ours, "not run");
          continue;
        }
        base /= div > 0 ? div : 1.0;
        ratio = ours / base;
      }
      const bool ok = g.atLeast ? ratio >= g.limit : ratio <= g.limit;
      if (g.baseline.empty())
        std::printf("%-44s %14.4g %14s %9s %s%8.4g  %s\n", g.title.c_str(), ours, "-", "-", g.atLeast ? ">" : "<",
                    g.limit, ok ? "ok" : "MISSED");
      else
        std::printf("%-44s %14.4g %14.4g %9.3f %s%8.4g  %s\n", g.title.c_str(), ours, base, ratio,
                    g.atLeast ? ">" : "<", g.limit, ok ? "ok" : "MISSED");
    }
  }

 private:
  // "BM_X@rounds" looks up the counter rounds of BM_X; without an '@' the whole string is the name
  // and the time is returned. The output is written only on success.
  bool Find(const std::string& name, double& out) const {
    const auto at = name.find('@');
    const auto it = figures_.find(name.substr(0, at));
    if (it == figures_.end()) return false;
    if (at == std::string::npos) {
      out = it->second.nsPerIteration;
      return true;
    }
    const auto c = it->second.counters.find(name.substr(at + 1));
    if (c == it->second.counters.end()) return false;
    out = c->second;
    return true;
  }

  std::map<std::string, Figure> figures_;
};

}  // namespace

bool AddGoal(std::string title, std::string ours, std::string baseline, double limit,
             std::function<double()> divisor, bool atLeast) {
  Goals().push_back({std::move(title), std::move(ours), std::move(baseline), limit, std::move(divisor), atLeast});
  return true;
}

// The divisor function stays empty, so Finalize starts from 1 and then reads the named figure.
bool AddGoalDividedBy(std::string title, std::string ours, std::string baseline, double limit, std::string divisorFigure) {
  Goal g{std::move(title), std::move(ours), std::move(baseline), limit, {}, false};
  g.divisorFigure = std::move(divisorFigure);
  Goals().push_back(std::move(g));
  return true;
}

}  // namespace bench

int main(int argc, char** argv) {
  // Colour only on a terminal, and never when asked not to (a file or CI log reads plain).
  bool color = ::isatty(STDOUT_FILENO) != 0;
  // The flags are scanned before Initialize, which removes the ones it recognises from argv.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--benchmark_color=false") == 0 || std::strcmp(argv[i], "--benchmark_color=no") == 0)
      color = false;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::GoalReporter reporter(color ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A missed goal shows only in the printed table and does not change the exit status.
  return 0;
}
