// The real game, headless, on its own database: a first start meets the
// generated opponents, a login registers the player, the leaderboard screen
// draws, and a server that is not there leaves the game playable.
#include <gtest/gtest.h>
#include <SDL2/SDL_image.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/online_identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/database.h"
#include "engine/jpeg.h"
#include "headless_run.h"
#include "online/online_settings.h"

namespace {

using nlohmann::json;

// The records of the data folder, changed from outside between two runs.
template <class T, class F>
void EditSave(const std::filesystem::path& dataDir, const char* name, F&& edit) {
  const auto before = HelperSaving::GetDataDir();
  HelperSaving::SetDataDir(dataDir);
  T record;
  ASSERT_TRUE(HelperSaving::Load(record, name)) << name;
  edit(record);
  ASSERT_TRUE(HelperSaving::Save(record, name));
  HelperSaving::SetDataDir(before);
}

void ExpectRows(const json& rows, size_t n) {
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), n) << rows.dump();
  for (const auto& r : rows)
    for (const char* key : {"number", "name", "gold", "level"}) EXPECT_TRUE(r.contains(key)) << key;
}

// What the embedded database of a data folder holds at a path.
json TreeAt(const std::filesystem::path& dataDir, const std::string& path) {
  engine::db::Settings s;
  s.sqliteFile = dataDir / OnlineSettings::kEmbeddedFile;
  engine::db::Database db(s);
  std::optional<engine::db::Report> r;
  db.GetValue(path, [&](const engine::db::Report& rep) { r = rep; });
  EXPECT_TRUE(db.PumpUntil([&] { return r.has_value(); }, 20));
  return r ? json::parse(r->snapshot.value.dump()) : json();
}

constexpr const char* kLogin = "press ButtonLogin\n";
constexpr const char* kPlay = "press ButtonPlay\n";

TEST(OnlineHeadless, AFirstStartMeetsTheDollsAndALoginRegisters) {
  const auto dir = FreshDir("online-first");
  // A picture of the player's own, larger than the 128 x 128 the profile answers with.
  const auto face = dir / "face.jpg";
  {
    const auto bytes = engine::EncodeJpeg(engine::Image::Filled(300, 200, 200, 80, 40), 90);
    std::ofstream(face, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // This player is the administrator named in the settings.
  std::filesystem::create_directories(dir / "data");
  std::ofstream(dir / "data" / OnlineSettings::kFile) << R"({"adminName": "Ada <b>Lovelace</b>"})";
  auto r = RunHeadlessScript(std::string("wait 12\nstate\n") + kLogin + "wait 8\nstate\nquit\n", dir / "data",
                             "--seed 5 --player-name 'Ada <b>Lovelace</b>' --player-picture '" + face.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 2u);
  const json& before = states[0]["database"];
  EXPECT_EQ(before["backend"], "sqlite");
  EXPECT_EQ(before["connected"], true);
  EXPECT_GE(before["dollsCount"].get<int>(), 30);
  EXPECT_EQ(before["usersCount"], 0);
  EXPECT_TRUE(before["self"].is_null());
  ExpectRows(before["opponents"], 10);
  ExpectRows(before["leaderboard"], 10);
  for (size_t i = 1; i < before["leaderboard"].size(); ++i)
    EXPECT_GE(before["leaderboard"][i - 1]["gold"], before["leaderboard"][i]["gold"]) << "richest first";

  const json& after = states[1]["database"];
  EXPECT_EQ(after["usersCount"], 1);
  ASSERT_TRUE(after["self"].is_object()) << after.dump();
  EXPECT_EQ(after["self"]["number"], 1);
  EXPECT_EQ(after["self"]["name"], "Ada <b>Lovelace</b>");
  ExpectRows(after["leaderboard"], 10);

  const auto before2 = HelperSaving::GetDataDir();
  HelperSaving::SetDataDir(dir / "data");
  SaveFirebase identity;
  ASSERT_TRUE(HelperSaving::Load(identity, "SaveFirebase"));
  HelperSaving::SetDataDir(before2);
  EXPECT_TRUE(identity.onSaveFirebase);
  EXPECT_EQ(identity.nameUnit, "Ada <b>Lovelace</b>");
  EXPECT_EQ(TreeAt(dir / "data", "admin/keyAdmin"), identity.idUnit);
  const json record = TreeAt(dir / "data", "users/" + identity.idUnit);
  EXPECT_EQ(record["number"], 1);
  EXPECT_EQ(record["houses"].size(), 8u);
  std::ifstream in(dir / "SaveImages" / "Image.jpg", std::ios::binary);
  std::vector<uint8_t> jpg((std::istreambuf_iterator<char>(in)), {});
  const auto picture = engine::DecodeJpeg(jpg);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 128);
  EXPECT_EQ(picture->height, 128);

  // The next start is still logged in and registers nothing again.
  r = RunHeadlessScript("wait 14\nstate\nquit\n", dir / "data", "--seed 6 --player-name 'Ada <b>Lovelace</b>'");
  ASSERT_EQ(r.status, 0);
  states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["database"]["usersCount"], 1);
  EXPECT_EQ(states[0]["database"]["self"]["number"], 1);
}

TEST(OnlineHeadless, PlayWithoutLoginWritesNoRecordAndStillMeetsOpponents) {
  const auto dir = FreshDir("online-play");
  auto r = RunHeadlessScript(std::string("wait 11\n") + kPlay + "wait 6\nstate\nquit\n", dir / "data", "--seed 2");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  const json& db = states[0]["database"];
  EXPECT_EQ(db["usersCount"], 0);
  EXPECT_TRUE(db["self"].is_null());
  ExpectRows(db["opponents"], 10);
  ExpectRows(db["leaderboard"], 10);
}

