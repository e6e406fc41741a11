/*
 * Turns Base64 text into pictures and puts them on UI images and sprites. Decode is the shared
 * path: it refuses oversized text, looks in a mutex-guarded cache, and on a miss decodes the
 * Base64, then the JPEG or PNG bytes, and stores the result. A failed step logs a warning and
 * gives null, which the callers pass on as no picture. Sprites are const once handed out, so the
 * cache and several screens can hold the same one.
 */
#include "online/pictures.h"

#include <array>
#include <list>
#include <mutex>
#include <string>

#include "engine/log.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(UiImage);

namespace {

// Maps a character code to its six-bit value, -1 outside the alphabet: 'A' gives 0, 'a' 26, '0' 52
// and '/' 63.
constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = MakeTable();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int count = 0;    // symbols in the current group of four
  int padding = 0;  // '=' seen; only more '=' and white space may follow
  for (const char c : text) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      // Padding completes a group that already holds two or three symbols.
      if (count + padding < 2 || ++padding > 2) return std::nullopt;
      continue;
    }
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    const int8_t v = kTable[static_cast<unsigned char>(c)];
    if (v < 0 || padding > 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    // Three symbols with two '=' end up here: 3 + 2 is 5, not a whole group.
    if (count + padding != 4) return std::nullopt;
    // Two symbols carry 12 bits, the top 8 being the byte: "TQ==" gives acc = 19 * 64 + 16 = 1232,
    // and 1232 >> 4 is 77, 'M'. Three symbols carry 18 bits, hence two bytes.
    if (count == 2) {
      out.push_back(static_cast<uint8_t>(acc >> 4));
    } else {
      out.push_back(static_cast<uint8_t>(acc >> 10));
      out.push_back(static_cast<uint8_t>(acc >> 2));
    }
  } else if (count != 0) {
    return std::nullopt;  // the text must come in whole groups of four
  }
  return out;
}

namespace {

// Most recently used first; keyed by the whole text, so equal icons share one picture.
struct Cache {
  struct Entry {
    std::string text;
    std::shared_ptr<const PictureSprite> sprite;
  };
  std::list<Entry> entries;
  size_t bytes = 0;
  std::mutex m;

  // The caller holds m. A hit is relinked to the front without a copy, so `it` stays valid for the
  // return.
  std::shared_ptr<const PictureSprite> Find(std::string_view text) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->text == text) {
        entries.splice(entries.begin(), entries, it);
        return it->sprite;
      }
    return nullptr;
  }
  void Add(std::string_view text, std::shared_ptr<const PictureSprite> sprite) {
    // Read before the move below empties `sprite`, which must not be null.
    bytes += sprite->texture.rgb.size();
    entries.push_front({std::string(text), std::move(sprite)});
    // Drops the least recently used first. A dropped picture lives on while an image still holds
    // it.
    while (!entries.empty() && (entries.size() > HelperFierbase::kCacheEntries || bytes > HelperFierbase::kCacheBytes)) {
      bytes -= entries.back().sprite->texture.rgb.size();
      entries.pop_back();
    }
  }
};

Cache& TheCache() {
  static Cache c;
  return c;
}

}  // namespace

std::shared_ptr<const PictureSprite> HelperFierbase::Decode(std::string_view iconString) {
  if (iconString.size() > kMaxIconChars) {
    engine::Log().warn("picture: {} characters is more than a picture may hold; none shown", iconString.size());
    return nullptr;
  }
  Cache& cache = TheCache();
  {
    std::lock_guard lk(cache.m);
    if (auto hit = cache.Find(iconString)) return hit;
  }
  // Decoding runs without the lock, so a slow picture does not hold up other callers. Failures are
  // not cached: the same broken text is tried again next time.
  const auto bytes = Base64Decode(iconString);
  if (!bytes) {
    engine::Log().warn("picture: not Base64 ({} characters)", iconString.size());
    return nullptr;
  }
  auto image = engine::DecodePicture(*bytes, kLimits);
  if (!image || !image->Valid()) {
    engine::Log().warn("picture: not a readable JPEG or PNG ({} bytes)", bytes->size());
    return nullptr;
  }
  auto sprite = std::make_shared<PictureSprite>();
  // The size is taken before the image is moved away.
  sprite->rect = {0, 0, static_cast<float>(image->width), static_cast<float>(image->height)};
  sprite->texture = std::move(*image);
  std::lock_guard lk(cache.m);
  cache.Add(iconString, sprite);
  return sprite;
}

std::shared_ptr<const engine::Image> HelperFierbase::Pixels(const std::shared_ptr<const PictureSprite>& sprite) {
  if (!sprite) return nullptr;
  // Points at the texture but shares ownership of the whole sprite, so no pixels are copied.
  return std::shared_ptr<const engine::Image>(sprite, &sprite->texture);
}

size_t HelperFierbase::CachedPictures() {
  std::lock_guard lk(TheCache().m);
  return TheCache().entries.size();
}

void HelperFierbase::ClearCache() {
  std::lock_guard lk(TheCache().m);
  TheCache().entries.clear();
  // The total must fall with the entries, or Add would evict too early.
  TheCache().bytes = 0;
}

void HelperFierbase::StringToImage128x128(UiImage& image, std::string_view iconString) {
  image.sprite = Decode(iconString);
  if (image.gameObject)
    if (auto* s = image.gameObject->GetComponent<engine::Sprite>()) s->picture = Pixels(image.sprite);
}

void HelperFierbase::StringToImage128x128(UiImage* image, std::string_view iconString) {
  if (image) StringToImage128x128(*image, iconString);
}

void HelperFierbase::StringToImage128x128(engine::Sprite& image, std::string_view iconString) {
  image.picture = Pixels(Decode(iconString));
}
