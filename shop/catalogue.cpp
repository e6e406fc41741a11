/*
 * Builds the product table and carries out what a purchase grants. Each entry pairs a display text
 * with a closure; the store manager looks an id up and calls that closure, which in most cases
 * adds to live slot-machine, gold-machine or crystal data. Saving the result is left to the
 * caller, as ActorInApp does after a grant. Crystal prices live in a separate map keyed by
 * enumerator, and a name table turns enumerators into text and back.
 */
#include "shop/catalogue.h"

#include <array>
#include <limits>

#include "app/save_records.h"
#include "engine/log.h"
#include "islands/actor_save_characters.h"
#include "shop/save_events.h"
#include "slots/const_slot_value.h"

namespace {

// Adds in 64 bits, where two int32_t values cannot overflow, then clamps. For example 2147483600 +
// 100 gives 2147483700, which is returned as 2147483647 instead of wrapping to a negative balance.
int32_t ClampedSum(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

// Without the offer record nothing changes, not even the spin cap. With it, a missing dictionary
// entry is skipped and the cap is still raised.
void GrantSpinSubscription() {
  DataEventSave00* ev = DataEventSave00::inst.get();
  if (!ev) {
    engine::Log().error("spin_max_up bought with no offer record loaded");
    return;
  }
  if (auto it = ev->dictRareBanners.find(ConstRareEvent::kSpinSubscription); it != ev->dictRareBanners.end())
    it->second.offFirstShow = true;
  if (auto it = ev->dictRareBannersSubscription.find(ConstRareEvent::kSpinSubscription);
      it != ev->dictRareBannersSubscription.end())
    it->second.timerWork = it->second.timeMax;  // a second purchase restarts the period
  ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountBunnerUp;
}

// Spins and gold are granted even when the offer record is missing; only closing the offer and
// starting the subscription depend on it.
void GrantStarterPack() {
  DataEventSave00* ev = DataEventSave00::inst.get();
  if (ev) {
    if (auto it = ev->dictRareBanners.find("starterpack"); it != ev->dictRareBanners.end()) it->second.offEvent = true;
  }
  ConstProduct::AddSpins(500);
  ConstProduct::AddPendingGold(100000);
  if (!ev) return;
  auto sub = ev->dictRareBannersSubscription.find(ConstRareEvent::kSpinSubscription);
  // A running subscription is neither extended nor restarted.
  if (sub != ev->dictRareBannersSubscription.end() && sub->second.timerWork <= 0.0f) {
    // Goes through the catalogue entry, so the subscription granted here is the same as one bought
    // on its own, with whatever action the entry holds at that moment.
    if (Products* p = ConstProduct::products().At(ConstRareEvent::kSpinSubscription); p && p->profitAction)
      p->profitAction();
  }
}

// The text is not tied to the grant: a changed amount must be changed in both arguments.
Products Entry(const char* text, std::function<void()> grant) {
  Products p;
  p.listProfitInfoTxt = {text};
  p.profitAction = std::move(grant);
  return p;
}

Products CrystalOnly(Products p) {
  p.soldInStore = false;
  return p;
}

std::function<void()> Gold(int32_t n) {
  return [n] { ConstProduct::AddPendingGold(n); };
}
std::function<void()> Spins(int32_t n) {
  return [n] { ConstProduct::AddSpins(n); };
}
std::function<void()> GoldMachineSpins(int32_t n) {
  return [n] { ConstProduct::AddGoldMachineSpins(n); };
}

// The order matters: the table keeps it, and the store manager registers products by walking it.
// The grants look up live data and other entries only when they are called, so the table can be
// built before any save is loaded.
std::vector<std::pair<std::string, Products>> Build() {
  return {
      {"shop_gold_pack1", Entry("1000", Gold(1000))},
      {"shop_gold_pack2", Entry("5000", Gold(5000))},
      {"shop_gold_pack3", Entry("20000", Gold(20000))},
      {"shop_gold_pack4", Entry("50000", Gold(50000))},
      {"shop_gold_pack5", Entry("100000", Gold(100000))},
      {"shop_gold_pack6", Entry("250000", Gold(250000))},
      {"shop_energy_pack1", Entry("100", Spins(100))},
      {"shop_energy_pack2", Entry("250", Spins(250))},
      {"shop_energy_pack3", Entry("500", Spins(500))},
      {"shop_energy_pack4", Entry("1000", Spins(1000))},
      {"shop_energy_pack5", Entry("2000", Spins(2000))},
      {"shop_energy_pack6", Entry("3000", Spins(3000))},
      // One more core and destroy-all exist only inside a raid, as the raid
      // window's crystal items: a store purchase would have nothing to grant.
      {"buy_core", CrystalOnly(Entry("1", [] { engine::Log().debug("buy_core"); }))},
      {"buy_destroy", CrystalOnly(Entry("1", [] {}))},
      {"banner_gold", Entry("100000", Gold(100000))},
      {"banner_energy", Entry("500", Spins(500))},
      {"starterpack", Entry("500", GrantStarterPack)},
      {"everyday_promo1", Entry("300", Spins(300))},
      {"spin_max_up", Entry("50", GrantSpinSubscription)},
      // The out-of-spins banner installs its own action while it is open; a
      // purchase that reaches no banner (one replayed at start) still gets its spins.
      {"spin_zero_up", Entry("200", Spins(200))},
      {"shop_energy_mashine_gold_pack1", Entry("100", GoldMachineSpins(100))},
      {"shop_energy_mashine_gold_pack2", Entry("250", GoldMachineSpins(250))},
      {"shop_energy_mashine_gold_pack3", Entry("500", GoldMachineSpins(500))},
      {"crystal_01", Entry("70", [] { SaveNewC_static::crystal = ClampedSum(SaveNewC_static::crystal, 70); })},
      {"crystal_02", Entry("200", [] { SaveNewC_static::crystal = ClampedSum(SaveNewC_static::crystal, 200); })},
      {"crystal_03", Entry("350", [] { SaveNewC_static::crystal = ClampedSum(SaveNewC_static::crystal, 350); })},
      {"boat_mini",
       Entry("10", [] { SaveNewC_static::numBoatMiniCore = ClampedSum(SaveNewC_static::numBoatMiniCore, 10); })},
      {"id_name_cat", Entry("10", [] { ActorSaveLayerCharacters::GrantPet("id_name_cat"); })},
      {"id_name_wolf", Entry("10", [] { ActorSaveLayerCharacters::GrantPet("id_name_wolf"); })},
  };
}

// Both name lookups walk this table, so a new enumerator needs a row here and a larger array size;
// without one its name comes back empty and its text reads as none.
constexpr std::array<std::pair<ProductsCrystal, std::string_view>, 9> kCrystalNames{{
    {ProductsCrystal::none, "none"},
    {ProductsCrystal::boat_mini, "boat_mini"},
    {ProductsCrystal::banner_energy, "banner_energy"},
    {ProductsCrystal::banner_gold, "banner_gold"},
    {ProductsCrystal::spin_max_up, "spin_max_up"},
    {ProductsCrystal::starterpack, "starterpack"},
    {ProductsCrystal::oneCore, "oneCore"},
    {ProductsCrystal::allDestroy, "allDestroy"},
    {ProductsCrystal::spin_zero_up, "spin_zero_up"},
}};

}  // namespace

// A linear search by exact id. The pointer refers into the vector, so it must not be kept across
// Reset or any other change to the list of entries.
Products* ProductCatalogue::Find(std::string_view id) {
  for (auto& [k, v] : entries)
    if (k == id) return &v;
  return nullptr;
}

Products* ProductCatalogue::At(std::string_view id) {
  Products* p = Find(id);
  if (!p) engine::Log().error("No product \"{}\" in the catalogue", id);
  return p;
}

ProductCatalogue& ConstProduct::products() {
  static ProductCatalogue catalogue{Build()};
  return catalogue;
}

void ConstProduct::Reset() { products().entries = Build(); }

// The gold goes to valueTempGold, not to valueGold. If the slot-machine data is not loaded the
// amount is lost, with only the log to show it.
void ConstProduct::AddPendingGold(int32_t amount) {
  if (DataSaveSlotMachine* d = DataSaveSlotMachine::inst.get())
    d->valueTempGold = ClampedSum(d->valueTempGold, amount);
  else
    engine::Log().error("Gold granted with no slot-machine data loaded");
}

void ConstProduct::AddSpins(int32_t amount) {
  if (DataSaveSlotMachine* d = DataSaveSlotMachine::inst.get())
    d->RotationCount(ClampedSum(d->RotationCount(), amount));
  else
    engine::Log().error("Spins granted with no slot-machine data loaded");
}

void ConstProduct::AddGoldMachineSpins(int32_t amount) {
  if (DataSaveMachineGold* d = DataSaveMachineGold::inst.get())
    d->rotationCount(ClampedSum(d->rotationCount(), amount));
  else
    engine::Log().error("Gold-machine spins granted with no gold-machine data loaded");
}

std::string_view ProductsCrystalName(ProductsCrystal item) {
  for (const auto& [k, name] : kCrystalNames)
    if (k == item) return name;
  return {};
}

// The text "none" and unknown text give the same result, so a caller cannot tell them apart from
// the return value.
ProductsCrystal ProductsCrystalFromName(std::string_view name) {
  for (const auto& [k, n] : kCrystalNames)
    if (n == name) return k;
  return ProductsCrystal::none;
}

const std::map<ProductsCrystal, int32_t>& ConstShopCrystals::productsCrystall() {
  static const std::map<ProductsCrystal, int32_t> prices{
      {ProductsCrystal::boat_mini, 50},   {ProductsCrystal::banner_energy, 50}, {ProductsCrystal::banner_gold, 50},
      {ProductsCrystal::spin_max_up, 50}, {ProductsCrystal::starterpack, 50},   {ProductsCrystal::oneCore, 1},
      {ProductsCrystal::allDestroy, 5},   {ProductsCrystal::spin_zero_up, 35},
  };
  return prices;
}

// The -1 is a failure mark, not a price: test for it before charging, since taking -1 off a
// balance of 10 would leave 11.
int32_t ConstShopCrystals::Price(ProductsCrystal item) {
  const auto& m = productsCrystall();
  if (auto it = m.find(item); it != m.end()) return it->second;
  engine::Log().error("No crystal price for item {}", static_cast<int32_t>(item));
  return -1;
}
