/*
 * Builds the queue of slot results and checks those read back from a save. Each kind's table
 * entries are expanded into copies, drawn in weighted order and given a three-reel line; the kinds
 * are then joined, shuffled and appended to the deck in whole blocks. One generator is passed
 * through all these steps, so adding, dropping or reordering a single draw changes the outcomes
 * after it. The same table decides which saved outcomes are still playable. At start-up the check
 * and the top-up are handed to the progress record's rules.
 */
#include "slots/outcome_deck.h"

#include <algorithm>
#include <array>

#include "app/save_records.h"
#include "engine/log.h"

using Enums::TypeCell;
using Enums::TypeSlot;

namespace {

// Upper bound for random draws, for the exclusion scan and for the validity check; the real
// symbols must stay numbered 0 to 5 without gaps.
constexpr int32_t kRealSymbolCount = 6;  // slotGreen .. slotGold

bool IsRealSymbol(TypeSlot t) {
  const auto v = static_cast<int32_t>(t);
  return v >= 0 && v < kRealSymbolCount;
}

// The builder's order, not the table's insertion order.
constexpr std::array<TypeCell, 5> kBuildOrder = {
    TypeCell::triple, TypeCell::single, TypeCell::dual_gold_2big, TypeCell::dual_gold_2small,
    TypeCell::dual_gold_1small_1big};

GlobalCell MakeCell(TypeCell cell, int32_t count,
                    std::initializer_list<std::pair<TypeSlot, float>> entries) {
  GlobalCell g;
  g.chanceAndCount = count;
  for (const auto& [slot, weight] : entries) g.slotsSet.emplace_back(cell, slot, weight);
  return g;
}

// Entry order within a kind matters: it sets the order of the copies in the pool, and so which
// copy a given random number picks. The weights of each kind add up to 1.
std::map<TypeCell, GlobalCell> BuildTable() {
  std::map<TypeCell, GlobalCell> t;
  t.emplace(TypeCell::single,
            MakeCell(TypeCell::single, 20,
                     {{TypeSlot::slotSword, 0.1f},
                      {TypeSlot::slotRook, 0.1f},
                      {TypeSlot::slotGold, 0.3f},
                      {TypeSlot::slotGoldBig, 0.3f},
                      {TypeSlot::slotGreen, 0.1f},
                      {TypeSlot::slotEnergy, 0.1f}}));
  t.emplace(TypeCell::dual_gold_1small_1big,
            MakeCell(TypeCell::dual_gold_1small_1big, 30,
                     {{TypeSlot::slotSword, 0.25f},
                      {TypeSlot::slotRook, 0.25f},
                      {TypeSlot::slotGreen, 0.25f},
                      {TypeSlot::slotEnergy, 0.25f}}));
  t.emplace(TypeCell::dual_gold_2small,
            MakeCell(TypeCell::dual_gold_2small, 20,
                     {{TypeSlot::slotSword, 0.1f},
                      {TypeSlot::slotRook, 0.1f},
                      {TypeSlot::slotGoldBig, 0.6f},
                      {TypeSlot::slotGreen, 0.1f},
                      {TypeSlot::slotEnergy, 0.1f}}));
  t.emplace(TypeCell::dual_gold_2big,
            MakeCell(TypeCell::dual_gold_2big, 10,
                     {{TypeSlot::slotSword, 0.1f},
                      {TypeSlot::slotRook, 0.1f},
                      {TypeSlot::slotGold, 0.6f},
                      {TypeSlot::slotGreen, 0.1f},
                      {TypeSlot::slotEnergy, 0.1f}}));
  t.emplace(TypeCell::triple,
            MakeCell(TypeCell::triple, 20,
                     {{TypeSlot::slotSword, 0.1f},
                      {TypeSlot::slotRook, 0.1f},
                      {TypeSlot::slotGold, 0.3f},
                      {TypeSlot::slotGoldBig, 0.3f},
                      {TypeSlot::slotGreen, 0.025f},
                      {TypeSlot::slotEnergy, 0.175f}}));
  return t;
}

}  // namespace

TypeSlot GetSlots::GetRandTypeSlot(RandomGenerator& rng) {
  return static_cast<TypeSlot>(rng.Range(0, kRealSymbolCount));
}

