// Developer tools of the online subsystem: the picture test components with
// "SavePic", and the database test operations, which only the developer
// switch lets run.
#include <gtest/gtest.h>

#include <fstream>

#include "app/save/helper_saving.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "headless_run.h"
#include "online/developer_pictures.h"

namespace {

class PictureComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    dir_ = FreshDir("developer-pictures");
    assets_ = engine::Assets::Root();
    engine::Assets::Root() = dir_;
    HelperSaving::SetDataDir(dir_ / "data");
    scene_ = &engine::SceneManager::Get().LoadFromData("PictureTest", nlohmann::json{{"objects", nlohmann::json::array()}});
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Assets::Root() = assets_;
    engine::SetStderrLevel(spdlog::level::info);
  }
  void WritePicture(int w, int h) {
    const auto bytes = engine::EncodeJpeg(engine::Image::Filled(w, h, 30, 90, 200), 70);
    std::ofstream(dir_ / kTestPictureFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  template <class T>
  T* Make(const char* type) {
    auto* o = engine::SceneManager::Get().CreateObject({{"name", type}, {"components", {{{"type", type}}}}}, *scene_, nullptr);
    return o->GetComponent<T>();
  }
  std::filesystem::path dir_, assets_;
  engine::Scene* scene_ = nullptr;
};

TEST_F(PictureComponents, TheBuiltInBytesRoundTripAndShowTheirCorner) {
  const auto& bytes = ExampleScript::TestBytes();
  ASSERT_EQ(bytes.size(), 400u);
  EXPECT_EQ(ExampleScript3::ToByteArray(ExampleScript::ToString(bytes)), bytes);
  auto* s = Make<ExampleScript>("ExampleScript");
  ASSERT_NE(s->image.Get(), nullptr);
  const auto sprite = s->image->sprite;
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture.width, 64);
  EXPECT_EQ(sprite->rect.w, 64.0f);
  EXPECT_EQ(sprite->pivot.x, 0.0f);
  EXPECT_EQ(sprite->pivot.y, 0.0f);
}

TEST_F(PictureComponents, SavePicKeepsThePictureAsTextOrAsBytes) {
  WritePicture(128, 128);
  auto* three = Make<ExampleScript3>("ExampleScript3");
  SavePic saved;
  ASSERT_TRUE(HelperSaving::Load(saved, "SavePic"));
  EXPECT_FALSE(saved.bytesJPG.empty());
  EXPECT_EQ(saved.stringBytesJPG, engine::Base64Encode(saved.bytesJPG));
  three->LoadPic2();
  ASSERT_NE(three->image->sprite, nullptr);
  EXPECT_EQ(three->image->sprite->texture.width, 128);
  EXPECT_EQ(three->image->sprite->pivot.x, 0.5f);

  WritePicture(64, 32);
  auto* four = Make<ExampleScript4>("ExampleScript4");
  ASSERT_TRUE(HelperSaving::Load(saved, "SavePic"));
  EXPECT_TRUE(saved.stringBytesJPG.empty()) << "the bytes only";
  four->LoadPic2();
  ASSERT_NE(four->image->sprite, nullptr);
  EXPECT_EQ(four->image->sprite->texture.width, 64);
  EXPECT_EQ(four->image->sprite->texture.height, 32);

  auto* two = Make<ExampleScript2>("ExampleScript2");
  ASSERT_NE(two->image->sprite, nullptr);
  EXPECT_EQ(two->image->sprite->texture.height, 32);
}

TEST_F(PictureComponents, WithoutAPictureOrARecordNothingShows) {
  auto* two = Make<ExampleScript2>("ExampleScript2");
  EXPECT_EQ(two->image->sprite, nullptr);
  auto* four = Make<ExampleScript4>("ExampleScript4");  // saves a record without bytes
  std::filesystem::remove(dir_ / "data" / "SavePic.dat");
  four->LoadPic2();
  EXPECT_EQ(four->image->sprite, nullptr);
}

std::string LogOf(const std::filesystem::path& data) {
  std::ifstream in(data / "tarvelle.log");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(OnlineDeveloper, TheTestOperationsRunOnlyWithTheDeveloperSwitch) {
  const auto dir = FreshDir("developer-keys");
  const std::string script = "wait 12\nkey J\nwait 1\nquit\n";
  auto r = RunHeadlessScript(script, dir / "player", "--seed 1");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(LogOf(dir / "player").find("test record"), std::string::npos) << "a player's J does nothing";
  r = RunHeadlessScript(script, dir / "developer", "--seed 1 --developer");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(LogOf(dir / "developer").find("test record: island null"), std::string::npos);
}

}  // namespace
