/*
 * Checks a web address, records it and passes it to one of three ends: an opener that was set, a
 * log line, or SDL. The choice and the record live in one static Held shared by the calls.
 */
#include "engine/url.h"

#include <SDL2/SDL.h>

#include "engine/log.h"

namespace engine {

namespace {

struct Held {
  bool system = false;
  std::function<bool(const std::string&)> opener;
  std::vector<std::string> opened;
};

Held& State() {
  static Held h;
  return h;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool Url::Acceptable(std::string_view url) {
  if (url.size() > 2048) return false;
  std::string_view rest;
  if (StartsWith(url, "https://")) rest = url.substr(8);
  else if (StartsWith(url, "http://")) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool Url::Open(const std::string& url) {
  if (!Acceptable(url)) {
    Log().error("not opened: '{}' is not a plain http or https address", url);
    return false;
  }
  Held& h = State();
  // Recorded before opening, so an address whose opener fails is listed too, but a refused one is
  // not.
  h.opened.push_back(url);
  // An opener that was set wins over the system flag.
  if (h.opener) return h.opener(url);
  if (!h.system) {
    Log().info("would open {} (no system opener in this run)", url);
    return true;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    Log().error("the system could not open {}: {}", url, SDL_GetError());
    return false;
  }
  Log().info("opened {}", url);
  return true;
}

void Url::UseSystemOpener(bool on) { State().system = on; }
void Url::SetOpener(std::function<bool(const std::string&)> opener) { State().opener = std::move(opener); }
const std::vector<std::string>& Url::Opened() { return State().opened; }
void Url::ForgetOpened() { State().opened.clear(); }

}  // namespace engine
