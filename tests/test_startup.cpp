/*
 * Checks the start of the game and its save records, partly in this process and partly by running
 * the headless program. The tests that run it take a fresh directory, write chosen records there
 * where a case needs them, run a script and judge the result by the exit status, the last printed
 * state, the log or the files left behind. The remaining ones call the screen, tutorial and save
 * code directly. HelperSaving's data directory is set for the whole process, so a test that saves
 * or loads has to set it first.
 */
#include <gtest/gtest.h>

#include <bson/bson.h>
#include <nlohmann/json.hpp>
#include <csignal>
#include <sstream>

#include <unistd.h>

#include "app/actor_app.h"
#include "app/layer_app.h"
#include "app/layer_app_data.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "islands/save_islands.h"
#include "raids/save_shield.h"
#include "engine/scene.h"
#include "headless_run.h"

namespace {

// Registration order, which both the saves in the state dump and listSave must follow; a new
// record has to be entered here at the place where it registers.
const std::vector<std::string> kRecords = {
    "SaveNewC",    "SaveTimings", "SaveAttackers", "SaveTime",      "SaveGame",      "SaveSlotMachine",
    "SaveMachineGold", "SaveSlotMachineAdd1", "SaveWorld00", "SaveEnemy00", "SavePromo", "SaveShield",
    "SaveSpecial00", "SaveIslands", "EventSave00", "SaveReserveGold"};

// Scenes expected at the head of the list whatever the saved step, in load order. The screens of
// the case follow them, and LayerEvent comes last.
const std::vector<std::string> kServices = {"LayerApp", "SceneSaveComponent", "LayerAppData", "LayerLoadGame",
                                            "LayerCameraMain", "LayerBackEnd", "LayerSwitchingScreens"};

std::vector<std::string> ScenesOf(const nlohmann::ordered_json& state) {
  std::vector<std::string> names;
  for (auto& s : state["scenes"]) names.push_back(s["name"].get<std::string>());
  return names;
}

// The state is taken from the last non-empty line of output, so whatever is printed before it does
// not matter. An ordered_json keeps the keys as printed, which the order checks depend on.
nlohmann::ordered_json LastState(const std::string& out) {
  std::istringstream in(out);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return nlohmann::ordered_json::parse(last);
}

std::vector<std::string> KeysOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // bson_init_static borrows the buffer instead of copying it, so bytes has to outlive doc and the
  // iterator. The keys are copied into strings before both go away.
  bson_t doc;
  std::vector<std::string> keys;
  if (!bson_init_static(&doc, bytes.data(), bytes.size()) || !bson_validate(&doc, BSON_VALIDATE_NONE, nullptr))
    return {"<undecodable>"};
  bson_iter_t it;
  if (bson_iter_init(&it, &doc))
    while (bson_iter_next(&it)) keys.emplace_back(bson_iter_key(&it));
  return keys;
}

}  // namespace

TEST(StartUp, ScreenClassing) {
  // 1081x1920 still counts as 16:9, so the check allows a small difference: 1081/1920 is 0.5630
  // against 0.5625, while 1080/2340 is 0.4615.
  struct { int w, h; CameraScreenSizeType type; } cases[] = {
      {1080, 1920, CameraScreenSizeType::to16on9}, {1440, 2560, CameraScreenSizeType::to16on9},
      {1080, 2340, CameraScreenSizeType::other},   {1081, 1920, CameraScreenSizeType::to16on9}};
  for (auto& c : cases) EXPECT_EQ(LayerApp::ScreenSizeType(c.w, c.h), c.type) << c.w << "x" << c.h;
}

TEST(StartUp, TutorialTableAndItsBounds) {
  ActorApp app;
  ActorApp_starter starter(&app);
  for (int step = 0; step < 28; ++step) {
    bool slots = step <= 2 || step == 4 || (step >= 6 && step <= 8);
    const char* expected = slots ? "LayerSlotsMachine" : step == 13 ? "LayerMap" : "LayerGame";
    EXPECT_EQ(starter.SceneForStep(step), expected) << step;
  }
  EXPECT_EQ(starter.SceneForStep(-4), "LayerGame");
  EXPECT_EQ(starter.SceneForStep(1000), "LayerGame");
}

