/*
 * Synthesises the game's sounds from short recipes and plays them on a fixed pool of sources. A
 * request arrives as a signal carrying a NameClip, is looked up in a dictionary built from the
 * clip table, and takes the first idle source; when none is idle it is dropped. The dictionary is
 * built once, and the clips are registered before they are loaded into it. Setup must come before
 * the first play, since it makes the sources, and Tick must keep running, since it advances them.
 * The music start and the timed stops are routines on the actor's layer.
 */
#include "app/sound.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "framework/view_holders.h"

using engine::ClipRecipe;
using engine::Tone;
using engine::Wave;

namespace {

// One row ties a stored enum value to its log name, its clip and its playback settings. `clip`
// must spell a name that Recipes() adds, and it can differ from the enum name: sound_music plays
// "sound_music01". The size given to kClips must match its rows, because a spare slot would be
// zero-filled, with null strings and the value of NameClip::none.
struct ClipEntry {
  NameClip name;
  const char* enumName;
  const char* clip;
  bool loop;
  float volume;
  float pitch;
  // Seconds waited by a routine after the start, not a position in the clip, so pitch does not
  // change it. 0 means no stop is scheduled.
  float timerStop;
};

// clang-format off
constexpr std::array<ClipEntry, 28> kClips{{
  {NameClip::sound_music_oceanwave, "sound_music_oceanwave", "sound_music_oceanwave", true, 0.02f, 1.0f, 0},
  {NameClip::sound_music, "sound_music", "sound_music01", true, 0.03f, 1.0f, 0},
  {NameClip::sound_onButton, "sound_onButton", "sound_buttonOn", false, 0.2f, 1.0f, 0},
  {NameClip::sound_explosionBuilding, "sound_explosionBuilding", "sound_explosionBuilding02", false, 0.1f, 1.1f, 0},
  {NameClip::sound_poster, "sound_poster", "sound_poster", false, 0.6f, 1.1f, 0},
  {NameClip::sound_slots_button_enableMachine, "sound_slots_button_enableMachine", "sound_slots_button_enableMachine", false, 0.6f, 2.1f, 0},
  {NameClip::sound_cannon, "sound_cannon", "sound_cannon", false, 0.03f, 1.0f, 0},
  {NameClip::sound_slots_rotation_00, "sound_slots_rotation_00", "sound_slots_rotation_00", false, 0.5f, 1.2f, 0},
  {NameClip::sound_bang, "sound_bang", "sound_bang", false, 0.3f, 1.2f, 0},
  {NameClip::sound_building_saw, "sound_building_saw", "sound_building_saw", false, 0.5f, 1.4f, 1.1f},
  {NameClip::sound_building_hammer, "sound_building_hammer", "sound_building_hammer", false, 0.5f, 1.1f, 1.1f},
  {NameClip::sound_slot_win, "sound_slot_win", "sound_slot_win", false, 0.1f, 1.2f, 1.1f},
  {NameClip::sound_wood_panel, "sound_wood_panel", "sound_wood_panel00", false, 0.15f, 1.0f, 0},
  {NameClip::Coins_Few_00, "Coins_Few_00", "Coins_Few_00", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_01, "Coins_Few_01", "Coins_Few_01", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_02, "Coins_Few_02", "Coins_Few_02", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_03, "Coins_Few_03", "Coins_Few_03", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_04, "Coins_Few_04", "Coins_Few_04", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_05, "Coins_Few_05", "Coins_Few_05", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_06, "Coins_Few_06", "Coins_Few_06", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_07, "Coins_Few_07", "Coins_Few_07", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_08, "Coins_Few_08", "Coins_Few_08", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_09, "Coins_Few_09", "Coins_Few_09", false, 0.5f, 1.0f, 0},
  {NameClip::Coins_Few_10, "Coins_Few_10", "Coins_Few_10", false, 0.5f, 1.0f, 0},
  {NameClip::sound_forest01, "sound_forest01", "sound_forest01", false, 0.2f, 0.9f, 0},
  {NameClip::sound_forest03, "sound_forest03", "sound_forest03", false, 0.2f, 0.9f, 0},
  {NameClip::sound_swipe, "sound_swipe", "sound_swipe", false, 0.05f, 0.9f, 0},
  {NameClip::sound_table_wood, "sound_table_wood", "sound_table_wood", false, 0.08f, 0.9f, 0},
}};
// clang-format on

// Placeholder clips until real recordings exist: each a few synthesised voices.
// The timed clips (saw, hammer, win) outlast their 1.1 s stop at their pitch.
std::map<std::string, ClipRecipe> Recipes() {
  std::map<std::string, ClipRecipe> r;
  uint32_t seed = 0x9e3779b9u;
  // Steps the seed and then stores it with the recipe, so the same order of calls gives the same
  // seeds on each run. A clip inserted in the middle shifts the seeds of all clips after it; one
  // added at the end leaves the others as they are. Adding a name twice replaces the earlier
  // recipe.
  auto add = [&](const char* name, float length, std::vector<Tone> tones) {
    seed = seed * 1664525u + 1013904223u;
    r[name] = ClipRecipe{length, std::move(tones), seed};
  };

  add("sound_buttonOn", 0.07f,
      {{.wave = Wave::Square, .length = 0.05f, .freq = 1300, .freqEnd = 900, .gain = 0.35f, .attack = 0.001f, .decay = 0.015f},
       {.wave = Wave::Noise, .length = 0.012f, .gain = 0.3f, .attack = 0, .decay = 0.004f, .smooth = 0.3f}});
  add("sound_poster", 0.32f,
      {{.wave = Wave::Noise, .length = 0.3f, .gain = 0.5f, .attack = 0.02f, .decay = 0.08f, .smooth = 0.6f},
       {.wave = Wave::Sine, .length = 0.2f, .freq = 320, .freqEnd = 180, .gain = 0.3f, .decay = 0.06f}});
  add("sound_explosionBuilding02", 1.1f,
      {{.wave = Wave::Noise, .length = 1.05f, .gain = 0.9f, .decay = 0.3f, .smooth = 0.9f},
       {.wave = Wave::Sine, .length = 0.8f, .freq = 90, .freqEnd = 35, .gain = 0.7f, .decay = 0.25f},
       {.wave = Wave::Noise, .start = 0.15f, .length = 0.6f, .gain = 0.3f, .decay = 0.2f, .smooth = 0.7f}});
  add("sound_slots_button_enableMachine", 0.2f,
      {{.wave = Wave::Saw, .length = 0.14f, .freq = 180, .freqEnd = 360, .gain = 0.4f, .decay = 0.08f},
       {.wave = Wave::Square, .start = 0.12f, .length = 0.04f, .freq = 1500, .gain = 0.3f, .decay = 0.01f}});
  add("sound_cannon", 0.7f,
      {{.wave = Wave::Noise, .length = 0.65f, .gain = 0.9f, .attack = 0.002f, .decay = 0.15f, .smooth = 0.8f},
       {.wave = Wave::Sine, .length = 0.5f, .freq = 130, .freqEnd = 45, .gain = 0.8f, .decay = 0.12f}});
  {
    std::vector<Tone> clicks;
    // Thirteen clicks 0.05 s apart, alternating between 900 and 1050 Hz. The last starts at 0.6 s
    // and ends at 0.62 s, inside the 0.7 s clip.
    for (int i = 0; i < 13; ++i)
      clicks.push_back({.wave = Wave::Square, .start = 0.05f * static_cast<float>(i), .length = 0.02f,
                        .freq = 900.0f + static_cast<float>(i % 2) * 150.0f, .gain = 0.3f, .attack = 0.001f, .decay = 0.006f});
    add("sound_slots_rotation_00", 0.7f, std::move(clicks));
  }
  add("sound_bang", 0.35f,
      {{.wave = Wave::Noise, .length = 0.3f, .gain = 0.8f, .decay = 0.06f, .smooth = 0.5f},
       {.wave = Wave::Square, .length = 0.2f, .freq = 220, .freqEnd = 70, .gain = 0.4f, .decay = 0.05f}});
  // At pitch 1.4 the 2.0 s last about 1.43 s, so the 1.1 s stop falls while the saw is still
  // running. A recipe shorter than 1.54 s (1.1 x 1.4) would end before its stop.
  add("sound_building_saw", 2.0f,
      {{.wave = Wave::Saw, .length = 2.0f, .freq = 150, .freqEnd = 170, .gain = 0.35f, .attack = 0.05f, .release = 0.1f,
        .tremolo = 0.8f, .tremoloHz = 3},
       {.wave = Wave::Noise, .length = 2.0f, .gain = 0.25f, .attack = 0.05f, .release = 0.1f, .tremolo = 0.9f,
        .tremoloHz = 3, .smooth = 0.4f}});
  {
    std::vector<Tone> knocks;
    // Knocks fall at 0, 0.4, 0.8 and 1.2 s, each a dropping tone with a brief noise hit at the
    // same moment. The last one rings until 1.45 s, so the clip length of 1.6 s must grow if a
    // knock is added.
    for (int k = 0; k < 4; ++k) {
      const float at = 0.4f * static_cast<float>(k);
      knocks.push_back({.wave = Wave::Sine, .start = at, .length = 0.25f, .freq = 240, .freqEnd = 140, .gain = 0.6f,
                        .attack = 0.001f, .decay = 0.05f});
      knocks.push_back({.wave = Wave::Noise, .start = at, .length = 0.03f, .gain = 0.4f, .attack = 0, .decay = 0.008f,
                        .smooth = 0.2f});
    }
    add("sound_building_hammer", 1.6f, std::move(knocks));
  }
  {
    std::vector<Tone> notes;
    const float arp[] = {523.25f, 659.25f, 783.99f, 1046.5f, 1318.5f, 1568.0f};
    // The six notes start 0.1 s apart but last 0.5 s, so they overlap; the last ends at 1.0 s. The
    // two held notes below enter at 0.7 s, under the tail of the run, repeat its fourth and fifth
    // pitches and end at 1.75 s, just inside the 1.8 s clip.
    for (int i = 0; i < 6; ++i)
      notes.push_back({.wave = Wave::Triangle, .start = 0.1f * static_cast<float>(i), .length = 0.5f, .freq = arp[i],
                       .gain = 0.35f, .decay = 0.2f});
    notes.push_back({.wave = Wave::Triangle, .start = 0.7f, .length = 1.05f, .freq = 1046.5f, .gain = 0.3f, .decay = 0.4f});
    notes.push_back({.wave = Wave::Triangle, .start = 0.7f, .length = 1.05f, .freq = 1318.5f, .gain = 0.25f, .decay = 0.4f});
    add("sound_slot_win", 1.8f, std::move(notes));
  }
  add("sound_wood_panel00", 0.35f,
      {{.wave = Wave::Triangle, .length = 0.3f, .freq = 160, .freqEnd = 110, .gain = 0.6f, .attack = 0.002f, .decay = 0.07f},
       {.wave = Wave::Noise, .length = 0.08f, .gain = 0.35f, .attack = 0.001f, .decay = 0.02f, .smooth = 0.7f}});
  // Makes one clip for each coin name from 00 to 10, each a little longer and higher: from 0.16 s
  // at 1480 Hz up to 0.24 s at 2450 Hz. The bound has to agree with the coin rows of kClips and
  // with the range CorSoundWin draws from.
  for (int i = 0; i <= 10; ++i) {
    const float len = 0.16f + 0.008f * static_cast<float>(i);
    const float f = 1480.0f + 97.0f * static_cast<float>(i);
    std::vector<Tone> chime{{.wave = Wave::Sine, .length = len, .freq = f, .gain = 0.45f, .attack = 0.001f, .decay = 0.05f,
                             .partial = 0.35f}};
    // Odd coins get a second ping 12% higher that starts at 0.045 s and ends with the clip: for i
    // = 1 the clip is 0.168 s and the ping 0.123 s. Even coins get a 0.01 s noise tick instead.
    if (i % 2 == 1)
      chime.push_back({.wave = Wave::Sine, .start = 0.045f, .length = len - 0.045f, .freq = f * 1.12f, .gain = 0.3f,
                       .attack = 0.001f, .decay = 0.04f, .partial = 0.3f});
    else
      chime.push_back({.wave = Wave::Noise, .length = 0.01f, .gain = 0.2f, .attack = 0, .decay = 0.003f});
    // The name takes 12 characters and a terminator, so 16 bytes are enough. The two-digit format
    // matters: 0 must become "Coins_Few_00" to match the clip table.
    char name[16];
    std::snprintf(name, sizeof name, "Coins_Few_%02d", i);
    add(name, len, std::move(chime));
  }
  add("sound_forest01", 1.3f,
      {{.wave = Wave::Sine, .start = 0.05f, .length = 0.12f, .freq = 2400, .freqEnd = 3300, .gain = 0.3f, .attack = 0.01f, .decay = 0.06f},
       {.wave = Wave::Sine, .start = 0.3f, .length = 0.12f, .freq = 2400, .freqEnd = 3300, .gain = 0.3f, .attack = 0.01f, .decay = 0.06f},
       {.wave = Wave::Sine, .start = 0.55f, .length = 0.12f, .freq = 2500, .freqEnd = 3400, .gain = 0.3f, .attack = 0.01f, .decay = 0.06f},
       {.wave = Wave::Sine, .start = 0.9f, .length = 0.25f, .freq = 3100, .freqEnd = 2200, .gain = 0.25f, .attack = 0.01f,
        .tremolo = 0.6f, .tremoloHz = 25},
       {.wave = Wave::Noise, .length = 1.3f, .gain = 0.05f, .attack = 0.2f, .release = 0.3f, .smooth = 0.95f}});
  add("sound_forest03", 1.6f,
      {{.wave = Wave::Sine, .start = 0.1f, .length = 0.07f, .freq = 1800, .freqEnd = 1400, .gain = 0.3f, .decay = 0.04f},
       {.wave = Wave::Sine, .start = 0.2f, .length = 0.07f, .freq = 1800, .freqEnd = 1400, .gain = 0.3f, .decay = 0.04f},
       {.wave = Wave::Sine, .start = 0.3f, .length = 0.07f, .freq = 1800, .freqEnd = 1400, .gain = 0.3f, .decay = 0.04f},
       {.wave = Wave::Sine, .start = 0.8f, .length = 0.4f, .freq = 1500, .freqEnd = 1900, .gain = 0.25f, .tremolo = 0.7f,
        .tremoloHz = 14},
       {.wave = Wave::Noise, .length = 1.6f, .gain = 0.12f, .attack = 0.4f, .release = 0.5f, .tremolo = 0.5f,
        .tremoloHz = 0.8f, .smooth = 0.97f}});
  add("sound_swipe", 0.22f,
      {{.wave = Wave::Noise, .length = 0.2f, .gain = 0.6f, .attack = 0.06f, .release = 0.1f, .smooth = 0.8f},
       {.wave = Wave::Sine, .length = 0.2f, .freq = 300, .freqEnd = 1100, .gain = 0.15f, .attack = 0.05f, .release = 0.1f}});
  add("sound_table_wood", 0.4f,
      {{.wave = Wave::Triangle, .length = 0.15f, .freq = 230, .freqEnd = 180, .gain = 0.6f, .attack = 0.001f, .decay = 0.04f},
       {.wave = Wave::Triangle, .start = 0.17f, .length = 0.2f, .freq = 200, .freqEnd = 150, .gain = 0.5f, .attack = 0.001f,
        .decay = 0.05f},
       {.wave = Wave::Noise, .length = 0.02f, .gain = 0.3f, .attack = 0, .decay = 0.005f}});
  {
    // Four bars at 0.3 s an eighth; every voice ends inside the clip, so it loops cleanly.
    std::vector<Tone> music;
    const float melody[] = {659.25f, 783.99f, 880.0f,  783.99f, 659.25f, 587.33f, 523.25f, 587.33f,
                            659.25f, 783.99f, 1046.5f, 880.0f,  783.99f, 659.25f, 587.33f, 523.25f};
    for (int i = 0; i < 16; ++i)
      music.push_back({.wave = Wave::Triangle, .start = 0.3f * static_cast<float>(i), .length = 0.28f, .freq = melody[i],
                       .gain = 0.22f, .attack = 0.01f, .decay = 0.25f, .release = 0.04f});
    const float bass[] = {130.81f, 110.0f, 87.31f, 98.0f};
    // One bass note for every four melody notes, as 4 x 0.3 s = 1.2 s. The last runs from 3.6 to
    // 4.75 s.
    for (int b = 0; b < 4; ++b)
      music.push_back({.wave = Wave::Sine, .start = 1.2f * static_cast<float>(b), .length = 1.15f, .freq = bass[b],
                       .gain = 0.3f, .attack = 0.02f, .release = 0.1f});
    // The length is 16 notes x 0.3 s = 4.8 s, the same as four 1.2 s bars. Change it together with
    // the note count or spacing, or the loop would gain a pause or cut off notes.
    add("sound_music01", 4.8f, std::move(music));
  }
  // Swells whose periods divide the clip's length, so the loop has no seam.
  add("sound_music_oceanwave", 6.0f,
      {{.wave = Wave::Noise, .length = 6.0f, .gain = 0.6f, .attack = 0, .release = 0, .tremolo = 0.85f,
        .tremoloHz = 1.0f / 3.0f, .smooth = 0.97f},
       {.wave = Wave::Noise, .length = 6.0f, .gain = 0.15f, .attack = 0, .release = 0, .tremolo = 0.6f,
        .tremoloHz = 0.5f, .smooth = 0.9f}});
  return r;
}

}  // namespace

