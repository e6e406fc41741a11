#pragma once
// All of the game's sound: one actor owning a fixed set of sources, the clip
// table, the two music loops and the coin shower of wins and loot.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio.h"
#include "engine/object.h"
#include "engine/routine.h"

// Stored as int; the values are fixed.
enum class NameClip : int {
  none = 0,
  sound_onButton = 10,
  sound_poster = 20,
  sound_explosionBuilding = 30,
  sound_slots_button_enableMachine = 35,
  sound_slots_rotation_00 = 40,
  sound_cannon = 50,
  sound_music = 60,
  sound_bang = 70,
  sound_music_oceanwave = 80,
  sound_building_saw = 90,
  sound_building_hammer = 100,
  sound_slot_win = 110,
  sound_wood_panel = 120,
  Coins_Few_00 = 130,
  Coins_Few_01 = 140,
  Coins_Few_02 = 150,
  Coins_Few_03 = 160,
  Coins_Few_04 = 170,
  Coins_Few_05 = 180,
  Coins_Few_06 = 190,
  Coins_Few_07 = 200,
  Coins_Few_08 = 210,
  Coins_Few_09 = 220,
  Coins_Few_10 = 230,
  sound_forest01 = 240,
  sound_forest03 = 250,
  sound_swipe = 260,
  sound_table_wood = 270,
};

// The enum name, for logs ("?" for a value that is not a NameClip).
const char* ToString(NameClip n);

// Plays a sound.
struct SignalSoundPlay {
  NameClip nameClip = NameClip::none;
};

struct Sound {
  std::shared_ptr<const engine::AudioClip> clip;
  bool loop = false;
  float volume = 0;
  float pitch = 0;
  float timerStop = 0;  // seconds; 0 plays to the end
};

struct DataSounds {
  // Built at first use, then kept for the run.
  static const std::map<NameClip, Sound>& soundsDict();
  // The clips the game packages, by clip name.
  static void RegisterClips();
};

class ActorSound : public engine::Actor {
 public:
  static inline engine::Ref<ActorSound> inst;

  std::vector<engine::AudioSource> sources;

  // Scene value: "sources", how many sources the actor owns.
  void Configure(const nlohmann::json& data) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;
  void OnDestroy() override;
  virtual void HandleSignal(const SignalSoundPlay& signal);

  void Play(NameClip nameClip);
  // Plays on the first free source; returns its index, or -1 when every source is busy.
  int Play(const Sound& sound);

  // Coin shower for `fullTime` seconds; the caller runs it on its own layer. Frame
  // time is `clock`'s (time-scaled) when given, else the engine's.
  engine::Routine SoundWin(float fullTime, engine::Layer* clock = nullptr);

  static constexpr float kMusicDelay = 1.12f;
  static constexpr float kCoinStep = 0.03f;

 private:
  static engine::Routine CorMusic();
  static engine::Routine CorStop(engine::Ref<ActorSound> self, size_t index, uint64_t token, float seconds);
  static engine::Routine CorSoundWin(float fullTime, engine::LayerRef<> clock, bool clocked);

  int sourceCount_ = 12;
};