// The scene sequence of a whole start, for a saved tutorial step.
TEST(StartUp, SceneSequenceBySavedStep) {
  struct Case {
    int step;
    std::vector<std::string> screens;
    int island = 0;
  } cases[] = {
      {0, {"LayerSlotsMachine", "LayerTooltip"}},
      {3, {"LayerGame", "LayerTileMap", "LayerTooltip"}},
      {13, {"LayerMap", "LayerTooltip"}},
      {25, {"LayerGame", "LayerTileMap", "LayerTooltip"}},
      {26, {"LayerGame", "LayerTileMap"}},
      {100, {"LayerGame", "LayerTileMap"}},
      {-7, {"LayerGame", "LayerTileMap", "LayerTooltip"}},
      {26, {"Location03_Inferno", "LayerTileMap_Location03_Inferno"}, 2},
      {13, {"LayerMap", "LayerTooltip"}, 2},
  };
  for (auto& c : cases) {
    // Steps 13 and 26 occur twice, so the directory name needs the island as well. Saving from
    // this process and then running on the same directory lets the started program read the
    // prepared records.
    auto dir = FreshDir("startup-step" + std::to_string(c.step) + "-" + std::to_string(c.island)) / "data";
    std::filesystem::create_directories(dir);
    HelperSaving::SetDataDir(dir);
    SaveGame saved;
    saved.tooltipStep = c.step;
    ASSERT_TRUE(HelperSaving::Save(saved, "SaveGame"));
    SaveIslands islands;
    islands.CurIslands(c.island);
    ASSERT_TRUE(HelperSaving::Save(islands, "SaveIslands"));
    auto r = RunHeadlessScript("wait 30\nstate\nquit\n", dir, "--seed 3 --offline");
    ASSERT_EQ(r.status, 0);
    auto state = LastState(r.out);
    std::vector<std::string> expected = kServices;
    expected.insert(expected.end(), c.screens.begin(), c.screens.end());
    expected.push_back("LayerEvent");
    EXPECT_EQ(ScenesOf(state), expected) << "step " << c.step;
    // The tutorial's start screen is the current one, so its hints run where the player is.
    EXPECT_EQ(state["screen"], c.step <= 25 ? c.screens[0] : std::string("LayerGame")) << "step " << c.step;
    EXPECT_EQ(state["online"], false);
  }
}

TEST(StartUp, TimingOfTheStack) {
  auto dir = FreshDir("startup-timing") / "data";
  auto r = RunHeadlessScript("wait 30\nstate\nquit\n", dir, "--seed 3");
  ASSERT_EQ(r.status, 0);
  // operator[] gives 0 for a scene that never loaded, so a missing one shows up as a wrong
  // difference instead of a crash. The 30 s wait in the script has to cover the last load.
  std::map<std::string, double> at;
  const auto state = LastState(r.out);
  for (auto& s : state["scenes"]) at[s["name"].get<std::string>()] = s["loadedAt"].get<double>();
  // The waits of the start-up: 0.7 s, then 1.1 s, then 2.1 + 0.7 s, then 16.1 s after the loading bar is full.
  EXPECT_NEAR(at["LayerAppData"] - at["SceneSaveComponent"], 0.7, 0.1);
  EXPECT_NEAR(at["LayerBackEnd"] - at["LayerCameraMain"], 1.1, 0.1);
  EXPECT_NEAR(at["LayerSwitchingScreens"] - at["LayerBackEnd"], 2.8, 0.1);
  // The loading bar fills 3.4 s + its slide-in clip + 5 s after its scene loads; the late step adds 16.1 s.
  const double late = at["LayerEvent"] - at["LayerLoadGame"];
  // 8.4 is 3.4 + 5 s. The bounds come to 24.4 s and 26.5 s, which leaves up to 2 s for the
  // slide-in clip.
  EXPECT_GE(late, 8.4 + 16.1 - 0.1);
  EXPECT_LE(late, 8.4 + 16.1 + 2.0);
}

TEST(GameSaves, FirstStartWritesEveryRecordInItsOrder) {
  auto dir = FreshDir("first-start") / "data";
  auto r = RunHeadlessScript("wait 2\nstate\nquit\n", dir, "--seed 1");
  ASSERT_EQ(r.status, 0);
  for (auto& name : kRecords) {
    auto file = dir / (name + ".dat");
    ASSERT_TRUE(std::filesystem::exists(file)) << name;
    auto keys = KeysOf(file);
    EXPECT_FALSE(keys.empty()) << name;
    EXPECT_NE(keys.front(), "<undecodable>") << name;
  }
  // The exact sizes pin the BSON layout: a field added to one of these records, or a key renamed
  // to another length, changes them.
  EXPECT_EQ(std::filesystem::file_size(dir / "SaveNewC.dat"), 39u);
  EXPECT_EQ(std::filesystem::file_size(dir / "SaveTime.dat"), 47u);
  auto saves = LastState(r.out)["saves"];
  EXPECT_EQ(saves["SaveNewC"]["crystal"], 30);
  // Records in registration order, keys in document order.
  std::vector<std::string> order;
  for (auto& [k, v] : saves.items()) order.push_back(k);
  EXPECT_EQ(order, kRecords);
  std::vector<std::string> keys;
  for (auto& [k, v] : saves["SaveNewC"].items()) keys.push_back(k);
  EXPECT_EQ(keys, KeysOf(dir / "SaveNewC.dat"));
}