// `none` has no row in kClips, so it is answered before the scan. A number between the enum
// values, such as 25, falls through to "?".
const char* ToString(NameClip n) {
  if (n == NameClip::none) return "none";
  for (const ClipEntry& e : kClips)
    if (e.name == n) return e.enumName;
  return "?";
}

// The static initialiser runs its lambda once, even with several threads calling, so repeated
// calls register nothing again. The recipes are moved out of a temporary map that the loop keeps
// alive.
void DataSounds::RegisterClips() {
  static const bool done = [] {
    for (auto& [name, recipe] : Recipes()) engine::Audio::Get().AddResource(name, std::move(recipe));
    return true;
  }();
  (void)done;
}

// Registering comes first because LoadClip asks for the clips by name. The returned reference
// stays valid for the run, as the map is never rebuilt.
const std::map<NameClip, Sound>& DataSounds::soundsDict() {
  static const std::map<NameClip, Sound> dict = [] {
    RegisterClips();
    std::map<NameClip, Sound> d;
    for (const ClipEntry& e : kClips)
      d[e.name] = Sound{engine::Audio::Get().LoadClip(e.clip), e.loop, e.volume, e.pitch, e.timerStop};
    return d;
  }();
  return dict;
}

// Takes effect at the next Setup, which builds the pool. A missing "sources" keeps the current
// count, 12 by default. A negative one becomes 0, since Setup's cast to size_t would turn it into
// a huge reserve; with 0 sources every sound is dropped.
void ActorSound::Configure(const nlohmann::json& data) {
  sourceCount_ = std::max(0, data.value("sources", sourceCount_));
}

