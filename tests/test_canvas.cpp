/*
 * Draws on an off-screen canvas in world units and reads single pixels back to see where the ink
 * fell. World y points up from the bottom-left corner while pixel y points down from the top, so
 * most expected values come from converting between the two. Shapes are checked with pixels just
 * inside and just outside their edges, text by the bounding box of its ink, and saved pictures by
 * decoding the file again. Canvases that cannot be created and badly written colour strings are
 * covered at the end.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/colors.h"

using engine::Align;
using engine::Canvas;
using engine::Rgba8;
using engine::VAlign;
using engine::Vec2;

namespace {

constexpr Rgba8 kInk{255, 0, 0, 255};
constexpr Rgba8 kBackground{0, 0, 0, 255};
// Opaque red, so a fully covered pixel reads back as exactly kInk.
const engine::Color kRed{1, 0, 0, 1};

struct Box {
  // The minimums start at the largest int and the maximums at -1, so the first inked pixel sets
  // all four. Pixel positions are never negative, which lets a maxX of -1 stand for no ink at all.
  int minX = std::numeric_limits<int>::max(), minY = std::numeric_limits<int>::max(), maxX = -1, maxY = -1;
  bool Empty() const { return maxX < 0; }
};

// Bounding box of every pixel that is not the background.
Box InkBox(Canvas& canvas) {
  Box b;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (!(canvas.Pixel(x, y) == kBackground)) {
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
      }
  return b;
}

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas.Ok());
    canvas.Clear(engine::colors::Black);
  }
  Canvas canvas;  // 540 x 960: half a world unit per pixel
};

// On the default canvas world (x, y) falls on pixel (x / 2, 960 - y / 2). The rect from (0, 0)
// sized 200 by 100 thus covers columns 0 to 100 and rows 910 to 960: (98, 912) is inked and (50,
// 905) is clear.
struct ShapeCase {
  const char* name;
  std::function<void(Canvas&)> draw;
  std::vector<std::pair<int, int>> inked;  // surface pixels, y down
  std::vector<std::pair<int, int>> clear;
};

TEST_F(CanvasTest, ShapesLandWhereTheWorldPutsThem) {
  const std::vector<ShapeCase> cases = {
      {"rect at the world origin is bottom-left",
       [](Canvas& c) { c.FillRect({0, 0, 200, 100}, kRed); },
       {{1, 958}, {98, 912}},
       {{50, 905}, {103, 935}, {50, 5}}},
      {"negative size rect",
       [](Canvas& c) { c.FillRect({200, 100, -200, -100}, kRed); },
       {{50, 935}},
       {{50, 905}}},
      {"circle",
       [](Canvas& c) { c.FillCircle({540, 1500}, 100, kRed); },
       {{270, 210}, {315, 210}, {270, 255}},
       {{270, 265}, {308, 248}}},
      {"round rect leaves its corners",
       [](Canvas& c) { c.FillRoundRect({100, 100, 400, 200}, 100, kRed); },
       {{150, 860}, {60, 860}, {150, 815}},
       {{52, 812}, {248, 908}, {40, 860}}},
      {"stroke stays inside the rect",
       [](Canvas& c) { c.StrokeRect({200, 200, 400, 400}, 20, kRed); },
       {{101, 760}, {298, 760}, {200, 661}, {200, 858}},
       {{200, 760}, {98, 760}, {200, 862}}},
      {"concave polygon keeps its notch",
       [](Canvas& c) {
         // An L shape. Pixel (150, 310) is world (300, 1300), inside the bounding box but in the
         // notch, so a fill that treated the outline as convex would ink it.
         const Vec2 ell[] = {{400, 1100}, {100, 1100}, {100, 1400}, {0, 1400}, {0, 1000}, {400, 1000}};
         c.FillPolygon(ell, kRed);
       },
       {{25, 310}, {150, 435}, {25, 435}},
       {{150, 310}, {100, 400}}},
      {"line",
       [](Canvas& c) { c.Line({100, 1800}, {900, 1800}, 20, kRed); },
       {{250, 60}, {60, 58}},
       {{250, 70}, {40, 60}, {460, 60}}},
      {"camera moved up a screen",
       [](Canvas& c) {
         // The second argument is half the visible height: 960 around y 2880 shows 1920 to 3840,
         // which puts this rect on the bottom 50 rows.
         c.SetCamera({540, 2880}, 960);
         c.FillRect({0, 1920, 1080, 100}, kRed);
       },
       {{270, 955}, {270, 912}},
       {{270, 905}}},
      {"camera zoomed out twice",
       [](Canvas& c) {
         // Twice the half height makes a pixel four units wide, so the 200-unit square shrinks to
         // 50 pixels, columns 270 to 320 and rows 430 to 480.
         c.SetCamera({540, 960}, 1920);
         c.FillRect({540, 960, 200, 200}, kRed);
       },
       {{271, 478}, {318, 432}},
       {{323, 470}, {267, 470}, {290, 427}}},
      {"rotated a quarter turn",
       [](Canvas& c) {
         // Positive angles turn counter-clockwise. The bar along +x now points up, covering
         // columns 260 to 280 and rows 330 to 480, and pixel (350, 478), where it would lie
         // unturned, stays clear.
         c.PushTransform({540, 960}, 90);
         c.FillRect({0, -20, 300, 40}, kRed);
         c.PopTransform();
       },
       {{270, 400}, {262, 340}},
       {{350, 478}, {290, 400}}},
      {"scaled and flipped",
       [](Canvas& c) {
         // The negative x scale mirrors the square to the left of the pivot, and the factor 2
         // makes it 200 units wide: columns 170 to 270.
         c.PushTransform({540, 960}, 0, {-2, 2});
         c.FillRect({0, 0, 100, 100}, kRed);
         c.PopTransform();
       },
       {{220, 430}, {172, 382}},
       {{320, 430}, {220, 490}}},
      {"nested transforms compose and pop",
       [](Canvas& c) {
         c.PushTransform({540, 960}, 0, {2, 2});
         // The inner offset is scaled by the outer transform: 100 becomes 200, so the inner origin
         // sits at world x 740. Applied in the other order the bar would land elsewhere.
         c.PushTransform({100, 0}, 90);
         c.FillRect({0, 0, 50, 10}, kRed);  // world x 720..740, y 960..1060
         c.PopTransform();
         c.PopTransform();
         c.FillRect({0, 0, 20, 20}, kRed);  // back to plain world units
       },
       {{365, 460}, {361, 432}, {5, 955}},
       {{355, 460}, {375, 460}, {365, 425}, {15, 955}}},
      {"shape far off screen is skipped",
       [](Canvas& c) { c.FillCircle({5000, 5000}, 100, kRed); },
       {},
       {{270, 480}}},
      {"huge rect still covers the screen",
       [](Canvas& c) { c.FillRect({-1e9f, -1e9f, 2e9f, 2e9f}, kRed); },
       {{0, 0}, {539, 959}, {270, 480}},
       {}},
      {"huge slanted triangle keeps its edge",
       [](Canvas& c) {
         // Everything with x + y < 1500 in world units.
         const Vec2 tri[] = {{-1e5f, 1500 + 1e5f}, {-1e5f, -1e5f}, {1500 + 1e5f, -1e5f}};
         // Pixel (250, 560) is world (500, 800) with sum 1300, so it is inked; (400, 560) is (800,
         // 800) with sum 1600, so it is clear. The corners lie far off screen, and clipping must
         // not shift the slanted edge.
         c.FillPolygon(tri, kRed);
       },
       {{250, 560}, {350, 610}, {0, 959}},
       {{400, 560}, {500, 460}, {539, 0}}},
      {"non-finite input draws nothing",
       [](Canvas& c) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         c.FillRect({nan, 0, 100, 100}, kRed);
         c.FillCircle({540, 960}, nan, kRed);
         c.Line({0, 0}, {nan, 5}, 10, kRed);
         const Vec2 tri[] = {{0, 0}, {nan, 0}, {0, 500}};
         c.FillPolygon(tri, kRed);
         c.SetCamera({nan, 0}, 960);  // ignored: the camera stays put
         // Proves that the canvas still draws after the bad calls and that the view has not moved:
         // the square lands on the bottom-left 10 pixels as usual.
         c.FillRect({0, 0, 20, 20}, kRed);
       },
       {{5, 955}},
       {{270, 480}, {25, 955}}},
  };
  for (const ShapeCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case gets a canvas of its own, because a camera set by one case would otherwise carry
    // over into the next.
    Canvas c;
    c.Clear(engine::colors::Black);
    tc.draw(c);
    for (auto [x, y] : tc.inked) EXPECT_EQ(c.Pixel(x, y), kInk) << "inked " << x << "," << y;
    for (auto [x, y] : tc.clear) EXPECT_EQ(c.Pixel(x, y), kBackground) << "clear " << x << "," << y;
  }
}

TEST_F(CanvasTest, TranslucentShapesBlend) {
  canvas.Clear(engine::colors::White);
  canvas.FillRect({0, 0, 1080, 1920}, engine::WithAlpha(engine::colors::Black, 0.5f));
  // The band is 20 pixels wide inside columns 50 to 250 and rows 710 to 910. Half black over the
  // earlier 128 gives 64; a corner painted twice would drop to about 32.
  canvas.StrokeRect({100, 100, 400, 400}, 40, engine::WithAlpha(engine::colors::Black, 0.5f));
  const Rgba8 once = canvas.Pixel(10, 10);
  EXPECT_NEAR(once.r, 128, 3);
  EXPECT_GE(once.a, 250);  // SDL's blend rounds the destination alpha a little
  // The stroke bands must not overlap at the corners, or the corner turns darker.
  EXPECT_EQ(canvas.Pixel(52, 908), canvas.Pixel(150, 908));
  EXPECT_NEAR(canvas.Pixel(52, 908).r, 64, 3);
}

TEST_F(CanvasTest, TextIsAnchoredAsAligned) {
  struct Case {
    Align h;
    VAlign v;
  };
  const Case cases[] = {{Align::Left, VAlign::Bottom},  {Align::Center, VAlign::Middle}, {Align::Right, VAlign::Top},
                        {Align::Left, VAlign::Top},     {Align::Right, VAlign::Bottom}, {Align::Center, VAlign::Top}};
  const int ax = 270, ay = 480;  // world (540, 960)
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "h " << static_cast<int>(tc.h) << " v " << static_cast<int>(tc.v));
    // Without clearing, the ink box would also take in the text of earlier cases.
    canvas.Clear(engine::colors::Black);
    canvas.Text("HH", {540, 960}, 100, engine::colors::White, tc.h, tc.v);
    const Box b = InkBox(canvas);
    ASSERT_FALSE(b.Empty());
    // 100 world units is a 50 px font: capitals stand about 36 px tall.
    EXPECT_GT(b.maxY - b.minY, 30);
    EXPECT_LT(b.maxY - b.minY, 45);
    switch (tc.h) {
      // The ink may start a few pixels away from the anchor, since glyphs carry some blank space
      // at their sides; 10 pixels are allowed for it.
      case Align::Left: EXPECT_GE(b.minX, ax - 1); EXPECT_LE(b.minX, ax + 10); break;
      case Align::Right: EXPECT_LE(b.maxX, ax + 1); EXPECT_GE(b.maxX, ax - 10); break;
      case Align::Center: EXPECT_LT(std::abs((b.minX + b.maxX) / 2 - ax), 3); break;
    }
    switch (tc.v) {
      // Alignment goes by the line's box and not by the capitals, which leaves blank room above
      // and below them. That is why up to 20 pixels are allowed here.
      case VAlign::Top: EXPECT_GE(b.minY, ay); EXPECT_LE(b.minY, ay + 20); break;
      case VAlign::Bottom: EXPECT_LE(b.maxY, ay); EXPECT_GE(b.maxY, ay - 20); break;
      case VAlign::Middle: EXPECT_LT(b.minY, ay); EXPECT_GT(b.maxY, ay); break;
    }
  }
}

TEST_F(CanvasTest, TextDrawsCyrillicBoldRotatedAndFaded) {
  canvas.Text("Привет, остров", {540, 1500}, 80, engine::colors::White);
  const Box cyr = InkBox(canvas);
  ASSERT_FALSE(cyr.Empty());
  // World y 1500 is pixel row 210, so all of this label has to end above the middle row.
  EXPECT_LT(cyr.maxY, 480);

  canvas.Clear(engine::colors::Black);
  canvas.Text("Gold", {540, 960}, 80, engine::colors::White, Align::Center, VAlign::Middle, engine::FontFace::Bold);
  EXPECT_FALSE(InkBox(canvas).Empty());

  // A quarter turn makes a wide label tall.
  canvas.Clear(engine::colors::Black);
  canvas.PushTransform({540, 960}, 90);
  canvas.Text("WWWWWW", {0, 0}, 80, engine::colors::White);
  canvas.PopTransform();
  const Box turned = InkBox(canvas);
  ASSERT_FALSE(turned.Empty());
  EXPECT_GT(turned.maxY - turned.minY, 2 * (turned.maxX - turned.minX));

  // Fading reuses the glyphs and lowers their strength.
  canvas.Clear(engine::colors::Black);
  canvas.Text("I", {540, 960}, 200, engine::colors::White);
  const std::uint8_t full = canvas.Pixel(270, 480).r;
  canvas.Clear(engine::colors::Black);
  canvas.Text("I", {540, 960}, 200, engine::WithAlpha(engine::colors::White, 0.5f));
  EXPECT_EQ(full, 255);
  // Half-transparent white over black comes to about 128.
  EXPECT_NEAR(canvas.Pixel(270, 480).r, 128, 2);
}

TEST_F(CanvasTest, MissingFontDrawsNothingAndOtherFaceStillWorks) {
  canvas.SetFontFile(engine::FontFace::Regular, "/nonexistent/NoSuchFont.ttf");
  // Drawn several times because the file fails to open on every attempt or is remembered as
  // failed; either way each call must return quietly.
  for (int i = 0; i < 3; ++i) canvas.Text("Tarvelle", {540, 960}, 80, engine::colors::White);
  EXPECT_TRUE(InkBox(canvas).Empty());
  canvas.Text("Tarvelle", {540, 960}, 80, engine::colors::White, Align::Center, VAlign::Middle, engine::FontFace::Bold);
  EXPECT_FALSE(InkBox(canvas).Empty());
}

TEST_F(CanvasTest, SavedPngDecodesWithSizeAndColours) {
  canvas.Clear(engine::Hex(0x123456));
  canvas.FillRect({0, 0, 200, 200}, engine::Hex(0xFF8000));
  const auto path = std::filesystem::temp_directory_path() / "tarvelle_canvas_test.png";
  // A picture left by an earlier run could otherwise be read in place of the one saved now.
  std::filesystem::remove(path);
  ASSERT_TRUE(canvas.SavePNG(path));

  SDL_Surface* loaded = IMG_Load(path.string().c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // RGBA32 puts the bytes in the order red, green, blue, alpha on any machine, which the reader
  // below depends on.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->w, 540);
  EXPECT_EQ(rgba->h, 960);
  auto at = [&](int x, int y) {
    // Rows are stepped by pitch, the true length of a row in bytes, because a surface may pad its
    // rows beyond width times 4.
    const auto* p = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
    return Rgba8{p[0], p[1], p[2], p[3]};
  };
  // Row 10 is near the top and shows the background, while row 950 lies in the square, which fills
  // rows 860 to 960.
  EXPECT_EQ(at(10, 10), (Rgba8{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(at(10, 950), (Rgba8{0xFF, 0x80, 0x00, 255}));
  SDL_FreeSurface(rgba);
  std::filesystem::remove(path);

  EXPECT_FALSE(canvas.SavePNG("/nonexistent/dir/shot.png"));
}

TEST(CanvasSetup, SizesAndUnusableCanvas) {
  Canvas big(1080, 1920);
  ASSERT_TRUE(big.Ok());
  // The canvas is as many pixels wide as the world is in units, so the 10-unit square covers rows
  // 1910 to 1920 and row 1905 stays clear.
  EXPECT_FLOAT_EQ(big.PixelsPerUnit(), 1.0f);
  big.Clear(engine::colors::Black);
  big.FillRect({0, 0, 10, 10}, kRed);
  EXPECT_EQ(big.Pixel(5, 1915), kInk);
  EXPECT_EQ(big.Pixel(5, 1905), kBackground);
  EXPECT_EQ(big.Surface()->w, 1080);

  for (auto [w, h] : {std::pair{0, 960}, std::pair{540, -1}}) {
    // A zero or negative side gives a canvas that is not Ok. Every call on it must still be
    // harmless: drawing does nothing, Pixel returns a default value and saving reports false.
    Canvas bad(w, h);
    EXPECT_FALSE(bad.Ok());
    bad.Clear(engine::colors::White);
    bad.FillRect({0, 0, 100, 100}, kRed);
    bad.Text("x", {0, 0}, 50, kRed);
    bad.PopTransform();  // unbalanced pop is ignored
    EXPECT_EQ(bad.Pixel(0, 0), Rgba8{});
    EXPECT_EQ(bad.Surface(), nullptr);
    EXPECT_FALSE(bad.SavePNG(std::filesystem::temp_directory_path() / "tarvelle_bad.png"));
  }
}

TEST(CanvasColor, ParsesAssetColourStrings) {
  struct Case {
    const char* text;
    bool ok;
    Rgba8 expected;
  };
  // Valid strings are a # followed by exactly six or eight hex digits of either case; with eight,
  // the last two are alpha, so 80 gives 128. The cases with a space or a minus sign have the right
  // length but must fail, although common number parsers would accept a leading sign.
  const Case cases[] = {
      {"#ff0000", true, {255, 0, 0, 255}},
      {"#00FF7f", true, {0, 255, 127, 255}},
      {"#AbCdEf", true, {0xAB, 0xCD, 0xEF, 255}},
      {"#00000080", true, {0, 0, 0, 128}},
      {"#ffffff00", true, {255, 255, 255, 0}},
      {"", false, {}},
      {"#", false, {}},
      {"ff0000", false, {}},
      {"#ff00", false, {}},
      {"#ff00000", false, {}},
      {"#ff0000ff0", false, {}},
      {"#gg0000", false, {}},
      {"#ff 000", false, {}},
      {"#-10000", false, {}},
      {" #ff0000", false, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const auto c = engine::ParseColor(tc.text);
    ASSERT_EQ(c.has_value(), tc.ok);
    // A rejected string yields no value, so there is nothing to compare and c must not be
    // dereferenced.
    if (tc.ok) {
      EXPECT_EQ(engine::ToRgba8(*c), tc.expected);
    }
  }
  // An alpha of 0.5 is 127.5 out of 255 and is rounded up to 128.
  EXPECT_EQ(engine::ToRgba8(engine::Hex(0x336699, 0.5f)), (Rgba8{0x33, 0x66, 0x99, 128}));
}

}  // namespace
