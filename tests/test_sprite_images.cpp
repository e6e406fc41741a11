/*
 * Draws sprites with SVG pictures on a canvas and checks single pixels of the result. The fixture
 * writes small plain-coloured pictures to a temporary folder and points the canvas at it; a test
 * then pushes a transform, draws, pops it and reads pixels back. A sprite of 400 units covers 200
 * pixels, so one drawn at the centre spans pixels 170 to 370 across and 380 to 580 down. Drawings
 * stay on the canvas until it is cleared, so cases that share one clear it first. Two more tests
 * check the texture cache, by its render count, and the log.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/render/colors.h"
#include "engine/view.h"

using engine::Canvas;
using engine::Rgba8;
using engine::Vec2;

namespace {

constexpr Rgba8 kImageBlack{0, 0, 0, 255};
constexpr Rgba8 kImageRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};

// Pictures with plain colours, so a pixel tells which part of the file it came from.
const char* kRedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
    R"(<rect width="10" height="10" fill="#ff0000"/></svg>)";
// Quarters: red top-left, blue top-right, green bottom-left, white bottom-right.
const char* kQuartersSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
    R"(<rect width="10" height="10" fill="#ff0000"/><rect x="10" width="10" height="10" fill="#0000ff"/>)"
    R"(<rect y="10" width="10" height="10" fill="#00ff00"/><rect x="10" y="10" width="10" height="10" fill="#ffffff"/>)"
    R"(</svg>)";

// Collects what the game logs while alive.
class LogLines {
 public:
  // The sink keeps only the latest 256 lines, so a test that logs more would lose its early ones.
  LogLines() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) { engine::Log().sinks().push_back(sink_); }
  ~LogLines() {
    auto& sinks = engine::Log().sinks();
    // The logger shares ownership of the sink, so it must be taken out here or it would go on
    // collecting after this object is gone.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // Counts lines, not occurrences: a line that holds the word twice adds one. The match is
  // case-sensitive.
  int Mentioning(const std::string& word) const {
    int n = 0;
    for (const std::string& line : sink_->last_formatted())
      if (line.find(word) != std::string::npos) ++n;
    return n;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

class SpriteImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests running at the same time in separate processes
    // do not delete each other's pictures.
    folder_ = std::filesystem::temp_directory_path() /
              ("tarvelle_sprites_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
    Write("red", kRedSvg);
    Write("quarters", kQuartersSvg);
    // Cut off in the middle of an attribute, so the file exists but cannot be parsed.
    Write("broken", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=");
    // A fatal failure in SetUp makes gtest skip the test body, so no test draws on a canvas that
    // failed to open. TearDown still runs and removes the folder.
    ASSERT_TRUE(canvas.Ok());
    canvas.SetImageFolder(folder_);
    canvas.Clear(engine::colors::Black);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the canvas looks for it.
  void Write(const std::string& name, const char* text) { std::ofstream(folder_ / (name + ".svg")) << text; }

  // A sprite of that picture and size drawn at the screen centre (pixel 270, 480).
  static engine::Sprite Picture(const std::string& image, Vec2 size = {400, 400}) {
    engine::Sprite s;
    s.image = image;
    s.size = size;
    return s;
  }
  // Push and pop stay paired here, so one drawing's transform cannot leak into the next.
  void DrawAtCentre(const engine::Sprite& s, float degrees = 0, Vec2 scale = {1, 1}) {
    canvas.PushTransform({540, 960}, degrees, scale);
    s.Draw(canvas);
    canvas.PopTransform();
  }

  std::filesystem::path folder_;
  Canvas canvas;  // 540 x 960: half a world unit per pixel
};

// A drifting texture repeats inside its sprite: half a turn swaps the halves,
// whole turns change nothing, and nothing shows outside the sprite.
TEST_F(SpriteImageTest, TextureOffsetRepeatsInsideTheSprite) {
  struct Case {
    Vec2 offset;
    Rgba8 topLeft, topRight, bottomLeft, bottomRight;  // 50 px from the centre
  };
  // Offsets are fractions of the picture. Pixel 220 lies 50 px into the 200 px sprite, at 0.25;
  // half a turn in either direction lands on 0.75, the blue half. 1.5 leaves the same half turn,
  // and 3 or -2 leave none.
  const Case cases[] = {
      {{0.5f, 0}, kBlue, kImageRed, kWhite, kGreen},   {{1.5f, 0}, kBlue, kImageRed, kWhite, kGreen},
      {{-0.5f, 0}, kBlue, kImageRed, kWhite, kGreen},  {{0, 0.5f}, kGreen, kWhite, kImageRed, kBlue},
      {{0.5f, 0.5f}, kWhite, kGreen, kBlue, kImageRed}, {{3, -2}, kImageRed, kBlue, kGreen, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << "," << c.offset.y);
    canvas.Clear(engine::colors::Black);
    engine::Sprite s = Picture("quarters");
    s.textureOffset = c.offset;
    DrawAtCentre(s);
    EXPECT_EQ(canvas.Pixel(220, 430), c.topLeft);
    EXPECT_EQ(canvas.Pixel(320, 430), c.topRight);
    EXPECT_EQ(canvas.Pixel(220, 530), c.bottomLeft);
    EXPECT_EQ(canvas.Pixel(320, 530), c.bottomRight);
    // Four points, each 5 px beyond one edge, where a shifted texture would show if it were moved
    // rather than wrapped.
    for (auto [x, y] : {std::pair{165, 480}, {375, 480}, {270, 375}, {270, 585}})
      EXPECT_EQ(canvas.Pixel(x, y), kImageBlack) << x << "," << y;
  }
}

TEST_F(SpriteImageTest, PictureFollowsTheTransform) {
  struct Case {
    const char* name;
    float degrees;
    Vec2 scale;
    Rgba8 topLeft, topRight, bottomLeft, bottomRight;  // 50 px from the centre
  };
  // A positive angle turns anticlockwise on screen: after 90 degrees the red quarter has gone from
  // top left to bottom left.
  const Case cases[] = {
      {"upright", 0, {1, 1}, kImageRed, kBlue, kGreen, kWhite},
      {"flipped left to right", 0, {-1, 1}, kBlue, kImageRed, kWhite, kGreen},
      {"flipped upside down", 0, {1, -1}, kGreen, kWhite, kImageRed, kBlue},
      {"a quarter turn", 90, {1, 1}, kBlue, kWhite, kImageRed, kGreen},
      {"doubled", 0, {2, 2}, kImageRed, kBlue, kGreen, kWhite},
      {"squashed to a sliver", 0, {0.3f, 1}, kImageRed, kBlue, kGreen, kWhite},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    canvas.Clear(engine::colors::Black);
    // At scale 0.3 the picture is 60 px wide and each quarter 30, so the probes move in to 7.5 px
    // from the centre. The absolute value keeps the distance positive for flips, and the cap keeps
    // it at 25 when doubled.
    const float half = 25 * std::min(1.0f, std::fabs(tc.scale.x));  // inside the quarter, however narrow
    DrawAtCentre(Picture("quarters"), tc.degrees, tc.scale);
    EXPECT_EQ(canvas.Pixel(static_cast<int>(270 - half), 430), tc.topLeft);
    EXPECT_EQ(canvas.Pixel(static_cast<int>(270 + half), 430), tc.topRight);
    EXPECT_EQ(canvas.Pixel(static_cast<int>(270 - half), 530), tc.bottomLeft);
    EXPECT_EQ(canvas.Pixel(static_cast<int>(270 + half), 530), tc.bottomRight);
  }
  // Stretched and half off the left edge: the part on the canvas keeps its place.
  canvas.Clear(engine::colors::Black);
  canvas.PushTransform({0, 960}, 0, {1.3f, 1.3f});
  Picture("quarters").Draw(canvas);  // 260 px across, centred on the edge
  canvas.PopTransform();
  // Only the right half is on the canvas, from pixel 0 to 130, so both probes must show right-hand
  // colours. Fitting the whole picture into the visible part would move the boundary between the
  // halves to this column.
  EXPECT_EQ(canvas.Pixel(65, 415), kBlue);
  EXPECT_EQ(canvas.Pixel(65, 545), kWhite);
  EXPECT_EQ(canvas.Pixel(136, 480), kImageBlack);
  // The picture covers its size and nothing beyond: 400 units are 200 px.
  canvas.Clear(engine::colors::Black);
  DrawAtCentre(Picture("red"));
  // The probes sit one or two pixels inside the corners and two or three outside the edges, which
  // leaves room for rounding at the border.
  EXPECT_EQ(canvas.Pixel(171, 381), kImageRed);
  EXPECT_EQ(canvas.Pixel(368, 578), kImageRed);
  EXPECT_EQ(canvas.Pixel(168, 480), kImageBlack);
  EXPECT_EQ(canvas.Pixel(372, 480), kImageBlack);
  EXPECT_EQ(canvas.Pixel(270, 377), kImageBlack);
}

TEST_F(SpriteImageTest, SceneDataNamesThePictureAndItsFade) {
  engine::Sprite s;
  s.Configure(nlohmann::json::parse(R"({"image": "red", "size": [200, 200], "color": "#ffffff80", "label": "GOLD"})"));
  EXPECT_EQ(s.image, "red");
  DrawAtCentre(s);
  const Rgba8 half = canvas.Pixel(270, 480);
  EXPECT_NEAR(half.r, 128, 3);
  EXPECT_EQ(half.g, 0);
  EXPECT_EQ(half.b, 0);

  // Alpha 0 hides the picture; it does not bring back the stand-in either.
  canvas.Clear(engine::colors::Black);
  s.color = engine::WithAlpha(engine::colors::White, 0);
  DrawAtCentre(s);
  DrawAtCentre(s, 30);
  EXPECT_EQ(canvas.Pixel(270, 480), kImageBlack);
  EXPECT_EQ(canvas.Pixel(250, 460), kImageBlack);

  // A turned picture fades the same way.
  s.color = engine::WithAlpha(engine::colors::White, 0.5f);
  // No clear is needed: the draws at alpha 0 left the canvas black, so this one again blends red
  // with black.
  DrawAtCentre(s, 30);
  EXPECT_NEAR(canvas.Pixel(270, 480).r, 128, 3);
}

TEST_F(SpriteImageTest, FillAmountClipsThePicture) {
  struct Case {
    const char* name;
    bool vertical;
    Vec2 scale;
    float degrees;
    std::vector<std::pair<int, int>> shown, hidden;
  };
  // The 400-unit picture spans pixels 170..370 across and 380..580 down; fill 0.25.
  const std::vector<Case> cases = {
      {"across from the left", false, {1, 1}, 0, {{175, 480}, {215, 400}}, {{225, 480}, {360, 480}}},
      {"up from the bottom", true, {1, 1}, 0, {{270, 575}, {200, 535}}, {{270, 525}, {270, 390}}},
      {"flipped: from the picture's own left", false, {-1, 1}, 0, {{365, 480}, {325, 480}}, {{315, 480}, {180, 480}}},
      {"turned a quarter: the left is now the bottom", false, {1, 1}, 90, {{270, 575}}, {{270, 525}, {270, 390}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    canvas.Clear(engine::colors::Black);
    engine::Sprite s = Picture("red");
    // A quarter of 200 px is 50 px. From the left that is columns 170 to 220, so 215 is filled and
    // 225 is not; upwards it is rows 530 to 580, with 535 and 525 on either side. Flips and turns
    // carry the filled part along with the picture.
    s.SetFillAmount(0.25f);
    s.fillVertical = tc.vertical;
    DrawAtCentre(s, tc.degrees, tc.scale);
    for (auto [x, y] : tc.shown) EXPECT_EQ(canvas.Pixel(x, y), kImageRed) << x << "," << y;
    for (auto [x, y] : tc.hidden) EXPECT_EQ(canvas.Pixel(x, y), kImageBlack) << x << "," << y;
  }
  canvas.Clear(engine::colors::Black);
  engine::Sprite empty = Picture("red");
  empty.SetFillAmount(0);
  DrawAtCentre(empty);
  // Two pixels inside the left edge, where a fill that left even a thin strip would show.
  EXPECT_EQ(canvas.Pixel(172, 480), kImageBlack);
}

// The cache tells pictures apart by name and exact pixel size: the same request returns the same
// texture, and one pixel more in width costs a new render.
TEST_F(SpriteImageTest, RendersOncePerSizeAndStaysBounded) {
  SDL_Texture* first = canvas.ImageTexture("red", 64, 48);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(canvas.ImageTexture("red", 64, 48), first);
  EXPECT_EQ(canvas.ImageRenders(), 1u);
  EXPECT_NE(canvas.ImageTexture("red", 65, 48), first);
  EXPECT_EQ(canvas.ImageRenders(), 2u);

  // Frames of a still sprite reuse its picture; a small scale tween renders a few sizes, not one a frame.
  const std::size_t before = canvas.ImageRenders();
  for (int frame = 0; frame < 30; ++frame) DrawAtCentre(Picture("quarters", {300, 300}));
  EXPECT_EQ(canvas.ImageRenders(), before + 1);
  // The scale grows from 1 to 1.087, taking the picture from 150 to about 163 px. The bound allows
  // two renders beyond the first size, so neighbouring sizes must share a texture.
  for (int frame = 0; frame < 30; ++frame) DrawAtCentre(Picture("quarters", {300, 300}), 0, {1 + frame * 0.003f, 1 + frame * 0.003f});
  EXPECT_LE(canvas.ImageRenders(), before + 3);

  // Hundreds of sizes later the oldest picture was let go and renders again.
  for (int w = 1; w <= 400; ++w) canvas.ImageTexture("red", w, 3);
  const std::size_t renders = canvas.ImageRenders();
  canvas.ImageTexture("red", 64, 48);
  // Compares the count and not the pointer: first may refer to a texture already destroyed, and a
  // new one could have the same address.
  EXPECT_EQ(canvas.ImageRenders(), renders + 1);
}

TEST_F(SpriteImageTest, PictureThatCannotBeDrawnFallsBackAndLogsOnce) {
  struct Case {
    const char* image;
    const char* logged;
  };
  // A missing file, a file that does not parse, and a name that leads out of the image folder all
  // take the same fallback. The quotes around 'broken' narrow the search to lines that quote the
  // name.
  const Case cases[] = {{"noSuchPicture", "noSuchPicture"}, {"broken", "'broken'"}, {"../sprites/red", "../sprites/red"}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.image);
    // Made anew for each case, so lines logged for the previous picture are not counted.
    LogLines log;
    engine::Sprite s = Picture(tc.image, {200, 200});
    s.color = engine::Hex(0x00FF00);
    // Five attempts with one log line require the failure to be remembered; trying and logging
    // again each frame would give five.
    for (int frame = 0; frame < 5; ++frame) {
      canvas.Clear(engine::colors::Black);
      DrawAtCentre(s);
    }
    EXPECT_EQ(canvas.Pixel(270, 480), kGreen) << "the stand-in shape";
    EXPECT_EQ(log.Mentioning(tc.logged), 1);
  }
}

}  // namespace
