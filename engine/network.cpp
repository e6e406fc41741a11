/*
 * Answers reachability from a cached flag that a background thread refreshes every second, with a
 * switch that overrides it.
 */
#include "engine/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace engine {

namespace {

std::atomic<bool> forcedOff{false};
std::atomic<bool> reachable{false};

// Started on first use; a detached thread that only writes one atomic.
void StartProbing() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The first probe runs in the caller's thread, so the first answer is a real one and not the
    // initial false.
    reachable = Network::Probe();
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        reachable = Network::Probe();
      }
    }).detach();
  });
}

}  // namespace

bool Network::Probe() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // An entry can come without an address, so that is tested before its family is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    int family = a->ifa_addr->sa_family;
    found = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return found;
}

bool Network::Reachable() {
  // Tested first, so no probing thread starts while forced offline.
  if (forcedOff) return false;
  StartProbing();
  return reachable;
}

void Network::ForceOffline(bool off) { forcedOff = off; }

}  // namespace engine
