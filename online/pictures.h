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

// A sprite cut from a decoded picture.
struct PictureSprite {
  engine::Image texture;
  engine::Rect rect;  // pixels, from the texture's bottom-left
  engine::Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 1.0f;
  bool trilinear = true;
};

// A UI image that shows a decoded picture; no sprite shows nothing.
class UiImage : public engine::ObjComponent {
 public:
  std::shared_ptr<const PictureSprite> sprite;
};

// Standard Base64 (white space ignored, = padding only at the end); nothing
// when the text is not Base64.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

struct HelperFierbase {
  // Puts the picture on the image, at the decoded size. Text that is not Base64
  // of a readable JPEG leaves the image showing nothing.
  static void StringToImage128x128(UiImage& image, std::string_view iconString);
  static void StringToImage128x128(UiImage* image, std::string_view iconString);
  // The sprite alone; nothing for a broken picture.
  static std::shared_ptr<const PictureSprite> Decode(std::string_view iconString);
};
