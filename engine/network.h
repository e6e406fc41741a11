#pragma once
// Network reachability: reachable when a non-loopback interface is up with an
// address. Probed off the main thread; reading it never blocks.
namespace engine {

struct Network {
  static bool Reachable();
  // Tests and --offline: report unreachable whatever the machine has.
  static void ForceOffline(bool off);
  // One synchronous probe (the background thread calls this once a second).
  static bool Probe();
};

}  // namespace engine
