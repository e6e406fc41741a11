/*
 * Carries the slot machines' progress between the live data and the save records. Each DisableApp
 * copies live values into its record and writes it; each EnableApp reads into a fresh local record
 * first, so a failed read does not half-fill the live data. The spin and chip records tell a file
 * that cannot be accessed, which changes nothing, from other failed reads, which bring back
 * starting values. The gold backup has to be read after the game's own gold and the offline raids,
 * since it is weighed against both.
 */
#include "slots/slot_records.h"
#include "engine/game_statics.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/save_live.h"
#include "app/save_records.h"
#include "raids/save_shield.h"
#include "slots/const_slot_value.h"

using save::Field;
using save::Property;
using save::Range;
using save::Schema;

namespace {

template <class A>
A& Asset(std::unique_ptr<A>& inst) {
  return save::LiveAsset(inst);
}

// NaN from a damaged file counts as 0, like a negative time.
float ClampTimer(float value, float max) {
  // Written as a negated test because comparisons with NaN are false: testing for value <= 0 would
  // let NaN through to the return below.
  if (!(value > 0.0f)) return 0.0f;
  return value > max ? max : value;
}

// Counts and balances the game only ever adds to or spends down to 0.
constexpr Range<int32_t> kCount{0, std::numeric_limits<int32_t>::max()};

}  // namespace

// ---- main slot machine -----------------------------------------------------



void DataSaveSlotMachine::NewRotationTimer(float value) {
  newRotationTimer = ClampTimer(value, ConstSlotValue::newRotationTimerMax);
}

// Gives a full set of spins and no countdown. The chip lists are only emptied; the entities in
// them are not destroyed here, and the bet and the pending gold stay as they are.
void DataSaveSlotMachine::ResetData() {
  entsSlotsX2.clear();
  entsSlotsX6.clear();
  RotationCount(ConstSlotValue::rotationMaxCount);
  NewRotationTimer(0.0f);
}

void SaveSlotMachine::NewRotationTimer(float value) {
  newRotationTimer = ClampTimer(value, ConstSlotValue::newRotationTimerMax);
}

// The two Property entries go through the setters, so a negative count is read as 0 and the timer
// is clamped.
const Schema<SaveSlotMachine>& SaveSlotMachine::SaveSchema() {
  static const Schema<SaveSlotMachine> schema{
      Field("x3Rotation", &SaveSlotMachine::x3Rotation),
      Field("valueTempGold", &SaveSlotMachine::valueTempGold),
      Field("valueTempGoldToslot", &SaveSlotMachine::valueTempGoldToslot),
      Field("offLineTimer", &SaveSlotMachine::offLineTimer),
      Property("RotationCount", &SaveSlotMachine::RotationCount, &SaveSlotMachine::RotationCount),
      Property("NewRotationTimer", &SaveSlotMachine::NewRotationTimer, &SaveSlotMachine::NewRotationTimer),
  };
  return schema;
}

void SaveSlotMachine::DisableApp() {
  const DataSaveSlotMachine& data = Asset(DataSaveSlotMachine::inst);
  RotationCount(data.RotationCount());
  NewRotationTimer(data.NewRotationTimer());
  HelperSaving::Save(*this, "SaveSlotMachine");
}

void SaveSlotMachine::EnableApp() {
  DataSaveSlotMachine& data = Asset(DataSaveSlotMachine::inst);
  SaveSlotMachine loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveSlotMachine");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.RotationCount(loaded.RotationCount());
  data.NewRotationTimer(loaded.NewRotationTimer());
}

const Schema<SaveSlotMachineAdd1>& SaveSlotMachineAdd1::SaveSchema() {
  static const Schema<SaveSlotMachineAdd1> schema{
      Field("numSlotMachineX2", &SaveSlotMachineAdd1::numSlotMachineX2,
            Range<int32_t>{0, SaveSlotMachineAdd1_static::kMainChipPlaces}),
      Field("numGoldSlotMachineX6", &SaveSlotMachineAdd1::numGoldSlotMachineX6,
            Range<int32_t>{0, SaveSlotMachineAdd1_static::kGoldChipPlaces}),
  };
  return schema;
}

