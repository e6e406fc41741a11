#pragma once
// What the shop offers other screens that sell through it, filled at start-up
// by the shop's own files.
#include <functional>
#include <string>

#include "shop/purchase_records.h"

namespace engine {
class GameObject;
}

struct StoreHooks {
  // Starts a store purchase of a catalogue id; unset, nothing is for sale.
  static inline PurchaseTicket (*purchase)(const std::string& productID) = nullptr;
  // A catalogue id's shown price.
  static inline std::string (*priceText)(const std::string& productID) = nullptr;
  // Runs `action` after each crystal purchase made through the crystal button
  // on `o`; false when `o` carries none.
  static inline bool (*afterCrystalPurchase)(engine::GameObject* o, std::function<void()> action) = nullptr;
};
