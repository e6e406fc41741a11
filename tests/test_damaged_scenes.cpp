// Damaged scenes and templates: each is refused with an error that names it,
// leaves nothing of itself loaded, and a run that meets one mid-game ends with
// that error and a clean exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "engine/entity.h"
#include "engine/scene.h"
#include "headless_run.h"
#include "build_paths.h"

namespace fs = std::filesystem;

namespace {

// A scene whose objects nest `levels` deep, written without recursion.
std::string NestedScene(int levels) {
  std::string s = R"({"layer": "Layer", "objects": [)";
  for (int i = 0; i < levels; ++i) s += R"({"name": "o", "children": [)";
  for (int i = 0; i < levels; ++i) s += "]}";
  return s + "]}";
}

struct DamagedCase {
  const char* name;
  std::string scene;  // the scene file's text
  const char* error;  // what the error must say
};

std::vector<DamagedCase> DamagedSceneCases() {
  const std::string good = R"({"layer": "Layer", "objects": [{"name": "a", "pos": [1, 2]}]})";
  return {
      {"truncated", good.substr(0, good.size() / 2), "damaged asset"},
      {"30,000 deep", NestedScene(30000), "nested deeper than"},
      {"deeper than the object bound", NestedScene(engine::kMaxObjectDepth + 1), "objects nested deeper than 64"},
      {"a position that is text", R"({"objects": [{"name": "a", "children": [{"pos": [1, "two"]}]}]})", "type must be"},
      {"a template that places itself", R"({"objects": [{"template": "Itself"}]})", "objects nested deeper than"},
  };
}

class DamagedScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine::Assets::Root();
    root_ = FreshDir("damaged-scenes");
    fs::create_directories(root_ / "scenes");
    fs::create_directories(root_ / "templates");
    std::ofstream(root_ / "templates" / "Itself.json") << R"({"name": "again", "template": "Itself"})";
    engine::Assets::Root() = root_;
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::Assets::Root() = saved_;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void WriteScene(const std::string& name, const std::string& text) const {
    std::ofstream(root_ / "scenes" / (name + ".json"), std::ios::trunc) << text;
  }

  fs::path saved_, root_;
};

}  // namespace

TEST_F(DamagedScenes, AreRefusedByNameAndLeaveNothingLoaded) {
  auto& sm = engine::SceneManager::Get();
  sm.LoadFromData("Standing", {{"objects", {{{"name", "kept"}}}}});
  const size_t entities = engine::World::Get().AliveCount();
  for (const auto& c : DamagedSceneCases()) {
    SCOPED_TRACE(c.name);
    WriteScene("Broken", c.scene);
    try {
      sm.LoadNow("Broken");
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Broken"), std::string::npos) << what;
      EXPECT_NE(what.find(c.error), std::string::npos) << what;
    }
    EXPECT_FALSE(sm.IsLoaded("Broken"));
    ASSERT_EQ(sm.Scenes().size(), 1u);
    EXPECT_EQ(sm.Scenes()[0]->roots.size(), 1u);
    EXPECT_EQ(engine::World::Get().AliveCount(), entities);
  }
}

TEST_F(DamagedScenes, TheDeepestAllowedSceneLoads) {
  WriteScene("Deep", NestedScene(engine::kMaxObjectDepth));
  engine::Scene& scene = engine::SceneManager::Get().LoadNow("Deep");
  size_t objects = 0;
  scene.ForEachObject([&](engine::GameObject&) { ++objects; });
  EXPECT_EQ(objects, static_cast<size_t>(engine::kMaxObjectDepth));
}

