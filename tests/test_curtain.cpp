/*
 * Runs the real curtain and main camera scenes from the assets and checks what a screen switch
 * shows and plays. Tests broadcast the on and off signals, step the engine at 60 frames per
 * second, then compare the curtain's sprite with the screen's edges. A second, bare scene records
 * the sound signals, so it can go on listening after the curtain's scene is unloaded. The camera
 * test stands outside the fixture and does its own loading and unloading.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/signals.h"
#include "app/sound.h"
#include "app/switching_screens.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"

using engine::SceneManager;

namespace {

class CurtainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    auto& sm = SceneManager::Get();
    engine::Scene& s = sm.LoadFromData("LayerSwitchingScreens", engine::Assets::LoadJson("scenes", "LayerSwitchingScreens"));
    curtain = s.roots.front()->FindChild("Curtain");
    engine::Scene& probe = sm.LoadFromData("Probe", {{"layer", "Layer"}});
    token_ = probe.layer->Receive<SignalSoundPlay>([this](const SignalSoundPlay& p) { sounds.push_back(p.nameClip); });
  }
  void TearDown() override {
    // Ends the subscription while the probe layer still exists.
    token_ = {};
    SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  static void Run(double seconds) {
    const float dt = 1.0f / 60;
    for (long n = std::lround(seconds / dt); n > 0; --n) engine::Engine::Get().Frame(dt);
  }
  // The curtain's sprite covers the whole 1080 x 1920 screen.
  bool Covers() const {
    auto* sp = curtain->GetComponent<engine::Sprite>();
    engine::Vec3 p = curtain->Position();
    // Half a unit of slack is allowed at each edge. Centred on x 540 the sprite must be at least
    // 1079 wide; shifted to x 550 it needs 1099.
    return sp && curtain->ActiveInHierarchy() && sp->visible && std::abs(p.x - 540) + 540 <= sp->size.x / 2 + 0.5f &&
           p.y - sp->size.y / 2 <= 0.5f && p.y + sp->size.y / 2 >= 1919.5f;
  }
  bool Overlaps() const {
    auto* sp = curtain->GetComponent<engine::Sprite>();
    engine::Vec3 p = curtain->Position();
    // Strict comparisons, so touching an edge is no overlap: a sprite 1920 high centred at y 2880
    // has its bottom at 1920 and counts as off the screen. Sideways position and visibility are
    // not looked at.
    return p.y - sp->size.y / 2 < 1920 && p.y + sp->size.y / 2 > 0;
  }

  engine::GameObject* curtain = nullptr;
  std::vector<NameClip> sounds;

 private:
  engine::SignalToken token_;
};

}  // namespace

TEST_F(CurtainTest, CoversWithinASecondAndUncovers) {
  ASSERT_NE(curtain, nullptr);
  Run(0.1);
  EXPECT_FALSE(Overlaps()) << "open at rest";
  engine::Broadcast(SignalSwitchingScreensOn{});
  Run(0.05);
  EXPECT_TRUE(sounds.empty()) << "the first sound comes 0.1 s later";
  Run(0.1);
  EXPECT_EQ(sounds, std::vector<NameClip>{NameClip::sound_forest01});
  // 3 + 6 + 51 frames make the full second since the signal.
  Run(0.85);
  EXPECT_TRUE(Covers());
  engine::Broadcast(SignalSwitchingScreensOff{});
  // No frame has run since the broadcast, so the sound must come from within the signal's handler.
  EXPECT_EQ(sounds.back(), NameClip::sound_forest03) << "the second sound at once";
  Run(1.0);
  EXPECT_FALSE(Overlaps());
  // A second switch covers again.
  engine::Broadcast(SignalSwitchingScreensOn{});
  Run(1.0);
  EXPECT_TRUE(Covers());
}

TEST_F(CurtainTest, NoSoundAfterTheCurtainSceneIsGone) {
  engine::Broadcast(SignalSwitchingScreensOn{});
  SceneManager::Get().UnloadNow("LayerSwitchingScreens");
  // 18 frames, well past the 0.1 s delay, so a sound still pending from the unloaded scene would
  // show up.
  Run(0.3);
  EXPECT_TRUE(sounds.empty());
}

TEST(MainCamera, OffUntilTheLoadingScreenCloses) {
  engine::SetStderrLevel(spdlog::level::off);
  auto& sm = SceneManager::Get();
  sm.LoadFromData("LayerCameraMain", engine::Assets::LoadJson("scenes", "LayerCameraMain"));
  ActorMainCamera* cam = ActorMainCamera::inst.Get();
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(cam->cam.Get(), nullptr);
  int fits = 0;
  // Replaces the screen fit with a counter; three frames must reach it at least twice, which
  // leaves room for one start-up frame.
  cam->cameraResolution = [&fits] { ++fits; };
  for (int i = 0; i < 3; ++i) engine::Engine::Get().Frame(1.0f / 60);
  EXPECT_FALSE(cam->cam.Get()->enabled);
  EXPECT_GE(fits, 2) << "the screen fit runs every frame";
  engine::Broadcast(SignalCameraMainOn{});
  // Checked without stepping a frame: the signal itself must switch the camera on and set the
  // animation state.
  EXPECT_TRUE(cam->cam.Get()->enabled);
  EXPECT_EQ(cam->animator.Get()->CurrentState(), "animOnScreen");
  sm.UnloadAll();
  EXPECT_EQ(ActorMainCamera::inst.Get(), nullptr);
  engine::SetStderrLevel(spdlog::level::info);
}
