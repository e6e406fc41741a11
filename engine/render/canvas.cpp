/*
 * Draws shapes, text, SVG pictures and raster images into an in-memory RGBA surface through SDL's
 * software renderer, and saves it as PNG. A local point goes through the top of a transform stack,
 * then the camera, to a pixel with y running down. Shapes put pixel points into shared scratch
 * buffers, or rows of rectangles when unrotated, and a submit step hands them to SDL. Fonts, text
 * textures and rendered pictures sit in lists ordered by last use, with hash indexes into them,
 * and the oldest go when a limit is reached. Pushed transforms need matching pops.
 */
#include "engine/render/canvas.h"

#include "engine/jpeg.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <numbers>

#include "engine/log.h"
#include "engine/plain_file.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Starting paths for slots 0 and 1 of fontFiles_. Nothing is opened until FontFor needs a size,
// and SetFontFile can replace either path before or after that.
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Scale tweens produce a new pixel size most frames; these bound what that leaves behind.
constexpr std::size_t kMaxFonts = 32;
// Counts textures, not bytes. When the list is full, the text drawn longest ago is dropped from
// the back.
constexpr std::size_t kMaxTexts = 512;
// Larger text is drawn by stretching a texture of this size instead of a giant glyph surface.
constexpr int kMaxFontPx = 256;
// SDL's triangle filler computes areas in 32-bit fixed point and goes wrong once a
// triangle spans about 20000 px; shapes reaching further out are clipped to this band.
constexpr float kGuardPx = 2048.0f;
// Rendered pictures kept: a screen of sprites at a few sizes each, and a bound on memory.
constexpr std::size_t kMaxImages = 256;
// 96 MiB at four bytes a pixel: six pictures of the largest size, 2048 x 2048 at 16 MiB each, fill
// it.
constexpr std::size_t kMaxImageBytes = 96u << 20;
// Larger pictures are rendered at this size and stretched.
constexpr float kMaxImagePx = 2048.0f;
// Pixel densities are rounded up to steps of an eighth of an octave, so a scale
// tween renders a handful of sizes of a picture instead of one every frame.
constexpr float kImageStepsPerOctave = 8.0f;

// Maps 0..1 to a byte, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. Values out of range are
// held at the ends, so the cast cannot overflow.
std::uint8_t Channel(float v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Turns a negative size into the same area with a positive one: x 10, w -4 becomes x 6, w 4. The
// corner has to move before the sign is flipped.
Rect Normalised(Rect r) {
  if (r.w < 0) r.x += r.w, r.w = -r.w;
  if (r.h < 0) r.y += r.h, r.h = -r.h;
  return r;
}

bool Finite(Rect r) { return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h); }

// Twice the signed area of the triangle o, a, b. The sign tells which way the corner turns and
// flips with the y axis, so callers compare it with the sign of the whole outline.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Sutherland-Hodgman against the four sides of r.
std::vector<Vec2> ClipToRect(std::span<const Vec2> polygon, Rect r) {
  // Each pass swaps the last result into in and rebuilds out, so the four sides cut in turn. An
  // empty polygon stays empty, and each side can add a corner to a convex one: a triangle may come
  // back with seven.
  std::vector<Vec2> out(polygon.begin(), polygon.end()), in;
  const auto clip = [&](auto inside, auto cross) {
    in.swap(out);
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Vec2 a = in[i], b = in[(i + 1) % in.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      // cross runs only for an edge with its ends on different sides of the line, so the divisions
      // in atX and atY have a non-zero divisor.
      if (ia != ib) out.push_back(cross(a, b));
    }
  };
  const auto atX = [](Vec2 a, Vec2 b, float x) { return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  const auto atY = [](Vec2 a, Vec2 b, float y) { return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  const float x0 = r.x, x1 = r.x + r.w, y0 = r.y, y1 = r.y + r.h;
  clip([&](Vec2 p) { return p.x >= x0; }, [&](Vec2 a, Vec2 b) { return atX(a, b, x0); });
  clip([&](Vec2 p) { return p.x <= x1; }, [&](Vec2 a, Vec2 b) { return atX(a, b, x1); });
  clip([&](Vec2 p) { return p.y >= y0; }, [&](Vec2 a, Vec2 b) { return atY(a, b, y0); });
  clip([&](Vec2 p) { return p.y <= y1; }, [&](Vec2 a, Vec2 b) { return atY(a, b, y1); });
  return out;
}

// Segments for an arc so its chords stay about 3 px long.
int ArcSegments(float radiusPx, float turns, int minimum, int maximum) {
  // Arc length divided by 3: a radius of 30 px over a full turn is 188.5 px, so 62.8 rounds up to
  // 63 segments.
  const float n = std::ceil(2.0f * std::numbers::pi_v<float> * radiusPx * turns / 3.0f);
  // Written as a negated comparison so that NaN, like a zero or negative radius, gives the
  // minimum.
  if (!(n > static_cast<float>(minimum))) return minimum;
  return std::min(maximum, static_cast<int>(n));
}

void InitLibraries() {
  // The static initialiser runs once per process, however many canvases are made. A library that
  // fails to start is logged and the canvas is still built.
  static const bool done = [] {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(0) != 0) Log().warn("SDL_Init: {}", SDL_GetError());
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) Log().warn("IMG_Init png: {}", IMG_GetError());
    return true;
  }();
  (void)done;
}

}  // namespace

// Rounds exactly as the drawing calls do, so the result holds the byte values an opaque fill of
// this colour is submitted with.
Rgba8 ToRgba8(Color c) {
  const SDL_Color s = ToSdl(c);
  return {s.r, s.g, s.b, s.a};
}

// Doubling px leaves the low bit for the face, so the two faces at one size hash apart: 12 px
// gives 24 and 25.
std::size_t Canvas::KeyHash::operator()(const FontKey& k) const {
  return std::hash<int>()(k.px * 2 + static_cast<int>(k.face));
}

std::size_t Canvas::KeyHash::operator()(const ImageKey& k) const {
  // Multiplying the width by a large odd constant keeps swapped sizes apart: 64 x 32 and 32 x 64
  // of one name hash differently, which a plain sum would not do.
  return std::hash<std::string>()(k.name) ^ (static_cast<std::size_t>(k.w) * 0x9E3779B97F4A7C15ull + static_cast<std::size_t>(k.h));
}

std::size_t Canvas::KeyHash::operator()(const TextKey& k) const {
  std::size_t h = std::hash<std::string>()(k.text);
  // lineAlign is -1 for single lines, so one is added to bring it to zero or more before the cast
  // to an unsigned type.
  h ^= (static_cast<std::size_t>(k.rgb) << 1) + static_cast<std::size_t>(k.px) * 0x9E3779B97F4A7C15ull +
       static_cast<std::size_t>(k.face) * 3 + static_cast<std::size_t>(k.lineAlign + 1) +
       static_cast<std::size_t>(k.wrapPx) * 131 + (h << 6) + (h >> 2);
  return h;
}

// Composes so that a point goes through l first and then through this one, which is why a child
// goes on the right. With a parent of scale 2 at x 10 and a child at x 3, tx is 2 * 3 + 10 = 16.
Canvas::Affine Canvas::Affine::Then(const Affine& l) const {
  return {a * l.a + c * l.b, b * l.a + d * l.b, a * l.c + c * l.d, b * l.c + d * l.d, a * l.tx + c * l.ty + tx,
          b * l.tx + d * l.ty + ty};
}

