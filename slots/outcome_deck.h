#pragma once
// The pre-drawn outcome deck: outcome types, the chance table, the block
// builder and the top-up. A spin never draws its own result; it takes the
// deck's head, so the deck must come out the same from the same generator
// state, draw for draw.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "app/outcome.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "framework/random.h"

// One kind of the chance table: how many outcomes a block is meant to hold,
// and the kind's symbol entries with their weights.
struct GlobalCell {
  int32_t chanceAndCount = 0;
  std::vector<SlotsSet> slotsSet;
};

struct GetSlots {
  // One of the six real symbols, uniformly; never none.
  static Enums::TypeSlot GetRandTypeSlot(RandomGenerator& rng = Rand::Set);
  // Draws until the symbol is not excluded. When every real symbol is
  // excluded it returns none without drawing rather than loop forever.
  static Enums::TypeSlot GetRandTypeSlotEx(std::span<const Enums::TypeSlot> exceptionType,
                                           RandomGenerator& rng = Rand::Set);
  // Reel strips have no blank face: none shows as slotGreen.
  static Enums::TypeSlot SetTypeSlot(Enums::TypeSlot type);
};

struct ConstSlotsChance {
  // A deck below this is topped up with whole blocks.
  static constexpr size_t deckMinCount = 1000;

  // The chance table, built once at first use.
  static const std::map<Enums::TypeCell, GlobalCell>& dictCountGlobalSet();

  // Copies of one table entry per block: weight times the kind's count in
  // single precision, halves to even. Doubles would give other decks
  // (0.175 x 20 must be 3.5 and 4 copies, 0.025 x 20 must be 0.5 and none).
  static int32_t CopiesPerBlock(float weight, int32_t count);

  // One shuffled block of outcomes (102 with the table as it stands).
  static std::vector<SlotsSet> GetWinLine100(RandomGenerator& rng = Rand::Set);

  // The block builder's steps.
  // A kind's copies in weighted-drawn order, lines not yet filled.
  static std::vector<SlotsSet> CreateNewListSet_DictCountGlobalSet(Enums::TypeCell nameGlobalSet,
                                                                   RandomGenerator& rng = Rand::Set);
  static std::vector<Enums::TypeSlot>& GetBlendingListTriple(SlotsSet& slotsSet);
  static std::vector<Enums::TypeSlot>& GetBlendingListSingle(SlotsSet& slotsSet,
                                                             RandomGenerator& rng = Rand::Set);
  // typeGeneralGold fills the two reels that do not hold the outcome's symbol.
  static std::vector<Enums::TypeSlot>& GetBlendingListDual_gold(Enums::TypeSlot typeGeneralGold,
                                                                SlotsSet& slotsSet,
                                                                RandomGenerator& rng = Rand::Set);
  static std::vector<Enums::TypeSlot>& GetBlendingListDual_gold_1small_1big(
      SlotsSet& slotsSet, RandomGenerator& rng = Rand::Set);

  // ---- rewards (slots/slot_rewards.cpp) ----
  // A reward starts what it starts and hands back the routine that must end
  // before the win step may fade its highlight out (empty when none).
  using RewardRoutine = std::function<engine::RoutineHandle()>;
  using RewardTable = std::map<Enums::TypeCell, std::map<Enums::TypeSlot, RewardRoutine>>;
  // Every pair of the chance table has its reward; filled once at first use.
  static const RewardTable& dictSlotAction();
  // Runs the reward of a pair; a pair without one pays nothing (logged).
  static engine::RoutineHandle RunReward(Enums::TypeCell typeCell, Enums::TypeSlot typeSlot);
  // Sideways drift of an amount text.
  static constexpr float constXup = 300.0f;
  // Multiplies by the oldest chip of the current machine and uses it up.
  static int32_t GetValueWin(int32_t valueWin);
  // The flight of a won special symbol to its target; `action` runs on arrival.
  static engine::RoutineHandle CreateWinSlot(Enums::TypeSlot TypeCurSlot, std::function<void()> action);
  // A drifting "+amount" text at the symbol's target.
  static void AnimTextDeltaWin(Enums::TypeSlot TypeCurSlot, int32_t valueWin);
  // True while the gold machine is the machine the rewards act on.
  static bool OnGoldMachine();
};

// Appends blocks at the tail while the deck holds fewer than deckMinCount
// outcomes. Run after every read of the progress record, and by the machines
// before they take the head so that a long session never finds the deck dry.
void TopUpDeck(std::vector<SlotsSet>& deck, RandomGenerator& rng = Rand::Set);

// True when an outcome read back from a save file can be played: a known
// kind, a symbol that the kind has in the chance table (every other pair has
// no reward), and a line of exactly three real symbols.
bool IsValidOutcome(const SlotsSet& outcome);

// The playable outcomes of a loaded deck, in their order. The caller tops the
// result up afterwards.
std::vector<SlotsSet> ValidOutcomes(const std::vector<SlotsSet>& deck);
