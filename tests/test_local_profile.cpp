// The local profile that stands in for the social network, and the online
// settings it comes from.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/frontend.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/social.h"
#include "headless_run.h"
#include "online/online_settings.h"

namespace {

using engine::social::LocalProfile;

// Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
// statement, so the file is complete on return.
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LocalProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    dir_ = FreshDir("local-profile");
  }
  void TearDown() override { engine::SetStderrLevel(spdlog::level::info); }
  std::filesystem::path dir_;
};

TEST_F(LocalProfileTest, AnswersWithTheSettingsNameAndA128SquarePicture) {
  const auto face = dir_ / "face.jpg";
  // The source is twice as wide as high, so a 128 by 128 answer needs both a cut and a resize. Its
  // strong green is what the pixel check below looks for.
  WriteFile(face, engine::EncodeJpeg(engine::Image::Filled(400, 200, 10, 200, 10), 90));
  // The three settings are the name, the picture path and the session file.
  auto b = engine::social::MakeLocalProfile({"Ada", face, {}});
  std::string error;
  ASSERT_TRUE(b->Login({"public_profile"}, error));
  const auto name = b->Graph("me?fields=name");
  ASSERT_TRUE(name.resultDictionary);
  EXPECT_EQ((*name.resultDictionary)["name"], "Ada");
  const auto pic = b->Graph("me/picture?type=square&height=128&width=128");
  ASSERT_TRUE(pic.texture);
  EXPECT_EQ(pic.texture->width, 128);
  EXPECT_EQ(pic.texture->height, 128);
  EXPECT_NEAR(pic.texture->rgb[1], 200, 4) << "the file's own picture (JPEG, so near), cut square";
}

TEST_F(LocalProfileTest, WithoutSettingsTheAccountNameAndAnAvatarStandIn) {
  std::vector<uint8_t> huge = engine::EncodeJpeg(engine::Image::Filled(8, 8, 1, 1, 1), 50);
  // Makes a small file claim a huge picture. FF C0 is the JPEG baseline frame marker; height lies
  // at offsets 5 and 6 from it, width at 7 and 8. FD E8 is 65000, so decoding at face value would
  // need 65000 x 65000 x 3 bytes, over 12 GB. The loop bound keeps the patched offsets inside the
  // buffer.
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0xFD;
      huge[i + 6] = huge[i + 8] = 0xE8;
      break;
    }
  const auto bad = dir_ / "bad.jpg";
  WriteFile(bad, huge);
  // No picture, a path to nothing and the oversized header must end the same way: the avatar drawn
  // from the account name.
  for (const auto& picture : {std::filesystem::path(), dir_ / "missing.png", bad}) {
    auto b = engine::social::MakeLocalProfile({"", picture, {}});
    const auto name = b->Graph("me?fields=name");
    EXPECT_EQ((*name.resultDictionary)["name"], engine::social::AccountFullName());
    const auto pic = b->Graph("me/picture?type=square&height=128&width=128");
    ASSERT_TRUE(pic.texture) << picture;
    // Comparing whole pixel buffers works because the avatar depends on the name alone, as the
    // last check of this test confirms.
    EXPECT_EQ(pic.texture->rgb, engine::social::GenerateAvatar(engine::social::AccountFullName()).rgb);
  }
  EXPECT_FALSE(engine::social::AccountFullName().empty());
  const auto a = engine::social::GenerateAvatar("Ada"), z = engine::social::GenerateAvatar("Zoe");
  EXPECT_TRUE(a.Valid());
  EXPECT_EQ(a.width, 128);
  EXPECT_NE(a.rgb, z.rgb) << "told apart by name";
  EXPECT_EQ(a.rgb, engine::social::GenerateAvatar("Ada").rgb);
}

TEST_F(LocalProfileTest, TheSessionLastsUntilLogoutAndBelongsToOneName) {
  const auto session = dir_ / "session";
  {
    // The inner scope destroys this backend, so the checks after it can find the session only
    // through the file.
    auto b = engine::social::MakeLocalProfile({"Ada", {}, session});
    EXPECT_FALSE(b->SavedSession());
    std::string error;
    ASSERT_TRUE(b->Login({"public_profile"}, error));
  }
  EXPECT_TRUE(engine::social::MakeLocalProfile({"Ada", {}, session})->SavedSession());
  // The same file under another name counts as no session, so a changed player name means a new
  // login.
  EXPECT_FALSE(engine::social::MakeLocalProfile({"Bob", {}, session})->SavedSession());
  // This instance never logged in itself; its logout must still end the session stored on disk.
  engine::social::MakeLocalProfile({"Ada", {}, session})->Logout();
  EXPECT_FALSE(engine::social::MakeLocalProfile({"Ada", {}, session})->SavedSession());
}

TEST_F(LocalProfileTest, SettingsComeFromTheFileAndTheCommandLineWins) {
  std::ofstream(dir_ / OnlineSettings::kFile)
      << R"({"database": "postgresql://u:p@db.example:5432/game", "adminName": "Boss", "playerName": "FromFile"})";
  engine::EngineOptions cli;
  auto s = OnlineSettings::Read(dir_, cli);
  EXPECT_EQ(s.database, "postgresql://u:p@db.example:5432/game");
  EXPECT_EQ(s.adminName, "Boss");
  EXPECT_EQ(s.playerName, "FromFile");
  // Options given on the command line replace the file's values, so playerName changes from
  // FromFile to FromLine.
  cli.playerName = "FromLine";
  cli.playerPicture = "/tmp/face.png";
  s = OnlineSettings::Read(dir_, cli);
  EXPECT_EQ(s.playerName, "FromLine");
  EXPECT_EQ(s.playerPicture, "/tmp/face.png");

  // Opening the stream again truncates the old settings. The number in adminName has the wrong
  // type and must read as empty instead of throwing.
  std::ofstream(dir_ / OnlineSettings::kFile) << R"({"database": "mysql://x", "adminName": 5})";
  s = OnlineSettings::Read(dir_, {});
  EXPECT_EQ(s.database, "") << "an unusable address falls back to the embedded database";
  EXPECT_EQ(s.adminName, "");
  // Text that doesn't parse leaves the defaults in place; reading settings must not stop the
  // program.
  std::ofstream(dir_ / OnlineSettings::kFile) << "not json";
  EXPECT_EQ(OnlineSettings::Read(dir_, {}).database, "");
}

// An option without its value and a database address of another kind must set an error, while
// accepted options leave the error empty.
TEST(OnlineCommandLine, OptionsAreCheckedAndKept) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--database", "postgresql://u:p@h:5432/d"}, true},
      {{"--database", "sqlite:/tmp/x"}, false},
      {{"--database"}, false},
      {{"--player-name", "Ada Lovelace", "--player-picture", "/tmp/a.png", "--developer"}, true},
      {{"--player-picture"}, false},
  };
  for (auto& c : cases) {
    // Slot 0 holds the program name, as in main, so the options start at 1. The pointers refer to
    // strings owned by the case table, which is why the loops take references and not copies.
    std::vector<char*> argv{const_cast<char*>("tarvelle")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    const auto cl = engine::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cl.error.empty(), c.ok) << c.args[0] << ": " << cl.error;
    if (c.ok && c.args[0] == "--player-name") {
      EXPECT_EQ(cl.engine.playerName, "Ada Lovelace");
      EXPECT_EQ(cl.engine.playerPicture, "/tmp/a.png");
      EXPECT_TRUE(cl.engine.developer);
    }
  }
}

}  // namespace
