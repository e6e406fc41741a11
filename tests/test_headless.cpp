/*
 * Checks the script and command-line parsers directly, then runs the built binary without a window
 * and judges it by its exit status, its output and the files it leaves. A test writes a script,
 * the binary plays it, and each state command prints one JSON line that the test parses. The
 * statuses tell the outcomes apart: 0 for a run that reached its end, 1 for a start that cannot go
 * on, 2 for a bad command line or script, and 3 for a press that finds no target. Tests work in
 * folders from FreshDir, so a run meets only the saves and logs its own test put there. Fixed
 * seeds and the offline switch keep runs comparable.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/frontend.h"
#include "headless_run.h"
#include "build_paths.h"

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
      {"press ButtonPlay\npress Two Words\n", true, ""},
      {"press\n", false, "script line 1: press takes the name of an object"},
      {"frames -1\n", false, "script line 1"},
      {"tap 10\n", false, "script line 1"},
      {"swipe sideways\n", false, "script line 1"},
      {"resume -5\n", false, "script line 1"},
      {"\n\nstate now\n", false, "script line 3"},
      {"wait nan\n", false, "script line 1"},
      // Values stay in their stated ranges: no frame count that runs for hours, no absence
      // the clock cannot hold.
      {"frames 5000000\nwait 3600\nhold 1 2 3600\nresume 315360000\nresume 0.5\n", true, ""},
      {"frames 5000001\n", false, "script line 1: frames takes a count of frames (0 to 5000000)"},
      {"frames 999999999\n", false, "script line 1"},
      {"wait 1e30\n", false, "script line 1: wait takes seconds (0 to 3600)"},
      {"wait 3600.5\n", false, "script line 1"},
      {"wait -0.1\n", false, "script line 1"},
      {"hold 1 2 1e30\n", false, "script line 1: hold takes X Y SECONDS (0 to 3600)"},
      {"resume 10000000000\n", false, "script line 1: resume takes optional absent seconds (0 to 315360000"},
      {"resume 1e30\n", false, "script line 1"},
      {"resume inf\n", false, "script line 1"},
      {"tap 1e39 5\n", false, "script line 1"},
  };
  for (auto& c : cases) {
    std::string error;
    // The whole text is parsed in one call and nothing is played. A good script comes back as a
    // value; a bad one comes back empty with its reason in error.
    auto script = engine::ParseScript(c.text, error);
    EXPECT_EQ(script.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// Options depend on each other: --headless needs --script, and --script needs --headless. A
// missing, empty or unreadable value is refused, and so is a seed of 0, while "-" counts as a
// script name.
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
      {{"--data-dir", ""}, false},
      {{"--script", "s"}, false},
      {{"--headless", "--script", ""}, false},
      {{"--headless", "--script", "-"}, true},
      {{"--version"}, true},
      {{"--help"}, true},
  };
  for (auto& c : cases) {
    // The first entry stands for the program name, as in a real argv, so options start at index 1.
    // The pointers refer to strings held by the table, which outlives the call.
    std::vector<char*> argv{const_cast<char*>("tarvelle")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    auto cl = engine::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The parser reports failure through its error text; an empty one means the options were
    // accepted.
    EXPECT_EQ(cl.error.empty(), c.ok) << (c.args.empty() ? "" : c.args[0]) << ": " << cl.error;
  }
}

TEST(Headless, RunsTheScriptTakesAScreenshotAndPrintsState) {
  auto dir = FreshDir("headless");
  auto png = dir / "shot.png";
  auto r = RunHeadlessScript("frames 10\ntap 540 960\nscreenshot " + png.string() + "\nstate\nquit\n", dir / "data",
                             "--seed 7");
  ASSERT_EQ(r.status, 0) << r.out;
  // The state's JSON must be the first line of output. Anything printed before it would make the
  // parse fail.
  std::istringstream lines(r.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  auto j = nlohmann::json::parse(line);
  ASSERT_TRUE(j["scenes"].is_array());
  EXPECT_FALSE(j["scenes"].empty());
  EXPECT_TRUE(j.contains("screen"));
  EXPECT_TRUE(j.contains("inputLayer"));
  // IMG_Load decodes the file, so a missing or broken picture gives null here. The surface belongs
  // to the caller, hence the free below.
  SDL_Surface* img = IMG_Load(png.string().c_str());
  ASSERT_NE(img, nullptr);
  // Cross-multiplying keeps the ratio check in whole numbers: 540 x 960 gives 8640 on both sides.
  EXPECT_EQ(img->w * 16, img->h * 9) << "portrait, 9:16";
  SDL_FreeSurface(img);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "tarvelle.log"));
}

// What the binary answers to a wrong start, from outside: its status and its words.
TEST(CommandLine, RefusalsNameTheFaultAndSetTheStatus) {
  // The cases share this folder and the small files in it, because a refused start should leave no
  // save behind for the next one.
  auto dir = FreshDir("cli");
  const std::string data = (dir / "data").string();
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the binary opens it.
  std::ofstream(dir / "ok.script") << "quit\n";
  // A plain file where a folder is needed: afile/d cannot be created below it, whatever rights the
  // user has.
  std::ofstream(dir / "afile") << "x";
  const std::string script = (dir / "ok.script").string();
  // The env text goes in front of the command, which lets a row drop or set variables for its own
  // run. The says text is a fragment that the output must contain.
  struct Case {
    const char* what;
    std::string args;
    std::string env;
    int status;
    std::string says;
  } cases[] = {
      {"a script without --headless would open a window", "--script " + script, "", 2,
       "--script runs only with --headless"},
      {"a folder as the script", "--headless --script " + dir.string() + " --data-dir " + data, "", 2,
       "is a folder, not a file"},
      {"an empty data folder name", "--headless --script " + script + " --data-dir ''", "", 2,
       "--data-dir takes a folder name, not an empty one"},
      {"a data folder inside a file", "--headless --script " + script + " --data-dir " + (dir / "afile" / "d").string(),
       "", 1, "cannot be made"},
      {"a value out of range", "--headless --script " + (dir / "wait.script").string() + " --data-dir " + data, "", 2,
       "script line 2: wait takes seconds (0 to 3600)"},
      {"no display for the window", "--data-dir " + data, "env -u DISPLAY -u WAYLAND_DISPLAY", 1,
       "no display to open the window on: DISPLAY and WAYLAND_DISPLAY are not set"},
      {"a video driver that draws nowhere", "--data-dir " + data, "env DISPLAY=:0 SDL_VIDEODRIVER=offscreen", 1,
       "SDL_VIDEODRIVER is offscreen"},
      {"help", "--help", "", 0, "--data-dir DIR"},
      {"version", "--version", "", 0, std::string("tarvelle ") + TARVELLE_VERSION + "\n"},
  };
  std::ofstream(dir / "wait.script") << "frames 1\nwait 1e30\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunTarvelle(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The cases use the same data folder, so one look after the loop covers the refused starts
  // together.
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "SaveGame.dat")) << "no refused start played";
}

// Even root cannot write through a read-only mount; a plain user is stopped by a
// folder without write rights.
TEST(CommandLine, ADataFolderThatCannotBeWrittenStopsTheStart) {
  auto dir = FreshDir("readonly");
  std::ofstream(dir / "ok.script") << "quit\n";
  auto locked = dir / "locked";
  std::filesystem::create_directories(locked);
  // Read and execute rights still let the folder be entered and listed; only creating files in it
  // fails.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The user also decides which message is due. Under /proc the folder itself cannot be made,
  // while the locked folder exists and fails only at the write.
  const bool root = ::geteuid() == 0;
  auto r = RunTarvelle("--headless --script " + (dir / "ok.script").string() + " --data-dir " +
                       (root ? std::string("/proc/tarvelle") : locked.string()));
  // The rights come back before the checks, so the folder is writable again whatever they find.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(root ? "cannot be made" : "cannot be written"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("progress"), std::string::npos) << r.out;
}

// Long headless runs offline once wrote a log line a frame (8 MB per 100,000 frames).
TEST(Headless, OfflineSoakOfAHundredThousandFramesKeepsTheLogSmall) {
  auto dir = FreshDir("soak");
  // The 11 seconds let the loading screen fill and the tap starts play, so the long stretch runs
  // with the game's screens loaded and not on the loading screen.
  auto r = RunHeadlessScript("wait 11\ntap 540 560\nframes 100000\nstate\nquit\n", dir / "data", "--seed 1 --offline");
  ASSERT_EQ(r.status, 0);
  // The state is printed first; cutting at the first line break leaves out whatever the run prints
  // after it.
  auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  EXPECT_EQ(j["online"], false);
  EXPECT_GE(j["frame"].get<long long>(), 100000);
  const auto log = dir / "data" / "tarvelle.log";
  ASSERT_TRUE(std::filesystem::exists(log));
  // The limit is 1 MiB. At one line a frame the log would pass it many times over.
  EXPECT_LT(std::filesystem::file_size(log), 1u << 20);
  std::ifstream in(log);
  // The empty braces are the end-of-stream iterator, so the whole log is read into the string.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("more like this in"), std::string::npos) << "the repeats are counted";
  // The next run keeps this one's log.
  ASSERT_EQ(RunHeadlessScript("quit\n", dir / "data").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "tarvelle.log.1"));
}

TEST(Headless, BadScriptStopsWithStatusTwo) {
  auto dir = FreshDir("badscript");
  auto r = RunHeadlessScript("frames 2\nexplode\n", dir / "data");
  EXPECT_EQ(r.status, 2);
}

// A quit at any moment of the start-up goes down cleanly: the start-up routine is
// torn down while it still waits for the loading screen, for scenes, or for the cursor.
TEST(Headless, QuitDuringStartUpExitsCleanly) {
  // Other tests wait 11 seconds before they press Play, so these four waits fall inside the
  // start-up.
  for (const char* wait : {"0", "0.5", "2", "5"}) {
    SCOPED_TRACE(wait);
    // The wait is part of the folder name, which keeps the four runs from sharing a save or a log.
    auto dir = FreshDir(std::string("quitearly") + wait);
    auto r = RunHeadlessScript(std::string("wait ") + wait + "\nquit\n", dir / "data", "--offline");
    EXPECT_EQ(r.status, 0);
  }
}

namespace {
// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

// The pictures are taken 0.8 s into the spin, 8 s later and 1 s after that. Comparing files
// instead of pixels works because the same picture is encoded to the same bytes.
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
  // The name climbs with ../ towards a scene file. It must end the start with status 1 and not be
  // followed as a path.
  auto r = RunHeadlessScript("quit\n", dir / "data", "--scene ../scenes/LayerApp");
  EXPECT_EQ(r.status, 1);
}

// The whole way in: the loading screen fills, the player taps Play, the first screen shows.
TEST(Headless, PlayWithoutLoginReachesTheFirstScreen) {
  auto dir = FreshDir("play");
  // The tap at 540, 560 hits the Play button's centre. The 6 seconds after it leave time for the
  // loading screen to close and the first screen to load.
  auto r = RunHeadlessScript("wait 11\ntap 540 560\nwait 6\nstate\nquit\n", dir / "data", "--seed 1 --offline");
  ASSERT_EQ(r.status, 0);
  auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  std::vector<std::string> scenes;
  for (auto& s : j["scenes"]) scenes.push_back(s["name"].get<std::string>());
  EXPECT_EQ(std::find(scenes.begin(), scenes.end(), "LayerLoadGame"), scenes.end()) << "the loading screen closed";
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "LayerSlotsMachine"), scenes.end());
  // A new game: the welcome lesson holds the screen until its first tap.
  EXPECT_EQ(j["inputLayer"], "LayerTooltip");
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "SaveFirebase.dat")) << "no identity without a login";
}

namespace {

// Names stay in the order of the dump, so comparing two lists also compares the order of the
// scenes.
std::vector<std::string> SceneNames(const nlohmann::json& state) {
  std::vector<std::string> names;
  for (auto& s : state["scenes"]) names.push_back(s["name"].get<std::string>());
  return names;
}


}  // namespace

// A press is a tap on the object's centre: the loading screen's Play button, pressed by
// name, leads to the same screens as a tap where it stands.
TEST(Headless, PressOnPlayReachesWhatATapThereReaches) {
  auto dir = FreshDir("press");
  // This run prints one state more than the tapped one, because the button's position can be read
  // only while the loading screen is up. After Play, the second state here therefore matches the
  // first state there.
  auto pressed = RunHeadlessScript("wait 11\nstate\npress ButtonPlay\nwait 6\nstate\nquit\n", dir / "pressed",
                                   "--seed 1 --offline");
  auto tapped = RunHeadlessScript("wait 11\ntap 540 560\nwait 6\nstate\nquit\n", dir / "tapped", "--seed 1 --offline");
  ASSERT_EQ(pressed.status, 0);
  ASSERT_EQ(tapped.status, 0);
  auto p = States(pressed.out), t = States(tapped.out);
  ASSERT_EQ(p.size(), 2u);
  ASSERT_EQ(t.size(), 1u);
  // Without this flag a dump that lacks the button would pass, since the position checks in the
  // loop would not run.
  bool listed = false;
  for (auto& item : p[0]["touchables"])
    if (item["name"] == "ButtonPlay") {
      listed = true;
      EXPECT_EQ(item["x"], 540);
      EXPECT_EQ(item["y"], 560);
    }
  EXPECT_TRUE(listed) << p[0]["touchables"].dump();
  EXPECT_EQ(SceneNames(p[1]), SceneNames(t[0]));
  EXPECT_EQ(p[1]["inputLayer"], "LayerTooltip");
  EXPECT_EQ(p[1]["inputLayer"], t[0]["inputLayer"]);
  EXPECT_EQ(p[1]["screen"], t[0]["screen"]);
}

// A name of any length is echoed by its start only: a 10 MB one once came back whole.
TEST(Headless, PressOfAnObjectThatIsNotThereStopsWithStatusThree) {
  // The quote marks show where the echo ends: a short name comes back whole, a long one as its
  // first 120 characters followed by its length in bytes.
  const std::string huge(10'000'000, 'x');
  const struct {
    std::string name;
    std::string echo;
  } cases[] = {
      {"lever", "'lever'"},
      {huge, "'" + std::string(120, 'x') + "… (10000000 bytes)'"},
  };
  for (const auto& c : cases) {
    // The trace takes ten characters only, so a failure does not print the 10 MB name.
    SCOPED_TRACE(c.name.substr(0, 10));
    auto dir = FreshDir("press-missing");
    std::ofstream(dir / "s") << "wait 1\npress " << c.name << "\nstate\n";
    auto r = RunTarvelle("--headless --seed 1 --data-dir " + (dir / "data").string() + " --script " + (dir / "s").string());
    EXPECT_EQ(r.status, 3) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("script line 2: no touchable object " + c.echo + " on the input layer"), std::string::npos)
        << r.out.substr(0, 2000);
    // Well below the length of the name, so the test fails if the name is echoed in full anywhere
    // in the output.
    EXPECT_LT(r.out.size(), 20'000u);
    EXPECT_EQ(r.out.find("{\"frame\""), std::string::npos) << "the run stopped at the press";
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "SaveGame.dat")) << "and saved on the way out";
  }
}

// From standard input each line is checked as it is read: what came before a bad line ran.
TEST(Headless, StandardInputStopsAtABadLineWithStatusTwo) {
  auto dir = FreshDir("stdin-bad");
  // The second argument goes in front of the command, so a shell pipe can feed the script. The
  // doubled backslashes leave the line breaks for printf to make.
  auto r = RunTarvelle("--headless --seed 1 --script - --data-dir " + (dir / "data").string(),
                       "printf 'frames 2\\nstate\\nfly away\\nstate\\n' |");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("script line 3: unknown command 'fly'"), std::string::npos) << r.out;
  EXPECT_EQ(States(r.out).size(), 1u) << r.out;
}

// A tool reads each state as it is printed and decides the next line from it.
TEST(Headless, DrivenStepByStepThroughAPipe) {
  auto dir = FreshDir("pipe");
  PipedGame game({"--headless", "--seed", "1", "--offline", "--data-dir", (dir / "data").string(), "--script", "-"});
  game.Send("wait 11\nstate\n");
  // The pipe stays open and no quit has been sent, so this line can arrive only if the game
  // flushes its output before it waits for input.
  const std::string first = game.ReadLine();
  ASSERT_FALSE(first.empty()) << "state is flushed while the game waits for more";
  auto j = nlohmann::json::parse(first);
  // Stays null when the button is not listed, which the is_object check below turns into a clear
  // failure before the position is used.
  nlohmann::json play;
  for (auto& item : j["touchables"])
    if (item["name"] == "ButtonPlay") play = item;
  ASSERT_TRUE(play.is_object()) << j["touchables"].dump();
  // The position comes from the dump just read and not from a constant, which is how an outside
  // tool would steer the game.
  game.Send("tap " + play["x"].dump() + " " + play["y"].dump() + "\nwait 6\nstate\n");
  const std::string second = game.ReadLine();
  ASSERT_FALSE(second.empty());
  auto k = nlohmann::json::parse(second);
  EXPECT_EQ(k["inputLayer"], "LayerTooltip");
  // A higher frame number shows that the same run went on between the two dumps.
  EXPECT_GT(k["frame"].get<long long>(), j["frame"].get<long long>());
  game.Send("quit\n");
  // Wait gives the exit status, so quit has to be sent first; until then the game keeps waiting
  // for more lines.
  EXPECT_EQ(game.Wait(), 0);
}