// A failure before the renderer exists leaves surface_ and renderer_ null and the size unset. The
// drawing methods then return early through Ok() or an empty pixel span.
Canvas::Canvas(int widthPx, int heightPx) {
  InitLibraries();
  fontFiles_[0].path = kRegularFont;
  fontFiles_[1].path = kBoldFont;
  if (widthPx <= 0 || heightPx <= 0) {
    Log().error("canvas: bad size {}x{}", widthPx, heightPx);
    return;
  }
  // RGBA32 means the bytes lie in R, G, B, A order on any machine. Pixel reads them directly and
  // depends on this format.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, widthPx, heightPx, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface_) {
    Log().error("canvas: surface {}x{}: {}", widthPx, heightPx, SDL_GetError());
    return;
  }
  // The renderer draws straight into surface_, so the surface must outlive it.
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    Log().error("canvas: software renderer: {}", SDL_GetError());
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
    return;
  }
  // The size is stored once the renderer exists, and before SetCamera below, which divides by the
  // height.
  width_ = widthPx;
  height_ = heightPx;
  // Not fatal: without SDL_ttf shapes and pictures still draw, and FontFor returns null so text is
  // skipped.
  if (TTF_Init() == 0) {
    ttfReady_ = true;
  } else {
    Log().error("canvas: TTF_Init: {}", TTF_GetError());
  }
  // Applies the default camera again, because the scale depends on height_, which has just been
  // set.
  SetCamera(cameraCentre_, cameraHalfHeight_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The order matters: textures go before the renderer that made them, fonts before TTF_Quit, and
// the renderer before the surface it draws into. TTF_Quit is called only if TTF_Init succeeded,
// since SDL_ttf counts the pairs.
Canvas::~Canvas() {
  DropImages();
  for (auto& r : rasters_) SDL_DestroyTexture(r.texture);
  for (auto& [name, picture] : pictures_)
    if (picture.handle) g_object_unref(picture.handle);
  for (auto& t : texts_) SDL_DestroyTexture(t.texture);
  for (auto& f : fonts_) TTF_CloseFont(f.font);
  if (ttfReady_) TTF_Quit();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void Canvas::SetCamera(Vec2 centre, float halfHeight) {
  // A bad camera leaves the old one in place, so pixelsPerUnit_ does not become infinite, negative
  // or NaN through this call. The negated test also refuses a NaN half-height.
  if (!Finite(centre) || !(halfHeight > 0) || !std::isfinite(halfHeight)) {
    Log().warn("canvas: camera ({}, {}) half-height {} ignored", centre.x, centre.y, halfHeight);
    return;
  }
  cameraCentre_ = centre;
  cameraHalfHeight_ = halfHeight;
  // The scale comes from the height alone, so a wider canvas shows more world at the same size. A
  // height of 720 with a half-height of 5 gives 72 pixels per unit.
  pixelsPerUnit_ = height_ > 0 ? static_cast<float>(height_) / (2.0f * halfHeight) : 1.0f;
}

Vec2 Canvas::WorldToPixel(Vec2 world) const { return ToPixel(world); }

// The camera centre lands in the middle of the canvas, and y is subtracted because the world's y
// runs up. On 1280 x 720 at 72 pixels per unit, with the camera at the origin and no transform,
// (1, 1) becomes (712, 288).
Vec2 Canvas::ToPixel(Vec2 local) const {
  const Vec2 w = transforms_.back().Apply(local);
  return {(w.x - cameraCentre_.x) * pixelsPerUnit_ + static_cast<float>(width_) * 0.5f,
          static_cast<float>(height_) * 0.5f - (w.y - cameraCentre_.y) * pixelsPerUnit_};
}

// The square root of the area change, for lengths with no direction such as radii and line widths.
// A scale of (2, 8) gives 4, and a shear gives 1.
float Canvas::TransformScale() const {
  const Affine& t = transforms_.back();
  return std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
}

void Canvas::PushTransform(Vec2 origin, float degrees, Vec2 scale) {
  if (!Finite(origin) || !std::isfinite(degrees) || !Finite(scale)) {
    // Still push, so the caller's matching pop stays balanced; draw as the parent does.
    Log().warn("canvas: non-finite transform ignored");
    // Popping is left to the caller, who cannot tell that the transform was refused.
    transforms_.push_back(transforms_.back());
    return;
  }
  const float rad = degrees * std::numbers::pi_v<float> / 180.0f;
  const float cs = std::cos(rad), sn = std::sin(rad);
  // Scales first, then turns, then moves to origin. Zero degrees has a sine of exactly 0, which
  // keeps b and c at 0 and lets the fast unrotated paths run.
  const Affine local{cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, origin.x, origin.y};
  transforms_.push_back(transforms_.back().Then(local));
}

void Canvas::PushShear(float k, float baseY) {
  if (!std::isfinite(k) || !std::isfinite(baseY)) {
    Log().warn("canvas: non-finite transform ignored");
    transforms_.push_back(transforms_.back());
    return;
  }
  // Moves x by k * (y - baseY) and leaves y alone, so points on baseY stay put. With k 0.5 and
  // baseY 2, the point (0, 4) moves to x = 2 - 1 = 1.
  const Affine local{1, 0, k, 1, -k * baseY, 0};
  transforms_.push_back(transforms_.back().Then(local));
}

void Canvas::PopTransform() {
  // The bottom entry must stay, since ToPixel and the others read transforms_.back() without
  // checking for an empty stack.
  if (transforms_.size() <= 1) {
    Log().warn("canvas: PopTransform without PushTransform");
    return;
  }
  transforms_.pop_back();
}

void Canvas::Clear(Color c) {
  if (!Ok()) return;
  const SDL_Color s = ToSdl(c);
  // SDL_RenderClear ignores the blend mode, so a translucent colour replaces the old pixels
  // instead of mixing with them.
  SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
  SDL_RenderClear(renderer_);
  cleared_ = true;
  clearColor_ = c;
}

// Takes pixel positions from scratch_ and index triples from scratchIndex_, which the caller must
// have filled for this shape. The whole shape is dropped when it is transparent, lies off one side
// of the canvas or has a point that is not finite.
void Canvas::SubmitTriangles(Color c) {
  if (!Ok() || scratch_.size() < 3 || scratchIndex_.size() < 3) return;
  const SDL_Color s = ToSdl(c);
  if (s.a == 0) return;
  float minX = scratch_[0].x, maxX = minX, minY = scratch_[0].y, maxY = minY;
  for (const Vec2& p : scratch_) {
    // Checked before the bounds are updated, since comparisons with NaN are false and would let a
    // bad point slip past the tests below.
    if (!Finite(p)) return;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  if (maxX < 0 || maxY < 0 || minX > w || minY > h) return;
  vertices_.clear();
  const auto emit = [&](Vec2 p) { vertices_.push_back({{p.x, p.y}, s, {0, 0}}); };
  // For a 1280 x 720 canvas the band runs from -2048 to 3328 across and from -2048 to 2768 down.
  const Rect guard{-kGuardPx, -kGuardPx, w + 2 * kGuardPx, h + 2 * kGuardPx};
  const bool inGuard = minX >= guard.x && minY >= guard.y && maxX <= guard.x + guard.w && maxY <= guard.y + guard.h;
  if (inGuard) {
    for (const Vec2& p : scratch_) emit(p);
    indices_.assign(scratchIndex_.begin(), scratchIndex_.end());
  } else {
    // Cut each triangle down to the guard band, so SDL never sees far-off coordinates.
    indices_.clear();
    for (std::size_t t = 0; t + 2 < scratchIndex_.size(); t += 3) {
      Vec2 tri[3] = {scratch_[static_cast<std::size_t>(scratchIndex_[t])],
                     scratch_[static_cast<std::size_t>(scratchIndex_[t + 1])],
                     scratch_[static_cast<std::size_t>(scratchIndex_[t + 2])]};
      const auto piece = ClipToRect(tri, guard);
      // Cut pieces do not share corners, so each triangle's vertices are appended and its indices
      // start at base.
      const int base = static_cast<int>(vertices_.size());
      for (const Vec2& p : piece) emit(p);
      // A cut triangle is still convex, so a fan covers it: four corners with base 7 give 7, 8, 9
      // and 7, 9, 10. A piece with fewer than three corners adds no indices.
      for (int i = 1; i + 1 < static_cast<int>(piece.size()); ++i) indices_.insert(indices_.end(), {base, base + i, base + i + 1});
    }
    if (indices_.empty()) return;
  }
  // Opaque shapes skip blending: SDL's blended triangle path goes through a temporary surface.
  SDL_SetRenderDrawBlendMode(renderer_, s.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
}

// Joins point 0 to each following pair, so four points give 0 1 2 and 0 2 3. The outline must be
// convex or wholly visible from point 0, and it is not closed: a caller with a centre point must
// repeat its first rim point.
void Canvas::SubmitFan(Color c) {
  scratchIndex_.clear();
  for (int i = 1; i + 1 < static_cast<int>(scratch_.size()); ++i) {
    scratchIndex_.push_back(0);
    scratchIndex_.push_back(i);
    scratchIndex_.push_back(i + 1);
  }
  SubmitTriangles(c);
}

// An exact test on purpose: a flip passes, but a 180 degree turn leaves a tiny sine in b and c and
// takes the triangle path.
bool Canvas::AxisAligned() const {
  const Affine& t = transforms_.back();
  return t.b == 0 && t.c == 0;
}

// Fills the rectangles in rows_, which must not overlap or a translucent colour would blend twice.
// The list is left as it is, so each caller clears it before filling it.
void Canvas::SubmitRows(Color c) {
  const SDL_Color s = ToSdl(c);
  if (!Ok() || s.a == 0 || rows_.empty()) return;
  SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
  SDL_SetRenderDrawBlendMode(renderer_, s.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderFillRects(renderer_, rows_.data(), static_cast<int>(rows_.size()));
}

// Pixel edges rounded to whole pixels: a pixel is covered when its centre is inside.
bool Canvas::PixelSpan(float from, float to, int limit, int& lo, int& hi) {
  // NaN differs from itself, so this refuses it before the casts. Infinite edges pass and are held
  // in range by the clamp.
  if (!(from == from) || !(to == to)) return false;
  const float l = static_cast<float>(limit) + 1;
  // An edge may land one pixel outside the canvas, at -1 or limit + 1, so a caller that loops over
  // the span must clamp it again. From 2.4 to 5.6 gives 2 to 6, the pixels with centres 2.5 to
  // 5.5; from 3.1 to 3.4 gives an empty span and false.
  lo = static_cast<int>(std::round(std::clamp(std::min(from, to), -1.0f, l)));
  hi = static_cast<int>(std::round(std::clamp(std::max(from, to), -1.0f, l)));
  return hi > lo;
}

// The rectangle in the current transform's own units. Flips need no care here: PixelSpan sorts the
// edges, and the fan fills with either winding.
void Canvas::QuadLocal(Rect r, Color c) {
  if (AxisAligned()) {
    // SDL fills rects far faster than it rasterises triangles.
    const Vec2 a = ToPixel({r.x, r.y}), b = ToPixel({r.x + r.w, r.y + r.h});
    int x0, x1, y0, y1;
    // Cleared before the spans are tested, so a rectangle that covers no pixel centre leaves the
    // list empty and SubmitRows does nothing.
    rows_.clear();
    if (PixelSpan(a.x, b.x, width_, x0, x1) && PixelSpan(a.y, b.y, height_, y0, y1))
      rows_.push_back({x0, y0, x1 - x0, y1 - y0});
    SubmitRows(c);
    return;
  }
  scratch_.clear();
  scratch_.push_back(ToPixel({r.x, r.y}));
  scratch_.push_back(ToPixel({r.x + r.w, r.y}));
  scratch_.push_back(ToPixel({r.x + r.w, r.y + r.h}));
  scratch_.push_back(ToPixel({r.x, r.y + r.h}));
  SubmitFan(c);
}

void Canvas::FillRect(Rect r, Color c) {
  Drawn();
  if (!Finite(r)) return;
  QuadLocal(Normalised(r), c);
}

void Canvas::FillRoundRect(Rect r, float radius, Color c) {
  Drawn();
  if (!Finite(r) || !std::isfinite(radius)) return;
  r = Normalised(r);
  // Half the shorter side is the most that fits: a 10 x 4 rectangle asked for radius 3 gets 2, and
  // its short ends become half circles.
  radius = std::min(radius, std::min(r.w, r.h) * 0.5f);
  // Counted in pixels for a quarter turn. Up to a radius of about 1.9 px one segment is enough,
  // and the corner is then drawn square.
  const int segments = ArcSegments(radius * pixelsPerUnit_ * TransformScale(), 0.25f, 1, 16);
  if (radius <= 0 || segments <= 1) {
    QuadLocal(r, c);
    return;
  }
  // Corner centres counter-clockwise from lower-right, each with a quarter arc.
  const Vec2 centres[4] = {{r.x + r.w - radius, r.y + radius},
                           {r.x + r.w - radius, r.y + r.h - radius},
                           {r.x + radius, r.y + r.h - radius},
                           {r.x + radius, r.y + radius}};
  scratch_.clear();
  // The fan starts from the middle, from which the whole rounded outline is visible.
  scratch_.push_back(ToPixel({r.x + r.w * 0.5f, r.y + r.h * 0.5f}));
  for (int k = 0; k < 4; ++k) {
    // Corner k starts at k * 90 - 90 degrees, so the lower-right one runs from straight down to
    // straight right. The straight sides need no points of their own: they join the end of one arc
    // to the start of the next.
    const float start = static_cast<float>(k) * 0.5f * std::numbers::pi_v<float> - 0.5f * std::numbers::pi_v<float>;
    for (int i = 0; i <= segments; ++i) {
      const float t = start + 0.5f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
      scratch_.push_back(ToPixel({centres[k].x + radius * std::cos(t), centres[k].y + radius * std::sin(t)}));
    }
  }
  // Repeats the first rim point, index 1 after the centre, because SubmitFan does not join the
  // last point to it.
  scratch_.push_back(scratch_[1]);
  SubmitFan(c);
}

void Canvas::StrokeRect(Rect r, float width, Color c) {
  Drawn();
  if (!Finite(r) || !(width > 0) || !std::isfinite(width)) return;
  r = Normalised(r);
  // The outline lies inside r, so once two opposite bands would meet there is no hole left. A 10 x
  // 4 rectangle with width 2 is filled solid.
  if (width * 2 >= std::min(r.w, r.h)) {
    QuadLocal(r, c);
    return;
  }
  // Four bands that do not overlap, so a translucent outline has even alpha.
  QuadLocal({r.x, r.y, r.w, width}, c);
  QuadLocal({r.x, r.y + r.h - width, r.w, width}, c);
  // The side bands leave out the rows taken by the other two. For 10 x 6 with width 1 there are
  // two bands of 10 x 1 and two of 1 x 4.
  QuadLocal({r.x, r.y + width, width, r.h - 2 * width}, c);
  QuadLocal({r.x + r.w - width, r.y + width, width, r.h - 2 * width}, c);
}

void Canvas::FillCircle(Vec2 centre, float radius, Color c) {
  Drawn();
  if (!Finite(centre) || !(radius > 0) || !std::isfinite(radius)) return;
  if (AxisAligned()) {
    // Unrotated, the circle (an ellipse under uneven scale) is filled row by row, exactly.
    const Affine& t = transforms_.back();
    const Vec2 mid = ToPixel(centre);
    const float rx = std::fabs(radius * t.a) * pixelsPerUnit_, ry = std::fabs(radius * t.d) * pixelsPerUnit_;
    rows_.clear();
    int top, bottom;
    // A scale that flattens the circle ends here. A span that is not empty also means ry is above
    // zero, so the division below is sound.
    if (!(rx > 0) || !PixelSpan(mid.y - ry, mid.y + ry, height_, top, bottom)) return;
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y) {
      // Measures from the row's centre to the middle as a fraction of ry, and the ellipse equation
      // then gives the half-width. With mid.y 10, both radii 5 and row 12, dy is 0.5 and half is 5
      // * 0.866 = 4.33.
      const float dy = (static_cast<float>(y) + 0.5f - mid.y) / ry;
      // PixelSpan rounds, so a centre can still fall on or past the rim. Skipping it keeps the
      // square root's argument positive.
      if (dy * dy >= 1) continue;
      const float half = rx * std::sqrt(1 - dy * dy);
      int x0, x1;
      if (PixelSpan(mid.x - half, mid.x + half, width_, x0, x1)) rows_.push_back({x0, y, x1 - x0, 1});
    }
    SubmitRows(c);
    return;
  }
  // Between 12 and 256 sides; the upper limit is reached at a radius of about 122 px.
  const int segments = ArcSegments(radius * pixelsPerUnit_ * TransformScale(), 1.0f, 12, 256);
  scratch_.clear();
  scratch_.push_back(ToPixel(centre));
  for (int i = 0; i <= segments; ++i) {
    // The remainder makes the last point use angle 0 again, so the rim closes on exactly the first
    // point and no rounding gap is left.
    const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % segments) / static_cast<float>(segments);
    scratch_.push_back(ToPixel({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)}));
  }
  SubmitFan(c);
}

void Canvas::FillPolygon(std::span<const Vec2> points, Color c) {
  Drawn();
  if (points.size() < 3) return;
  scratch_.clear();
  for (const Vec2& p : points) {
    // One bad point drops the whole polygon. The partly filled scratch_ does not matter, as each
    // shape clears it first.
    if (!Finite(p)) return;
    scratch_.push_back(ToPixel(p));
  }
  const int n = static_cast<int>(scratch_.size());
  // Sums the cross products to twice the signed area. Multiplying later tests by its sign lets
  // outlines of either winding share the same code.
  float area = 0;
  for (int i = 0; i < n; ++i) area += Cross({0, 0}, scratch_[i], scratch_[(i + 1) % n]);
  const float sign = area < 0 ? -1.0f : 1.0f;
  bool convex = true;
  // Convex here means no corner turns against the outline's overall direction. Corners on a
  // straight edge give zero and are accepted.
  for (int i = 0; i < n && convex; ++i)
    convex = Cross(scratch_[i], scratch_[(i + 1) % n], scratch_[(i + 2) % n]) * sign >= 0;
  if (convex) {
    SubmitFan(c);
    return;
  }
  // Ear clipping; a self-crossing outline that runs out of ears is closed with a fan.
  std::vector<int> ring(static_cast<std::size_t>(n));
  // ring holds the corners not yet cut off, as indices into scratch_, so the points stay where
  // they are.
  for (int i = 0; i < n; ++i) ring[static_cast<std::size_t>(i)] = i;
  scratchIndex_.clear();
  // Each round cuts one corner or stops, so the loop ends. An L shape with six corners loses three
  // ears and leaves one last triangle, four in all. The work can grow with the cube of the corner
  // count, so long outlines are costly.
  while (ring.size() > 3) {
    const std::size_t m = ring.size();
    bool clipped = false;
    for (std::size_t i = 0; i < m && !clipped; ++i) {
      const int ip = ring[(i + m - 1) % m], ic = ring[i], in = ring[(i + 1) % m];
      const Vec2 a = scratch_[ip], b = scratch_[ic], cc = scratch_[in];
      // A corner that is flat or turns inwards cannot be an ear.
      if (Cross(a, b, cc) * sign <= 0) continue;
      bool inside = false;
      for (std::size_t j = 0; j < m && !inside; ++j) {
        const int q = ring[j];
        if (q == ip || q == ic || q == in) continue;
        const Vec2 p = scratch_[q];
        // The point is inside when it lies on the inner side of all three edges. A point exactly
        // on an edge counts too, and blocks the cut.
        inside = Cross(a, b, p) * sign >= 0 && Cross(b, cc, p) * sign >= 0 && Cross(cc, a, p) * sign >= 0;
      }
      if (inside) continue;
      // Drawn from the original indices, then the middle corner leaves the ring and its two
      // neighbours become adjacent.
      scratchIndex_.insert(scratchIndex_.end(), {ip, ic, in});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped) break;
  }
  // Three corners left give one triangle. After an early break the remaining corners are joined in
  // a fan from the first.
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) scratchIndex_.insert(scratchIndex_.end(), {ring[0], ring[i], ring[i + 1]});
  SubmitTriangles(c);
}

void Canvas::Line(Vec2 a, Vec2 b, float width, Color c) {
  Drawn();
  if (!Finite(a) || !Finite(b) || !(width > 0) || !std::isfinite(width)) return;
  const Vec2 pa = ToPixel(a), pb = ToPixel(b);
  // The direction is taken after the transform, so the stroke keeps square ends and an even width
  // under uneven scaling. Equal end points have no direction and draw nothing.
  const Vec2 d = pb - pa;
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(len > 0)) return;
  // At least a pixel wide, or thin lines vanish on the half-size canvas.
  const float half = std::max(1.0f, width * pixelsPerUnit_ * TransformScale()) * 0.5f;
  // A vector at right angles to the line and half its width long. From (0, 0) to (10, 0) with half
  // 1 it is (0, 1), so the quad spans y -1 to 1. The ends are flat and stop exactly at a and b.
  const Vec2 n{-d.y / len * half, d.x / len * half};
  scratch_.clear();
  scratch_.push_back(pa + n);
  scratch_.push_back(pb + n);
  scratch_.push_back(pb - n);
  scratch_.push_back(pa - n);
  SubmitFan(c);
}

