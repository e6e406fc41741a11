/*
 * Draws the sprites and texts of the loaded scenes in their order, and avoids redrawing what has
 * not changed. DrawFrame gathers visible components of active objects, sorts them, and works out
 * each one's place once for both its key and its drawing. The keys are compared with those of the
 * last frame; pixels saved on the canvas stand in for the unchanged items at the start, and
 * DrawItem draws the rest. The components themselves draw around the origin, so the transform
 * pushed by DrawItem is what puts them in the scene.
 */
#include "engine/view.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/render/colors.h"
#include "engine/scene.h"

namespace engine {

TARVELLE_REGISTER_COMPONENT(Sprite);
TARVELLE_REGISTER_COMPONENT(TextMesh);

namespace {

// Callers pass the present colour as fallback, so a missing key or an unparsable colour changes
// nothing. The value must be a JSON string; another type makes get throw.
Color ColorOf(const nlohmann::json& j, const char* key, Color fallback) {
  if (!j.contains(key)) return fallback;
  auto c = ParseColor(j[key].get<std::string>());
  return c ? *c : fallback;
}

}  // namespace

// An absent key keeps the field's present value, except for shape: absent or unknown, it becomes a
// rectangle.
void Sprite::Configure(const nlohmann::json& j) {
  std::string s = j.value("shape", std::string("rect"));
  shape = s == "circle" ? Shape::Circle : s == "round" ? Shape::Round : s == "triangle" ? Shape::Triangle
          : s == "diamond" ? Shape::Diamond : Shape::Rect;
  image = j.value("image", image);
  if (j.contains("size")) size = {j["size"][0].get<float>(), j["size"][1].get<float>()};
  color = ColorOf(j, "color", color);
  outline = ColorOf(j, "outline", outline);
  label = j.value("label", label);
  labelColor = ColorOf(j, "labelColor", labelColor);
  labelSize = j.value("labelSize", labelSize);
  order = j.value("order", order);
  SetFillAmount(j.value("fill", fillAmount));
  fillVertical = j.value("fillVertical", fillVertical);
  visible = j.value("visible", visible);
}

// Tries the picture, then the named image, then the plain shape. The first that draws ends the
// method, so outline and label appear only with the shape.
void Sprite::Draw(Canvas& canvas) const {
  const float w = size.x, h = size.y;
  if (picture && canvas.Raster(picture, {-w / 2, -h / 2, w, h}, color.a)) return;
  if (!image.empty()) {
    // ImageOffset takes no fill, so fillAmount has no effect on an image with a texture offset.
    const bool drawn = textureOffset == Vec2{0, 0}
                           ? canvas.Image(image, {-w / 2, -h / 2, w, h}, color.a, fillAmount, fillVertical)
                           : canvas.ImageOffset(image, {-w / 2, -h / 2, w, h}, color.a, textureOffset);
    if (drawn) return;
  }
  Rect r{-w / 2, -h / 2, w, h};
  // The cut keeps the corner at (-w/2, -h/2): a width of 100 filled to 0.25 runs from -50 to -25.
  // Only Rect and Round use r; the other shapes are drawn whole.
  if (fillAmount < 1) {
    if (fillVertical) r.h *= fillAmount;
    else r.w *= fillAmount;
  }
  switch (shape) {
    case Shape::Rect:
      canvas.FillRect(r, color);
      break;
    case Shape::Round:
      canvas.FillRoundRect(r, std::min(w, h) * 0.2f, color);
      break;
    case Shape::Circle:
      canvas.FillCircle({0, 0}, std::min(w, h) / 2, color);
      break;
    case Shape::Triangle: {
      Vec2 pts[] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {0, h / 2}};
      canvas.FillPolygon(pts, color);
      break;
    }
    case Shape::Diamond: {
      Vec2 pts[] = {{0, -h / 2}, {w / 2, 0}, {0, h / 2}, {-w / 2, 0}};
      canvas.FillPolygon(pts, color);
      break;
    }
  }
  if (outline.a > 0) canvas.StrokeRect({-w / 2, -h / 2, w, h}, 4, outline);
  if (!label.empty()) canvas.Text(label, {0, 0}, labelSize, labelColor, Align::Center, VAlign::Middle, FontFace::Bold);
}

