/*
 * Checks how a portrait 9:16 layout adapts to other screen shapes: the screen class, the camera
 * half height, the letterbox viewport, the vertical shift of anchored elements and the painted
 * bars. Some tests call the calculations directly with a width and height. Others write the size
 * into the engine singleton or the class into its static, then create objects and read what the
 * components made of it. That global state has to be set before an object is created, because the
 * results are read straight after creation with no frame run between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/layer_app.h"
#include "app/switching_screens.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/scene.h"
#include "framework/screen_fit.h"

namespace {

// Screen size and class are process-wide: every test puts them back.
class ScreenFit : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    auto& e = engine::Engine::Get();
    savedW_ = e.screenWidth;
    savedH_ = e.screenHeight;
    savedType_ = ConstScreenSizeY::cameraScreenSizeType;
  }
  // Scenes are unloaded first, so the objects built under a test's screen are gone before the old
  // size and class return.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    auto& e = engine::Engine::Get();
    e.screenWidth = savedW_;
    e.screenHeight = savedH_;
    ConstScreenSizeY::cameraScreenSizeType = savedType_;
    engine::SetStderrLevel(spdlog::level::info);
  }
  // Sets the size alone. The screen class is a separate static and doesn't follow, so a test that
  // needs both must set both.
  void Screen(int w, int h) {
    engine::Engine::Get().screenWidth = w;
    engine::Engine::Get().screenHeight = h;
  }

 private:
  int savedW_ = 0, savedH_ = 0;
  CameraScreenSizeType savedType_{};
};

// The viewport is in fractions of the screen, not pixels: {0, 0, 1, 1} is the whole screen, and x
// or y is the thickness of one bar.
struct ScreenCase {
  int w, h;
  CameraScreenSizeType type;
  float halfHeight;
  engine::Rect viewport;  // x, y, w, h
};

TEST_F(ScreenFit, ClassHalfHeightAndViewportPerScreen) {
  using T = CameraScreenSizeType;
  // The viewport is the largest centred 9:16 area. At 1080x2340 the full width needs 1080 * 16 / 9
  // = 1920 rows, so h = 1920 / 2340 = 0.8205 and y = (1 - h) / 2 = 0.0897. At 1920x1080 the full
  // height needs 607.5 columns, so w = 607.5 / 1920 = 0.3164 and x = 0.3418. The class comes from
  // the whole quotients w / 9 and h / 16 instead, which is why 1085x1920 still counts as to16on9.
  const ScreenCase cases[] = {
      {1080, 1920, T::to16on9, 960, {0, 0, 1, 1}},
      {720, 1280, T::to16on9, 960, {0, 0, 1, 1}},
      {1440, 2560, T::to16on9, 960, {0, 0, 1, 1}},
      // Integer division is lenient: 120 == 120, yet the viewport still fits the true ratio.
      {1085, 1920, T::to16on9, 960, {0.0023041f, 0, 0.9953917f, 1}},
      // 120 != 146: r = 0.8205, bars above and below.
      {1080, 2340, T::other, 1140, {0, 0.0897436f, 1, 0.8205128f}},
      // Landscape: bars left and right.
      {1920, 1080, T::other, 1140, {0.3417969f, 0, 0.3164063f, 1}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(LayerApp::ScreenSizeType(c.w, c.h), c.type);
    EXPECT_EQ(ConstScreenSizeY::CameraHalfHeight(c.w, c.h), c.halfHeight);
    CameraResolution cr;
    cr.Fit(c.w, c.h);
    EXPECT_NEAR(cr.Viewport().x, c.viewport.x, 1e-5f);
    EXPECT_NEAR(cr.Viewport().y, c.viewport.y, 1e-5f);
    EXPECT_NEAR(cr.Viewport().w, c.viewport.w, 1e-5f);
    EXPECT_NEAR(cr.Viewport().h, c.viewport.h, 1e-5f);
  }
}

TEST_F(ScreenFit, ViewportKeepsItsFitForTheSameSizeAndSurvivesNoPixels) {
  CameraResolution cr;
  cr.Fit(1080, 2340);
  const engine::Rect fitted = cr.Viewport();
  // Fitting the same size again must leave the result unchanged, so repeated calls can't shrink
  // the viewport further.
  cr.Fit(1080, 2340);
  EXPECT_EQ(cr.Viewport().h, fitted.h);
  // A zero or negative side gives no ratio to fit, so the viewport falls back to the full screen.
  // The first pair follows a fit with h = 0.82, which proves that the old bars are cleared and not
  // just left alone.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{1080, 0}, std::pair{0, 1920}, std::pair{-5, 100}}) {
    cr.Fit(w, h);
    EXPECT_EQ(cr.Viewport().x, 0.0f);
    EXPECT_EQ(cr.Viewport().y, 0.0f);
    EXPECT_EQ(cr.Viewport().w, 1.0f);
    EXPECT_EQ(cr.Viewport().h, 1.0f);
  }
  // A real size afterwards is fitted again.
  cr.Fit(1920, 1080);
  EXPECT_LT(cr.Viewport().w, 1.0f);
}

struct ShiftCase {
  CameraScreenSizeType type;
  const char* pos;
  float y, shifted;
};

TEST_F(ScreenFit, AnchoredElementsMoveOnEveryEnable) {
  using T = CameraScreenSizeType;
  // The to16on9 rows imply a shift of -130 at the top (1800 to 1670) and +170 at the bottom (100
  // to 270). "none" and the class other leave y alone.
  const ShiftCase cases[] = {
      {T::to16on9, "upScreen", 1800, 1670}, {T::to16on9, "downScreen", 100, 270}, {T::to16on9, "none", 500, 500},
      {T::other, "upScreen", 1800, 1800},   {T::other, "downScreen", 100, 100},
  };
  auto& sm = engine::SceneManager::Get();
  auto& scene = sm.LoadFromData("ScreenFitTest", {{"layer", "Layer"}});
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(std::string(c.pos) + (c.type == T::other ? " other" : " to16on9"));
    // Must precede CreateObject: the shift is already in the position when that call returns.
    ConstScreenSizeY::cameraScreenSizeType = c.type;
    nlohmann::json obj = {{"name", "anchored"},
                          {"pos", {540, c.y}},
                          {"components", {{{"type", "MonoScreenSizeY"}, {"screenPosType", c.pos}}}}};
    engine::GameObject* o = sm.CreateObject(obj, scene, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->Position().y, c.shifted);
    EXPECT_FLOAT_EQ(o->Position().x, 540.0f);
    o->SetActive(false);
    o->SetActive(true);
    // The shift is added again on each enable, not recomputed from the authored y. For upScreen:
    // 1800, then 1670 on creation, then 1540 after the toggle. Hiding and showing such an object
    // therefore moves it.
    EXPECT_FLOAT_EQ(o->Position().y, c.shifted + (c.shifted - c.y));
  }
}

TEST_F(ScreenFit, ShiftTableMatchesTheEdges) {
  using T = CameraScreenSizeType;
  EXPECT_EQ(ConstScreenSizeY::ShiftY(T::to16on9, ScreenPosType::upScreen), -ConstScreenSizeY::upShiftY);
  EXPECT_EQ(ConstScreenSizeY::ShiftY(T::to16on9, ScreenPosType::downScreen), ConstScreenSizeY::downShiftY);
  for (ScreenPosType p : {ScreenPosType::upScreen, ScreenPosType::downScreen, ScreenPosType::none})
    EXPECT_EQ(ConstScreenSizeY::ShiftY(T::other, p), 0.0f);
  // A value outside the three named positions must fall through to no shift.
  EXPECT_EQ(ConstScreenSizeY::ShiftY(T::to16on9, static_cast<ScreenPosType>(7)), 0.0f);
}

TEST_F(ScreenFit, CameraScriptsTakeTheirCamera) {
  auto& sm = engine::SceneManager::Get();
  auto& scene = sm.LoadFromData("ScreenFitCam", {{"layer", "Layer"}});
  for (auto [w, h, half] : {std::tuple{1080, 1920, 960.0f}, std::tuple{1080, 2340, 1140.0f}}) {
    Screen(w, h);
    // The authored orthographicSize of 5 differs from both expected half heights, so a pass shows
    // that the script replaced it from the screen size.
    nlohmann::json obj = {{"name", "cam"},
                          {"components", {{{"type", "SceneCamera"}, {"orthographicSize", 5}},
                                          {{"type", "CameraResolution2"}},
                                          {{"type", "CameraResolution"}}}}};
    engine::GameObject* o = sm.CreateObject(obj, scene, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetComponent<SceneCamera>()->orthographicSize, half);
    EXPECT_EQ(o->GetComponent<CameraResolution2>()->orthographicSize, half);
    // The cross product tests for exact 9:16 without division: 1080 * 16 = 1920 * 9 = 17280, while
    // 2340 * 9 = 21060.
    EXPECT_NEAR(o->GetComponent<CameraResolution>()->Viewport().h, w * 16 == h * 9 ? 1.0f : 0.8205128f, 1e-5f);
  }
}

// The packaged main camera and an anchored effect template, per screen class.
TEST_F(ScreenFit, PackagedCameraAndAnchoredTemplateFollowTheScreenClass) {
  struct Case {
    int w, h;
    float halfHeight;
    float glowY;  // "FX_heroGlow" created at y 1800, anchored to the top
  };
  const Case cases[] = {{1080, 1920, 960, 1670}, {720, 1280, 960, 1670}, {1080, 2340, 1140, 1800}};
  auto& sm = engine::SceneManager::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen(c.w, c.h);
    // Derived by hand from the same size, since the anchored template reads the class and the
    // camera reads the size.
    ConstScreenSizeY::cameraScreenSizeType = LayerApp::ScreenSizeType(c.w, c.h);
    sm.UnloadAll();
    engine::Scene& cam = sm.LoadNow("LayerCameraMain");
    SceneCamera* camera = nullptr;
    cam.ForEachObject([&](engine::GameObject& o) {
      if (auto* sc = o.GetComponent<SceneCamera>()) camera = sc;
    });
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->orthographicSize, c.halfHeight);
    // Created at y 1800, it lands at 1670 with the top shift of -130, or stays at 1800 in the
    // class other. x must not change.
    engine::GameObject* glow = sm.Instantiate("FX_heroGlow", cam.layer.get(), {300, 1800, 0});
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->Position().y, c.glowY);
    EXPECT_FLOAT_EQ(glow->Position().x, 300.0f);
  }
}

TEST_F(ScreenFit, BarsArePaintedOutsideTheViewport) {
  engine::Canvas canvas;  // 540 x 960 px showing the reference screen
  ASSERT_TRUE(canvas.Ok());
  const engine::Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // The canvas keeps its 540x960 pixels while the fitted screen varies, so bars scale with the
  // viewport fractions. For 1080x2340 each is 0.0897 * 960 = 86 rows, which covers rows 20 and
  // 940. For 1920x1080 each is 0.3418 * 540 = 184 columns, which covers columns 20 and 520.
  struct BarCase {
    int w, h;
    int inX, inY;    // a pixel inside the viewport
    int outX, outY;  // pixels in the bars
    int out2X, out2Y;
  } cases[] = {
      {1080, 2340, 270, 480, 270, 20, 270, 940},  // above and below
      {1920, 1080, 270, 480, 20, 480, 520, 480},  // left and right
  };
  for (const BarCase& c : cases) {
    CameraResolution cr;
    cr.Fit(c.w, c.h);
    canvas.Clear(engine::Hex(0xFFFFFF));
    cr.OnUpdate();  // no canvas bound: nothing painted
    EXPECT_EQ(canvas.Pixel(c.outX, c.outY), white);
    cr.canvas = &canvas;
    cr.OnUpdate();
    EXPECT_EQ(canvas.Pixel(c.inX, c.inY), white);
    EXPECT_EQ(canvas.Pixel(c.outX, c.outY), black);
    EXPECT_EQ(canvas.Pixel(c.out2X, c.out2Y), black);
  }
  // A 9:16 screen has no bars.
  CameraResolution full;
  full.Fit(1080, 1920);
  canvas.Clear(engine::Hex(0xFFFFFF));
  full.PaintBars(canvas);
  // Opposite corners are enough here, as a bar on any side would cover at least one of them.
  EXPECT_EQ(canvas.Pixel(0, 0), white);
  EXPECT_EQ(canvas.Pixel(539, 959), white);
}

}  // namespace
