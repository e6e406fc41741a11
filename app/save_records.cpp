/*
 * Carries cooldowns, absence, crystals and progress between the live data and their files, and
 * books pending gold into the balance. At pause a DisableApp copies live values into its record
 * and writes it. At start or resume an EnableApp reads into a fresh local record and touches the
 * live data only once the result is known, so a failed read cannot leave it half filled. Cooldowns
 * and crystals survive a failed read, while absence time and progress are reset, progress only if
 * the file could be accessed.
 */
#include "app/save_records.h"
#include "engine/game_statics.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "engine/log.h"
#include "islands/const_hero.h"
#include "slots/const_slot_value.h"

using save::Field;
using save::Fill;
using save::Property;
using save::Range;
using save::Schema;

namespace {

// The live data normally exists before any record runs; a record used on its
// own (tools, tests) makes it with its start values.
template <class A>
A& Asset(std::unique_ptr<A>& inst) {
  if (!inst) {
    inst = std::make_unique<A>();
    // The check lets types without a Setup member through: DataSaveTime has none and starts from
    // its member initializers.
    if constexpr (requires { inst->Setup(); }) inst->Setup();
  }
  return *inst;
}

// Counts and balances the game only ever adds to or spends down to 0.
constexpr Range<int32_t> kCount{0, std::numeric_limits<int32_t>::max()};

}  // namespace

const Schema<SlotsSet>& save::SchemaOf<SlotsSet>::Get() {
  static const Schema<SlotsSet> schema{
      Field("typeCell", &SlotsSet::typeCell),
      Field("typeSlot", &SlotsSet::typeSlot),
      // An array on disk: the file's line replaces the constructor's three symbols.
      Field("arrWinLineSet", &SlotsSet::arrWinLineSet, Fill::Replace),
      Property<SlotsSet, float>(
          "chanceAndCount", [](const SlotsSet& s) { return s.GetChanceAndCount(); },
          [](SlotsSet& s, float v) { s.SetChanceAndCount(v); }),
  };
  return schema;
}

// ---- cooldowns and absence -------------------------------------------------

const Schema<Cooldown>& Cooldown::SaveSchema() {
  // A negative timer is a legal value: DecreaseTimer charging 50 to a timer of 30 leaves -20 in it
  // and hands 20 back.
  static const Schema<Cooldown> schema{
      Field("timer", &Cooldown::timer, save::kSecondsRange),
      Field("offlineLive", &Cooldown::offlineLive),
      Field("onlyOneCooldown", &Cooldown::onlyOneCooldown),
  };
  return schema;
}

const Schema<SaveTimings>& SaveTimings::SaveSchema() {
  static const Schema<SaveTimings> schema{
      Field("dateTime", &SaveTimings::dateTime),
      Field("cooldowns", &SaveTimings::cooldowns),
  };
  return schema;
}

void SaveTimings::DisableApp() {
  // Stamped at the write, so the next EnableApp measures the absence from this pause.
  dateTime = save::WallNow();
  cooldowns = SaveTimings_static::cooldowns;
  HelperSaving::Save(*this, "SaveTimings");
}

void SaveTimings::EnableApp() {
  SaveTimings loaded;
  if (!HelperSaving::Load(loaded, "SaveTimings")) return;
  // A stamp 90 seconds old gives 90, one from the future gives 0, and one more than ten years back
  // gives 315360000. A file without a stamp keeps the instant at which `loaded` was built, so its
  // absence is next to nothing.
  SaveTimings_static::offlineSeconds = static_cast<float>(save::AbsenceSeconds(loaded.dateTime));
  engine::Log().info(" SaveTimings_static.offlineSeconds ====================  = {0} ",
                     SaveTimings_static::offlineSeconds);
  SaveTimings_static::cooldowns = std::move(loaded.cooldowns);
}

const Schema<SaveTime>& SaveTime::SaveSchema() {
  static const Schema<SaveTime> schema{
      Field("dateTime", &SaveTime::dateTime),
      Field("offlineSeconds", &SaveTime::offlineSeconds),
  };
  return schema;
}

void SaveTime::DisableApp() {
  dateTime = save::WallNow();
  HelperSaving::Save(*this, "SaveTime");
}

void SaveTime::EnableApp() {
  DataSaveTime& data = Asset(DataSaveTime::inst);
  SaveTime loaded;
  if (!HelperSaving::Load(loaded, "SaveTime")) {
    // An absence left from an earlier resume must not be counted again, so a failed load zeroes
    // it.
    data.ResetData();
    return;
  }
  data.OfflineSeconds(save::AbsenceSeconds(loaded.dateTime));
}

// ---- crystals --------------------------------------------------------------

const Schema<SaveNewC>& SaveNewC::SaveSchema() {
  static const Schema<SaveNewC> schema{
      Field("crystal", &SaveNewC::crystal, kCount),
      Field("numBoatMiniCore", &SaveNewC::numBoatMiniCore, kCount),
  };
  return schema;
}

void SaveNewC::DisableApp() {
  crystal = SaveNewC_static::crystal;
  numBoatMiniCore = SaveNewC_static::numBoatMiniCore;
  HelperSaving::Save(*this, "SaveNewC");
}

void SaveNewC::EnableApp() {
  // The record starts with 0 crystals and the live balance with 30, so copying from it after a
  // failed load would wipe the balance.
  SaveNewC loaded;
  if (!HelperSaving::Load(loaded, "SaveNewC")) return;  // the balance in memory stands
  SaveNewC_static::crystal = loaded.crystal;
  SaveNewC_static::numBoatMiniCore = loaded.numBoatMiniCore;
}