// Drops every size of the old font and each text texture made with it; otherwise cached labels
// would go on showing the old letters.
void Canvas::SetFontFile(FontFace face, std::filesystem::path path) {
  for (auto it = fonts_.begin(); it != fonts_.end();) {
    if (it->key.face == face) {
      TTF_CloseFont(it->font);
      // The index entry goes first, because its key is read from the list node that the next line
      // destroys.
      fontIndex_.erase(it->key);
      it = fonts_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->key.face == face) {
      SDL_DestroyTexture(it->texture);
      textIndex_.erase(it->key);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  FontFile& file = fontFiles_[static_cast<int>(face)];
  file.path = std::move(path);
  // Clearing the mark lets the next Text try to open the new file, even if the old one could not
  // be opened.
  file.failed = false;
  // Raised here and in SetImageFolder, where the same text or picture name starts to come from
  // another file.
  ++generation_;
}

TTF_Font* Canvas::FontFor(FontFace face, int px) {
  const FontKey key{face, px};
  if (auto found = fontIndex_.find(key); found != fontIndex_.end()) {
    // Moves the font to the front as the latest used. splice keeps list iterators valid, so the
    // index needs no change.
    fonts_.splice(fonts_.begin(), fonts_, found->second);
    return found->second->font;
  }
  FontFile& file = fontFiles_[static_cast<int>(face)];
  // One failed open marks the whole face, so a missing file is logged once and not tried again
  // each frame. Sizes already open are still served by the lookup above.
  if (!ttfReady_ || file.failed) return nullptr;
  TTF_Font* font = TTF_OpenFont(file.path.string().c_str(), px);
  if (!font) {
    Log().error("canvas: font {} not opened ({}); text is not drawn", file.path.string(), TTF_GetError());
    file.failed = true;
    return nullptr;
  }
  // The back of the list is the font used longest ago. Its index entry must go before the node
  // that holds the key.
  if (fonts_.size() >= kMaxFonts) {
    TTF_CloseFont(fonts_.back().font);
    fontIndex_.erase(fonts_.back().key);
    fonts_.pop_back();
  }
  fonts_.push_front({key, font});
  fontIndex_.emplace(key, fonts_.begin());
  return font;
}

// Returns a texture for the text, rendered on a miss and null on failure. The entry belongs to the
// cache and can be dropped by a later call that misses, so use it at once.
const Canvas::CachedText* Canvas::TextFor(std::string_view utf8, int px, Color c, FontFace face, Align h, int wrapPx) {
  const SDL_Color s = ToSdl(c);
  // The probe is a member so that lookups can reuse its string's memory instead of allocating. It
  // also gives the renderer below a terminated string, which a string_view need not be.
  probe_.text.assign(utf8);
  probe_.px = px;
  // Packs the colour as 0xRRGGBB, so pure red is 0xFF0000. Alpha is left out because Text applies
  // it while drawing, and a fading label can then reuse one texture.
  probe_.rgb = (static_cast<std::uint32_t>(s.r) << 16) | (static_cast<std::uint32_t>(s.g) << 8) | s.b;
  probe_.face = face;
  // Line alignment only matters between lines, so single lines share one entry.
  const bool multiLine = wrapPx > 0 || utf8.find('\n') != std::string_view::npos;
  probe_.lineAlign = multiLine ? static_cast<int>(h) : -1;
  probe_.wrapPx = wrapPx;
  if (auto found = textIndex_.find(probe_); found != textIndex_.end()) {
    texts_.splice(texts_.begin(), texts_, found->second);
    return &*found->second;
  }
  TTF_Font* font = FontFor(face, px);
  if (!font) return nullptr;
  // Set on every miss, since one open font serves texts of different alignment and keeps the last
  // setting.
  TTF_SetFontWrappedAlign(font, h == Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                : h == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                    : TTF_WRAPPED_ALIGN_CENTER);
  // Glyphs are rendered fully opaque, as the fade comes later. A wrap width of 0 breaks lines at
  // newlines only.
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended_Wrapped(font, probe_.text.c_str(), {s.r, s.g, s.b, 255},
                                                       static_cast<Uint32>(wrapPx));
  if (!glyphs) {
    Log().warn("canvas: text not rendered: {}", TTF_GetError());
    return nullptr;
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, glyphs);
  const int w = glyphs->w, hgt = glyphs->h;
  SDL_FreeSurface(glyphs);
  if (!texture) {
    Log().warn("canvas: text texture: {}", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  if (texts_.size() >= kMaxTexts) {
    SDL_DestroyTexture(texts_.back().texture);
    textIndex_.erase(texts_.back().key);
    texts_.pop_back();
  }
  texts_.push_front({probe_, texture, w, hgt});
  textIndex_.emplace(probe_, texts_.begin());
  return &texts_.front();
}

void Canvas::Text(std::string_view utf8, Vec2 anchor, float sizeWorld, Color c, Align h, VAlign v, FontFace face,
                  float wrapWorld) {
  Drawn();
  if (!Ok() || utf8.empty() || !Finite(anchor) || !(sizeWorld > 0) || !std::isfinite(sizeWorld)) return;
  const std::uint8_t alpha = ToSdl(c).a;
  if (alpha == 0) return;
  // The height asked for, in canvas pixels. The test below is negated so that NaN is refused
  // together with sizes under one pixel.
  const float pxf = sizeWorld * pixelsPerUnit_ * TransformScale();
  if (!(pxf >= 1.0f)) return;  // too small to read
  const int px = std::min(kMaxFontPx, static_cast<int>(std::lround(pxf)));
  // The wrap width is scaled to the font size really used, so the line breaks still fit when a
  // larger text is stretched from the 256 px limit. At size 1 and 20 px, a wrap of 10 units is 200
  // px. Zero, negative or infinite widths mean no wrapping.
  const int wrapPx = wrapWorld > 0 && std::isfinite(wrapWorld)
                         ? std::max(1, static_cast<int>(std::lround(wrapWorld * static_cast<float>(px) / sizeWorld)))
                         : 0;
  const CachedText* t = TextFor(utf8, px, c, face, h, wrapPx);
  if (!t) return;

  // Converts the texture's size back to local units, so the current transform places and stretches
  // it like any shape. Size 0.5 at 36 px gives 1/72 unit per texel.
  const float unitsPerTexel = sizeWorld / static_cast<float>(px);
  const float w = static_cast<float>(t->w) * unitsPerTexel, hgt = static_cast<float>(t->h) * unitsPerTexel;
  const float left = anchor.x - (h == Align::Left ? 0 : h == Align::Center ? w * 0.5f : w);
  const float bottom = anchor.y - (v == VAlign::Bottom ? 0 : v == VAlign::Middle ? hgt * 0.5f : hgt);
  // Corners run from top left, to top right, bottom right and bottom left, the order uv uses
  // below. The top is bottom + hgt because local y runs up.
  Vec2 corners[4] = {ToPixel({left, bottom + hgt}), ToPixel({left + w, bottom + hgt}), ToPixel({left + w, bottom}),
                     ToPixel({left, bottom})};
  const Affine& tr = transforms_.back();
  if (tr.b == 0 && tr.c == 0) {
    // Unrotated: snap to whole pixels so labels stay crisp.
    const float dx = std::round(corners[0].x) - corners[0].x, dy = std::round(corners[0].y) - corners[0].y;
    for (Vec2& p : corners) p = p + Vec2{dx, dy};
  }
  const float wpx = static_cast<float>(width_), hpx = static_cast<float>(height_);
  bool inGuard = true;
  for (const Vec2& p : corners) {
    inGuard = inGuard && p.x >= -kGuardPx && p.x <= wpx + kGuardPx && p.y >= -kGuardPx && p.y <= hpx + kGuardPx;
  }
  float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
  for (const Vec2& p : corners) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (maxX < 0 || maxY < 0 || minX > wpx || minY > hpx) return;
  // A label reaching past the guard band is too big to read; skip it rather than overflow SDL.
  if (!inGuard) return;
  const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // White vertices leave the texture's own colour unchanged, and their alpha carries the fade.
  vertices_.resize(4);
  for (int i = 0; i < 4; ++i)
    vertices_[static_cast<std::size_t>(i)] = {{corners[i].x, corners[i].y}, {255, 255, 255, alpha}, uv[i]};
  static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, t->texture, vertices_.data(), 4, kQuad, 6);
}

// Drops the rendered textures as well as the parsed documents. Forgetting the documents also
// forgets failed names, so they are looked for again in the new folder.
void Canvas::SetImageFolder(std::filesystem::path folder) {
  DropImages();
  for (auto& [name, picture] : pictures_)
    if (picture.handle) g_object_unref(picture.handle);
  pictures_.clear();
  imageFolder_ = std::move(folder);
  ++generation_;
}

// Empties the texture cache but keeps the parsed pictures. The list, the index that points into it
// and the byte count have to be reset together.
void Canvas::DropImages() {
  for (auto& i : images_) SDL_DestroyTexture(i.texture);
  images_.clear();
  imageIndex_.clear();
  imageBytes_ = 0;
}

// Loads each name once. The handle belongs to pictures_, so callers must not release it.
RsvgHandle* Canvas::PictureFor(const std::string& name) {
  if (auto found = pictures_.find(name); found != pictures_.end()) return found->second.handle;
  // The entry is made before anything can fail, so a bad name or missing file is remembered as a
  // null handle, and it is logged once rather than on every draw.
  Picture& picture = pictures_[name];
  // The name becomes part of a path below, so it is checked before the path is built.
  if (!Assets::PlainName(name)) {
    Log().error("sprite picture '{}' is not an asset name; showing its stand-in", name);
    return nullptr;
  }
  const std::filesystem::path folder = imageFolder_.empty() ? Assets::Root() / "sprites" : imageFolder_;
  const std::filesystem::path path = folder / (name + ".svg");
  GError* error = nullptr;
  picture.handle = rsvg_handle_new_from_file(path.string().c_str(), &error);
  if (!picture.handle) {
    Log().warn("sprite picture '{}' not loaded ({}); showing its stand-in", name, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  return picture.handle;
}

// Draws the document at exactly w x h and returns a new texture that the caller must destroy or
// cache. opaque is set once the pixels have been converted, so read it only after success.
SDL_Texture* Canvas::RenderPicture(RsvgHandle* handle, const std::string& name, int w, int h, bool& opaque) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    Log().warn("sprite picture '{}': no {}x{} surface", name, w, h);
    cairo_surface_destroy(target);
    return nullptr;
  }
  // The document is stretched over the whole texture: the sprite's size decides the shape.
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength lw{}, lh{};
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &viewBox);
  // If the document gives no usable size, it is taken to be as large as the texture and the scale
  // below becomes 1. A view box is preferred over a pixel size.
  double docW = w, docH = h;
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
    docW = viewBox.width, docH = viewBox.height;
  } else if (double pw = 0, ph = 0; rsvg_handle_get_intrinsic_size_in_pixels(handle, &pw, &ph) && pw > 0 && ph > 0) {
    docW = pw, docH = ph;
  }
  cairo_t* cr = cairo_create(target);
  // Each axis has its own scale: a 200 x 100 document in a 64 x 64 texture is scaled by 0.32 and
  // 0.64.
  cairo_scale(cr, w / docW, h / docH);
  const RsvgRectangle viewport{0, 0, docW, docH};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  // Counts attempts, so a failed render is included.
  ++imageRenders_;
  if (!drawn) {
    Log().warn("sprite picture '{}' not rendered ({}); showing its stand-in", name, error ? error->message : "unknown error");
    g_clear_error(&error);
    cairo_surface_destroy(target);
    // Broken for good: forget the document so it is neither retried nor logged again.
    Picture& picture = pictures_[name];
    // This is the same object as handle, so the caller must not use it after a null return.
    // ImageFor returns at once in that case.
    if (picture.handle) g_object_unref(picture.handle);
    picture.handle = nullptr;
    return nullptr;
  }
  // Cairo keeps premultiplied native-endian ARGB; SDL blends straight RGBA like the canvas.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const auto* data = cairo_image_surface_get_data(target);
  // Rows may be padded, so each one is found by the stride in bytes and not by w * 4.
  const int stride = cairo_image_surface_get_stride(target);
  std::uint8_t* out = rgba.data();
  std::uint32_t alphaSeen = 0xFF;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x, out += 4) {
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      // Anding the alphas leaves 0xFF only when every pixel is fully opaque.
      alphaSeen &= a;
      // A clear pixel has no colour to recover, and dividing by its alpha would divide by zero.
      if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      const auto straight = [a](std::uint32_t c) {
        // Undoes the premultiplication with rounding: alpha 128 with a stored 64 gives (16320 +
        // 64) / 128 = 128. The limit of 255 stops a rounded value from wrapping in the byte.
        return static_cast<std::uint8_t>(a == 255 ? c : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[0] = straight((p >> 16) & 0xFF);
      out[1] = straight((p >> 8) & 0xFF);
      out[2] = straight(p & 0xFF);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(target);
  opaque = alphaSeen == 0xFF;
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  // SDL copies the pixels, so the local buffer may go afterwards. Its rows are tightly packed,
  // hence a pitch of w * 4.
  if (!texture || SDL_UpdateTexture(texture, nullptr, rgba.data(), w * 4) != 0) {
    Log().warn("sprite picture '{}': texture {}x{}: {}", name, w, h, SDL_GetError());
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return texture;
}

// The texture stays owned by the cache, and later pictures or a change of folder can destroy it,
// so do not keep or free it.
SDL_Texture* Canvas::ImageTexture(const std::string& name, int widthPx, int heightPx) {
  const CachedImage* image = ImageFor(name, widthPx, heightPx);
  return image ? image->texture : nullptr;
}

// Finds or renders a picture at an exact pixel size. Null stands for a size outside 1 to 2048, an
// unusable canvas or a picture that failed.
const Canvas::CachedImage* Canvas::ImageFor(const std::string& name, int widthPx, int heightPx) {
  if (!Ok() || widthPx <= 0 || heightPx <= 0 || static_cast<float>(widthPx) > kMaxImagePx ||
      static_cast<float>(heightPx) > kMaxImagePx)
    return nullptr;
  imageProbe_.name.assign(name);
  imageProbe_.w = widthPx;
  imageProbe_.h = heightPx;
  if (auto found = imageIndex_.find(imageProbe_); found != imageIndex_.end()) {
    images_.splice(images_.begin(), images_, found->second);
    return &*found->second;
  }
  RsvgHandle* handle = PictureFor(name);
  if (!handle) return nullptr;
  bool opaque = false;
  SDL_Texture* texture = RenderPicture(handle, name, widthPx, heightPx, opaque);
  if (!texture) return nullptr;
  // Neither PictureFor nor RenderPicture touches imageProbe_, so it still holds the key that was
  // looked up above.
  images_.push_front({imageProbe_, texture, opaque});
  imageIndex_.emplace(imageProbe_, images_.begin());
  imageBytes_ += static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx) * 4;
  // Either limit causes old pictures to be dropped. The size test keeps the new entry, whose
  // address is returned below. With 512 x 512 pictures at 1 MiB each, the 97th pushes out the one
  // used longest ago.
  while (images_.size() > 1 && (images_.size() > kMaxImages || imageBytes_ > kMaxImageBytes)) {
    const CachedImage& old = images_.back();
    imageBytes_ -= static_cast<std::size_t>(old.key.w) * static_cast<std::size_t>(old.key.h) * 4;
    SDL_DestroyTexture(old.texture);
    // old refers into the last node, so its key and texture must be used before pop_back.
    imageIndex_.erase(old.key);
    images_.pop_back();
  }
  return &images_.front();
}

// Reverses ToPixel: it undoes the camera first, then the transform by its inverse matrix. The
// transform must not be flat, since its determinant is the divisor; Image checks this before
// calling.
Vec2 Canvas::PixelToLocal(Vec2 pixel) const {
  const Vec2 world{(pixel.x - static_cast<float>(width_) * 0.5f) / pixelsPerUnit_ + cameraCentre_.x,
                   (static_cast<float>(height_) * 0.5f - pixel.y) / pixelsPerUnit_ + cameraCentre_.y};
  const Affine& t = transforms_.back();
  const float det = t.a * t.d - t.b * t.c;
  const float dx = world.x - t.tx, dy = world.y - t.ty;
  return {(t.d * dx - t.c * dy) / det, (t.a * dy - t.b * dx) / det};
}

// False means the picture was not drawn and the caller needs another way: it is invalid, the
// transform turns or flips it, or no texture could be made. True also covers cases with nothing to
// show, such as zero alpha or a place off the canvas.
bool Canvas::Raster(const std::shared_ptr<const engine::Image>& picture, Rect r, float alpha) {
  Drawn();
  if (!picture || !picture->Valid()) return false;
  const Affine& t = transforms_.back();
  if (!(t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0)) return false;
  if (!Ok() || !Finite(r)) return true;
  r = Normalised(r);
  const std::uint8_t a = Channel(alpha);
  if (a == 0 || !(r.w > 0) || !(r.h > 0)) return true;
  // Textures of pictures nobody holds any more go first.
  for (auto it = rasters_.begin(); it != rasters_.end();) {
    if (it->picture.expired()) {
      SDL_DestroyTexture(it->texture);
      it = rasters_.erase(it);
    } else {
      ++it;
    }
  }
  SDL_Texture* texture = nullptr;
  // The address alone is not enough, as a new picture can be allocated where an old one was.
  // Locking the weak reference confirms that it is the same object.
  for (auto it = rasters_.begin(); it != rasters_.end(); ++it)
    if (it->key == picture.get() && it->picture.lock() == picture) {
      texture = it->texture;
      rasters_.splice(rasters_.begin(), rasters_, it);
      break;
    }
  if (!texture) {
    // The surface borrows the picture's pixels, packed three bytes each with no row padding. It is
    // only read here, hence the const_cast, and it goes as soon as the texture has its own copy.
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture->rgb.data()), picture->width,
                                                           picture->height, 24, picture->width * 3, SDL_PIXELFORMAT_RGB24);
    if (!surf) return false;
    texture = SDL_CreateTextureFromSurface(renderer_, surf);
    SDL_FreeSurface(surf);
    if (!texture) return false;
    // The entry does not keep the picture alive. Once its last owner lets go, the sweep above
    // frees the texture on a later call.
    rasters_.push_front({picture, picture.get(), texture});
    constexpr std::size_t kMaxRasters = 64;
    while (rasters_.size() > kMaxRasters) {
      SDL_DestroyTexture(rasters_.back().texture);
      rasters_.pop_back();
    }
  }
  // With positive scales and y flipped, the local top-left corner gives the smallest pixel
  // coordinates and the bottom-right the largest.
  const Vec2 lo = ToPixel({r.x, r.y + r.h}), hi = ToPixel({r.x + r.w, r.y});
  const float wpx = static_cast<float>(width_), hpx = static_cast<float>(height_);
  if (!Finite(lo) || !Finite(hi) || hi.x < 0 || hi.y < 0 || lo.x > wpx || lo.y > hpx) return true;
  SDL_Rect dst{static_cast<int>(std::lround(lo.x)), static_cast<int>(std::lround(lo.y)),
               static_cast<int>(std::lround(hi.x - lo.x)), static_cast<int>(std::lround(hi.y - lo.y))};
  SDL_Rect src{0, 0, picture->width, picture->height};
  if (dst.w <= 0 || dst.h <= 0) return true;
  if (dst.x < 0 || dst.y < 0 || dst.x + dst.w > width_ || dst.y + dst.h > height_) {
    // Cut to the canvas first, as for pictures (SDL would scale through a surface of the whole size).
    const int x0 = std::max(dst.x, 0), y0 = std::max(dst.y, 0);
    const int x1 = std::min(dst.x + dst.w, width_), y1 = std::min(dst.y + dst.h, height_);
    if (x1 <= x0 || y1 <= y0) return true;
    // Picture pixels per canvas pixel. A picture 100 wide drawn 200 wide at x -50 has kx 0.5, so
    // the cut starts at source column 50 * 0.5 = 25.
    const double kx = static_cast<double>(src.w) / dst.w, ky = static_cast<double>(src.h) / dst.h;
    const int sx0 = static_cast<int>(std::lround((x0 - dst.x) * kx)), sx1 = static_cast<int>(std::lround((x1 - dst.x) * kx));
    const int sy0 = static_cast<int>(std::lround((y0 - dst.y) * ky)), sy1 = static_cast<int>(std::lround((y1 - dst.y) * ky));
    // A strongly enlarged picture can round to no source pixels at all, so at least one is kept.
    src = {sx0, sy0, std::max(1, sx1 - sx0), std::max(1, sy1 - sy0)};
    dst = {x0, y0, x1 - x0, y1 - y0};
  }
  // Blend mode and alpha stay with the texture between draws, so both are set each time.
  SDL_SetTextureBlendMode(texture, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(texture, a);
  SDL_RenderCopy(renderer_, texture, &src, &dst);
  return true;
}

// Draws the picture shifted inside r, with what leaves one side coming back at the other. It does
// this with shifted copies clipped to r.
bool Canvas::ImageOffset(const std::string& name, Rect r, float alpha, Vec2 offset) {
  Drawn();
  if (!Finite(offset) || !Finite(r)) return Image(name, r, alpha);
  const Affine& t = transforms_.back();
  // Whole turns make no difference, so the fraction is kept: -0.25 becomes 0.75. With both
  // fractions at 0 one plain copy is enough.
  const float u = offset.x - std::floor(offset.x), v = offset.y - std::floor(offset.y);
  if (!(t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0) || (u == 0 && v == 0)) return Image(name, r, alpha);
  if (!PictureFor(name)) return false;
  if (!Ok()) return true;
  r = Normalised(r);
  const Vec2 lo = ToPixel({r.x, r.y + r.h}), hi = ToPixel({r.x + r.w, r.y});
  if (!Finite(lo) || !Finite(hi)) return true;
  // Rounded outwards, so pixels that r covers in part are still drawn.
  const int x0 = std::max(0, static_cast<int>(std::floor(lo.x))), y0 = std::max(0, static_cast<int>(std::floor(lo.y)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(hi.x))), y1 = std::min(height_, static_cast<int>(std::ceil(hi.y)));
  if (x1 <= x0 || y1 <= y0) return true;
  const SDL_Rect clip{x0, y0, x1 - x0, y1 - y0};
  SDL_RenderSetClipRect(renderer_, &clip);
  // A positive offset reads further along the picture: its content moves left and down.
  for (float dx : {-u, 1 - u})
    for (float dy : {v, v - 1}) Image(name, {r.x + dx * r.w, r.y + dy * r.h, r.w, r.h}, alpha);
  // The clip belongs to the renderer and would cut every later draw if left on.
  SDL_RenderSetClipRect(renderer_, nullptr);
  return true;
}

// False means the picture cannot be shown and the caller should draw something in its place. True
// covers a picture that exists but has nothing visible here, so no replacement appears for it.
bool Canvas::Image(const std::string& name, Rect r, float alpha, float fill, bool fillVertical) {
  Drawn();
  if (!PictureFor(name)) return false;
  if (!Ok() || !Finite(r) || !std::isfinite(fill)) return true;
  r = Normalised(r);
  const std::uint8_t a = Channel(alpha);
  if (a == 0 || !(fill > 0) || !(r.w > 0) || !(r.h > 0)) return true;
  fill = std::min(fill, 1.0f);
  const Affine& t = transforms_.back();
  const float det = t.a * t.d - t.b * t.c;
  // Pixels per local unit along the axis that is stretched more, so neither direction is rendered
  // too coarsely.
  const float density = std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d)) * pixelsPerUnit_;
  // A transform that flattens the picture shows nothing and has no inverse for PixelToLocal.
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(density)) return true;
  // Rounds up to the next eighth of a power of two: density 100 has log2 6.644, or 53.15 steps, so
  // 54 / 8 = 6.75 gives about 107.6. The small subtraction stops float error from pushing a
  // density already on a step up to the next one.
  const float stepped = std::exp2(std::ceil(std::log2(density) * kImageStepsPerOctave - 1e-3f) / kImageStepsPerOctave);
  float tw = r.w * stepped, th = r.h * stepped;
  // Both sides shrink by the same factor, so 4096 x 1024 becomes 2048 x 512.
  if (const float over = std::max(tw, th) / kMaxImagePx; over > 1) tw /= over, th /= over;
  const int texW = std::max(1, static_cast<int>(std::lround(tw))), texH = std::max(1, static_cast<int>(std::lround(th)));
  const CachedImage* image = ImageFor(name, texW, texH);
  if (!image) return false;
  SDL_Texture* texture = image->texture;
  // Opaque pictures (backgrounds) skip blending, which costs most of a full-screen copy.
  SDL_SetTextureBlendMode(texture, image->opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  Rect part = r;
  // The cut keeps the left part, or the bottom part when vertical, because r.y is the lower edge.
  if (fill < 1) (fillVertical ? part.h : part.w) *= fill;
  const float wpx = static_cast<float>(width_), hpx = static_cast<float>(height_);

  if (t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0) {
    // Upright and unflipped: SDL copies with linear filtering, at the texture's own size
    // when that is within a pixel of the drawn one, so pictures stay crisp.
    const Vec2 lo = ToPixel({r.x, r.y + r.h}), hi = ToPixel({r.x + r.w, r.y});
    if (!Finite(lo) || !Finite(hi) || hi.x < 0 || hi.y < 0 || lo.x > wpx || lo.y > hpx) return true;
    // Keeps the rounding and the sums below well within the range of int.
    if (std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(hi.x), std::fabs(hi.y)}) > 1e7f) return true;
    const float fw = hi.x - lo.x, fh = hi.y - lo.y;
    // A drawn width of 63.4 with a 64 px texture is drawn as 64, a plain copy with no filtering.
    const int dw = std::fabs(fw - static_cast<float>(texW)) < 1 ? texW : static_cast<int>(std::lround(fw));
    const int dh = std::fabs(fh - static_cast<float>(texH)) < 1 ? texH : static_cast<int>(std::lround(fh));
    // Centred on the exact middle, so a size changed by rounding is shared between both sides.
    SDL_Rect dst{static_cast<int>(std::lround((lo.x + hi.x - static_cast<float>(dw)) * 0.5f)),
                 static_cast<int>(std::lround((lo.y + hi.y - static_cast<float>(dh)) * 0.5f)), dw, dh};
    SDL_Rect src{0, 0, texW, texH};
    if (fill < 1) {
      if (fillVertical) {
        // Texture rows run downwards, so the bottom part starts lower: 64 rows at fill 0.25 show
        // 16 rows from row 48. The target moves down in the same way.
        src.h = static_cast<int>(std::lround(static_cast<float>(texH) * fill));
        src.y = texH - src.h;
        const int shown = static_cast<int>(std::lround(static_cast<float>(dh) * fill));
        dst.y += dh - shown;
        dst.h = shown;
      } else {
        src.w = static_cast<int>(std::lround(static_cast<float>(texW) * fill));
        dst.w = static_cast<int>(std::lround(static_cast<float>(dw) * fill));
      }
    }
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return true;
    // A copy at its own size is left for SDL to clip, as that needs no scaling surface.
    const bool scaled = src.w != dst.w || src.h != dst.h;
    if (scaled && (dst.x < 0 || dst.y < 0 || dst.x + dst.w > width_ || dst.y + dst.h > height_)) {
      // SDL scales a copy that leaves the canvas through a surface of its whole size: cut it first.
      const int x0 = std::max(dst.x, 0), y0 = std::max(dst.y, 0);
      const int x1 = std::min(dst.x + dst.w, width_), y1 = std::min(dst.y + dst.h, height_);
      if (x1 <= x0 || y1 <= y0) return true;
      const double kx = static_cast<double>(src.w) / dst.w, ky = static_cast<double>(src.h) / dst.h;
      // Starts from src.x and src.y because a vertical fill has already moved the source down.
      const int sx0 = src.x + static_cast<int>(std::lround((x0 - dst.x) * kx));
      const int sx1 = src.x + static_cast<int>(std::lround((x1 - dst.x) * kx));
      const int sy0 = src.y + static_cast<int>(std::lround((y0 - dst.y) * ky));
      const int sy1 = src.y + static_cast<int>(std::lround((y1 - dst.y) * ky));
      src = {sx0, sy0, std::max(1, sx1 - sx0), std::max(1, sy1 - sy0)};
      dst = {x0, y0, x1 - x0, y1 - y0};
    }
    SDL_SetTextureAlphaMod(texture, a);
    SDL_RenderCopy(renderer_, texture, &src, &dst);
    return true;
  }

  // Turned or flipped: a textured quad, cut to the guard band like any shape.
  const Vec2 local[4] = {{part.x, part.y + part.h}, {part.x + part.w, part.y + part.h}, {part.x + part.w, part.y},
                         {part.x, part.y}};
  scratch_.clear();
  for (const Vec2& p : local) scratch_.push_back(ToPixel(p));
  float minX = scratch_[0].x, maxX = minX, minY = scratch_[0].y, maxY = minY;
  for (const Vec2& p : scratch_) {
    if (!Finite(p)) return true;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (maxX < 0 || maxY < 0 || minX > wpx || minY > hpx) return true;
  const Rect guard{-kGuardPx, -kGuardPx, wpx + 2 * kGuardPx, hpx + 2 * kGuardPx};
  // Measured against the whole rectangle r, not the filled part, so a partial fill shows part of
  // the picture instead of squeezing all of it in. v is flipped because texture rows run down.
  const auto uvOf = [&](Vec2 l) {
    // Clamped: float error a hair outside [0, 1] made SDL drop a quarter-turned quad.
    return SDL_FPoint{std::clamp((l.x - r.x) / r.w, 0.0f, 1.0f), std::clamp(1 - (l.y - r.y) / r.h, 0.0f, 1.0f)};
  };
  vertices_.clear();
  if (minX < guard.x || minY < guard.y || maxX > guard.x + guard.w || maxY > guard.y + guard.h) {
    // Cutting makes new corners, so each one is taken back to local space to find its place in the
    // picture.
    for (const Vec2& p : ClipToRect(std::span<const Vec2>(scratch_), guard))
      vertices_.push_back({{p.x, p.y}, {255, 255, 255, a}, uvOf(PixelToLocal(p))});
  } else {
    for (int i = 0; i < 4; ++i) vertices_.push_back({{scratch_[i].x, scratch_[i].y}, {255, 255, 255, a}, uvOf(local[i])});
  }
  // Cutting to the band can leave fewer than three corners, which is nothing to draw.
  if (vertices_.size() < 3) return true;
  indices_.clear();
  for (int i = 1; i + 1 < static_cast<int>(vertices_.size()); ++i) indices_.insert(indices_.end(), {0, i, i + 1});
  SDL_SetTextureAlphaMod(texture, 255);  // the vertices carry the fade
  SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  return true;
}

