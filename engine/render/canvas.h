#pragma once
#include <cstdint>
#include <filesystem>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <memory>

#include "engine/math.h"
#include "engine/render/colors.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Rect;
typedef struct _TTF_Font TTF_Font;
typedef struct _RsvgHandle RsvgHandle;

namespace engine {

struct Image;

enum class Align { Left, Center, Right };
enum class VAlign { Bottom, Middle, Top };
enum class FontFace { Regular, Bold };

// One pixel as stored in the canvas surface.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(Rgba8, Rgba8) = default;
};
Rgba8 ToRgba8(Color c);

// Draws placeholder art in world units (reference screen, y up) onto an RGBA
// surface with SDL's software renderer. The window front end and headless runs
// share it, so a headless screenshot is what the window shows. Main thread only.
class Canvas {
 public:
  static constexpr int kDefaultWidth = 540;
  static constexpr int kDefaultHeight = 960;

  explicit Canvas(int widthPx = kDefaultWidth, int heightPx = kDefaultHeight);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // False when the surface or renderer could not be made; drawing is then a no-op.
  bool Ok() const { return renderer_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The camera shows halfHeight world units above and below centre; pixels stay square.
  void SetCamera(Vec2 centre, float halfHeight);
  Vec2 CameraCentre() const { return cameraCentre_; }
  float CameraHalfHeight() const { return cameraHalfHeight_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  // World point (under the current transform) to surface pixel, y down.
  Vec2 WorldToPixel(Vec2 world) const;

  void Clear(Color c);
  void FillRect(Rect r, Color c);
  void FillRoundRect(Rect r, float radius, Color c);
  // The outline lies inside r.
  void StrokeRect(Rect r, float width, Color c);
  void FillCircle(Vec2 centre, float radius, Color c);
  // Any simple polygon, convex or not, either winding.
  void FillPolygon(std::span<const Vec2> points, Color c);
  void Line(Vec2 a, Vec2 b, float width, Color c);
  // sizeWorld is the font size in world units; "\n" starts a new line.
  // wrapWorld > 0 breaks lines at word gaps to stay within that many world units.
  void Text(std::string_view utf8, Vec2 anchor, float sizeWorld, Color c, Align h = Align::Center,
            VAlign v = VAlign::Middle, FontFace face = FontFace::Regular, float wrapWorld = 0);

  // Later drawing is in local units: local (0, 0) sits at origin, turned by degrees
  // (counter-clockwise) and scaled (negative flips); nests until the matching pop.
  void PushTransform(Vec2 origin, float degrees = 0, Vec2 scale = {1, 1});
  void PopTransform();
  // Later drawing is sheared: local x moves by k × (y - baseY), so the line y = baseY stays.
  void PushShear(float k, float baseY);

  // Replaces a face's font file (mods, tests); a file that does not open is logged once.
  void SetFontFile(FontFace face, std::filesystem::path path);

  // Draws the picture <image folder>/NAME.svg stretched over r (local units), faded by
  // alpha; fill < 1 draws only that part of it, from the left or, vertical, from the
  // bottom (progress bars). False when NAME is not a plain asset name or its file is
  // missing or broken (logged once per name): the caller then draws its stand-in.
  bool Image(const std::string& name, Rect r, float alpha, float fill = 1, bool fillVertical = false);
  // The picture repeated and moved by offset (in picture sizes, wrapped into [0, 1)),
  // cut to r: a drifting texture. Upright only; turned, it draws unmoved.
  bool ImageOffset(const std::string& name, Rect r, float alpha, Vec2 offset);
  // The picture rendered at that pixel size: rendered on first use, then cached (least
  // recently used ones are dropped past a bound). Null when it cannot be drawn.
  SDL_Texture* ImageTexture(const std::string& name, int widthPx, int heightPx);
  // assets/sprites unless replaced (tests); replacing it forgets what was loaded.
  void SetImageFolder(std::filesystem::path folder);
  // How many times a picture was rendered from its file (the cache's misses).
  std::size_t ImageRenders() const { return imageRenders_; }

  // Draws a decoded picture (other players' icons) stretched over r, upright only;
  // false when it cannot (turned or flipped, or no picture): the caller draws its
  // stand-in. Its texture is kept while the picture lives, within a bound.
  bool Raster(const std::shared_ptr<const engine::Image>& picture, Rect r, float alpha);
  std::size_t RasterTextures() const { return rasters_.size(); }

  // For a caller that keeps a copy of the pixels part way through a frame (DrawFrame):
  // room for what it keeps with this canvas, a number that moves on whenever the same
  // calls could draw differently (another image folder or font file), and the colour
  // of the last Clear while nothing was drawn since.
  struct Keeping {
    virtual ~Keeping() = default;
  };
  std::unique_ptr<Keeping>& Kept() { return kept_; }
  std::uint64_t Generation() const { return generation_; }
  const Color* ClearedTo() const { return cleared_ ? &clearColor_ : nullptr; }
  bool Untransformed() const { return transforms_.size() == 1; }

  bool SavePNG(const std::filesystem::path& path);
  // Finishes queued drawing first, so the pixels are current.
  SDL_Surface* Surface();
  // Surface pixel at (x, y) from the top-left; transparent black outside.
  Rgba8 Pixel(int x, int y);

 private:
  struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine Then(const Affine& local) const;
  };
  struct FontFile {
    std::filesystem::path path;
    bool failed = false;  // logged once, not retried until the path changes
  };
  struct FontKey {
    FontFace face;
    int px;
    friend bool operator==(const FontKey&, const FontKey&) = default;
  };
  struct TextKey {
    std::string text;
    int px = 0;
    std::uint32_t rgb = 0;  // alpha stays out so fades reuse the texture
    FontFace face = FontFace::Regular;
    int lineAlign = -1;  // Align of multi-line text, -1 for one line
    int wrapPx = 0;      // wrap length at this size, 0 for none
    friend bool operator==(const TextKey&, const TextKey&) = default;
  };
  struct ImageKey {
    std::string name;
    int w = 0, h = 0;
    friend bool operator==(const ImageKey&, const ImageKey&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const FontKey& k) const;
    std::size_t operator()(const TextKey& k) const;
    std::size_t operator()(const ImageKey& k) const;
  };
  struct CachedFont {
    FontKey key;
    TTF_Font* font;
  };
  struct CachedText {
    TextKey key;
    SDL_Texture* texture;
    int w, h;
  };
  struct CachedImage {
    ImageKey key;
    SDL_Texture* texture;
    bool opaque;  // no see-through pixel: copied without blending unless faded
  };
  struct Picture {
    RsvgHandle* handle = nullptr;  // null once it failed (logged then, not retried)
  };
  struct CachedRaster {
    std::weak_ptr<const engine::Image> picture;
    const engine::Image* key;
    SDL_Texture* texture;
  };

  Vec2 ToPixel(Vec2 local) const;
  float TransformScale() const;
  void SubmitFan(Color c);        // fills scratch_ points as a convex fan
  void SubmitTriangles(Color c);  // fills scratch_ points with scratchIndex_
  void QuadLocal(Rect r, Color c);
  bool AxisAligned() const;
  void SubmitRows(Color c);  // fills the pixel rects in rows_
  static bool PixelSpan(float from, float to, int limit, int& lo, int& hi);
  TTF_Font* FontFor(FontFace face, int px);
  const CachedText* TextFor(std::string_view utf8, int px, Color c, FontFace face, Align h, int wrapPx);
  RsvgHandle* PictureFor(const std::string& name);
  SDL_Texture* RenderPicture(RsvgHandle* handle, const std::string& name, int w, int h, bool& opaque);
  const CachedImage* ImageFor(const std::string& name, int widthPx, int heightPx);
  void DropImages();
  Vec2 PixelToLocal(Vec2 pixel) const;

  void Drawn() { cleared_ = false; }

  std::unique_ptr<Keeping> kept_;
  std::uint64_t generation_ = 0;
  bool cleared_ = false;
  Color clearColor_{0, 0, 0, 0};
  int width_ = 0, height_ = 0;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool ttfReady_ = false;
  Vec2 cameraCentre_{540, 960};
  float cameraHalfHeight_ = 960;
  float pixelsPerUnit_ = 1;
  std::vector<Affine> transforms_{Affine{}};

  FontFile fontFiles_[2];
  std::list<CachedFont> fonts_;  // most recently used first
  std::unordered_map<FontKey, std::list<CachedFont>::iterator, KeyHash> fontIndex_;
  std::list<CachedText> texts_;
  std::unordered_map<TextKey, std::list<CachedText>::iterator, KeyHash> textIndex_;
  TextKey probe_;  // reused for lookups so cached labels do not allocate

  std::filesystem::path imageFolder_;
  std::unordered_map<std::string, Picture> pictures_;
  std::list<CachedImage> images_;  // most recently used first
  std::list<CachedRaster> rasters_;  // most recently used first
  std::unordered_map<ImageKey, std::list<CachedImage>::iterator, KeyHash> imageIndex_;
  std::size_t imageBytes_ = 0;
  std::size_t imageRenders_ = 0;
  ImageKey imageProbe_;

  std::vector<Vec2> scratch_;
  std::vector<int> scratchIndex_;
  std::vector<int> indices_;
  std::vector<SDL_Rect> rows_;
  std::vector<SDL_Vertex> vertices_;
};

}  // namespace engine