TypeSlot GetSlots::GetRandTypeSlotEx(std::span<const TypeSlot> exceptionType, RandomGenerator& rng) {
  auto excluded = [&](TypeSlot t) {
    return std::find(exceptionType.begin(), exceptionType.end(), t) != exceptionType.end();
  };
  // Checked first because the loop below would never end if every symbol were excluded. An early
  // answer also leaves the generator untouched.
  bool anyLeft = false;
  for (int32_t v = 0; v < kRealSymbolCount && !anyLeft; ++v) anyLeft = !excluded(static_cast<TypeSlot>(v));
  if (!anyLeft) return TypeSlot::none;
  TypeSlot t;
  // Rejection keeps the remaining symbols equally likely, but the number of draws used varies with
  // luck.
  do {
    t = GetRandTypeSlot(rng);
  } while (excluded(t));
  return t;
}

TypeSlot GetSlots::SetTypeSlot(TypeSlot type) {
  return type == TypeSlot::none ? TypeSlot::slotGreen : type;
}

const std::map<TypeCell, GlobalCell>& ConstSlotsChance::dictCountGlobalSet() {
  static const std::map<TypeCell, GlobalCell> table = BuildTable();
  return table;
}

int32_t ConstSlotsChance::CopiesPerBlock(float weight, int32_t count) {
  // Keep the product in a float: its rounding decides the ties.
  const float product = weight * static_cast<float>(count);
  // For example 0.25 x 30 = 7.5 goes to the even 8, so the four entries of the mixed gold pair
  // give 32 outcomes, not 30. That is where the two beyond 100 in a block come from.
  return RoundHalfEven(product);
}

std::vector<SlotsSet> ConstSlotsChance::CreateNewListSet_DictCountGlobalSet(TypeCell nameGlobalSet,
                                                                            RandomGenerator& rng) {
  // `at` throws for a kind the table lacks, so callers pass only kinds that BuildTable fills.
  const GlobalCell& cell = dictCountGlobalSet().at(nameGlobalSet);
  std::vector<SlotsSet> pool;
  for (const SlotsSet& entry : cell.slotsSet) {
    const int32_t n = CopiesPerBlock(entry.GetChanceAndCount(), cell.chanceAndCount);
    // Every copy carries the entry's full weight. In the single kind, small gold has 6 copies of
    // 0.3, or 1.8 of a pool total of 4.4, so it comes first about 41% of the time. As the pool is
    // drained completely, the weights change only the order, not how many of each symbol come out.
    for (int32_t i = 0; i < n; ++i) pool.emplace_back(entry.typeCell, entry.typeSlot, entry.GetChanceAndCount());
  }
  // Weighted draw without replacement. Select falls back to index 0 when
  // rounding walks past the end, so every draw removes one copy.
  std::vector<SlotsSet> drawn;
  drawn.reserve(pool.size());
  while (!pool.empty()) {
    int index = -1;
    RandomDice::Select(pool, index, rng);
    drawn.push_back(std::move(pool[static_cast<size_t>(index)]));
    // Erasing keeps the order of the remaining copies. Swapping in the last one would be cheaper
    // but would make later draws pick different copies.
    pool.erase(pool.begin() + index);
  }
  return drawn;
}

std::vector<TypeSlot>& ConstSlotsChance::GetBlendingListTriple(SlotsSet& slotsSet) {
  slotsSet.arrWinLineSet.assign(3, slotsSet.typeSlot);
  return slotsSet.arrWinLineSet;
}

std::vector<TypeSlot>& ConstSlotsChance::GetBlendingListSingle(SlotsSet& slotsSet, RandomGenerator& rng) {
  auto& line = slotsSet.arrWinLineSet;
  line.assign(3, TypeSlot::slotGreen);
  // The position is drawn before the fillers; swapping the two would change the result for the
  // same generator state.
  const int32_t p = rng.Range(0, 3);
  line[static_cast<size_t>(p)] = slotsSet.typeSlot;
  // A single must not look like a gold win or a pair.
  const std::array<TypeSlot, 3> exclusions = {slotsSet.typeSlot, TypeSlot::slotGold, TypeSlot::slotGoldBig};
  for (int32_t reel = 0; reel < 3; ++reel) {
    if (reel == p) continue;
    line[static_cast<size_t>(reel)] = GetSlots::GetRandTypeSlotEx(exclusions, rng);
  }
  return line;
}

std::vector<TypeSlot>& ConstSlotsChance::GetBlendingListDual_gold(TypeSlot typeGeneralGold, SlotsSet& slotsSet,
                                                                  RandomGenerator& rng) {
  auto& line = slotsSet.arrWinLineSet;
  // Fill with gold first, then overwrite one reel: for two small golds with a sword and p = 1 the
  // line is gold, sword, gold.
  line.assign(3, typeGeneralGold);
  const int32_t p = rng.Range(0, 3);
  line[static_cast<size_t>(p)] = slotsSet.typeSlot;
  return line;
}

