#pragma once
// Screen fit. The game is laid out for a 1080 x 1920 portrait screen. Screens
// with w / 9 == h / 16 in integer division form one class (to16on9), all
// others a second (other): the class picks the camera's half-height and moves
// elements anchored to the top or bottom edge. CameraResolution instead fits
// the camera's viewport to 9:16 with black bars.
#include <map>

#include <nlohmann/json_fwd.hpp>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {
class Canvas;
}

enum class CameraScreenSizeType { to16on9 = 0, other = 1 };

// The scene's camera: off until turned on.
class SceneCamera : public engine::ObjComponent {
 public:
  bool enabled = true;
  float orthographicSize = 960;
  void Configure(const nlohmann::json& j) override;
};

enum class ScreenPosType { upScreen = 0, downScreen = 1, none = 2 };

struct ConstScreenSizeY {
  // The screen class, set by the root layer at start-up.
  static inline CameraScreenSizeType cameraScreenSizeType = CameraScreenSizeType::other;
  // w / 9 == h / 16 in integer division.
  static CameraScreenSizeType Classify(int widthPx, int heightPx);
  static constexpr float upShiftY = 130;
  static constexpr float downShiftY = 170;
  static inline const std::map<CameraScreenSizeType, std::map<ScreenPosType, float>> dictScreenShiftY = {
      {CameraScreenSizeType::other,
       {{ScreenPosType::none, 0.0f}, {ScreenPosType::upScreen, 0.0f}, {ScreenPosType::downScreen, 0.0f}}},
      {CameraScreenSizeType::to16on9,
       {{ScreenPosType::none, 0.0f}, {ScreenPosType::upScreen, -upShiftY}, {ScreenPosType::downScreen, downShiftY}}},
  };
  // The table's shift; 0 for a value the table does not hold.
  static float ShiftY(CameraScreenSizeType type, ScreenPosType pos);
  // The camera's half-height in world units: 960 on the 9:16 class, 1140 otherwise.
  static float CameraHalfHeight(int widthPx, int heightPx);
};

// Moves its object by the edge shift each time it is enabled (so a second
// enable moves it again).
class MonoScreenSizeY : public engine::ObjComponent {
 public:
  ScreenPosType screenPosType = ScreenPosType::none;
  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
};

// Sets its camera's half-height for the screen at set-up.
class CameraResolution2 : public engine::ObjComponent {
 public:
  // What was set; the drawing canvas takes it with SetCamera({540, 960}, ...).
  float orthographicSize = 960;
  void Awake() override;

 private:
  engine::Ref<SceneCamera> cam;
};

// Fits its camera's viewport to 9:16 at set-up; the rest of the screen is
// painted black each frame.
class CameraResolution : public engine::ObjComponent {
 public:
  CameraResolution() : aspectX(9), aspectY(16) {}
  void Awake() override;
  // The main camera actor's per-frame hook: paints the bars on `canvas`.
  void OnUpdate();
  // Fits the viewport to a screen of w x h pixels; the same size again changes
  // nothing. A screen with no pixels keeps the whole viewport.
  void Fit(int widthPx, int heightPx);
  // Paints black over everything outside the viewport (after the frame's drawing).
  void PaintBars(engine::Canvas& canvas) const;

  // Normalised viewport: x, y the lower-left corner, w, h the size (0..1).
  const engine::Rect& Viewport() const { return viewport_; }
  // The canvas the bars go on; set by whoever draws the frame.
  engine::Canvas* canvas = nullptr;

 private:
  int aspectX, aspectY;
  int ScreenSizeX = 0, ScreenSizeY = 0;
  engine::Ref<SceneCamera> cam;
  engine::Rect viewport_{0, 0, 1, 1};
};
