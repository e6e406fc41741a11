/*
 * Four test components put a picture on a UI image, each by another route: bytes to text and back
 * in memory, straight from the asset file, as Base64 text in a saved record, and as raw bytes in
 * that record. The first two show it in Awake; the last two only write the record there, and
 * LoadPic2 has to be called to show it. Both save under "SavePic", so the one whose Awake ran last
 * decides what the file holds.
 */
#include "online/developer_pictures.h"

#include <png.h>

#include <fstream>
#include <iterator>

#include "app/save/helper_saving.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(ExampleScript);
TARVELLE_REGISTER_COMPONENT(ExampleScript2);
TARVELLE_REGISTER_COMPONENT(ExampleScript3);
TARVELLE_REGISTER_COMPONENT(ExampleScript4);

const save::Schema<SavePic>& SavePic::SaveSchema() {
  static const save::Schema<SavePic> schema{
      save::Field("bytesJPG", &SavePic::bytesJPG),
      save::Field("stringBytesJPG", &SavePic::stringBytesJPG),
  };
  return schema;
}

namespace {

// The component's own image, or one on its object.
UiImage* ImageOf(engine::ObjComponent* c, engine::Ref<UiImage>& image) {
  // The image found or added is kept in the component's reference, so later calls return the same
  // one. Without a game object the result can be null, which the callers check.
  if (!image && c->gameObject) {
    UiImage* own = c->gameObject->GetComponent<UiImage>();
    image = own ? own : c->gameObject->AddComponent<UiImage>();
  }
  return image.Get();
}

std::vector<uint8_t> ReadAsset(const char* name) {
  std::ifstream in(engine::Assets::Root() / name, std::ios::binary);
  if (!in) {
    engine::Log().warn("test picture {} not found", name);
    return {};
  }
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A sprite of the whole picture, pivot in the middle, one pixel a unit.
void Show(UiImage* image, std::span<const uint8_t> bytes, const char* who) {
  if (!image) return;
  // Bytes that do not decode within kLimits clear the sprite, so an older picture is not left
  // standing as if it were the new one.
  auto decoded = engine::DecodePicture(bytes, HelperFierbase::kLimits);
  if (!decoded) {
    engine::Log().warn("{}: no picture to show", who);
    image->sprite = nullptr;
    return;
  }
  auto sprite = std::make_shared<PictureSprite>();
  // The size is read before decoded is moved into the texture.
  sprite->rect = {0, 0, static_cast<float>(decoded->width), static_cast<float>(decoded->height)};
  sprite->texture = std::move(*decoded);
  image->sprite = std::move(sprite);
}

}  // namespace

const std::vector<uint8_t>& ExampleScript::TestBytes() {
  static const std::vector<uint8_t> bytes = [] {
    // A plain 64 x 64 PNG; the decoder stops at its end, so the padding is never read.
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 64;
    img.height = 64;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(64 * 64 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 0xE2, pixels[i + 1] = 0x3B, pixels[i + 2] = 0x3B;
    std::vector<uint8_t> out(400, 0);
    png_alloc_size_t size = out.size();
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr)) size = 0;
    out.resize(400, 0);
    return out;
  }();
  return bytes;
}

// Each byte becomes the character with the same value, 0xE2 for instance U+00E2, so ToByteArray
// can restore it exactly.
std::u16string ExampleScript::ToString(std::span<const uint8_t> bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (uint8_t b : bytes) text.push_back(static_cast<char16_t>(b));
  return text;
}

void ExampleScript::Awake() {
  const std::u16string text = ToString(TestBytes());
  const std::vector<uint8_t> back = ExampleScript3::ToByteArray(text);
  auto decoded = engine::DecodePicture(back, HelperFierbase::kLimits);
  UiImage* target = ImageOf(this, image);
  if (!decoded || !target) {
    engine::Log().warn("ExampleScript: the test bytes are not a picture");
    return;
  }
  engine::Log().info("ExampleScript: texture {} x {}", decoded->width, decoded->height);
  auto sprite = std::make_shared<PictureSprite>();
  sprite->rect = {0, 0, 64, 64};
  sprite->pivot = {0, 0};
  sprite->texture = std::move(*decoded);
  target->sprite = std::move(sprite);
}

void ExampleScript2::Awake() {
  (void)width, (void)height;  // the texture takes the decoded picture's size
  Show(ImageOf(this, image), ReadAsset(kTestPictureFile), "ExampleScript2");
}

// Undoes ToString. Characters above 0xFF lose their high byte: 0x01E2 gives 0xE2.
std::vector<uint8_t> ExampleScript3::ToByteArray(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes.push_back(static_cast<uint8_t>(c & 0xFF));
  return bytes;
}

void ExampleScript3::Awake() {
  (void)width, (void)height;
  SavePic pic;
  pic.bytesJPG = ReadAsset(kTestPictureFile);
  // The record holds the picture twice, as bytes and as Base64 text; LoadPic2 of this component
  // reads the text alone.
  pic.stringBytesJPG = engine::Base64Encode(pic.bytesJPG);
  HelperSaving::Save(pic, "SavePic");
}

void ExampleScript3::LoadPic2() {
  SavePic pic;
  // A failed load may have filled some fields, so the record is reset before use.
  if (!HelperSaving::Load(pic, "SavePic")) pic = SavePic{};
  const auto bytes = Base64Decode(pic.stringBytesJPG);
  Show(ImageOf(this, image), bytes ? *bytes : std::vector<uint8_t>{}, "ExampleScript3");
}

void ExampleScript4::Awake() {
  (void)width, (void)height;
  SavePic pic;
  // Only the raw bytes are filled in here, and LoadPic2 below reads only those.
  pic.bytesJPG = ReadAsset(kTestPictureFile);
  HelperSaving::Save(pic, "SavePic");
}

void ExampleScript4::LoadPic2() {
  SavePic pic;
  if (!HelperSaving::Load(pic, "SavePic")) pic = SavePic{};
  Show(ImageOf(this, image), pic.bytesJPG, "ExampleScript4");
}
