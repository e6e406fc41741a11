/*
 * Keeps the registered channels, the scheduled notifications and a bounded history of calls in
 * memory, and offers the first two as JSON to the state dump. A channel must be registered before
 * anything is scheduled on it.
 */
#include "engine/notifications.h"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace engine {

namespace {

std::string UtcText(Clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

nlohmann::ordered_json StateJson() {
  const Notifications& n = Notifications::Get();
  nlohmann::ordered_json channels = nlohmann::ordered_json::array();
  for (auto& [id, c] : n.Channels())
    channels.push_back({{"id", c.id},
                        {"name", c.name},
                        {"description", c.description},
                        {"importance", static_cast<int>(c.importance)}});
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ScheduledNotification& s : n.Scheduled()) {
    // Measured from the moment of scheduling, not of the dump, so the figure stays the same
    // however late the dump is taken.
    const double in = std::chrono::duration<double>(s.notification.fireTime - s.scheduledAt).count();
    list.push_back({{"id", s.id},
                    {"channel", s.channel},
                    {"title", s.notification.title},
                    {"text", s.notification.text},
                    {"smallIcon", s.notification.smallIcon},
                    {"largeIcon", s.notification.largeIcon},
                    {"fireTime", UtcText(s.notification.fireTime)},
                    {"fireInSeconds", in}});
  }
  return {{"channels", channels}, {"scheduled", list}};
}

// The comma expression exists to run the registration during static initialisation; the bool only
// gives it a place to happen.
const bool registered = (StateDump::Register("notifications", StateJson), true);

}  // namespace

Notifications& Notifications::Get() {
  static Notifications n;
  return n;
}

void Notifications::Note(Call c) {
  calls_.push_back(c);
  while (calls_.size() > kCallHistory) calls_.pop_front();
}

// Channels and the id counter are kept, so later notifications need no new registration and do not
// reuse cancelled ids.
void Notifications::CancelAll() {
  Log().info("notifications: cancel all ({} scheduled)", scheduled_.size());
  scheduled_.clear();
  Note(Call::CancelAll);
}

void Notifications::RegisterChannel(const NotificationChannel& channel) {
  // Registering an id again replaces the earlier channel.
  channels_[channel.id] = channel;
  Note(Call::RegisterChannel);
}

// Returns the new id, or -1 for an unknown channel; a refused call is not noted in the history.
int Notifications::Schedule(const LocalNotification& notification, const std::string& channelId) {
  if (!channels_.count(channelId)) {
    Log().warn("notification '{}' dropped: channel '{}' is not registered", notification.title, channelId);
    return -1;
  }
  const Clock::time_point now = Clock::Now();
  // Negative when the fire time has already passed; such a notification is still stored.
  const double in = std::chrono::duration<double>(notification.fireTime - now).count();
  Log().info("notification scheduled in {:.0f} s: {} / {}", in, notification.title, notification.text);
  scheduled_.push_back({nextId_, channelId, notification, now});
  Note(Call::Schedule);
  // The entry above took the same value before this increment: after Reset the first call stores
  // and returns 1, the next 2.
  return nextId_++;
}

void Notifications::Reset() {
  channels_.clear();
  scheduled_.clear();
  calls_.clear();
  nextId_ = 1;
}

}  // namespace engine
