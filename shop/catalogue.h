#pragma once
// Everything the game sells: the store catalogue keyed by product id, and the
// crystal prices of the items that can also be bought with crystals.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The store's product kinds; the game only ever registers consumables, since
// ownership lives in its own records, never in the store.
enum class ProductType : int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct Products {
  ProductType productType = ProductType::Consumable;
  std::vector<std::string> listProfitInfoTxt;
  // Replaceable: the out-of-spins banners install their own grant in "spin_zero_up".
  std::function<void()> profitAction;
  double priceInap = 0.0;  // store's localized price, 0 until the store is ready
  std::string isoInap;     // ISO 4217 code, empty until the store is ready
  // False for the items sold only for crystals (in the raid window): the store
  // never offers them, so nothing is ever paid for them without a grant.
  bool soldInStore = true;
};

// Id-keyed, in store-registration order.
class ProductCatalogue {
 public:
  std::vector<std::pair<std::string, Products>> entries;

  Products* Find(std::string_view id);
  // A missing id is a screen set up wrongly: logged, null returned.
  Products* At(std::string_view id);
  size_t size() const { return entries.size(); }
};

struct ConstProduct {
  // Built once at first use.
  static ProductCatalogue& products();
  // Puts every entry back as built: grants, texts, no store prices.
  static void Reset();

  // Shared by the grants; spins clamp at the int range, gold wraps like a plain add.
  static void AddPendingGold(int32_t amount);
  static void AddSpins(int32_t amount);
  static void AddGoldMachineSpins(int32_t amount);
};

enum class ProductsCrystal : int32_t {
  none = 0,
  boat_mini = 1,
  banner_energy = 2,
  banner_gold = 3,
  spin_max_up = 4,
  starterpack = 5,
  oneCore = 6,
  allDestroy = 7,
  spin_zero_up = 8,
};

// The enumeration name: for six items also the product id whose grant they give.
std::string_view ProductsCrystalName(ProductsCrystal item);
// Name to item; none for unknown text.
ProductsCrystal ProductsCrystalFromName(std::string_view name);

struct ConstShopCrystals {
  static const std::map<ProductsCrystal, int32_t>& productsCrystall();
  // The price, or -1 (logged) for an item with no price, such as none.
  static int32_t Price(ProductsCrystal item);
};
