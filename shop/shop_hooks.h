#pragma once
// What the shop's grants need of others, handed down at start-up.
#include <string_view>

#include <nlohmann/json.hpp>

struct ShopHooks {
  // A bought pet becomes owned (the characters' choices are the islands').
  static inline void (*grantPet)(std::string_view pet) = nullptr;
  // Writes the characters' choices, with the records, right after a grant.
  static inline void (*saveCharacters)() = nullptr;
  // The rating popup's part of the ads section of `state` (the popup is the online tree's).
  static inline nlohmann::ordered_json (*ratingState)() = nullptr;
};