void ActorSound::Setup() {
  inst = this;
  // Clearing first keeps a repeated Setup from adding a second set of sources to the old one.
  sources.clear();
  sources.reserve(static_cast<size_t>(sourceCount_));
  for (int i = 0; i < sourceCount_; ++i) sources.emplace_back(i);
  engine::Audio::Get().Start();
  DataSounds::soundsDict();  // synthesise now, not in the middle of the first win
}

// Listens before the music routine is started, because the music also arrives as signals. Without
// a layer no music is scheduled, though signals are still handled.
void ActorSound::HandleEnable() {
  ReceiveSignal<SignalSoundPlay>([this](const SignalSoundPlay& s) { HandleSignal(s); });
  RegisterTick();
  if (layer) layer->Run(CorMusic());
}

void ActorSound::HandleDisable() {
  StopSignals();
  UnregisterTick();
  // Sources go quiet with their object; the music starts again at the next enable.
  for (auto& s : sources) s.Stop();
}

void ActorSound::OnDestroy() {
  for (auto& s : sources) s.Stop();
  engine::Actor::OnDestroy();
}

// Moves the sources on by the layer's own frame time, so they follow that layer's clock; the
// engine's frame time stands in when there is no layer.
void ActorSound::Tick() {
  const double dt = layer ? layer->DeltaTime() : engine::Time::deltaTime;
  for (auto& s : sources) s.Advance(dt);
}