TEST_F(DamagedScenes, ADamagedTemplateMidGameLeavesTheSceneAsItWas) {
  auto& sm = engine::SceneManager::Get();
  engine::Scene& scene = sm.LoadFromData("Island", {{"objects", {{{"name", "house"}}}}});
  engine::GameObject* house = scene.roots[0].get();
  std::ofstream(root_ / "templates" / "Smoke.json") << R"({"name": "smoke", "children": [{"pos": [1, "two"]}]})";
  EXPECT_THROW(sm.Instantiate("Smoke", scene.layer.get(), {0, 0, 0}, house), std::runtime_error);
  EXPECT_THROW(sm.Instantiate("Itself", scene.layer.get(), {0, 0, 0}), std::runtime_error);
  EXPECT_EQ(scene.roots.size(), 1u);
  EXPECT_TRUE(house->Children().empty());
}

// Templates are parsed once and kept: one mended (or damaged) on disk is read again,
// whether it was written just now or its file time is long past.
TEST_F(DamagedScenes, ATemplateChangedOnDiskIsReadAgain) {
  auto& sm = engine::SceneManager::Get();
  engine::Scene& scene = sm.LoadFromData("Island", {{"objects", {{{"name", "house"}}}}});
  const fs::path file = root_ / "templates" / "Coin.json";
  struct Step {
    const char* what;
    const char* text;
    int ageSeconds;       // how long ago the file was written
    const char* name;     // the placed object's name; null: refused
  };
  const Step steps[] = {
      {"written long ago", R"({"name": "coin"})", 3600, "coin"},
      {"placed again", nullptr, 0, "coin"},
      {"damaged, its time also long past", R"({"name": "coin", "children": [{"pos": [1, "two"]}]})", 1800, nullptr},
      {"mended just now", R"({"name": "gold"})", 0, "gold"},
      {"changed again at once, same size", R"({"name": "cash"})", 0, "cash"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.text) {
      std::ofstream(file, std::ios::trunc) << step.text;
      if (step.ageSeconds > 0)
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(step.ageSeconds));
    }
    if (!step.name) {
      EXPECT_THROW(sm.Instantiate("Coin", scene.layer.get(), {0, 0, 0}), std::runtime_error);
      continue;
    }
    engine::GameObject* coin = sm.Instantiate("Coin", scene.layer.get(), {0, 0, 0});
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->name, step.name);
  }
}

// ---- the game meeting one mid-game ------------------------------------------

namespace {

// The game binary on a copy of the assets with one scene replaced; stdout and stderr together.
HeadlessResult RunWithScene(const std::string& scene, const std::string& text, const std::string& script,
                            const fs::path& dir) {
  const fs::path assets = dir / "assets";
  fs::copy(TARVELLE_ASSETS_DIR, assets, fs::copy_options::recursive);
  std::ofstream(assets / "scenes" / (scene + ".json"), std::ios::trunc) << text;
  const fs::path data = dir / "data", scriptFile = dir / "run.script";
  fs::create_directories(data);
  std::ofstream(scriptFile) << script;
  const std::string cmd = "TARVELLE_ASSETS='" + assets.string() + "' " + TARVELLE_BINARY + " --headless --data-dir '" +
                          data.string() + "' --script '" + scriptFile.string() + "' 2>&1";
  HeadlessResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace

// "LayerEvent" loads about 26 s into a first run, long after the start.
TEST(DamagedSceneMidGame, EndsTheRunWithItsErrorAndExitsCleanly) {
  const std::string good = "{\n \"layer\": \"LayerEvent\",\n \"objects\": []\n}\n";
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"truncated", good.substr(0, 20), "damaged asset"},
      {"30,000 deep", NestedScene(30000), "nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDir("mid-game");
    const HeadlessResult r = RunWithScene("LayerEvent", c.text, "wait 40\nstate\nquit\n", dir);
    EXPECT_EQ(r.status, 1) << "139 is the crash at exit";
    const auto said = r.out.find("tarvelle: ");
    ASSERT_NE(said, std::string::npos) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    const std::string error = r.out.substr(said, r.out.find('\n', said) - said);
    EXPECT_NE(error.find("LayerEvent.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(r.out.find("\"frame\""), std::string::npos) << "the run stopped before the state command";
    // The way out saved as a normal exit does.
    EXPECT_TRUE(fs::exists(dir / "data" / "SaveGame.dat"));
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}
