/*
 * Checks the way from Base64 text to a sprite on a UI image. The decoder is tested first, with
 * hand-written cases and a round trip; then real JPEGs made in memory go through
 * StringToImage128x128. Text that cannot become a picture must leave the image with no sprite.
 */
#include <gtest/gtest.h>

#include "engine/jpeg.h"
#include "online/online_records.h"
#include "online/pictures.h"

namespace {

std::string JpegText(int w, int h) {
  return engine::Base64Encode(engine::EncodeJpeg(engine::Image::Filled(w, h, 200, 40, 40), 80));
}

TEST(Pictures, Base64DecodeCases) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  // Line breaks are skipped, but the remaining characters must form whole groups of four, with
  // padding only at the very end. The URL variant's '-' and '_' are refused.
  const Case cases[] = {
      {"", true, {}},
      {"AQID", true, {1, 2, 3}},
      {"AQI=", true, {1, 2}},
      {"AQ==", true, {1}},
      {"AQ\r\nID", true, {1, 2, 3}},
      {"AQ=", false, {}},
      {"A===", false, {}},
      {"=AAA", false, {}},
      {"AQ==AQID", false, {}},
      {"AQIDA", false, {}},
      {"AQ*D", false, {}},
      {"AQ-_", false, {}},
  };
  for (const auto& c : cases) {
    const auto got = Base64Decode(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*got, c.bytes) << c.text;
    }
  }
}

TEST(Pictures, Base64RoundTrip) {
  std::vector<uint8_t> bytes;
  // Covers lengths 0 to 299, so each padding form occurs. As 37 is odd, the first 256 bytes take
  // every value once.
  for (int n = 0; n < 300; ++n) {
    const auto back = Base64Decode(engine::Base64Encode(bytes));
    ASSERT_TRUE(back.has_value()) << n;
    EXPECT_EQ(*back, bytes) << n;
    bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
  }
}

// Despite the function's name, nothing is scaled to 128x128.
TEST(Pictures, GoodPictureTakesItsOwnSize) {
  const std::pair<int, int> sizes[] = {{64, 64}, {128, 128}, {30, 50}};
  for (auto [w, h] : sizes) {
    UiImage image;
    HelperFierbase::StringToImage128x128(image, JpegText(w, h));
    ASSERT_NE(image.sprite, nullptr) << w << "x" << h;
    EXPECT_EQ(image.sprite->texture.width, w);
    EXPECT_EQ(image.sprite->texture.height, h);
    EXPECT_EQ(image.sprite->rect.x, 0.0f);
    EXPECT_EQ(image.sprite->rect.y, 0.0f);
    EXPECT_EQ(image.sprite->rect.w, static_cast<float>(w));
    EXPECT_EQ(image.sprite->rect.h, static_cast<float>(h));
    EXPECT_EQ(image.sprite->pivot.x, 0.5f);
    EXPECT_EQ(image.sprite->pivot.y, 0.5f);
    EXPECT_EQ(image.sprite->pixelsPerUnit, 1.0f);
    EXPECT_TRUE(image.sprite->trilinear);
  }
}

TEST(Pictures, BrokenPictureShowsNothing) {
  const std::string good = JpegText(64, 64);
  const std::string cases[] = {
      "",
      "not base64 at all!",
      good.substr(0, good.size() - 1),  // no longer whole groups
      engine::Base64Encode(std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 0, 0, 0}),
      engine::Base64Encode(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}),  // a JPEG that stops early
      std::string(4000, 'A'),
  };
  for (const auto& text : cases) {
    // A good picture is set first, so the null afterwards proves that the old sprite was removed.
    UiImage image;
    HelperFierbase::StringToImage128x128(image, good);
    ASSERT_NE(image.sprite, nullptr);
    HelperFierbase::StringToImage128x128(image, text);
    EXPECT_EQ(image.sprite, nullptr) << text.substr(0, 40);
  }
  HelperFierbase::StringToImage128x128(nullptr, good);  // no image: nothing to do
}

}  // namespace
