#pragma once
// Stand-in for the phone's local notification service. Nothing is shown: the
// service keeps its channels and the notifications scheduled since the last
// cancel, logs every call, and shows them in the `state` dump ("notifications").
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

// The service's importance levels.
enum class NotificationImportance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
};

struct LocalNotification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  Clock::time_point fireTime;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel;
  LocalNotification notification;
  Clock::time_point scheduledAt;  // wall clock when it was handed to the service
};

class Notifications {
 public:
  enum class Call { CancelAll, RegisterChannel, Schedule };
  static constexpr size_t kCallHistory = 256;

  static Notifications& Get();

  void CancelAll();
  // Registering an id again replaces the channel's texts.
  void RegisterChannel(const NotificationChannel& channel);
  // The notification's id, or -1 (logged, nothing kept) when the channel is
  // not registered: the phone would drop it silently.
  int Schedule(const LocalNotification& notification, const std::string& channelId);

  const std::vector<ScheduledNotification>& Scheduled() const { return scheduled_; }
  const std::map<std::string, NotificationChannel>& Channels() const { return channels_; }
  // The latest calls, oldest first.
  const std::deque<Call>& Calls() const { return calls_; }
  // Back to a fresh install (tests).
  void Reset();

 private:
  Notifications() = default;
  void Note(Call c);

  std::map<std::string, NotificationChannel> channels_;
  std::vector<ScheduledNotification> scheduled_;
  std::deque<Call> calls_;
  int nextId_ = 1;
};

}  // namespace engine
