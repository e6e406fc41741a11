/*
 * Turns each named event into a log line and an entry in one bounded, process-wide list. Send does
 * the writing; HistoryJson reads the same list, oldest first, for the "analytics" part of the
 * state dump.
 */
#include "engine/analytics.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

namespace {

nlohmann::ordered_json HistoryJson() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const AnalyticsEvent& e : Analytics::Get().History()) {
    nlohmann::ordered_json item = {{"sink", ToString(e.sink)}, {"name", e.name}, {"frame", e.frame}};
    if (e.value) item["value"] = *e.value;
    if (!e.parameters.empty()) item["parameters"] = e.parameters;
    list.push_back(std::move(item));
  }
  return list;
}

// The comma expression lets a registration call serve as an initialiser, so it runs during static
// initialisation without an explicit call from elsewhere.
const bool registered = (StateDump::Register("analytics", HistoryJson), true);

}  // namespace

const char* ToString(AnalyticsSink sink) {
  switch (sink) {
    case AnalyticsSink::Metrics: return "metrics";
    case AnalyticsSink::Social: return "social";
    case AnalyticsSink::Cloud: return "cloud";
    case AnalyticsSink::Attribution: return "attribution";
  }
  return "?";
}

Analytics& Analytics::Get() {
  static Analytics a;
  return a;
}

void Analytics::Send(AnalyticsSink sink, const std::string& name, std::optional<double> value,
                     std::map<std::string, std::string> parameters) {
  if (name.empty()) {
    Log().warn("analytics {}: event without a name dropped", ToString(sink));
    return;
  }
  if (value)
    Log().info("analytics {}: {} value {}", ToString(sink), name, *value);
  else
    Log().info("analytics {}: {}", ToString(sink), name);
  // Appending comes before trimming, so the 65th event pushes out the first and the list is back
  // at 64.
  history_.push_back({sink, name, value, std::move(parameters), Time::frameCount});
  while (history_.size() > kHistory) history_.pop_front();
}

}  // namespace engine