void ActorSound::HandleSignal(const SignalSoundPlay& signal) { Play(signal.nameClip); }

void ActorSound::Play(NameClip nameClip) {
  const auto& dict = DataSounds::soundsDict();
  auto it = dict.find(nameClip);
  // An unknown value, `none` included, is logged and otherwise ignored. The log carries the raw
  // number as well, since the name of a value outside the enum is just "?".
  if (it == dict.end()) {
    engine::Log().error("no sound for NameClip {} ({})", ToString(nameClip), static_cast<int>(nameClip));
    return;
  }
  Play(it->second);
}

// Searches from index 0 and sets up the source completely before starting it, so nothing remains
// from the sound it played before. If the source is not playing after Play(), the search ends with
// -1 and no other source is tried. A timed stop needs a layer to run on; without one the sound
// plays on to its end.
int ActorSound::Play(const Sound& sound) {
  for (size_t i = 0; i < sources.size(); ++i) {
    engine::AudioSource& src = sources[i];
    if (src.IsPlaying()) continue;
    src.clip = sound.clip;
    src.volume = sound.volume;
    src.pitch = sound.pitch;
    src.loop = sound.loop;
    src.Play();
    if (!src.IsPlaying()) return -1;  // no clip: nothing to hear
    // The stop belongs to this start only: a later sound on the same source is left alone.
    if (sound.timerStop != 0 && layer) layer->Run(CorStop(this, i, src.Token(), sound.timerStop));
    return static_cast<int>(i);
  }
  return -1;  // every source busy: dropped, not queued
}