// SDL queues render commands, so they are flushed before anyone reads the pixels. The surface
// stays owned by the canvas and is null if construction failed.
SDL_Surface* Canvas::Surface() {
  if (renderer_) SDL_RenderFlush(renderer_);
  return surface_;
}

namespace {

// An SDL stream over a growing buffer: the PNG is made in memory, and the file is
// written by the game's own writer, which checks what it opens and every write.
struct MemorySink {
  std::vector<std::uint8_t> bytes;
  // The next write position. It can be before the end after a seek back, so it is kept apart from
  // the size.
  std::size_t at = 0;
};

SDL_RWops* OpenMemorySink(MemorySink& sink) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->type = SDL_RWOPS_UNKNOWN;
  // The stream keeps a bare pointer, so the sink must stay in place until the stream is closed.
  // The callbacks capture nothing, which lets them become plain function pointers, and they reach
  // the sink through here.
  rw->hidden.unknown.data1 = &sink;
  rw->size = [](SDL_RWops* c) -> Sint64 {
    return static_cast<Sint64>(static_cast<MemorySink*>(c->hidden.unknown.data1)->bytes.size());
  };
  rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
    auto* m = static_cast<MemorySink*>(c->hidden.unknown.data1);
    const Sint64 base = whence == RW_SEEK_SET ? 0
                        : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->at)
                                                : static_cast<Sint64>(m->bytes.size());
    // Seeking past the end is allowed; the next write then fills the gap with zeros through
    // resize.
    if (base + offset < 0) return -1;
    m->at = static_cast<std::size_t>(base + offset);
    return base + offset;
  };
  rw->read = [](SDL_RWops*, void*, std::size_t, std::size_t) -> std::size_t { return 0; };
  rw->write = [](SDL_RWops* c, const void* data, std::size_t size, std::size_t count) -> std::size_t {
    auto* m = static_cast<MemorySink*>(c->hidden.unknown.data1);
    const std::size_t n = size * count;
    // Grows the buffer but does not shrink it, so a write in the middle keeps the tail. With 10
    // bytes and at 4, writing 3 leaves the size at 10 and moves at to 7.
    if (m->bytes.size() < m->at + n) m->bytes.resize(m->at + n);
    std::memcpy(m->bytes.data() + m->at, data, n);
    m->at += n;
    // SDL expects the number of items written, not of bytes.
    return count;
  };
  rw->close = [](SDL_RWops* c) -> int {
    // Frees the stream alone; the sink belongs to the caller, who reads it after the close.
    SDL_FreeRW(c);
    return 0;
  };
  return rw;
}

}  // namespace

// Encodes in memory first, so a failed encoding does not touch the file at path.
bool Canvas::SavePNG(const std::filesystem::path& path) {
  SDL_Surface* s = Surface();
  if (!s) return false;
  MemorySink sink;
  SDL_RWops* rw = OpenMemorySink(sink);
  // The 1 hands the stream to SDL_image, which closes it, so it must not be closed again here.
  if (!rw || IMG_SavePNG_RW(s, rw, 1) != 0) {
    Log().error("canvas: PNG {} not made: {}", path.string(), IMG_GetError());
    return false;
  }
  std::string why;
  if (!WritePlainFile(path, sink.bytes, why)) {
    Log().error("canvas: PNG {} not written: {}", path.string(), why);
    return false;
  }
  return true;
}

// Outside the canvas, or without a surface, the result is a default Rgba8. Each call flushes the
// renderer first, so it sees the draws made so far.
Rgba8 Canvas::Pixel(int x, int y) {
  SDL_Surface* s = Surface();
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
  // pitch is the length of a row in bytes and may include padding, so it is used instead of the
  // width.
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;  // RGBA32: bytes in R, G, B, A order
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace engine