// This record has only a schema and no EnableApp or DisableApp; the login code loads and saves it
// directly.
const Schema<SaveFirebase>& SaveFirebase::SaveSchema() {
  static const Schema<SaveFirebase> schema{
      Field("idUnit", &SaveFirebase::idUnit),
      Field("nameUnit", &SaveFirebase::nameUnit),
      Field("iconUnit", &SaveFirebase::iconUnit),
      Field("onSaveFirebase", &SaveFirebase::onSaveFirebase),
  };
  return schema;
}

// ---- progress --------------------------------------------------------------

const Schema<SaveGame>& SaveGame::SaveSchema() {
  // Gold and the attack timer carry a range here. The hero stage and the deck are checked in
  // EnableApp instead, after the whole record is read.
  static const Schema<SaveGame> schema{
      Field("valueGold", &SaveGame::valueGold, kCount),
      Field("numCityLevel", &SaveGame::numCityLevel),
      Field("curArtIndexHero", &SaveGame::curArtIndexHero),
      Field("globalListSlots", &SaveGame::globalListSlots),
      Field("popUpLike", &SaveGame::popUpLike),
      Field("tooltipStep", &SaveGame::tooltipStep),
      Field("timerAttack", &SaveGame::timerAttack, save::kSecondsRange),
      Field("onAttack", &SaveGame::onAttack),
  };
  return schema;
}

void SaveGame::DisableApp() {
  DataSaveGame& data = Asset(DataSaveGame::inst);
  valueGold = data.valueGold;
  numCityLevel = data.numCityLevel;
  curArtIndexHero = data.curArtIndexHero;
  popUpLike = data.popUpLike;
  tooltipStep = data.tooltipStep;
  timerAttack = data.timerAttack;
  onAttack = data.onAttack;
  // The deck is lent to the record for the write, not copied.
  struct Lend {
    std::vector<SlotsSet>& a;
    std::vector<SlotsSet>& b;
    // Until the destructor swaps back, the live data holds the record's own vector, so nothing
    // that runs during the write may use the live deck. The destructor also runs when an exception
    // leaves the function, so the deck is not lost.
    Lend(std::vector<SlotsSet>& x, std::vector<SlotsSet>& y) : a(x), b(y) { a.swap(b); }
    ~Lend() { a.swap(b); }
  } lend(globalListSlots, data.globalListSlots);
  HelperSaving::Save(*this, "SaveGame");
}

void SaveGame::EnableApp() {
  DataSaveGame& data = Asset(DataSaveGame::inst);
  SaveGame loaded;
  // TryLoad, not Load, because the failures differ: NoAccess keeps the live progress, any other
  // failure resets it.
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveGame");
  if (got == save::LoadResult::NoAccess) {
    // The file stays unread, and so does the live progress.
  } else if (got == save::LoadResult::Loaded) {
    data.valueGold = loaded.valueGold;
    data.numCityLevel = loaded.numCityLevel;
    // An altered file cannot put the hero outside its stage table.
    data.curArtIndexHero = ConstHero::ClampStage(loaded.curArtIndexHero);
    if (data.curArtIndexHero != loaded.curArtIndexHero)
      engine::Log().warn("save SaveGame: hero stage {} outside the table, {} used", loaded.curArtIndexHero,
                         data.curArtIndexHero);
    data.popUpLike = loaded.popUpLike;
    data.tooltipStep = loaded.tooltipStep;
    data.timerAttack = loaded.timerAttack;
    data.onAttack = loaded.onAttack;
    // An outcome the machines cannot play would stop them; drop it.
    data.globalListSlots = ValidOutcomes(loaded.globalListSlots);
    if (data.globalListSlots.size() != loaded.globalListSlots.size())
      engine::Log().warn("save SaveGame: dropped {} unplayable outcomes from the deck",
                         loaded.globalListSlots.size() - data.globalListSlots.size());
  } else {
    data.ResetData();
  }
  // Runs in all three cases, since a reset leaves the deck empty and dropped outcomes leave it
  // shorter.
  TopUpDeck(data.globalListSlots);
}

// ---- pending gold ----------------------------------------------------------

GoldBooking BookPendingGold() {
  DataSaveSlotMachine& pending = Asset(DataSaveSlotMachine::inst);
  DataSaveGame& game = Asset(DataSaveGame::inst);
  GoldBooking b;
  // Both ends start at the current balance, so a call with nothing pending reports no change.
  b.from = game.valueGold;
  b.to = game.valueGold;
  if (pending.valueTempGold == 0) return b;
  // Added in 64 bits so that the sum cannot wrap before it is bounded. Gold 2147483000 plus 1000
  // pending is stored as 2147483647; gold 50 with -80 pending is stored as 0.
  int64_t sum = static_cast<int64_t>(game.valueGold) + pending.valueTempGold;
  if (sum < 0) sum = 0;
  if (sum > INT32_MAX) sum = INT32_MAX;
  game.valueGold = static_cast<int32_t>(sum);
  // Cleared once it is in the balance, so a second call books nothing.
  pending.valueTempGold = 0;
  // Set for a nonzero pending amount even when the bounds leave `from` and `to` equal.
  b.booked = true;
  b.to = game.valueGold;
  return b;
}

// A new game starts from the start values, not from the previous game's.
namespace {
// The comma expression registers the callback during static initialization and then yields true to
// initialize the constant.
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             SaveTimings_static::cooldowns.clear();
                             SaveTimings_static::offlineSeconds = 0.0f;
                             // Must match the initializer in SaveNewC_static, or a new game would
                             // start with a different balance than a first run.
                             SaveNewC_static::crystal = 30;
                             SaveNewC_static::numBoatMiniCore = 0;
                           }),
                           true);
}  // namespace
