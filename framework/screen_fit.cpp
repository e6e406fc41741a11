/*
 * Fits the picture to the screen in two separate ways. One sorts the screen into a class by its
 * pixel size, which decides how far edge-anchored objects shift and how tall the camera's view is.
 * The other computes a centred 9:16 viewport and paints black over what lies outside it. The shift
 * reads the shared static class, so that must be set before anchored objects are enabled, while
 * the camera set-up classifies the engine's screen size itself.
 */
#include "framework/screen_fit.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(SceneCamera);

void SceneCamera::Configure(const nlohmann::json& j) {
  enabled = j.value("enabled", enabled);
  orthographicSize = j.value("orthographicSize", orthographicSize);
}

CameraScreenSizeType ConstScreenSizeY::Classify(int w, int h) {
  // Integer division lets a few pixels pass: 1080 x 1920 gives 120 and 120, and so does 1085 x
  // 1920, while 1080 x 2400 gives 120 and 150 and falls in the other class.
  return w / 9 == h / 16 ? CameraScreenSizeType::to16on9 : CameraScreenSizeType::other;
}

float ConstScreenSizeY::ShiftY(CameraScreenSizeType type, ScreenPosType pos) {
  auto row = dictScreenShiftY.find(type);
  if (row == dictScreenShiftY.end()) return 0.0f;
  auto cell = row->second.find(pos);
  return cell == row->second.end() ? 0.0f : cell->second;
}

float ConstScreenSizeY::CameraHalfHeight(int w, int h) {
  return Classify(w, h) == CameraScreenSizeType::to16on9 ? 960.0f : 1140.0f;
}

// ---- anchored elements --------------------------------------------------------------

void MonoScreenSizeY::Configure(const nlohmann::json& j) {
  auto it = j.find("screenPosType");
  if (it == j.end()) return;
  if (it->is_number_integer()) {
    const int v = it->get<int>();
    if (v >= 0 && v <= 2) screenPosType = static_cast<ScreenPosType>(v);
    else engine::Log().warn("MonoScreenSizeY: screenPosType {} unknown, none kept", v);
  } else if (it->is_string()) {
    const std::string s = it->get<std::string>();
    if (s == "upScreen") screenPosType = ScreenPosType::upScreen;
    else if (s == "downScreen") screenPosType = ScreenPosType::downScreen;
    else if (s == "none") screenPosType = ScreenPosType::none;
    else engine::Log().warn("MonoScreenSizeY: screenPosType '{}' unknown, none kept", s);
  }
}

void MonoScreenSizeY::OnEnable() {
  if (!gameObject) return;
  engine::Vec3 p = gameObject->Position();
  // On a 9:16 screen a top element at y 1800 moves down to 1670 and a bottom one at 100 moves up
  // to 270; in the other class the shift is 0.
  p.y += ConstScreenSizeY::ShiftY(ConstScreenSizeY::cameraScreenSizeType, screenPosType);
  gameObject->SetPosition(p);
}

// ---- cameras ---------------------------------------------------------------------------

void CameraResolution2::Awake() {
  const auto& e = engine::Engine::Get();
  orthographicSize = ConstScreenSizeY::CameraHalfHeight(e.screenWidth, e.screenHeight);
  cam = gameObject ? gameObject->GetComponent<SceneCamera>() : nullptr;
  if (SceneCamera* c = cam.Get()) c->orthographicSize = orthographicSize;
}

void CameraResolution::Awake() {
  cam = gameObject ? gameObject->GetComponent<SceneCamera>() : nullptr;
  const auto& e = engine::Engine::Get();
  Fit(e.screenWidth, e.screenHeight);
}

void CameraResolution::Fit(int w, int h) {
  if (w == ScreenSizeX && h == ScreenSizeY) return;
  if (w <= 0 || h <= 0) {
    // No aspect to fit to (a ratio of 0 / 0 or x / 0): show the whole viewport.
    engine::Log().warn("CameraResolution: screen {} x {} has no aspect, viewport left whole", w, h);
    viewport_ = {0, 0, 1, 1};
    return;
  }
  // r compares the screen's aspect with 9:16, in floats because 9 / 16 in integers is 0. For 1080
  // x 2400 it is 0.45 / 0.5625 = 0.8, so the viewport is 0.8 high and starts at 0.1.
  const float r = (static_cast<float>(w) / static_cast<float>(h)) /
                  (static_cast<float>(aspectX) / static_cast<float>(aspectY));
  if (r >= 1.0f) viewport_ = {(1.0f - 1.0f / r) * 0.5f, 0.0f, 1.0f / r, 1.0f};  // bars left and right
  else viewport_ = {0.0f, (1.0f - r) * 0.5f, 1.0f, r};                            // bars above and below
  ScreenSizeX = w;
  ScreenSizeY = h;
}

void CameraResolution::OnUpdate() {
  if (canvas) PaintBars(*canvas);
}

void CameraResolution::PaintBars(engine::Canvas& c) const {
  const float ppu = c.PixelsPerUnit();
  // Written as a negation so that NaN is turned away along with zero, before the divisions below.
  if (!(ppu > 0)) return;
  const float tw = static_cast<float>(c.Width()) / ppu, th = static_cast<float>(c.Height()) / ppu;
  const engine::Vec2 centre = c.CameraCentre();
  const float x0 = centre.x - tw * 0.5f, y0 = centre.y - th * 0.5f;
  const engine::Color black = engine::Hex(0x000000);
  const engine::Rect& v = viewport_;
  // What is left beyond the viewport: with y 0.1 and height 0.8 the top share is 0.1, so a view
  // 2400 units tall gets bars of 240 above and below.
  const float right = 1.0f - v.x - v.w, top = 1.0f - v.y - v.h;
  if (v.x > 0) c.FillRect({x0, y0, v.x * tw, th}, black);
  if (right > 0) c.FillRect({x0 + (v.x + v.w) * tw, y0, right * tw, th}, black);
  if (v.y > 0) c.FillRect({x0, y0, tw, v.y * th}, black);
  if (top > 0) c.FillRect({x0, y0 + (v.y + v.h) * th, tw, top * th}, black);
}

TARVELLE_REGISTER_COMPONENT(MonoScreenSizeY);
TARVELLE_REGISTER_COMPONENT(CameraResolution2);
TARVELLE_REGISTER_COMPONENT(CameraResolution);