// Like a sprite's, absent keys keep their fields, but align goes back to centre when absent or
// unknown.
void TextMesh::Configure(const nlohmann::json& j) {
  text = j.value("text", text);
  size = j.value("size", size);
  color = ColorOf(j, "color", color);
  std::string a = j.value("align", std::string("center"));
  align = a == "left" ? Align::Left : a == "right" ? Align::Right : Align::Center;
  bold = j.value("bold", bold);
  order = j.value("order", order);
  visible = j.value("visible", visible);
  wrap = j.value("wrap", wrap);
  richText = j.value("richText", richText);
}

// Cuts the tags out, then the spaces left at the end: "100 <sprite=1>" becomes "100". Spaces
// around a tag inside the text both stay.
std::string TextMesh::Shown(const std::string& text) {
  // Inline sprite tags name an icon that the art next to the text shows.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t tag = text.find("<sprite", i);
    if (tag == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    size_t end = text.find('>', tag);
    // A tag without its closing '>' is kept as ordinary text.
    if (end == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, tag - i);
    i = end + 1;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void TextMesh::Draw(Canvas& canvas) const {
  canvas.Text(Shown(), {0, 0}, size, color, align, VAlign::Middle, bold ? FontFace::Bold : FontFace::Regular, wrap);
}

namespace {
// Weak, so the view does not keep a camera object alive after its scene lets go of it.
std::weak_ptr<GameObject> viewCamera;
}  // namespace

// The object must be owned by a shared_ptr, or shared_from_this throws. With null, DrawFrame
// leaves the canvas camera where it is.
void SetViewCamera(GameObject* camera) {
  viewCamera = camera ? camera->shared_from_this() : std::shared_ptr<GameObject>();
}

// Without "_FoliageShake" the result has any = false and DrawItem adds no transforms. With k = (0,
// 2, 1, 1) and a clock of 0 the sine is 0 and the shear 2 * 0.05 * 1 = 0.1, before the clamp.
FoliageSway FoliageSwayOf(const Sprite& s, Vec2 objectPos) {
  FoliageSway out;
  const auto shake = s.material.find("_FoliageShake");
  if (shake == s.material.end()) return out;
  out.any = true;
  const Vec4 k = shake->second;
  const auto zoneIt = s.material.find("_FoliageZoneApplicationAndTime");
  const Vec4 zone = zoneIt != s.material.end() ? zoneIt->second : Vec4{0, 1, 0, 0};
  // The shader's own shaking: a small sine by its speed over the clock (time is
  // the clock / 20), bent like the skew; under water it runs slower and softer.
  const float water = k.x > 0.5f ? 0.5f : 1.0f;
  // water enters twice, halving both the height of the sine and its speed; the 20 undoes the
  // division in the stored time.
  const float shaking = 0.02f * water * std::sin(zone.z * 20.0f * k.w * water);
  out.shear = (k.y * 0.05f + shaking) * k.z;
  // Has to come before the clamp, which would let a NaN through.
  if (!std::isfinite(out.shear)) out.shear = 0;
  out.shear = std::clamp(out.shear, -kMaxFoliageShear, kMaxFoliageShear);
  const float start = std::clamp(zone.x, 0.0f, 1.0f);
  // For a height of 200 and a start of 0.25 this is -100 + 50 = -50, measured from the sprite's
  // centre.
  out.zoneBottom = -s.size.y / 2 + start * s.size.y;
  if (const auto rot = s.material.find("_FoliageRotation"); rot != s.material.end()) {
    const Vec4 r = rot->second;
    // DrawItem applies the pivot inside the object's own transform, so the object's position is
    // taken off: 5 against an object at 3 gives 2.
    out.pivot = {r.x - objectPos.x, r.y - objectPos.y};
    // 57.29578 is 180 / pi, from radians to degrees.
    out.degrees = std::isfinite(r.z) ? r.z * 57.29578f : 0;
    if (!std::isfinite(out.pivot.x) || !std::isfinite(out.pivot.y)) out.pivot = {0, 0};
  }
  return out;
}

namespace {

bool frameCache = true;

// Comparing bits lets a NaN equal itself, which a float comparison would not; 0 and -0 count as
// different, which costs only a redraw.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Everything an item's drawing reads, bit for bit: an item whose key equals the one at
// the same place last frame, after equal items only, draws the same pixels again.
struct ItemKey {
  std::array<std::uint32_t, 32> nums{};
  std::string a, b;
  std::shared_ptr<const Image> picture;  // held, so its address cannot name another one
  bool operator==(const ItemKey&) const = default;
};

// The pointers are borrowed for the one frame that gathered them. text says which class comp is,
// and the static_casts below rely on it.
struct Item {
  int order;
  size_t seq;
  const GameObject* obj;
  const ObjComponent* comp;
  bool text;
};

struct Placed {
  Vec3 p, s;
  float degrees;
  FoliageSway sway;
};

Placed PlaceOf(const Item& it) {
  Placed out{it.obj->Position(), it.obj->LossyScale(), it.obj->Rotation(), {}};
  if (!it.text) out.sway = FoliageSwayOf(*static_cast<const Sprite*>(it.comp), {out.p.x, out.p.y});
  return out;
}

// A field that starts to affect drawing must be added here, or a change to it leaves old pixels on
// screen. A sprite fills 31 of the 32 numbers and a text 14; put throws past the end.
void KeyOf(const Item& it, const Placed& at, ItemKey& k) {
  std::size_t n = 0;
  auto put = [&](float f) { k.nums.at(n++) = Bits(f); };
  auto putColor = [&](Color c) { put(c.r), put(c.g), put(c.b), put(c.a); };
  k.nums[n++] = it.text ? 1 : 0;
  put(at.p.x), put(at.p.y), put(at.degrees), put(at.s.x), put(at.s.y);
  if (it.text) {
    const auto* t = static_cast<const TextMesh*>(it.comp);
    put(t->size), putColor(t->color), put(t->wrap);
    k.nums[n++] = static_cast<std::uint32_t>(t->align);
    k.nums[n++] = t->bold ? 1 : 0;
    k.a = t->Shown();
    k.b.clear();
    k.picture.reset();
  } else {
    const auto* sp = static_cast<const Sprite*>(it.comp);
    put(sp->size.x), put(sp->size.y), putColor(sp->color), putColor(sp->outline), putColor(sp->labelColor);
    put(sp->labelSize), put(sp->fillAmount), put(sp->textureOffset.x), put(sp->textureOffset.y);
    // The lowest bit is fillVertical and the shape sits above it: shape value 2 with a vertical
    // fill gives 5.
    k.nums[n++] = (sp->fillVertical ? 1u : 0u) | static_cast<std::uint32_t>(sp->shape) << 1;
    const FoliageSway& w = at.sway;
    k.nums[n++] = w.any ? 1 : 0;
    put(w.shear), put(w.zoneBottom), put(w.pivot.x), put(w.pivot.y), put(w.degrees);
    k.a = sp->image;
    k.b = sp->label;
    k.picture = sp->picture;
  }
  while (n < k.nums.size()) k.nums[n++] = 0;
}

void DrawItem(Canvas& canvas, const Item& it, const Placed& at) {
  canvas.PushTransform({at.p.x, at.p.y}, at.degrees, {at.s.x, at.s.y});
  if (it.text) {
    static_cast<const TextMesh*>(it.comp)->Draw(canvas);
  } else {
    const auto* sprite = static_cast<const Sprite*>(it.comp);
    const FoliageSway& sway = at.sway;
    if (sway.any) {
      // The first two pushes turn the sprite about the pivot instead of its centre; the shear is
      // pushed last. The three pops below must match these three pushes.
      canvas.PushTransform(sway.pivot, sway.degrees);
      canvas.PushTransform({-sway.pivot.x, -sway.pivot.y});
      canvas.PushShear(sway.shear, sway.zoneBottom);
    }
    sprite->Draw(canvas);
    if (sway.any) {
      canvas.PopTransform();
      canvas.PopTransform();
      canvas.PopTransform();
    }
  }
  canvas.PopTransform();
}

// Most of a busy frame lies under what moves (backgrounds, the machine, the houses):
// the pixels after the items that came out the same last frame are kept and put back,
// and only the items from the first one that changed are drawn again.
struct FrameCache : Canvas::Keeping {
  std::uint64_t generation = 0;
  std::array<std::uint32_t, 7> view{};  // camera and clear colour
  std::vector<ItemKey> keys, next;
  std::vector<std::uint8_t> pixels;
  std::size_t kept = 0;  // the pixels hold the first `kept` items of keys; 0: none
};

// Call it when the surface holds exactly the first upTo items, before the next is drawn. It copies
// whole rows, padding included.
void KeepPixels(Canvas& canvas, FrameCache& cache, std::size_t upTo) {
  SDL_Surface* s = canvas.Surface();
  const auto* from = static_cast<const std::uint8_t*>(s->pixels);
  cache.pixels.assign(from, from + static_cast<std::ptrdiff_t>(s->pitch) * s->h);
  cache.kept = upTo;
}

}  // namespace

// Once off, the next DrawFrame draws everything and drops what the canvas kept.
void SetFrameCache(bool on) { frameCache = on; }

void DrawFrame(Canvas& canvas) {
  if (auto cam = viewCamera.lock(); cam && !cam->Destroyed()) {
    const Vec3 c = cam->Position();
    canvas.SetCamera({c.x, c.y}, canvas.CameraHalfHeight());
  }
  // Static only to reuse its memory; it is refilled on each call.
  static std::vector<Item> items;
  items.clear();
  size_t seq = 0;
  for (auto& scene : SceneManager::Get().Scenes()) {
    scene->ForEachObject([&](GameObject& o) {
      if (!o.ActiveInHierarchy()) return;
      for (auto& c : o.Components()) {
        if (!c->enabled) continue;
        if (auto* s = dynamic_cast<const Sprite*>(c.get()); s && s->visible)
          items.push_back({s->order, seq++, &o, s, false});
        else if (auto* t = dynamic_cast<const TextMesh*>(c.get()); t && t->visible && !t->text.empty())
          items.push_back({t->order, seq++, &o, t, true});
      }
    });
  }
  // Stable, so items of equal order keep the sequence of scenes, objects and components in which
  // they were gathered.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
  static std::vector<Placed> places;
  places.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) places[i] = PlaceOf(items[i]);

  const Color* cleared = canvas.ClearedTo();
  // Restored pixels cover the whole surface, background included. That is right only on a canvas
  // just cleared to a known colour and without a transform.
  SDL_Surface* surface = frameCache && cleared && canvas.Untransformed() && canvas.Ok() ? canvas.Surface() : nullptr;
  if (!surface) {
    // Drawn over something else, or not kept: every item, and nothing kept for later.
    canvas.Kept().reset();
    for (std::size_t i = 0; i < items.size(); ++i) DrawItem(canvas, items[i], places[i]);
    return;
  }
  auto* cache = dynamic_cast<FrameCache*>(canvas.Kept().get());
  if (!cache) {
    canvas.Kept() = std::make_unique<FrameCache>();
    cache = static_cast<FrameCache*>(canvas.Kept().get());
  }
  const Vec2 centre = canvas.CameraCentre();
  const std::array<std::uint32_t, 7> view{Bits(centre.x), Bits(centre.y), Bits(canvas.CameraHalfHeight()),
                                          Bits(cleared->r), Bits(cleared->g), Bits(cleared->b), Bits(cleared->a)};
  // A moved camera or another clear colour alters pixels without altering the keys, so the old
  // keys and pixels must both go.
  if (cache->generation != canvas.Generation() || cache->view != view) {
    cache->keys.clear();
    cache->kept = 0;
    cache->generation = canvas.Generation();
    cache->view = view;
  }
  cache->next.resize(items.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    KeyOf(items[i], places[i], cache->next[i]);
    // Counts only the unbroken run from the start: A B X D after A B C D gives 2, because the
    // equal D now lies over a different X.
    if (same == i && i < cache->keys.size() && cache->next[i] == cache->keys[i]) ++same;
  }
  std::size_t from = 0;
  // Usable only if the saved items all lie within the unchanged run. With 5 saved and 3 unchanged,
  // everything is drawn again and the first 3 are saved on the way.
  if (cache->kept > 0 && cache->kept <= same &&
      cache->pixels.size() == static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h)) {
    std::copy(cache->pixels.begin(), cache->pixels.end(), static_cast<std::uint8_t*>(surface->pixels));
    from = cache->kept;
  } else {
    cache->kept = 0;
  }
  // Kept for the next frame: up to where this one started to differ from the last.
  const std::size_t keep = same;
  for (std::size_t i = from; i < items.size(); ++i) {
    // Saved just before the first changed item goes on top, and skipped when the saved pixels
    // already end there.
    if (i == keep && keep != cache->kept && keep > 0) KeepPixels(canvas, *cache, keep);
    DrawItem(canvas, items[i], places[i]);
  }
  // With nothing changed the loop ends before reaching keep, so the complete picture is saved
  // here; an identical next frame then draws no item at all.
  if (keep == items.size() && keep != cache->kept && keep > 0) KeepPixels(canvas, *cache, keep);
  // This frame's keys become the ones to compare with, and the old ones are storage for the next
  // frame.
  cache->keys.swap(cache->next);
}

}  // namespace engine
