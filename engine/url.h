#pragma once
// Opening a web address with the system's opener (SDL_OpenURL), for the
// game's page in the store. Only plain http and https addresses are opened.
// The system opener is used only once the front end allows it (the window
// does; headless runs and tests never open anything: the address is logged).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Url {
  // http:// or https:// with a host, at most 2048 characters, no spaces or
  // control characters.
  static bool Acceptable(std::string_view url);
  // Hands the address to the opener; false when it is refused or the opener fails.
  static bool Open(const std::string& url);
  // The window front end turns the system's opener on; off, Open only logs.
  static void UseSystemOpener(bool on);
  // Tests: an opener of their own (empty: back to the default).
  static void SetOpener(std::function<bool(const std::string&)> opener);
  // Every address handed over this run, oldest first.
  static const std::vector<std::string>& Opened();
  static void ForgetOpened();
};

}  // namespace engine