// Both loops go out as ordinary signals, so they are played through the same path as other sounds.
// Each then holds a source for as long as it loops: of the default 12, 10 are left for effects.
engine::Routine ActorSound::CorMusic() {
  co_await engine::WaitSeconds{kMusicDelay};
  engine::Broadcast(SignalSoundPlay{NameClip::sound_music});
  engine::Broadcast(SignalSoundPlay{NameClip::sound_music_oceanwave});
  co_await engine::NextFrame{};
}

// Holds a Ref and an index, not pointers, because the actor may be gone or its pool rebuilt by the
// time the wait ends. The token then keeps the stop from hitting a later sound on the same source.
engine::Routine ActorSound::CorStop(engine::Ref<ActorSound> self, size_t index, uint64_t token, float seconds) {
  co_await engine::WaitSeconds{seconds};
  if (ActorSound* s = self.Get())
    if (index < s->sources.size()) s->sources[index].StopIf(token);
}

// Turns the raw pointer into a LayerRef at the call, before the routine first runs. The flag
// records whether a clock was given, because an empty LayerRef alone could mean either "none
// given" or "destroyed since".
engine::Routine ActorSound::SoundWin(float fullTime, engine::Layer* clock) {
  return CorSoundWin(fullTime, engine::LayerRef<>(clock), clock != nullptr);
}

