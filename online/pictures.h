#pragma once
// Pictures travel as Base64 text of JPEG files; these put them on UI images.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/jpeg.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/view.h"

// A sprite cut from a decoded picture.
struct PictureSprite {
  engine::Image texture;
  engine::Rect rect;  // pixels, from the texture's bottom-left
  engine::Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 1.0f;
  bool trilinear = true;
};

// A UI image that shows a decoded picture; no sprite shows nothing. A sprite
// on the same object draws it.
class UiImage : public engine::ObjComponent {
 public:
  std::shared_ptr<const PictureSprite> sprite;
};

// Standard Base64 (white space ignored, = padding only at the end); nothing
// when the text is not Base64.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

struct HelperFierbase {
  // Pictures come from other players: larger texts and pictures are refused
  // before they are decoded.
  static constexpr size_t kMaxIconChars = 96 * 1024;
  static constexpr engine::PictureLimits kLimits{512, 512};
  // Decoded pictures are kept for the next screen that shows them, within these bounds.
  static constexpr size_t kCacheEntries = 64;
  static constexpr size_t kCacheBytes = 16u << 20;

  // Puts the picture on the image, at the decoded size. Text that is not Base64
  // of a readable JPEG or PNG leaves the image showing nothing.
  static void StringToImage128x128(UiImage& image, std::string_view iconString);
  static void StringToImage128x128(UiImage* image, std::string_view iconString);
  // The same on a sprite, which then draws the picture over its size; a
  // broken picture leaves the sprite's own look.
  static void StringToImage128x128(engine::Sprite& image, std::string_view iconString);
  // The sprite alone; nothing for a broken picture.
  static std::shared_ptr<const PictureSprite> Decode(std::string_view iconString);
  // The decoded pixels of a sprite, as a sprite draws them.
  static std::shared_ptr<const engine::Image> Pixels(const std::shared_ptr<const PictureSprite>& sprite);
  static size_t CachedPictures();
  static void ClearCache();
};