// The counts come from the statics, not from the chip lists: CreateWinSlot raises a count before
// the chip's entity exists, so a pause in between still saves it.
void SaveSlotMachineAdd1::DisableApp() {
  numSlotMachineX2 = SaveSlotMachineAdd1_static::numSlotMachineX2;
  numGoldSlotMachineX6 = SaveSlotMachineAdd1_static::numGoldSlotMachineX6;
  HelperSaving::Save(*this, "SaveSlotMachineAdd1");
}

void SaveSlotMachineAdd1::EnableApp() {
  SaveSlotMachineAdd1 loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveSlotMachineAdd1");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    SaveSlotMachineAdd1_static::ResetAllField();
    return;
  }
  SaveSlotMachineAdd1_static::numSlotMachineX2 = loaded.numSlotMachineX2;
  SaveSlotMachineAdd1_static::numGoldSlotMachineX6 = loaded.numGoldSlotMachineX6;
}

const Schema<SaveReserveGold>& SaveReserveGold::SaveSchema() {
  static const Schema<SaveReserveGold> schema{
      Field("reserveGold", &SaveReserveGold::reserveGold, kCount),
  };
  return schema;
}

void SaveReserveGold::DisableApp() {
  const DataSaveGame& data = Asset(DataSaveGame::inst);
  // The gold of this pause, not the most ever held: the backup makes good a
  // progress file that lost its gold, never gold the player spent.
  reserveGold = data.valueGold;
  HelperSaving::Save(*this, "SaveReserveGold");
}

void SaveReserveGold::EnableApp() {
  SaveReserveGold loaded;
  if (!HelperSaving::Load(loaded, "SaveReserveGold")) return;
  // What the offline raids of this same read took is gone for good: the
  // backup does not hand it back.
  const int32_t takenByRaids = std::exchange(DataSaveShield::goldTakenOnRead, 0);
  // Raids may have taken more than the backup holds, so the difference stops at 0; a backup of
  // 1000 with 150 taken counts as 850. The exchange above also zeroes the raid total, so it is
  // subtracted only once.
  reserveGold = std::max<int32_t>(loaded.reserveGold - takenByRaids, 0);
  DataSaveGame& data = Asset(DataSaveGame::inst);
  // The backup steps in only when the live gold is below 80% of it: with a backup of 1000, a live
  // 799 becomes 1000, while 850 is accepted and stays.
  if (static_cast<float>(reserveGold) * 0.8f > static_cast<float>(data.valueGold)) data.valueGold = reserveGold;
}

// ---- gold machine ----------------------------------------------------------

void DataSaveMachineGold::rotationTimer(float value) { rotationTimerIn = ClampTimer(value, kRotationTimerMax); }

const Schema<SaveMachineGold>& SaveMachineGold::SaveSchema() {
  static const Schema<SaveMachineGold> schema{
      Field("rotationCount", &SaveMachineGold::rotationCount, kCount),
      Field("newRotationTimer", &SaveMachineGold::newRotationTimer,
            Range<float>{0.0f, DataSaveMachineGold::kRotationTimerMax}),
  };
  return schema;
}

void SaveMachineGold::DisableApp() {
  const DataSaveMachineGold& data = Asset(DataSaveMachineGold::inst);
  rotationCount = data.rotationCount();
  newRotationTimer = data.rotationTimer();
  HelperSaving::Save(*this, "SaveMachineGold");
}

void SaveMachineGold::EnableApp() {
  DataSaveMachineGold& data = Asset(DataSaveMachineGold::inst);
  SaveMachineGold loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveMachineGold");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    // Without a usable record the machine starts with one spin and a timer of 0.
    data.FirstSetData();
    return;
  }
  data.rotationCount(loaded.rotationCount);
  data.rotationTimer(loaded.newRotationTimer);
}

namespace {
// The comma expression turns the registration call into an initialiser that runs with the other
// statics. The reset drops the chip counts and restores the spin maximum, which ResetData hands
// out, so a changed maximum does not outlive a reset.
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             SaveSlotMachineAdd1_static::ResetAllField();
                             ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
                           }),
                           true);
}  // namespace
