#pragma once
// The shell's and the slot machines' save records, the live data they mirror
// and its start values. Each record's descriptor list is its file's key order.
// Only reading, writing and holding live here; timers and refills act on the
// live data elsewhere.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/outcome.h"
#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"
#include "app/save/wall_clock.h"
#include "engine/entity.h"
#include "engine/math.h"

// An outcome on disk: its fields, then the weight property.
template <>
struct save::SchemaOf<SlotsSet> {
  static const Schema<SlotsSet>& Get();
};

// ---- cooldown queues and absence time --------------------------------------

enum class IDcooldowns : int32_t { attack = 0, mashine = 1, goldMashine = 2 };

template <>
struct save::EnumMembers<IDcooldowns> {
  static constexpr std::array<std::pair<IDcooldowns, std::string_view>, 3> list{{
      {IDcooldowns::attack, "attack"},
      {IDcooldowns::mashine, "mashine"},
      {IDcooldowns::goldMashine, "goldMashine"},
  }};
};

struct Cooldown {
  float timer = 0.0f;
  bool offlineLive = false;
  bool onlyOneCooldown = false;

  Cooldown() = default;
  Cooldown(float timer, bool offlineLive, bool onlyOneCooldown)
      : timer(timer), offlineLive(offlineLive), onlyOneCooldown(onlyOneCooldown) {}

  // Charges inNewTime; it comes back as what was left over (> 0) or as how much
  // the timer still needed (<= 0).
  void DecreaseTimer(float& inNewTime) {
    const float old = timer;
    timer = old - inNewTime;
    inNewTime = inNewTime - old;
  }

  bool operator==(const Cooldown&) const = default;
  static const save::Schema<Cooldown>& SaveSchema();
};

using CooldownQueues = std::map<IDcooldowns, std::vector<Cooldown>>;

struct SaveTimings_static {
  // One queue per id, index 0 the head; an id has no entry until its first cooldown.
  static inline CooldownQueues cooldowns;
  // Absence seconds still to be charged to the queues; never negative.
  static inline float offlineSeconds = 0.0f;
};

struct SaveTimings : ISave {
  save::DateTime dateTime = save::WallNow();  // a file without a stamp means no absence
  CooldownQueues cooldowns;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveTimings>& SaveSchema();
};

struct DataSaveTime {
  static inline std::unique_ptr<DataSaveTime> inst;

  double OfflineSeconds() const { return offlineSeconds; }
  // A clock set back gives no absence rather than a negative one; one past the
  // bound counts as the bound.
  void OfflineSeconds(double value) {
    offlineSeconds = !(value > 0.0) ? 0.0 : (value > save::kMaxSpanSeconds ? save::kMaxSpanSeconds : value);
  }
  void ResetData() { offlineSeconds = 0.0; }

 private:
  double offlineSeconds = 0.0;
};

struct SaveTime : ISave {
  save::DateTime dateTime = save::WallNow();
  double offlineSeconds = 0.0;  // written as 0; not read

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveTime>& SaveSchema();
};

// ---- crystals --------------------------------------------------------------

struct SaveNewC_static {
  static inline int32_t crystal = 30;
  static inline int32_t numBoatMiniCore = 0;
};

struct SaveNewC : ISave {
  int32_t crystal = 0;
  int32_t numBoatMiniCore = 0;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveNewC>& SaveSchema();
};

// ---- online identity (written outside the registry) -------------------------

struct SaveFirebase {
  std::string idUnit;    // 20-character push ID
  std::string nameUnit;  // display name
  std::string iconUnit;  // JPEG picture, standard Base64
  bool onSaveFirebase = false;

  bool operator==(const SaveFirebase&) const = default;
  static const save::Schema<SaveFirebase>& SaveSchema();
};

// ---- progress --------------------------------------------------------------

struct DataSaveGame {
  static inline std::unique_ptr<DataSaveGame> inst;

  int32_t valueGold = 0;
  int32_t numCityLevel = 0;
  int32_t curArtIndexHero = 0;
  std::vector<SlotsSet> globalListSlots;
  bool popUpLike = false;
  int32_t tooltipStep = 0;
  float timerAttack = 0.0f;
  bool onAttack = false;

  void Setup() { ResetData(); }
  void ResetData() { *this = DataSaveGame(); }
};

// What the progress record asks of the subsystems when it is read: the
// machines keep the deck playable and full, the islands keep the hero inside
// its stage table. Each fills its part at start-up.
struct ProgressRules {
  // The playable outcomes of a loaded deck, in their order.
  static inline std::vector<SlotsSet> (*validOutcomes)(const std::vector<SlotsSet>& deck) = nullptr;
  // Tops the deck up to its least length.
  static inline void (*topUpDeck)(std::vector<SlotsSet>& deck) = nullptr;
  // A hero stage inside the table.
  static inline int32_t (*clampHeroStage)(int32_t stage) = nullptr;
};

struct SaveGame : ISave {
  int32_t valueGold = 0;
  int32_t numCityLevel = 0;
  int32_t curArtIndexHero = 0;
  std::vector<SlotsSet> globalListSlots;
  bool popUpLike = false;
  int32_t tooltipStep = 0;
  float timerAttack = 0.0f;
  bool onAttack = false;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveGame>& SaveSchema();
};
