#pragma once
// What scene and template data place on objects: pictures (SVG files in
// assets/sprites) or flat stand-in shapes, colours and labels, drawn in sorting
// order by DrawFrame.
#include <map>
#include <memory>
#include <string>

#include "engine/jpeg.h"
#include "engine/object.h"
#include "engine/render/canvas.h"

namespace engine {

// A sprite: the picture named by image, stretched over its size and faded by its
// colour's alpha, or, without a picture (none named, or its file missing or broken),
// a shape of that size and colour with an optional label; both take an image-style
// fill amount (progress bars).
class Sprite : public ObjComponent {
 public:
  enum class Shape { Rect, Round, Circle, Triangle, Diamond };
  std::string image;  // asset name of assets/sprites/<image>.svg
  Shape shape = Shape::Rect;
  Vec2 size{100, 100};
  Color color = Hex(0xFFFFFF);
  Color outline{0, 0, 0, 0};
  std::string label;
  Color labelColor = Hex(0x202020);
  float labelSize = 40;
  int order = 0;
  float fillAmount = 1;  // 0..1, clamped when set
  bool fillVertical = false;
  bool visible = true;
  // A decoded picture (another player's icon), drawn over size in place of image and shape.
  std::shared_ptr<const Image> picture;
  // Material properties that scripts set by name each step ("_FoliageShake", ...);
  // the canvas has no shaders, so DrawFrame reads the foliage ones as a sway.
  std::map<std::string, Vec4> material;
  // The main texture's offset in picture widths and heights; the picture repeats,
  // so only the fractional part shows.
  Vec2 textureOffset{0, 0};

  void SetFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
  void Configure(const nlohmann::json& j) override;
  void Draw(Canvas& canvas) const;
};

class TextMesh : public ObjComponent {
 public:
  std::string text;
  float size = 48;
  Color color = Hex(0x202020);
  Align align = Align::Center;
  bool bold = false;
  int order = 10;
  bool visible = true;
  float wrap = 0;  // world units a line may take before it breaks; 0 never
  // Off for texts that come from players (names): they are drawn as written,
  // so a name cannot pass for a tag.
  bool richText = true;

  void Configure(const nlohmann::json& j) override;
  void Draw(Canvas& canvas) const;
  // The text as drawn: rich-text sprite tags left out.
  static std::string Shown(const std::string& text);
  std::string Shown() const { return richText ? Shown(text) : text; }
};

// The foliage material's sway as a local transform of the sprite, from its four
// properties: "_FoliageShake" (underWater, skew, bending, speed) bends the top of
// the sprite sideways over its base, the shader's own shaking included;
// "_FoliageZoneApplicationAndTime" (zone start, zone end, time, 0) keeps the part
// below the zone still; "_FoliageRotation" (pivot x, pivot y, amount, 0) turns it
// about a world point by amount radians. No foliage property: no sway.
struct FoliageSway {
  float shear = 0;       // sideways move per unit of height above the zone
  float zoneBottom = 0;  // local y where the bending starts
  Vec2 pivot{0, 0};      // local pivot of the turn
  float degrees = 0;
  bool any = false;
};
// Past this the sprite would fold over: a runaway skew stays a strong lean.
inline constexpr float kMaxFoliageShear = 0.6f;
FoliageSway FoliageSwayOf(const Sprite& s, Vec2 objectPos);

// Draws every visible sprite and text of the loaded scenes. On a freshly cleared
// canvas it puts back the pixels of the items that came out the same as last frame
// (in the same order, after equal items only) and draws the rest.
void DrawFrame(Canvas& canvas);
// Off: every item is drawn every frame, as before the pixels were kept (the bench's
// baseline, and tests that compare both ways).
void SetFrameCache(bool on);
// The object whose world position the frame is centred on (the main camera,
// so that its shake shows); while there is none the canvas keeps its centre.
void SetViewCamera(GameObject* camera);

}  // namespace engine
