#pragma once
// JPEG encoding and decoding of RGB pictures (the player's social picture).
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

// Empty when the picture is not valid or the encoder fails; quality 1..100.
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);
// Nothing for bytes that are not a readable JPEG.
std::optional<Image> DecodeJpeg(std::span<const uint8_t> bytes);

// Standard Base64 (RFC 4648 alphabet, = padding, no line breaks).
std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace engine