TEST(OnlineHeadless, AServerThatIsNotThereLeavesTheGamePlayable) {
  const auto dir = FreshDir("online-down");
  auto r = RunHeadlessScript(std::string("wait 11\n") + kLogin + "wait 30\nstate\nquit\n",
                             dir / "data", "--seed 2 --database postgresql://player:hunter2@127.0.0.1:1/tree");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  const json& db = states[0]["database"];
  EXPECT_EQ(db["connected"], false);
  EXPECT_TRUE(db["opponents"].empty());
  EXPECT_TRUE(db["leaderboard"].empty());
  std::vector<std::string> scenes;
  for (auto& s : states[0]["scenes"]) scenes.push_back(s["name"]);
  EXPECT_EQ(std::find(scenes.begin(), scenes.end(), "LayerLoadGame"), scenes.end()) << "the loading screen closed";
  std::ifstream log(dir / "data" / "tarvelle.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("database: PostgreSQL postgresql://127.0.0.1:1/tree is not reachable"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << "no credentials in the log";
}

TEST(OnlineHeadless, TheLeaderboardScreenShowsTheTopTenAndThePlayer) {
  const auto dir = FreshDir("online-board");
  auto r = RunHeadlessScript(std::string("wait 12\n") + kLogin + "wait 8\nquit\n", dir / "data",
                             "--seed 5 --player-name 'Ada'");
  ASSERT_EQ(r.status, 0);
  // Past the first run's tutorial, with some gold: the island's cup opens the board.
  EditSave<SaveGame>(dir / "data", "SaveGame", [](SaveGame& g) {
    g.tooltipStep = 100;
    g.valueGold = 54321;
  });
  const auto shot = dir / "board.png";
  r = RunHeadlessScript("wait 14\npress LeaderBoardCup\nwait 3\nscreenshot " + shot.string() +
                            "\nstate\npress ButtonBack\nwait 3\nstate\nquit\n", dir / "data",
                        "--seed 5 --player-name 'Ada'");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["screen"], "LayerLeaderBoard");
  EXPECT_EQ(states[1]["screen"], "LayerGame") << "the back button leads home";
  ExpectRows(states[0]["database"]["leaderboard"], 10);
  EXPECT_EQ(states[0]["database"]["self"]["gold"], 54321) << "the refresh pushed the new gold";
  EXPECT_TRUE(TreeAt(dir / "data", "admin/keyAdmin").is_null()) << "no administrator named: no mark";
  SDL_Surface* img = IMG_Load(shot.string().c_str());
  ASSERT_NE(img, nullptr);
  SDL_FreeSurface(img);
}

}  // namespace

// The player's own name is capped as other players' names are, whichever way
// it comes in: a huge name is neither stored nor logged whole.
TEST(OnlineHeadless, TheOwnNameKeepsItsFirst32CharactersWhereverItComesFrom) {
  // Two-byte letters: a cut in the middle of one would leave broken text.
  std::string huge;
  while (huge.size() < 120 * 1024) huge += "Åda Løvelace ";
  std::string capped;
  {
    size_t chars = 0;
    for (size_t i = 0; i < huge.size() && chars < 32; ++chars) {
      const size_t len = (static_cast<unsigned char>(huge[i]) & 0x80) ? 2 : 1;
      capped += huge.substr(i, len);
      i += len;
    }
  }
  enum class From { commandLine, settings, identityFile };
  const struct {
    const char* name;
    From from;
  } cases[] = {{"--player-name", From::commandLine}, {"settings.json", From::settings}, {"SaveFirebase", From::identityFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshDir("online-long-name");
    const auto data = dir / "data";
    std::filesystem::create_directories(data);
    std::string args = "--seed 5";
    std::string script = std::string("wait 12\n") + kLogin + "wait 8\nstate\nquit\n";
    if (c.from == From::commandLine) args += " --player-name '" + huge + "'";
    if (c.from == From::settings) std::ofstream(data / OnlineSettings::kFile) << json{{"playerName", huge}}.dump();
    if (c.from == From::identityFile) {
      // An identity kept before names were capped, not registered yet.
      const auto before = HelperSaving::GetDataDir();
      HelperSaving::SetDataDir(data);
      SaveFirebase old;
      old.idUnit = FirebasePushIDGenerator::GeneratePushID();
      old.nameUnit = huge;
      ASSERT_TRUE(HelperSaving::Save(old, "SaveFirebase"));
      HelperSaving::SetDataDir(before);
      script = "wait 14\nstate\nquit\n";
    }
    auto r = RunHeadlessScript(script, data, args);
    ASSERT_EQ(r.status, 0);
    auto states = States(r.out);
    ASSERT_EQ(states.size(), 1u);
    const json& self = states[0]["database"]["self"];
    ASSERT_TRUE(self.is_object()) << states[0]["database"].dump();
    EXPECT_EQ(self["name"], capped);

    const auto before = HelperSaving::GetDataDir();
    HelperSaving::SetDataDir(data);
    SaveFirebase identity;
    ASSERT_TRUE(HelperSaving::Load(identity, "SaveFirebase"));
    HelperSaving::SetDataDir(before);
    EXPECT_TRUE(identity.onSaveFirebase);
    EXPECT_EQ(identity.nameUnit, capped);
    EXPECT_LT(std::filesystem::file_size(data / "SaveFirebase.dat"), 64u * 1024) << "the picture and a short name";
    EXPECT_LT(std::filesystem::file_size(data / "tarvelle.log"), huge.size()) << "the name is never logged whole";
  }
}
