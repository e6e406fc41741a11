/*
 * Plays UI panels and the offline banner through engine frames of 0.01 s and checks where they
 * stand, how they fade and when they act. The base fixture keeps a probe scene that records the
 * wood sound, while each test loads its own scene under the name Panels and moves engine and test
 * clock together through Frame. Scenes are built from JSON and their objects found by place: the
 * panel or caller is the first root, the dimmer's parent the last. The banner fixture adds an app
 * object whose online flag the tests set by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/actor_app.h"
#include "app/panels.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/tween.h"

using engine::SceneManager;
using engine::Vec3;
using nlohmann::json;

namespace {

// What the root layer gives the panels: tweens, segments and the straight mover.
class PanelsTestLayer : public engine::Layer {
 public:
  void Setup() override {
    AddProcessor<ProcessorTween>();
    HelperBuffers::RegisterPools(*this);
    AddProcessor<ProcessorBuffers>();
    AddProcessor<ProcessorMoveBezierLine>();
  }
};
TARVELLE_REGISTER_LAYER(PanelsTestLayer);

// At this step 0.3 s is 30 frames, and kLag allows three and a half of them.
constexpr float kPanelsDt = 0.01f;
// A move lands one frame after the job works it out, and every chained leg
// starts in the frame after the last one ended.
constexpr double kLag = 0.035;

// The roots keep this order because the tests take the panel with front() and the dimmer's parent
// with back(). monoButtonCancel refers to the child by its name, so the two strings must match.
json PanelScene(bool withCancel) {
  json panel = {{"name", "Panel"}, {"pos", {540, 2598}}};
  json comp = {{"type", "ActorUIBase"}};
  if (withCancel) {
    comp["monoButtonCancel"] = "Cancel";
    panel["children"] = json::array({{{"name", "Cancel"},
                                      {"components", json::array({{{"type", "BoxCollider2D"}, {"size", {100, 100}}},
                                                                   {{"type", "MonoMouseOnTriggerEnterButton"}}})}}});
  }
  panel["components"] = json::array({comp});
  // Alpha a0 is 160 of 255, about 0.627, which lies just under the 0.63 limit of the first
  // slide-out sample.
  json shadow = {{"name", "Shadow"},
                 {"children", json::array({{{"name", "dim"},
                                            {"components", json::array({{{"type", "Sprite"}, {"color", "#000000a0"}}})}}})}};
  return {{"layer", "PanelsTestLayer"}, {"objects", json::array({panel, shadow})}};
}

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    // The listener sits on a scene of its own, so unloading Panels in the middle of a test leaves
    // the subscription in place.
    engine::Scene& probe = SceneManager::Get().LoadFromData("Probe", {{"layer", "Layer"}});
    token_ = probe.layer->Receive<SignalSoundPlay>([this](const SignalSoundPlay& s) {
      if (s.nameClip == NameClip::sound_wood_panel) soundAt.push_back(now);
    });
  }
  void TearDown() override {
    // The subscription is dropped before the layer it was made on is unloaded.
    token_ = {};
    SceneManager::Get().UnloadAll();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  engine::Scene& Load(const json& data) { return SceneManager::Get().LoadFromData("Panels", data); }
  // The clock moves after the engine, so a callback stamps the time its frame began: one in the
  // first frame reads 0, not 0.01.
  void Frame() {
    engine::Engine::Get().Frame(kPanelsDt);
    now += kPanelsDt;
  }
  // Rounds to whole frames, so the small error gathered in now neither drops nor adds one. A zero
  // or negative span runs nothing.
  void Run(double seconds) {
    for (long n = std::lround(seconds / kPanelsDt); n > 0; --n) Frame();
  }

  double now = 0;
  std::vector<double> soundAt;

 private:
  engine::SignalToken token_;
};

// The sound marks the first landing and splits the motion in two: before it the panel may not dip
// below 960, from it on the highest point of the bounce is kept. The end is the first frame that
// leaves the panel without its move component, and until then the button must stay off.
TEST_F(PanelsTest, SlidesInWithBounceAndFreesTheCancelButtonOnceSettled) {
  for (bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel ? "with cancel button" : "without cancel button");
    now = 0;
    soundAt.clear();
    engine::Scene& s = Load(PanelScene(withCancel));
    auto* panel = s.roots.front()->GetComponent<ActorUIBase>();
    ASSERT_NE(panel, nullptr);
    MonoMouseOnTriggerEnterButton* cancel = panel->monoButtonCancel.Get();
    ASSERT_EQ(cancel != nullptr, withCancel);
    if (cancel) {
      EXPECT_FALSE(cancel->interactable()) << "off from the enable";
    }

    panel->MoveIn();
    std::optional<double> settledAt;
    float peak = 0;
    while (now < 1.0) {
      Frame();
      const Vec3 p = panel->gameObject->Position();
      EXPECT_NEAR(p.x, 540.0f, 1e-3f);
      if (!soundAt.empty()) {
        peak = std::max(peak, p.y);
      } else {
        EXPECT_GE(p.y, 960.0f) << "still coming down at " << now;
      }
      // Read after the frame, so MoveIn has had one frame to attach the mover; without it the
      // panel would count as settled at 0.01 s.
      const bool moving = engine::World::Get().Has<ComponentMoveBezierLine>(panel->entity);
      if (!settledAt && !moving) settledAt = now;
      if (cancel && !settledAt) {
        EXPECT_FALSE(cancel->interactable()) << now;
      }
    }
    ASSERT_EQ(soundAt.size(), 1u) << "the wood sound plays once";
    EXPECT_NEAR(soundAt[0], 0.3, kLag);
    EXPECT_NEAR(peak, 1070.0f, 0.5f);
    ASSERT_TRUE(settledAt);
    // Lag adds up over the chained legs, so the end gets three times the tolerance of the landing:
    // 0.385 to 0.595 s.
    EXPECT_NEAR(*settledAt, 0.49, 3 * kLag);
    EXPECT_EQ(panel->gameObject->Position().y, 960.0f);
    if (cancel) {
      EXPECT_TRUE(cancel->interactable());
    }
    // Unloaded at once so that the second pass loads a fresh panel under the same name.
    SceneManager::Get().UnloadNow("Panels");
  }
}

TEST_F(PanelsTest, SlidesOutUpwardsFadesTheDimmerAndRunsTheActionOnce) {
  engine::Scene& s = Load(PanelScene(true));
  auto* panel = s.roots.front()->GetComponent<ActorUIBase>();
  engine::GameObject* shadow = s.roots.back().get();
  auto* dim = shadow->GetComponentInChildren<engine::Sprite>();
  // The scene places the panel at y 2598, so it is first put where an open one rests.
  panel->gameObject->SetPosition(ActorUIBase::kCentre);
  int actions = 0;
  std::optional<double> actionAt;
  panel->MoveOut(engine::EntityOf(shadow), panel->entity, [&] {
    // The count catches a second run, which actionAt alone would hide by being overwritten.
    ++actions;
    actionAt = now;
  });
  struct Sample {
    double at;
    float minY, maxY;      // panel height
    float minA, maxA;      // dimmer alpha
  };
  // InCubic: slow start, so little has moved at a third of the way.
  const Sample samples[] = {
      {0.1, 960, 1100, 0.5f, 0.63f},
      {0.35, 2896.18f, 2896.18f, 0.0f, 0.3f},
      {0.6, 2896.18f, 2896.18f, 0.0f, 0.0f},
  };
  // With the action due at 0.3 s, the first sample is a third of the way: InCubic gives 1/27 of
  // the 1936.18 units, about 72, so y is near 1032. At 0.35 s the panel must stand at its end
  // while the dimmer may still be fading; by 0.6 s alpha must be exactly 0.
  for (const Sample& smp : samples) {
    // Sample times count from the start, so only the gap to now is run and the list must be in
    // rising order.
    Run(smp.at - now);
    const float y = panel->gameObject->Position().y;
    EXPECT_GE(y, smp.minY) << smp.at;
    EXPECT_LE(y, smp.maxY) << smp.at;
    EXPECT_GE(dim->color.a, smp.minA) << smp.at;
    EXPECT_LE(dim->color.a, smp.maxA) << smp.at;
  }
  EXPECT_EQ(actions, 1);
  ASSERT_TRUE(actionAt);
  EXPECT_NEAR(*actionAt, 0.3, kLag);
  EXPECT_FALSE(engine::World::Get().Has<ComponentMoveBezierLine>(panel->entity));
}

TEST_F(PanelsTest, DimmerTemplateIsReadOnceAndKept) {
  const json* first = &db::UI_Shadow();
  ASSERT_FALSE(first->is_null());
  // With the assets out of reach the kept copy still serves.
  const std::filesystem::path saved = engine::Assets::Root();
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "tarvelle_no_assets";
  std::filesystem::create_directories(empty);
  engine::Assets::Root() = empty;
  const json* again = &db::UI_Shadow();
  engine::Scene& s = Load({{"layer", "PanelsTestLayer"}});
  engine::GameObject* dimmer = db::CreateShadow(s.layer.get());
  // Put back before the next check that can end the test, so a failure does not leave later tests
  // without assets.
  engine::Assets::Root() = saved;
  // Addresses are compared, so a second read yielding an equal copy at another place would fail.
  EXPECT_EQ(first, again);
  ASSERT_NE(dimmer, nullptr);
  EXPECT_TRUE(dimmer->Position() == (Vec3{540, 960, 0}));
  EXPECT_NE(dimmer->GetComponentInChildren<engine::Sprite>(), nullptr) << "MoveOut fades a sprite among its children";
  EXPECT_TRUE(db::Create(nullptr, s.layer.get(), {}) == nullptr) << "a missing template creates nothing";
}

// The offline banner: only offline, 0.7 s after each call, gone 3 s after it.
class OfflineBannerTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    engine::Scene& shell = SceneManager::Get().LoadFromData(
        "Shell", {{"layer", "Layer"}, {"objects", json::array({{{"name", "App"}, {"components", json::array({{{"type", "ActorApp"}}})}}})}});
    app = shell.roots.front()->GetComponent<ActorApp>();
    app->UnregisterTick();  // the test says whether the network is there
    engine::Scene& s = Load({{"layer", "PanelsTestLayer"}, {"objects", json::array({{{"name", "Caller"}, {"components", json::array({{{"type", "ActorUIBase"}}})}}})}});
    caller = s.roots.front()->GetComponent<ActorUIBase>();
    scene = &s;
  }
  // Destroyed roots may still be in the list, so they are passed over.
  int Banners() const {
    int n = 0;
    for (auto& r : scene->roots)
      if (r->name == "bannerEnableOnline" && !r->Destroyed()) ++n;
    return n;
  }
  engine::GameObject* Banner() const {
    for (auto& r : scene->roots)
      if (r->name == "bannerEnableOnline" && !r->Destroyed()) return r.get();
    return nullptr;
  }
  ActorApp* app = nullptr;
  ActorUIBase* caller = nullptr;
  engine::Scene* scene = nullptr;
};

TEST_F(OfflineBannerTest, ShowsOnlyOfflineAfterTheDelayAndLeavesAfterThreeSeconds) {
  struct Step {
    double at;
    int banners;
  };
  struct Case {
    const char* name;
    bool online;
    std::vector<double> calls;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"online", true, {0.0}, {{0.8, 0}, {3.5, 0}}},
      {"offline once", false, {0.0}, {{0.65, 0}, {0.75, 1}, {2.9, 1}, {3.1, 0}}},
      {"offline twice, 1 s apart", false, {0.0, 1.0}, {{0.75, 1}, {1.75, 2}, {3.1, 1}, {4.1, 0}}},
  };
  // In the last case the calls at 0 and 1 s bring banners at 0.7 and 1.7 s that leave at 3 and 4
  // s, hence 1, 2, 1 and 0 at the steps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->onOnline = c.online;
    // Only the test clock restarts; the scene is shared, so each case has to end with no banner
    // left.
    now = 0;
    size_t call = 0;
    for (const Step& st : c.steps) {
      while (now + 1e-9 < st.at) {
        if (call < c.calls.size() && now + 1e-9 >= c.calls[call]) {
          Help::CheckWarningBannerOffline(caller);
          ++call;
        }
        Frame();
      }
      EXPECT_EQ(Banners(), st.banners) << "at " << st.at;
    }
  }
}

TEST_F(OfflineBannerTest, BannerGrowsToFullSizeAtTheCentreAndShrinksBeforeLeaving) {
  app->onOnline = false;
  Help::CheckWarningBannerOffline(caller);
  // The delay takes 0.7 s of this, leaving 0.05 s of growth.
  Run(0.75);
  engine::GameObject* b = Banner();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Position() == (Vec3{540, 960, 0}));
  EXPECT_LT(b->transform.localScale.x, 1.0f) << "growing";
  Run(0.5);
  EXPECT_EQ(b->transform.localScale.x, 1.0f);
  EXPECT_EQ(b->transform.localScale.y, 1.0f);
  Run(1.7);  // 2.95 s: shrinking
  // Checked before b is used again, since a banner removed early would leave the pointer dangling.
  ASSERT_EQ(Banner(), b);
  EXPECT_LT(b->transform.localScale.x, 0.5f);
  auto* text = b->FindChild("text")->GetComponent<engine::TextMesh>();
  EXPECT_EQ(text->text, "Turn on the internet");
}

}  // namespace
