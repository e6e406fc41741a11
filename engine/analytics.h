#pragma once
// Stand-in for the four analytics services the game reports to. Nothing leaves
// the machine: every call is logged and kept in a short history that the
// `state` dump shows and tests read.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace engine {

enum class AnalyticsSink {
  Metrics,      // the mobile analytics client
  Social,       // the social network's app events
  Cloud,        // the cloud analytics client
  Attribution,  // the install-attribution client
};
const char* ToString(AnalyticsSink sink);

struct AnalyticsEvent {
  AnalyticsSink sink = AnalyticsSink::Metrics;
  std::string name;
  std::optional<double> value;  // the amount to sum, social purchase only
  std::map<std::string, std::string> parameters;
  uint64_t frame = 0;
};

class Analytics {
 public:
  static Analytics& Get();
  static constexpr size_t kHistory = 64;

  // An event without a name is refused by every service: logged, not kept.
  void Send(AnalyticsSink sink, const std::string& name, std::optional<double> value = std::nullopt,
            std::map<std::string, std::string> parameters = {});

  const std::deque<AnalyticsEvent>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }

 private:
  Analytics() = default;
  std::deque<AnalyticsEvent> history_;
};

}  // namespace engine
