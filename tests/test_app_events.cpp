/*
 * Checks that an event calls its handlers in order while their tokens live, and that a forced
 * offline state overrides the network probe. Subscribe hands out a token, and resetting,
 * destroying or outliving it decides whether Raise still reaches the handler.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/app_event.h"
#include "engine/network.h"

TEST(AppEvents, HandlersRunInSubscriptionOrderUntilTheirTokenGoes) {
  AppEvent ev;
  std::vector<int> calls;
  auto a = ev.Subscribe([&] { calls.push_back(1); });
  std::optional<AppEvent::Subscription> b = ev.Subscribe([&] { calls.push_back(2); });
  auto c = ev.Subscribe([&] { calls.push_back(3); });
  ev.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  b.reset();  // the owner is gone
  calls.clear();
  ev.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(AppEvents, AHandlerRemovedDuringARaiseIsNotCalled) {
  AppEvent ev;
  std::vector<int> calls;
  // Declared before the first handler so that its lambda can capture it; the real token is moved
  // in afterwards, before Raise.
  AppEvent::Subscription second;
  auto first = ev.Subscribe([&] {
    calls.push_back(1);
    second.Reset();
  });
  second = ev.Subscribe([&] { calls.push_back(2); });
  ev.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1}));
  EXPECT_EQ(ev.Count(), 1u);
}

TEST(AppEvents, ATokenOutlivingItsEventIsHarmless) {
  AppEvent::Subscription token;
  {
    AppEvent ev;
    token = ev.Subscribe([] {});
    EXPECT_TRUE(token.Active());
  }
  EXPECT_FALSE(token.Active());
  token.Reset();
}

TEST(Reachability, ForcedOfflineWinsOverTheMachine) {
  engine::Network::ForceOffline(true);
  EXPECT_FALSE(engine::Network::Reachable());
  // The switch is static, so it must be released again.
  engine::Network::ForceOffline(false);
  EXPECT_EQ(engine::Network::Reachable(), engine::Network::Probe());
}
