/*
 * Checks an island's ambient side: the rain drawn for the backdrop, foliage swaying in the wind,
 * the wind's own random values and the drifting sea texture. Scenes are described as JSON and
 * loaded, and where time matters a test calls Step itself at 1/60 second, so results don't depend
 * on a running frame loop. Chance comes from two separate generators, the shared Rand::Set and
 * AmbientRandom. The save and the scene manager outlive a single test, so the fixture sets up and
 * clears them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/random.h"
#include "islands/ambient.h"
#include "islands/save_islands.h"

namespace {

using nlohmann::json;

// Load fills the scene pointer that Named reads, so a test must call Load before it looks anything
// up.
class AmbientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    AmbientRandom::Seed(99);
  }
  void TearDown() override {
    // The scene goes first, so its objects are torn down while the save singleton still exists.
    engine::SceneManager::Get().UnloadAll();
    DataSaveIslands::inst.reset();
    engine::SetStderrLevel(spdlog::level::info);
  }
  engine::Scene& Load(json objects) {
    scene = &engine::SceneManager::Get().LoadFromData("Ambient", {{"objects", std::move(objects)}});
    return *scene;
  }
  // Answers null when no live object has the name, which is how the tests see that an effect was
  // not created. The search doesn't stop at a match, so among duplicates the last one visited
  // wins.
  engine::GameObject* Named(const std::string& name) {
    engine::GameObject* found = nullptr;
    scene->ForEachObject([&](engine::GameObject& o) {
      if (o.name == name && !o.Destroyed()) found = &o;
    });
    return found;
  }
  static json Backdrop() {
    return json::array({
        {{"name", "SeaFirst"}, {"components", json::array({{{"type", "Sprite"}}})}},
        {{"name", "SeaLater"}, {"components", json::array({{{"type", "Sprite"}}})}},
        {{"name", "MainBackground"},
         {"components", json::array({{{"type", "MonoGo"}, {"goList", {"SeaFirst", "SeaLater"}}},
                                     {{"type", "ActorMainBackground"}}})}},
    });
  }
  // A null wind leaves the Wind object out altogether, which is a different case from a
  // WeatherData whose activateWind is false.
  static json Foliage(json wind) {
    json objs = json::array({{{"name", "Palm"},
                              {"pos", {300, 700}},
                              {"components", json::array({{{"type", "Sprite"}, {"size", {200, 300}}},
                                                          {{"type", "FoliageWaver"}, {"rotationPivot", {0, -150}}}})}}});
    if (!wind.is_null()) objs.push_back({{"name", "Wind"}, {"components", json::array({wind})}});
    return objs;
  }
  engine::Scene* scene = nullptr;
};

// The backdrop's draw comes from the shared generator: a state below a tenth of
// the 32-bit range rains, and the edge falls where the draw passes 0.1.
TEST_F(AmbientTest, RainChanceFollowsTheSharedDrawOnTheFirstIslandOnly) {
  struct Case {
    int island;
    uint32_t seed;
    bool rain, noRain;
  };
  const Case cases[] = {
      {0, 1, true, false},
      {0, 429496729, true, false},   // draws 0.0999999
      {0, 429497241, false, true},   // the next draw up: 0.1000000x
      {0, 3000000000u, false, true},
      {0, 12345, true, false},
      {1, 1, false, false},          // later islands: no weather at all
      {2, 3000000000u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "island " << c.island << " seed " << c.seed);
    DataSaveIslands::inst->CurIslands(c.island);
    // The draw happens while the scene loads, so the island and the generator state must both be
    // in place before Load.
    Rand::Set.state = c.seed;
    Load(Backdrop());
    EXPECT_EQ(Named("FX_Rain") != nullptr, c.rain);
    EXPECT_EQ(Named("FX_NoRain") != nullptr, c.noRain);
    EXPECT_EQ(Named("SeaFirst")->ActiveSelf(), c.island == 0);
    EXPECT_EQ(Named("SeaLater")->ActiveSelf(), c.island != 0);
    if (c.rain) {
      EXPECT_FLOAT_EQ(Named("FX_Rain")->Position().y, 1138);
    }
    // Comparing with a single Step of the seed catches a missing draw and an extra one alike;
    // either would shift the numbers that later users of the shared generator get.
    if (c.island == 0) EXPECT_EQ(Rand::Set.state, RandomGenerator::Step(c.seed)) << "one draw";
    else EXPECT_EQ(Rand::Set.state, c.seed) << "no draw";
    engine::SceneManager::Get().UnloadAll();
  }
}

// EffectFor takes the draw as an argument, so the edge can be tested without a scene or a
// generator. A draw of exactly 0.1f still rains; on islands 1 and 2 even a draw of 0 gives an
// empty name.
TEST(AmbientRain, EffectForTheDrawEdges) {
  struct Case {
    int island;
    float draw;
    const char* effect;
  };
  const Case cases[] = {{0, 0.0f, "FX_Rain"},       {0, 0.1f, "FX_Rain"}, {0, 0.1000001f, "FX_NoRain"},
                        {0, 0.9999999f, "FX_NoRain"}, {1, 0.0f, ""},        {2, 0.05f, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ActorMainBackground::EffectFor(c.island, c.draw), c.effect) << c.island << " " << c.draw;
}

// Whatever the wind, the turn stays within its limits and the drawn values
// within their bounds; without an active wind the force never moves.
TEST_F(AmbientTest, FoliageSwayStaysInItsBounds) {
  // forced tells whether the force should have left zero, and with it whether the palm should
  // lean. That takes an active wind and a velocity other than zero: 500 with the wind off and 0
  // with it on both leave the palm upright.
  struct Case {
    bool activate;
    float velocity;
    bool forced;
  };
  const Case cases[] = {{true, 0.6f, true}, {true, -0.6f, true}, {true, 500.0f, true},
                        {true, -1e6f, true}, {false, 500.0f, false}, {true, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wind " << c.activate << " velocity " << c.velocity);
    Load(Foliage({{"type", "WeatherData"},
                  {"activateWind", c.activate},
                  {"minMaxFrequency", {1, 2}},
                  {"minVelocity", {c.velocity, 0}},
                  {"maxVelocity", {c.velocity, 0}}}));
    auto* waver = Named("Palm")->GetComponent<FoliageWaver>();
    ASSERT_NE(waver, nullptr);
    EXPECT_GE(waver->dissipation, 0.54f);
    EXPECT_LE(waver->dissipation, 0.57f);
    EXPECT_GE(waver->strength, 0.038f);
    EXPECT_LE(waver->strength, 0.21f);
    float largest = 0;
    for (int i = 0; i < 600; ++i) {
      waver->Step(1.0f / 60);
      // Keeps the widest lean of the whole run, since a swinging palm may happen to pass through
      // zero on the last step.
      largest = std::max(largest, std::fabs(waver->rotationAmount));
      ASSERT_LE(std::fabs(waver->rotationAmount), waver->rotationLimits + 1e-7f) << "step " << i;
    }
    EXPECT_EQ(waver->force != 0, c.forced);
    EXPECT_EQ(largest > 0, c.forced);
    EXPECT_NEAR(waver->clock, 10.0f, 1e-3f);
    // The pivot follows the lean's side.
    EXPECT_FLOAT_EQ(waver->pivot.y, -150);
    const engine::Vec4 rot = waver->renderer->material.at(FoliageWaver::kRotation);
    // The material gets the pivot in scene coordinates: object y 700 plus local pivot -150 is 550.
    EXPECT_FLOAT_EQ(rot.y, 700 - 150);
    // However far it leans, the drawn sway never folds the sprite over.
    const engine::FoliageSway sway = engine::FoliageSwayOf(*waver->renderer, {300, 700});
    EXPECT_TRUE(sway.any);
    EXPECT_LE(std::fabs(sway.shear), engine::kMaxFoliageShear);
    // The limit is in radians and the sway in degrees. 57.3 is slightly more than 180/π (57.2958),
    // which leaves room for rounding.
    EXPECT_LE(std::fabs(sway.degrees), waver->rotationLimits * 57.3f);
    engine::SceneManager::Get().UnloadAll();
  }
}

TEST_F(AmbientTest, FoliageWithoutAWindSourceOnlyShakes) {
  Load(Foliage(nullptr));
  auto* waver = Named("Palm")->GetComponent<FoliageWaver>();
  for (int i = 0; i < 120; ++i) waver->Step(1.0f / 60);
  EXPECT_EQ(waver->force, 0);
  EXPECT_EQ(waver->skew, 0);
  EXPECT_EQ(waver->rotationAmount, 0);
  const engine::Vec4 shake = waver->renderer->material.at(FoliageWaver::kShake);
  EXPECT_EQ(shake.x, 0);  // not under water
  EXPECT_EQ(shake.z, waver->bending);
}

// The wind draws its frequency and velocity once within the bounds it is given;
// the same bounds again, or all zero at first, draw nothing.
TEST_F(AmbientTest, WindDrawsWithinItsBoundsOnce) {
  struct Case {
    engine::Vec2 frequency, minV, maxV;
    bool draws;
  };
  const Case cases[] = {
      {{0.5f, 2}, {0.2f, -1}, {0.9f, 1}, true},
      {{3, 3}, {1, 1}, {1, 1}, true},         // fixed values come out exactly
      {{2, 0.5f}, {0.9f, 1}, {0.2f, -1}, true},  // reversed bounds still hold between them
      {{0, 0}, {0, 0}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frequency " << c.frequency.x << ".." << c.frequency.y);
    WindProperties wind;
    // Comparing two mt19937 objects compares their full state, so even a single number drawn by
    // Reset shows up.
    const std::mt19937 before = AmbientRandom::Source();
    wind.Reset(c.frequency, c.minV, c.maxV);
    EXPECT_EQ(AmbientRandom::Source() != before, c.draws);
    // Takes the bounds in either order, ends included, because the third row passes them reversed.
    auto between = [](float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    EXPECT_TRUE(between(wind._random_frequency, c.frequency.x, c.frequency.y)) << wind._random_frequency;
    EXPECT_TRUE(between(wind.randomVelocity().x, c.minV.x, c.maxV.x)) << wind.randomVelocity().x;
    EXPECT_TRUE(between(wind.randomVelocity().y, c.minV.y, c.maxV.y)) << wind.randomVelocity().y;
    const float frequency = wind._random_frequency;
    const std::mt19937 again = AmbientRandom::Source();
    wind.Reset(c.frequency, c.minV, c.maxV);
    EXPECT_TRUE(AmbientRandom::Source() == again) << "the same bounds draw nothing";
    EXPECT_EQ(wind._random_frequency, frequency);
  }
}

TEST_F(AmbientTest, WindSourceOffCreatesNoWind) {
  Load(Foliage({{"type", "WeatherData"}, {"activateWind", false}, {"minVelocity", {1, 0}}, {"maxVelocity", {2, 0}}}));
  // The source itself must exist; otherwise the next line would dereference a null pointer.
  ASSERT_NE(WeatherData::Existing(), nullptr);
  EXPECT_EQ(WeatherData::Existing()->windProperties(), nullptr);
}

// The sea's offset moves by speed × frame time and stays in [0, 1), however long
// the island is shown and whichever way it drifts.
TEST_F(AmbientTest, WaterOffsetWraps) {
  // expected is speed × frames / 60, brought into [0, 1). For -0.5 over 30 frames that is -0.25,
  // which wraps to 0.75; 3 over 6000 frames is 300 whole turns and comes back to 0.
  struct Case {
    engine::Vec2 speed;
    int frames;
    engine::Vec2 expected;
  };
  const Case cases[] = {
      {{0.5f, 0}, 30, {0.25f, 0}},
      {{0.5f, 0}, 150, {0.25f, 0}},         // 1.25 wraps
      {{-0.5f, 0.25f}, 30, {0.75f, 0.125f}},  // backwards wraps from the top
      {{0, 0}, 60, {0, 0}},
      {{3.0f, -7.0f}, 6000, {0, 0}},        // whole turns: back where it began
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed.x << "," << c.speed.y << " frames " << c.frames);
    Load(json::array({{{"name", "Sea"},
                       {"components", json::array({{{"type", "Sprite"}}, {{"type", "WaterWave"}, {"speed", {c.speed.x, c.speed.y}}}})}}}));
    auto* water = Named("Sea")->GetComponent<WaterWave>();
    for (int i = 0; i < c.frames; ++i) {
      water->Step(1.0f / 60);
      // Checked after each step, since a bad wrap in one frame could be gone by the end. The
      // strict upper bound matters: adding 1 to a tiny negative offset rounds to exactly 1 in
      // float.
      ASSERT_GE(water->rend->textureOffset.x, 0);
      ASSERT_LT(water->rend->textureOffset.x, 1);
      ASSERT_GE(water->rend->textureOffset.y, 0);
      ASSERT_LT(water->rend->textureOffset.y, 1);
    }
    // 0 and 1 are the same place on the texture, so a difference close to 1 also counts as a
    // match. Rounding over many steps can leave 0.9999 where 0 is expected.
    auto near = [](float got, float want) { return std::fabs(got - want) < 1e-3f || std::fabs(std::fabs(got - want) - 1) < 1e-3f; };
    EXPECT_TRUE(near(water->rend->textureOffset.x, c.expected.x)) << water->rend->textureOffset.x;
    EXPECT_TRUE(near(water->rend->textureOffset.y, c.expected.y)) << water->rend->textureOffset.y;
    engine::SceneManager::Get().UnloadAll();
  }
}

}  // namespace
