#pragma once
// JPEG encoding and decoding of RGB pictures (the player's social picture),
// and PNG decoding; decoding refuses pictures larger than its limits before it
// allocates anything for them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// 8-bit RGB, three bytes a pixel, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  bool Valid() const {
    return width > 0 && height > 0 && rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3u;
  }
  // A picture of one colour.
  static Image Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b);
};

// The largest picture a decode accepts; its header is checked before any pixel is kept.
struct PictureLimits {
  int maxWidth = 8192;
  int maxHeight = 8192;
};

// Empty when the picture is not valid or the encoder fails; quality 1..100.
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);
// Nothing for bytes that are not a readable JPEG, or one beyond the limits.
std::optional<Image> DecodeJpeg(std::span<const uint8_t> bytes, PictureLimits limits = {});
// The same for PNG; see-through pixels are laid over white.
std::optional<Image> DecodePng(std::span<const uint8_t> bytes, PictureLimits limits = {});
// JPEG or PNG, told by their first bytes.
std::optional<Image> DecodePicture(std::span<const uint8_t> bytes, PictureLimits limits = {});
// A square picture of size x size: the middle square of the picture, resampled.
Image SquareResize(const Image& image, int size);

// Standard Base64 (RFC 4648 alphabet, = padding, no line breaks).
std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace engine
