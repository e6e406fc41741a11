/*
 * Decodes JPEG and PNG bytes held in memory into packed RGB images, three bytes per pixel, and
 * encodes such images back to JPEG. DecodePicture picks the decoder from the leading bytes; both
 * decoders read the header first and check the size against the caller's limits before they
 * allocate pixels. Codec failures come back as an empty result: libjpeg's arrive through a jump
 * out of its error handler, libpng's through return values. SquareResize and Base64Encode work on
 * plain buffers and need neither library. No state is kept between calls.
 */
#include "engine/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "engine/log.h"

namespace engine {

namespace {

// libjpeg reports fatal errors by calling error_exit, which would end the
// process; jump back to the caller instead.
struct ErrorJump {
  // Must stay the first member: libjpeg only knows the address of `mgr`, and OnError casts that
  // back to the whole ErrorJump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Must not return, as libjpeg does not expect to go on after a fatal error. The function that
// called setjmp has to be still running when this jumps.
void OnError(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  Log().warn("jpeg: {}", text);
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Warnings about damaged data arrive here as well as trace messages, so a JPEG that libjpeg can
// patch up is decoded without a word in the log.
void Silent(j_common_ptr, int) {}

}  // namespace

Image Image::Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3u);
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    img.rgb[i] = r;
    img.rgb[i + 1] = g;
    img.rgb[i + 2] = b;
  }
  return img;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
  if (!image.Valid()) return {};
  jpeg_compress_struct c{};
  ErrorJump err{};
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.emit_message = Silent;
  // Armed before the first library call that can fail, jpeg_create_compress included. The zeroed
  // struct lets the destroy call cope with a failure that early.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(image.width);
  c.image_height = static_cast<JDIMENSION>(image.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Out-of-range values are clamped, so 0 becomes 1 and 150 becomes 100. TRUE keeps the
  // quantization tables within baseline JPEG's 8-bit range.
  jpeg_set_quality(&c, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&c, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * 3u;
  // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop. The cast is
  // there because the API takes a non-const row, though it only reads it.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // Only after jpeg_finish_compress do `out` and `outSize` describe the whole file. The buffer
  // comes from malloc, hence the copy and the std::free.
  std::vector<uint8_t> bytes(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

std::optional<Image> DecodeJpeg(std::span<const uint8_t> bytes, PictureLimits limits) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct d{};
  ErrorJump err{};
  Image img;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.emit_message = Silent;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  if (d.image_width == 0 || d.image_height == 0 || d.image_width > static_cast<JDIMENSION>(limits.maxWidth) ||
      d.image_height > static_cast<JDIMENSION>(limits.maxHeight)) {
    Log().warn("jpeg: {} x {} is beyond the {} x {} limit", d.image_width, d.image_height, limits.maxWidth,
               limits.maxHeight);
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  // The decoder's own working memory stays bounded too (progressive files keep all coefficients).
  d.mem->max_memory_to_use = 64L * 1024L * 1024L;
  // Has to sit between jpeg_read_header, which picks a default, and jpeg_start_decompress. Grey
  // files are expanded to three channels, which the stride below counts on.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  img.width = static_cast<int>(d.output_width);
  img.height = static_cast<int>(d.output_height);
  img.rgb.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3u);
  const size_t stride = static_cast<size_t>(img.width) * 3u;
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = img.rgb.data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return img;
}

std::optional<Image> DecodePng(std::span<const uint8_t> bytes, PictureLimits limits) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    Log().warn("png: {}", png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(limits.maxWidth) ||
      png.height > static_cast<png_uint_32>(limits.maxHeight)) {
    Log().warn("png: {} x {} is beyond the {} x {} limit", png.width, png.height, limits.maxWidth, limits.maxHeight);
    png_image_free(&png);
    return std::nullopt;
  }
  // Set before PNG_IMAGE_SIZE, which works out the buffer size from it: 10 x 4 pixels give 120
  // bytes.
  png.format = PNG_FORMAT_RGB;
  Image img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.rgb.resize(PNG_IMAGE_SIZE(png));
  // The output has no alpha channel, so transparent pixels are blended onto this colour.
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, img.rgb.data(), 0, nullptr)) {
    Log().warn("png: {}", png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  png_image_free(&png);
  if (!img.Valid()) return std::nullopt;
  return img;
}

std::optional<Image> DecodePicture(std::span<const uint8_t> bytes, PictureLimits limits) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) return DecodePng(bytes, limits);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return DecodeJpeg(bytes, limits);
  return std::nullopt;
}

// Crops the largest centred square, then scales it: a 100 x 60 image uses side 60 from x0 = 20, y0
// = 0. An invalid image or a size below 1 gives an empty Image.
Image SquareResize(const Image& image, int size) {
  Image out;
  if (!image.Valid() || size <= 0) return out;
  const int side = std::min(image.width, image.height);
  const int x0 = (image.width - side) / 2, y0 = (image.height - side) / 2;
  out.width = out.height = size;
  out.rgb.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 3u);
  // Each output pixel averages the source pixels it covers (or the nearest one when enlarging).
  for (int y = 0; y < size; ++y) {
    // Shrinking side 5 to size 2 covers rows [0, 2) and [2, 5), with no gap or overlap. Enlarging
    // 2 to 5 makes some spans empty, and the max widens those to one row, so `n` below is never
    // zero.
    const int sy0 = y0 + y * side / size, sy1 = std::max(sy0 + 1, y0 + (y + 1) * side / size);
    for (int x = 0; x < size; ++x) {
      const int sx0 = x0 + x * side / size, sx1 = std::max(sx0 + 1, x0 + (x + 1) * side / size);
      uint32_t sum[3] = {0, 0, 0};
      uint32_t n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const size_t i = (static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx)) * 3u;
          for (int c = 0; c < 3; ++c) sum[c] += image.rgb[i + static_cast<size_t>(c)];
          ++n;
        }
      const size_t o = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3u;
      for (int c = 0; c < 3; ++c) out.rgb[o + static_cast<size_t>(c)] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes become four 6-bit indices, highest bits first: 1, 2, 3 pack to 0x010203 and come
    // out as "AQID".
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two leftover bytes are padded with zero bits and '=' to a full group of four: a single
  // 0xFF gives "/w==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace engine
