#pragma once
// The slot machines' live data and their save records: the main machine's
// spins, refill countdown, bet in effect and pending gold ("SaveSlotMachine"),
// the chip counts of both machines ("SaveSlotMachineAdd1"), the gold backup
// ("SaveReserveGold") and the gold machine's spins ("SaveMachineGold"). The
// save layer registers them among the shell's records, in their fixed order.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"
#include "engine/entity.h"
#include "engine/math.h"

// ---- main slot machine -----------------------------------------------------

struct DataSaveSlotMachine {
  static inline std::unique_ptr<DataSaveSlotMachine> inst;

  // The live multiplier chips of the main and of the gold machine, oldest first.
  std::vector<engine::Entity> entsSlotsX2;
  std::vector<engine::Entity> entsSlotsX6;

  // Where saved chips of the main machine are placed, index by index.
  std::array<engine::Vec3, 9> arrPosToslotsX2{{{400.5f, 1460.5f, 0}, {489.0f, 1460.5f, 0},
                                               {578.8f, 1460.5f, 0}, {578.8f, 1460.5f, 0},
                                               {578.8f, 1460.5f, 0}, {578.8f, 1460.5f, 0},
                                               {578.8f, 1460.5f, 0}, {578.8f, 1460.5f, 0},
                                               {578.8f, 1460.5f, 0}}};
  int32_t x3Rotation = 1;
  int32_t valueTempGold = 0;
  int32_t valueTempGoldToslot = 0;
  float offLineTimer = 0.0f;

  int32_t RotationCount() const { return rotationCount; }
  void RotationCount(int32_t value) { rotationCount = value < 0 ? 0 : value; }
  float NewRotationTimer() const { return newRotationTimer; }
  void NewRotationTimer(float value);

  void Setup() { ResetData(); }
  void ResetData();

 private:
  int32_t rotationCount = 0;
  float newRotationTimer = 0.0f;
};

struct SaveSlotMachine : ISave {
  // Written as 0 and ignored when read: only the spins and their timer carry over.
  int32_t x3Rotation = 0;
  int32_t valueTempGold = 0;
  int32_t valueTempGoldToslot = 0;
  float offLineTimer = 0.0f;

  int32_t RotationCount() const { return rotationCount; }
  void RotationCount(int32_t value) { rotationCount = value < 0 ? 0 : value; }
  float NewRotationTimer() const { return newRotationTimer; }
  void NewRotationTimer(float value);

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveSlotMachine>& SaveSchema();

 private:
  int32_t rotationCount = 0;
  float newRotationTimer = 0.0f;
};

struct SaveSlotMachineAdd1_static {
  // Where chips can stand: a saved count above these is read as these.
  static constexpr int32_t kMainChipPlaces = 9;
  static constexpr int32_t kGoldChipPlaces = 21;
  static inline int32_t numSlotMachineX2 = 0;
  static inline int32_t numGoldSlotMachineX6 = 0;
  static void ResetAllField() {
    numSlotMachineX2 = 0;
    numGoldSlotMachineX6 = 0;
  }
};

struct SaveSlotMachineAdd1 : ISave {
  int32_t numSlotMachineX2 = 0;
  int32_t numGoldSlotMachineX6 = 0;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveSlotMachineAdd1>& SaveSchema();
};

// The gold at the last pause; restores the gold when a read finds far less.
struct SaveReserveGold : ISave {
  int32_t reserveGold = 0;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveReserveGold>& SaveSchema();
};

// ---- gold machine ----------------------------------------------------------

struct DataSaveMachineGold {
  static inline std::unique_ptr<DataSaveMachineGold> inst;

  static constexpr int32_t kRotationMaxCount = 1;
  static constexpr float kRotationTimerMax = 86400.0f;

  float offLineTimer = 0.0f;

  int32_t rotationCount() const { return rotationCountIn; }
  void rotationCount(int32_t value) { rotationCountIn = value < 0 ? 0 : value; }
  float rotationTimer() const { return rotationTimerIn; }
  void rotationTimer(float value);

  void FirstSetData() {
    rotationCount(kRotationMaxCount);
    rotationTimer(0.0f);
  }
  void Setup() { FirstSetData(); }

 private:
  int32_t rotationCountIn = 0;
  float rotationTimerIn = 0.0f;
};

struct SaveMachineGold : ISave {
  int32_t rotationCount = 0;
  float newRotationTimer = 0.0f;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveMachineGold>& SaveSchema();
};

// ---- pending gold ----------------------------------------------------------

// One booking of the pending gold: the booked gold before and after it.
struct GoldBooking {
  bool booked = false;  // false: nothing was pending
  int32_t from = 0;
  int32_t to = 0;
};

// Moves the pending gold DataSaveSlotMachine::valueTempGold into the booked
// gold DataSaveGame::valueGold and sets it to 0. The gold counters of the slot
// screen and of the island call it, and so does the screen switch, so pending
// gold is never lost in the frame of a switch. A payment larger than the gold
// leaves 0; a gain stops at the largest int.
GoldBooking BookPendingGold();