std::vector<TypeSlot>& ConstSlotsChance::GetBlendingListDual_gold_1small_1big(SlotsSet& slotsSet,
                                                                              RandomGenerator& rng) {
  auto& line = slotsSet.arrWinLineSet;
  line.assign(3, TypeSlot::slotGreen);
  // The order of the two golds comes from a draw taken before the position.
  const bool bigFirst = (rng.NextRaw() & 0x80000000u) != 0;
  const int32_t p = rng.Range(0, 3);
  line[static_cast<size_t>(p)] = slotsSet.typeSlot;
  bool first = true;
  for (int32_t reel = 0; reel < 3; ++reel) {
    if (reel == p) continue;
    // The first reel other than p takes the tossed gold and the second takes the other one. With p
    // = 1 and bigFirst set, the line is big gold, symbol, small gold.
    const bool big = first ? bigFirst : !bigFirst;
    line[static_cast<size_t>(reel)] = big ? TypeSlot::slotGoldBig : TypeSlot::slotGold;
    first = false;
  }
  return line;
}

std::vector<SlotsSet> ConstSlotsChance::GetWinLine100(RandomGenerator& rng) {
  std::vector<SlotsSet> block;
  for (TypeCell kind : kBuildOrder) {
    std::vector<SlotsSet> list = CreateNewListSet_DictCountGlobalSet(kind, rng);
    for (SlotsSet& s : list) {
      switch (kind) {
        case TypeCell::triple: GetBlendingListTriple(s); break;
        case TypeCell::single: GetBlendingListSingle(s, rng); break;
        case TypeCell::dual_gold_2big: GetBlendingListDual_gold(TypeSlot::slotGoldBig, s, rng); break;
        case TypeCell::dual_gold_2small: GetBlendingListDual_gold(TypeSlot::slotGold, s, rng); break;
        case TypeCell::dual_gold_1small_1big: GetBlendingListDual_gold_1small_1big(s, rng); break;
      }
    }
    block.insert(block.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
  // Without mixing, the kinds would lie in runs, all triples first. Both passes consume random
  // numbers, so dropping one would change this block and every later one.
  HelperList::Shuffle(block, rng);
  HelperList::Shuffle(block, rng);
  engine::Log().debug("outcome block built: {} entries", block.size());
  return block;
}

void TopUpDeck(std::vector<SlotsSet>& deck, RandomGenerator& rng) {
  // Whole blocks keep the table's proportions, so the deck may overshoot: an empty one gets ten
  // blocks of 102 and ends at 1020. A deck already at the minimum draws nothing.
  while (deck.size() < ConstSlotsChance::deckMinCount) {
    std::vector<SlotsSet> block = ConstSlotsChance::GetWinLine100(rng);
    deck.insert(deck.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  }
}

bool IsValidOutcome(const SlotsSet& outcome) {
  const auto& table = ConstSlotsChance::dictCountGlobalSet();
  const auto cell = table.find(outcome.typeCell);
  if (cell == table.end()) return false;
  const auto& entries = cell->second.slotsSet;
  // Compares with the table's entries, not with the copies made from them. A green triple
  // therefore passes although its 0.5 copies round to none in a block.
  const bool knownPair = std::any_of(entries.begin(), entries.end(),
                                     [&](const SlotsSet& e) { return e.typeSlot == outcome.typeSlot; });
  if (!knownPair) return false;
  // The line's length and symbol range are checked, not whether the line agrees with the kind.
  if (outcome.arrWinLineSet.size() != 3) return false;
  return std::all_of(outcome.arrWinLineSet.begin(), outcome.arrWinLineSet.end(), IsRealSymbol);
}

std::vector<SlotsSet> ValidOutcomes(const std::vector<SlotsSet>& deck) {
  std::vector<SlotsSet> kept;
  kept.reserve(deck.size());
  std::copy_if(deck.begin(), deck.end(), std::back_inserter(kept), IsValidOutcome);
  return kept;
}

namespace {
// The progress record keeps its deck by the machines' rules.
const bool deckRules = [] {
  ProgressRules::validOutcomes = &ValidOutcomes;
  // Wrapped in a lambda because a plain function pointer would lose the default generator
  // argument.
  ProgressRules::topUpDeck = [](std::vector<SlotsSet>& deck) { TopUpDeck(deck); };
  return true;
}();
}  // namespace
