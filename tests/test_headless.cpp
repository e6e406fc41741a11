#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/frontend.h"
#include "headless_run.h"

TEST(Script, ParsesCommandsAndNamesTheBadLine) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  } cases[] = {
      {"frames 3\nwait 0.5\ntap 540 960\nhold 1 2 0.3\nswipe up\nkey Left\npause\nresume 3600\nresume\n"
       "screenshot a.png\nstate\nquit\n", true, ""},
      {"# comment only\n\n   \nframes 1 # trailing\n", true, ""},
      {"frames 1\nfly 2\n", false, "script line 2: unknown command 'fly'"},
      {"frames -1\n", false, "script line 1"},
      {"tap 10\n", false, "script line 1"},
      {"swipe sideways\n", false, "script line 1"},
      {"resume -5\n", false, "script line 1"},
      {"\n\nstate now\n", false, "script line 3"},
      {"wait nan\n", false, "script line 1"},
  };
  for (auto& c : cases) {
    std::string error;
    auto script = engine::ParseScript(c.text, error);
    EXPECT_EQ(script.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(Script, CommandLineOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--headless", "--script", "s"}, true},
      {{"--headless"}, false},
      {{"--seed", "0"}, false},
      {{"--seed", "12"}, true},
      {{"--fps", "abc"}, false},
      {{"--bogus"}, false},
      {{"--data-dir"}, false},
  };
  for (auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("tarvelle")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    auto cl = engine::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cl.error.empty(), c.ok) << (c.args.empty() ? "" : c.args[0]) << ": " << cl.error;
  }
}

TEST(Headless, RunsTheScriptTakesAScreenshotAndPrintsState) {
  auto dir = FreshDir("headless");
  auto png = dir / "shot.png";
  auto r = RunHeadlessScript("frames 10\ntap 540 960\nscreenshot " + png.string() + "\nstate\nquit\n", dir / "data",
                             "--seed 7");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  auto j = nlohmann::json::parse(line);
  ASSERT_TRUE(j["scenes"].is_array());
  EXPECT_FALSE(j["scenes"].empty());
  EXPECT_TRUE(j.contains("screen"));
  EXPECT_TRUE(j.contains("inputLayer"));
  SDL_Surface* img = IMG_Load(png.string().c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w * 16, img->h * 9) << "portrait, 9:16";
  SDL_FreeSurface(img);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "tarvelle.log"));
}

TEST(Headless, BadScriptStopsWithStatusTwo) {
  auto dir = FreshDir("badscript");
  auto r = RunHeadlessScript("frames 2\nexplode\n", dir / "data");
  EXPECT_EQ(r.status, 2);
}

namespace {
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

TEST(Headless, ReelsSpinThenSettle) {
  auto dir = FreshDir("reels");
  auto mid = dir / "mid.png", stop = dir / "stop.png", later = dir / "later.png";
  auto r = RunHeadlessScript("wait 0.8\nscreenshot " + mid.string() + "\nwait 8\nscreenshot " + stop.string() +
                                 "\nwait 1\nscreenshot " + later.string() + "\nquit\n",
                             dir / "data", "--scene TestReels");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(FileBytes(mid), FileBytes(stop)) << "mid-spin differs from the stop";
  EXPECT_EQ(FileBytes(stop), FileBytes(later)) << "stopped reels stay still";
}

TEST(Headless, SceneNamesAreNeverPaths) {
  auto dir = FreshDir("scene-path");
  auto r = RunHeadlessScript("quit\n", dir / "data", "--scene ../scenes/LayerApp");
  EXPECT_EQ(r.status, 1);
}

// The whole way in: the loading screen fills, the player taps Play, the first screen shows.
TEST(Headless, PlayWithoutLoginReachesTheFirstScreen) {
  auto dir = FreshDir("play");
  auto r = RunHeadlessScript("wait 11\ntap 540 560\nwait 6\nstate\nquit\n", dir / "data", "--seed 1 --offline");
  ASSERT_EQ(r.status, 0);
  auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  std::vector<std::string> scenes;
  for (auto& s : j["scenes"]) scenes.push_back(s["name"].get<std::string>());
  EXPECT_EQ(std::find(scenes.begin(), scenes.end(), "LayerLoadGame"), scenes.end()) << "the loading screen closed";
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "LayerSlotsMachine"), scenes.end());
  EXPECT_EQ(j["inputLayer"], "LayerGame");
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "SaveFirebase.dat")) << "no identity without a login";
}
