/*
 * Drives the developer keys through real engine frames: the keys going down are handed to the
 * input, one frame runs, and the effect is read from the crystal balance, the current island, the
 * data folder or the launched ball. The fixture loads a small scene with one MonoDebugSingleton,
 * and debug points to it until TearDown unloads the scene. Crystals and the island record are
 * global, so the first is put back and the second dropped. Two tests do without the fixture: one
 * places the singleton as developer-only, the other checks the launch formula alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "game/developer.h"
#include "islands/save_islands.h"

namespace fs = std::filesystem;
using engine::SceneManager;
using nlohmann::json;

namespace {

class DeveloperKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tarvelle_developer_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    crystals_ = SaveNewC_static::crystal;
    SceneManager::Get().LoadFromData(
        "Debug", {{"layer", "Layer"},
                  {"objects", json::array({{{"name", "Debug"},
                                            {"components", json::array({{{"type", "MonoDebugSingleton"}, {"txtDebug0", "t0"}}})},
                                            {"children", json::array({{{"name", "t0"}, {"components", json::array({{{"type", "TextMesh"}}})}}})}}})}});
    debug = MonoDebugSingleton::Instance.Get();
  }
  void TearDown() override {
    // An empty key list first, so that no key from the last test is still down for whatever runs
    // next.
    engine::Input::BeginFrame({}, {});
    SceneManager::Get().UnloadAll();
    SaveNewC_static::crystal = crystals_;
    DataSaveIslands::inst.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // One frame with these keys going down in it.
  static void Frame(std::vector<std::string> keys = {}) {
    // The list replaces that of the frame before, so calling this without keys releases
    // everything.
    engine::Input::BeginFrame({}, std::move(keys));
    engine::Engine::Get().Frame(1.0f / 60);
  }
  std::vector<fs::path> Screenshots(const fs::path& in) const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(in))
      if (e.path().filename().string().rfind("Screenshots", 0) == 0) out.push_back(e.path());
    return out;
  }

  MonoDebugSingleton* debug = nullptr;
  fs::path dir_;
  int crystals_ = 0;
};

TEST_F(DeveloperKeysTest, KeysActOnlyInTheFrameTheyGoDown) {
  ASSERT_NE(debug, nullptr);
  struct Case {
    const char* name;
    int island;
    // One inner list per frame. {"Q"} followed by empty lists is a single press and adds 10 once,
    // while {"Q"}, {}, {"Q"} adds 20.
    std::vector<std::vector<std::string>> frames;
    int crystalsAdded;
    int islandAfter;
  };
  const Case cases[] = {
      {"Q held for five frames", 0, {{"Q"}, {}, {}, {}, {}}, 10, 0},
      {"Q twice", 0, {{"Q"}, {}, {"Q"}}, 20, 0},
      {"D moves to the next island", 0, {{"D"}, {}}, 0, 1},
      {"D on the last island stays there", 2, {{"D"}}, 0, 2},
      {"Q and D in one frame both act", 1, {{"Q", "D"}}, 10, 2},
      {"other keys do nothing", 0, {{"W"}, {"Left"}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveIslands::inst->CurIslands(c.island);
    // The balance carries over from case to case, so the change is compared and not the total.
    const int before = SaveNewC_static::crystal;
    for (auto& keys : c.frames) Frame(keys);
    EXPECT_EQ(SaveNewC_static::crystal - before, c.crystalsAdded);
    EXPECT_EQ(DataSaveIslands::inst->CurIslands(), c.islandAfter);
  }
}

TEST_F(DeveloperKeysTest, CrystalKeyStopsAtTheLargestBalance) {
  // The key adds 10 and stops at the maximum: kMax - 11 becomes kMax - 1, while kMax - 3 would
  // overflow and ends at kMax. A negative balance is simply raised, from -25 to -15.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const std::pair<int32_t, int32_t> cases[] = {
      {kMax - 11, kMax - 1}, {kMax - 10, kMax}, {kMax - 3, kMax}, {kMax, kMax}, {-25, -15}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    SaveNewC_static::crystal = before;
    Frame({"Q"});
    EXPECT_EQ(SaveNewC_static::crystal, after);
  }
}

TEST_F(DeveloperKeysTest, ScreenshotStaysInTheDataFolder) {
  // The working folder may hold screenshots from elsewhere, so its count is compared before and
  // after; the data folder is new, so exactly one is expected there.
  const fs::path cwd = fs::current_path();
  const size_t cwdBefore = Screenshots(cwd).size();
  Frame({"P"});
  auto shots = Screenshots(dir_);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].extension(), ".png");
  EXPECT_GT(fs::file_size(shots[0]), 0u);
  EXPECT_EQ(Screenshots(cwd).size(), cwdBefore);
}

TEST_F(DeveloperKeysTest, BallAndAnimationKeysSurviveWhateverTheTemplates) {
  Frame({"Z"});
  ASSERT_NE(debug->tr.Get(), nullptr) << "the ball template is packaged";
  // The win-text template belongs to the slot screen; without it the key only logs.
  Frame({"A"});
  Frame();
}

// The ball's body is launched by key Z and carried by the physics world's
// gravity along the arc that lands it 3198 units away.
TEST_F(DeveloperKeysTest, KeyZLaunchesABallThatFlies) {
  ASSERT_LT(debug->g, 0.0f) << "the world has gravity";
  Frame({"Z"});
  engine::GameObject* ball = debug->tr.Get();
  ASSERT_NE(ball, nullptr);
  auto* body = ball->GetComponent<engine::Rigidbody2D>();
  ASSERT_NE(body, nullptr);
  const engine::Vec2 v0 = debug->ballVelocity;
  const float v = MonoDebugSingleton::LaunchSpeed(MonoDebugSingleton::kBallDistance, 45, debug->g);
  // At 45 degrees both parts of the velocity are equal, v times cos 45, so the next check compares
  // y with x.
  EXPECT_NEAR(v0.x, v * std::cos(3.14159265f / 4), 1e-2f);
  EXPECT_NEAR(v0.y, v0.x, 1e-2f);
  struct Sample {
    int frames;  // after the launch frame
    bool rising;
  };
  // Time to rise and fall back is 2 * v0.y / |g|, with the apex halfway. For g = -981, v is about
  // 1771 and v0.y about 1252, giving 2.55 s: apex near frame 76 and landing near frame 153.
  const float tFlight = 2 * v0.y / -debug->g;  // back to the launch height
  const int apex = static_cast<int>(tFlight / 2 * 60);
  // Ten frames either side of the apex keep the samples clear of the moment the vertical speed
  // changes sign, and the last one stops five frames before landing, while the ball is still above
  // its launch height.
  const Sample samples[] = {{10, true}, {apex - 10, true}, {apex + 10, false}, {static_cast<int>(tFlight * 60) - 5, false}};
  int done = 0;
  float lastX = ball->Position().x;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.frames);
    // done is kept across samples, so each frame count is measured from the launch and not from
    // the sample before.
    for (; done < s.frames; ++done) Frame();
    const float t = static_cast<float>(done) / 60;
    const engine::Vec3 p = ball->Position();
    EXPECT_GT(p.x, lastX) << "it keeps moving right";
    lastX = p.x;
    // The tolerance is two frames of sideways travel, as stepped physics may differ from the exact
    // formula by a frame or so.
    EXPECT_NEAR(p.x, v0.x * t, v0.x * (1.0f / 60) * 2);
    EXPECT_NEAR(p.y, v0.y * t + 0.5f * debug->g * t * t, 40.0f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_EQ(body->Velocity().y > 0, s.rising);
  }
}

TEST(DeveloperKeysPlaced, TheRootSceneSingletonIgnoresKeysOutsideDeveloperRuns) {
  ASSERT_FALSE(engine::Engine::Get().Options().developer);
  engine::SetStderrLevel(spdlog::level::off);
  SceneManager::Get().LoadFromData(
      "DebugPlaced", {{"layer", "Layer"},
                      {"objects", json::array({{{"name", "MonoDebugSingleton"},
                                                {"components", json::array({{{"type", "MonoDebugSingleton"}, {"developerOnly", true}}})}}})}});
  const int before = SaveNewC_static::crystal;
  // Q would add crystals and Z would set tr, so both staying as they were shows that the keys were
  // ignored.
  for (const char* key : {"Q", "Z"}) {
    engine::Input::BeginFrame({}, {key});
    engine::Engine::Get().Frame(1.0f / 60);
  }
  engine::Input::BeginFrame({}, {});
  EXPECT_EQ(SaveNewC_static::crystal, before);
  ASSERT_NE(MonoDebugSingleton::Instance.Get(), nullptr);
  EXPECT_EQ(MonoDebugSingleton::Instance->tr.Get(), nullptr) << "no ball";
  SceneManager::Get().UnloadAll();
  engine::SetStderrLevel(spdlog::level::info);
}

TEST(DeveloperLaunch, SpeedCarriesTheBallItsDistance) {
  struct Case {
    float d, angle, g;
  };
  // Solved for speed, v is sqrt(d * |g| / sin(2 * angle)): for 1000, 60 degrees and -500 that is
  // sqrt(500000 / 0.866), about 760. The check puts v back into the range formula.
  const Case cases[] = {{3198, 45, -981}, {3198, 30, -981}, {1000, 60, -500}};
  for (const Case& c : cases) {
    const float v = MonoDebugSingleton::LaunchSpeed(c.d, c.angle, c.g);
    const float theta = c.angle * 3.14159265f / 180.0f;
    // Range of a projectile on level ground: v^2 sin(2 theta) / |g|.
    EXPECT_NEAR(v * v * std::sin(2 * theta) / std::abs(c.g), c.d, c.d * 1e-4f) << c.angle;
  }
  EXPECT_EQ(MonoDebugSingleton::LaunchSpeed(3198, 45, 0), 0.0f) << "no gravity, no speed";
}

TEST_F(DeveloperKeysTest, DebugTextShowsInTheFirstField) {
  debug->To0("hello");
  ASSERT_NE(debug->txtDebug0.Get(), nullptr);
  EXPECT_EQ(debug->txtDebug0->text, "hello");
}

}  // namespace
