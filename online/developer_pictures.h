#pragma once
// Developer tooling around pictures: the record "SavePic" and four test
// components that load a picture into a UI image in different ways. No
// screen of the game holds them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/save/document.h"
#include "engine/object.h"
#include "online/pictures.h"

// Bytes kept as one BSON binary element (the record's JPEG file).
template <>
struct save::Codec<std::vector<uint8_t>> {
  static void Write(bson_t* doc, const char* key, const std::vector<uint8_t>& v) {
    bson_append_binary(doc, key, -1, BSON_SUBTYPE_BINARY, v.data(), static_cast<uint32_t>(v.size()));
  }
  static bool Read(const bson_iter_t* it, std::vector<uint8_t>& out, ReadContext& ctx) {
    if (bson_iter_type(it) != BSON_TYPE_BINARY) {
      ctx.Skip("binary", bson_iter_type(it));
      return false;
    }
    bson_subtype_t subtype;
    uint32_t len = 0;
    const uint8_t* data = nullptr;
    bson_iter_binary(it, &subtype, &len, &data);
    out.assign(data, data + len);
    return true;
  }
};

// Written and read under the name "SavePic"; not one of the registered save records.
struct SavePic {
  std::vector<uint8_t> bytesJPG;
  std::string stringBytesJPG;
  static const save::Schema<SavePic>& SaveSchema();
};

// The picture file the test components read, from the packaged assets.
inline constexpr const char* kTestPictureFile = "128_128.jpg";

class ExampleScript : public engine::ObjComponent {
 public:
  engine::Ref<UiImage> image;
  void Awake() override;
  // One character per byte.
  static std::u16string ToString(std::span<const uint8_t> bytes);
  // The built-in test array: 400 bytes, a small picture followed by padding.
  static const std::vector<uint8_t>& TestBytes();
};

class ExampleScript2 : public engine::ObjComponent {
 public:
  engine::Ref<UiImage> image;
  void Awake() override;

 private:
  int width = 128, height = 128;
};

class ExampleScript3 : public engine::ObjComponent {
 public:
  engine::Ref<UiImage> image;
  void Awake() override;
  // Shows the picture kept as Base64 text in "SavePic".
  void LoadPic2();
  // One byte per character (its low byte).
  static std::vector<uint8_t> ToByteArray(std::u16string_view text);

 private:
  int width = 128, height = 128;
};

class ExampleScript4 : public engine::ObjComponent {
 public:
  engine::Ref<UiImage> image;
  void Awake() override;
  // Shows the picture kept as bytes in "SavePic".
  void LoadPic2();

 private:
  int width = 128, height = 128;
};
