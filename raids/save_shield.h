#pragma once
// Shields and offline attacks on the home island: the live data, the saved
// record "SaveShield", and the apply step its read runs against the time away.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct SetDefense {
  float offlineSecondsAttack = 0.0f;  // planned: when it falls; applied: grows by every later time away
  int32_t stealMoney = 0;             // -1 blocked by a shield, 0 nothing taken, > 0 gold taken
  int32_t typeHouse = 0;

  friend bool operator==(const SetDefense&, const SetDefense&) = default;
  static const save::Schema<SetDefense>& SaveSchema();
};

struct DataSaveShield {
  static inline std::unique_ptr<DataSaveShield> inst;
  static constexpr int32_t kMaxShields = 3;
  // Reads of this run that applied a plan and kept at least one attack: each
  // is a new set of attacks for the report. Not saved: a set that was already
  // recorded at start has been reported in an earlier run.
  static inline uint32_t appliedSets = 0;
  // The gold the attacks applied by the latest read took (0 when it applied
  // none). The gold backup, read after this record, takes it off its own
  // amount: a raid's loss is real, not a loss the backup makes good.
  static inline int32_t goldTakenOnRead = 0;

  bool markWasAttackOnlyRook = false;
  std::vector<SetDefense> defenses;
  int32_t fullPriceRecovery = 0;  // 0 a plan not applied yet, 1 applied attacks (or none)

  int32_t ShieldRook() const { return shieldRook; }
  void ShieldRook(int32_t value) { shieldRook = value < 0 ? 0 : (value > kMaxShields ? kMaxShields : value); }

  void Setup() {}
  void ResetData() { *this = DataSaveShield(); }

 private:
  int32_t shieldRook = 0;
};

struct SaveShield : ISave {
  bool markWasAttackOnlyRook = false;
  std::vector<SetDefense> defenses;
  int32_t fullPriceRecovery = 0;

  int32_t ShieldRook() const { return shieldRook; }
  void ShieldRook(int32_t value) {
    shieldRook = value < 0 ? 0 : (value > DataSaveShield::kMaxShields ? DataSaveShield::kMaxShields : value);
  }

  // The plan is written after a plan and after every read that found it, not
  // by the common pause write: a tutorial's staged attack must never reach the
  // file as a pending plan. The pause only brings the shield count up to date,
  // so shields won since then survive a resume.
  void DisableApp() override;
  // Reads the file and applies a pending plan against the time away.
  void EnableApp() override;
  // Copies the live data into the record and writes "SaveShield".
  void SaveDefenses();
  static const save::Schema<SaveShield>& SaveSchema();

 private:
  int32_t shieldRook = 0;  // on disk only as "ShieldRook"
};