engine::Routine ActorSound::CorSoundWin(float fullTime, engine::LayerRef<> clock, bool clocked) {
  float accumulator = 0;
  // Each pass is one frame. A zero or negative time skips the loop and waits a single frame, and a
  // clock standing still keeps the shower pending, because fullTime does not shrink.
  while (fullTime > 0) {
    if (clocked && !clock) co_return;  // the caller's layer is gone
    const float dt = clocked ? clock->DeltaTime() : engine::Time::deltaTime;
    // The frame that plays a coin adds no time and the excess is discarded, so the spacing depends
    // on the frame rate. At 60 frames a second two frames add up to 0.033 s and the third plays:
    // one coin every 0.05 s.
    if (accumulator >= kCoinStep) {
      accumulator = 0;
      // The pick has to stay within 0 to 10, relying on the coin values being 10 apart: 10 gives
      // 130 + 100 = 230, Coins_Few_10, while 11 would give 240, sound_forest01.
      const int32_t pick = Rand::Set.Range(0, 11);
      if (ActorSound* s = inst.Get()) s->Play(static_cast<NameClip>(static_cast<int>(NameClip::Coins_Few_00) + 10 * pick));
    } else {
      accumulator += dt;
    }
    fullTime -= dt;
    co_await engine::NextFrame{};
  }
  co_await engine::NextFrame{};
}

TARVELLE_REGISTER_COMPONENT(ActorSound);

namespace {
// The buttons of the framework click through the sound signal.
const bool buttonSound = (ButtonSound::press = [] { engine::Broadcast(SignalSoundPlay{NameClip::sound_onButton}); }, true);
}  // namespace
