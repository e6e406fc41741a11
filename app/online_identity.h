#pragma once
// The player's online identity: time-ordered push IDs, and the saved social
// picture beside the data folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "framework/random.h"

struct FirebasePushIDGenerator {
  static constexpr const char* PUSH_CHARS = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  static inline int64_t lastPushTime = 0;
  static inline std::array<int, 12> lastRandChars{};

  // 20 characters: 8 of time (milliseconds since 1970, wall clock), 12 random.
  static std::string GeneratePushID();
  // The same at a given millisecond time.
  static std::string GeneratePushID(int64_t nowMs);
  // The same on a state and generator of the caller's own (bulk seeding off the
  // main thread, which must leave the shared generator alone).
  struct State {
    int64_t lastPushTime = 0;
    std::array<int, 12> lastRandChars{};
  };
  static std::string GeneratePushID(int64_t nowMs, State& state, RandomGenerator& rng);
  // Back to the state of the first use.
  static void Reset();
};

struct SocialPicture {
  // "SaveImages/Image.jpg" beside the persistent data folder.
  static std::filesystem::path Folder();
  static std::filesystem::path File();
  // Creates the folder when missing; false (logged) when the file cannot be written.
  static bool Write(std::span<const uint8_t> bytes);
  // The bytes of "icon_dummy128_128.jpg" from the packaged assets; a plain
  // 128 x 128 picture made on the spot when that file cannot be read.
  static std::vector<uint8_t> Fallback();
};