TEST(GameSaves, RecordsRegisterInTheirPassOrder) {
  auto dir = FreshDir("pass-order");
  HelperSaving::SetDataDir(dir);
  auto& sm = engine::SceneManager::Get();
  sm.LoadNow("LayerAppData");
  ASSERT_NE(LayerAppData::inst, nullptr);
  std::vector<std::string> names;
  for (auto& e : LayerAppData::inst->listSave) names.push_back(e.name);
  EXPECT_EQ(names, kRecords);
  sm.UnloadAll();
}

TEST(GameSaves, DamagedProgressFileIsSetAsideAndTheRestIsRead) {
  auto dir = FreshDir("damaged") / "data";
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  // 77 differs from the 30 crystals of a first start, so finding it later shows that the record
  // was read and not created anew.
  SaveNewC crystals;
  crystals.crystal = 77;
  ASSERT_TRUE(HelperSaving::Save(crystals, "SaveNewC"));
  std::ofstream(dir / "SaveGame.dat", std::ios::binary) << "\x30\x00\x00\x00garbage that is not a document";
  auto r = RunHeadlessScript("wait 1\nstate\nquit\n", dir, "--seed 1");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "SaveGame.dat.damaged"));
  auto saves = LastState(r.out)["saves"];
  EXPECT_EQ(saves["SaveNewC"]["crystal"], 77) << "the other records are still read";
  EXPECT_EQ(saves["SaveGame"]["globalListSlots"].size(), 1020u) << "progress starts fresh";
  std::ifstream log(dir / "tarvelle.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("SaveGame"), std::string::npos);
}

TEST(GameSaves, AWriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  auto dir = FreshDir("killed");
  HelperSaving::SetDataDir(dir);
  SaveGame big;
  big.globalListSlots.assign(4000, SlotsSet(Enums::TypeCell::triple, Enums::TypeSlot::slotGold, 1.0f));
  ASSERT_TRUE(HelperSaving::Save(big, "SaveGame"));
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes until it is killed. It never leaves the loop, so it cannot return into the
    // test runner and run the remaining tests a second time.
    if (child == 0) {
      SaveGame r = big;
      for (int i = 0;; ++i) {
        r.valueGold = i;
        HelperSaving::Save(r, "SaveGame");
      }
    }
    // Waits 2 ms in the first round and 18.5 ms in the last, so the kill can fall at different
    // points of a write.
    usleep(2000 + round * 1500);
    kill(child, SIGKILL);
    int status = 0;
    // Makes sure the writer is gone before the file is read. Old and new content both hold 4000
    // slots, so the size check fits whichever of them the kill left behind.
    waitpid(child, &status, 0);
    SaveGame read;
    ASSERT_TRUE(HelperSaving::Load(read, "SaveGame")) << "round " << round;
    EXPECT_EQ(read.globalListSlots.size(), 4000u);
  }
}

// Once the tutorial is done, going to the background plans the raids on the home island.
TEST(GameSaves, PauseAfterTheTutorialPlansOfflineAttacks) {
  struct { int step; bool planned; } cases[] = {{100, true}, {24, false}};
  for (auto& c : cases) {
    auto dir = FreshDir("plan-" + std::to_string(c.step)) / "data";
    std::filesystem::create_directories(dir);
    HelperSaving::SetDataDir(dir);
    SaveGame saved;
    saved.tooltipStep = c.step;
    saved.valueGold = 50000;
    ASSERT_TRUE(HelperSaving::Save(saved, "SaveGame"));
    auto r = RunHeadlessScript("wait 2\npause\nquit\n", dir, "--seed 5 --offline");
    ASSERT_EQ(r.status, 0);
    // Every pause writes the shields; only a plan leaves attacks pending for the next read.
    SaveShield file;
    ASSERT_TRUE(HelperSaving::Load(file, "SaveShield")) << "step " << c.step;
    // The file exists in both cases, so the field decides: it must be 0 after step 100 and other
    // than 0 after step 24.
    EXPECT_EQ(file.fullPriceRecovery == 0, c.planned) << "step " << c.step;
  }
}
