// Frames drawn with the pixels of unchanged items put back come out byte for byte as
// frames drawn whole, whatever changes between them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/render/colors.h"
#include "engine/scene.h"
#include "engine/view.h"

namespace {

using engine::GameObject;
using engine::Sprite;
using engine::TextMesh;

// Pictures, flat shapes, a label and texts, in several sorting orders.
const char* kScene = R"({
  "objects": [
    {"name": "back", "pos": [540, 960], "components": [{"type": "Sprite", "image": "backgroundSlots", "size": [1080, 1920], "order": -10}]},
    {"name": "panel", "pos": [540, 700], "components": [{"type": "Sprite", "shape": "round", "size": [700, 300], "color": "#204080c0", "order": 0}]},
    {"name": "coin", "pos": [300, 1200], "components": [{"type": "Sprite", "image": "slotGold", "size": [160, 160], "order": 5}]},
    {"name": "gem", "pos": [700, 1250], "components": [{"type": "Sprite", "shape": "diamond", "size": [120, 160], "color": "#30c060", "label": "7", "order": 5}]},
    {"name": "title", "pos": [540, 1600], "components": [{"type": "TextMesh", "text": "Gold 1370", "size": 80, "order": 10}]},
    {"name": "top", "pos": [540, 400], "components": [{"type": "Sprite", "image": "slotSword", "size": [200, 200], "color": "#ffffffc0", "order": 20}]}
  ]
})";

GameObject* Named(engine::Scene& scene, const std::string& name) {
  GameObject* found = nullptr;
  scene.ForEachObject([&](GameObject& o) {
    if (!found && o.name == name) found = &o;
  });
  return found;
}

std::vector<std::uint8_t> Pixels(engine::Canvas& canvas) {
  SDL_Surface* s = canvas.Surface();
  const auto* p = static_cast<const std::uint8_t*>(s->pixels);
  return {p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h};
}

struct Step {
  const char* what;
  std::function<void(engine::Scene&)> change;
  engine::Color clear = engine::colors::Black;
};

TEST(FrameCache, KeptPixelsDrawTheSameFramesAsWholeDrawing) {
  engine::SetStderrLevel(spdlog::level::off);
  auto& scene = engine::SceneManager::Get().LoadFromData("FrameCacheTest", nlohmann::json::parse(kScene));
  auto sprite = [&](const char* name) { return Named(scene, name)->GetComponent<Sprite>(); };
  const std::vector<Step> steps{
      {"nothing changes", [](engine::Scene&) {}},
      {"nothing changes again", [](engine::Scene&) {}},
      {"the top item moves", [&](engine::Scene& s) { Named(s, "top")->SetPosition({560, 420, 0}); }},
      {"the top item moves on", [&](engine::Scene& s) { Named(s, "top")->SetPosition({580, 440, 0}); }},
      {"an item in the middle fades", [&](engine::Scene&) { sprite("coin")->color.a = 0.5f; }},
      {"the back picture is swapped", [&](engine::Scene&) { sprite("back")->image = "backgroundGold"; }},
      {"the text changes", [&](engine::Scene& s) { Named(s, "title")->GetComponent<TextMesh>()->text = "Gold 2740"; }},
      {"a label changes", [&](engine::Scene&) { sprite("gem")->label = "8"; }},
      {"an item is hidden", [&](engine::Scene&) { sprite("panel")->visible = false; }},
      {"it comes back", [&](engine::Scene&) { sprite("panel")->visible = true; }},
      {"two items swap order", [&](engine::Scene&) { sprite("coin")->order = 6; }},
      {"an item turns", [&](engine::Scene& s) { Named(s, "gem")->transform.localRotation = 15; }},
      {"a fill amount", [&](engine::Scene&) { sprite("panel")->SetFillAmount(0.5f); }},
      {"a sway", [&](engine::Scene&) { sprite("coin")->material["_FoliageShake"] = {0, 2, 1, 1}; }},
      {"another clear colour", [](engine::Scene&) {}, engine::colors::Sky},
      {"the first clear colour again", [](engine::Scene&) {}},
      {"a still frame after all that", [](engine::Scene&) {}},
  };
  engine::Canvas kept, whole;
  ASSERT_TRUE(kept.Ok() && whole.Ok());
  for (const Step& step : steps) {
    step.change(scene);
    kept.Clear(step.clear);
    engine::DrawFrame(kept);
    engine::SetFrameCache(false);
    whole.Clear(step.clear);
    engine::DrawFrame(whole);
    engine::SetFrameCache(true);
    const auto a = Pixels(kept), b = Pixels(whole);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::memcmp(a.data(), b.data(), a.size()) == 0) << step.what;
  }

  // The camera moves: the kept pixels no longer line up with the world.
  kept.SetCamera({560, 980}, kept.CameraHalfHeight());
  whole.SetCamera({560, 980}, whole.CameraHalfHeight());
  kept.Clear(engine::colors::Black);
  engine::DrawFrame(kept);
  engine::SetFrameCache(false);
  whole.Clear(engine::colors::Black);
  engine::DrawFrame(whole);
  engine::SetFrameCache(true);
  EXPECT_TRUE(Pixels(kept) == Pixels(whole)) << "after the camera moved";

  // Drawing over an old frame without a clear draws everything over it.
  engine::DrawFrame(kept);
  engine::SetFrameCache(false);
  engine::DrawFrame(whole);
  engine::SetFrameCache(true);
  EXPECT_TRUE(Pixels(kept) == Pixels(whole)) << "without a clear";
  engine::SceneManager::Get().UnloadAll();
  engine::SetStderrLevel(spdlog::level::info);
}

}  // namespace
