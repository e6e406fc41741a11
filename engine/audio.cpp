/*
 * Turns clip recipes into mono samples and plays them through SDL_mixer when a device is open.
 * LoadClip synthesises a recipe by mixing its tones, and ChunkFor later resamples the result for a
 * pitch and wraps it as a WAV for the mixer. A source keeps its own play state and calls NoteStart
 * and NoteStop on the shared Audio object, which records the start before it looks at the device.
 * Clips and device chunks are cached by name, so AddResource has to clear both. Start gives up
 * without using its one try until SDL video is running.
 */
#include "engine/audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Phase 0..1 to a waveform sample.
float Shape(Wave w, double phase, uint32_t& noise) {
  switch (w) {
    case Wave::Sine:
      return static_cast<float>(std::sin(kTwoPi * phase));
    case Wave::Square:
      return phase < 0.5 ? 0.8f : -0.8f;
    case Wave::Triangle:
      // Rises from -1 at phase 0 through 0 at 0.25 to 1 at 0.5, then falls back to -1, so the wave
      // joins up where the phase wraps.
      return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case Wave::Saw:
      return static_cast<float>(2.0 * phase - 1.0) * 0.8f;
    case Wave::Noise:
      // Xorshift: a zero state would stay zero for good, so Synthesize never passes one in. The
      // state advances once per sample, and the tone's frequency has no effect on noise.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<float>(noise) / 2147483648.0f - 1.0f;
  }
  return 0;
}

// Adds the tone onto what is already in `out`, so overlapping tones mix. A tone that runs past the
// clip's end is cut there, before its release fade is complete.
void Render(const Tone& t, int rate, uint32_t& noise, std::vector<float>& out) {
  const double len = std::max(0.0f, t.length);
  const size_t first = static_cast<size_t>(std::max(0.0, static_cast<double>(t.start)) * rate);
  const size_t count = static_cast<size_t>(len * rate);
  const double f0 = std::max(1.0f, t.freq);
  const double f1 = t.freqEnd > 0 ? t.freqEnd : f0;
  double phase = 0, partialPhase = 0;
  float smoothed = 0;
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double time = static_cast<double>(i) / rate;
    const double u = len > 0 ? time / len : 0;
    // Equal steps in time give equal frequency ratios: from 440 to 880 Hz the middle is about 622
    // Hz, not 660. The 1 Hz floor on f0 keeps the ratio finite.
    const double freq = f0 * std::pow(f1 / f0, u);
    float s = Shape(t.wave, phase, noise);
    if (t.smooth > 0) {
      // With smooth at 0.9 the output moves a tenth of the way to each new sample, and the next
      // line multiplies it by 2.8.
      smoothed += (1.0f - t.smooth) * (s - smoothed);
      s = smoothed * (1.0f + 2.0f * t.smooth);  // keep the level after the filter
    }
    if (t.partial > 0) s += t.partial * static_cast<float>(std::sin(kTwoPi * partialPhase));
    double env = 1.0;
    if (t.attack > 0 && time < t.attack) env = time / t.attack;
    // The fall starts once the attack is over; one decay time later the level is down to about
    // 0.37.
    if (t.decay > 0) env *= std::exp(-std::max(0.0, time - t.attack) / t.decay);
    const double tail = len - time;
    if (t.release > 0 && tail < t.release) env *= std::max(0.0, tail / t.release);
    // The factor swings between 1 and 1 - tremolo and starts at 1, so a depth of 0.4 dips to 0.6.
    if (t.tremolo > 0) env *= 1.0 - t.tremolo * 0.5 * (1.0 - std::cos(kTwoPi * t.tremoloHz * time));
    out[first + i] += static_cast<float>(s * env * t.gain);
    phase += freq / rate;
    // The phase is summed step by step because the frequency changes during a sweep; wrapping it
    // keeps it in the 0..1 range Shape expects.
    phase -= std::floor(phase);
    partialPhase += freq * t.partialRatio / rate;
    partialPhase -= std::floor(partialPhase);
  }
}

void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
}

// A 16-bit mono WAV in memory; the mixer converts it to the device's format.
std::vector<uint8_t> Wav(const std::vector<float>& samples, int rate) {
  std::vector<uint8_t> b;
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  b.reserve(44 + data);
  for (char c : std::string("RIFF")) b.push_back(static_cast<uint8_t>(c));
  // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the data.
  PutLE(b, 36 + data, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  PutLE(b, 16, 4);
  PutLE(b, 1, 2);  // PCM
  PutLE(b, 1, 2);  // mono
  PutLE(b, static_cast<uint32_t>(rate), 4);
  PutLE(b, static_cast<uint32_t>(rate * 2), 4);
  PutLE(b, 2, 2);
  PutLE(b, 16, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  PutLE(b, data, 4);
  for (float s : samples) {
    // Clamping comes first, since a value beyond full scale would not fit 16 bits; 1.0 becomes
    // 32767 and -1.0 becomes -32767.
    auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    PutLE(b, static_cast<uint16_t>(v), 2);
  }
  return b;
}

// Table values read back as written (0.03, not 0.0299999993).
double Tidy(float v) { return std::round(static_cast<double>(v) * 1e4) / 1e4; }

nlohmann::json HistoryJson() {
  nlohmann::json list = nlohmann::json::array();
  for (const PlayedSound& p : Audio::Get().History())
    list.push_back({{"name", p.name}, {"time", p.time}, {"frame", p.frame}, {"channel", p.channel},
                    {"loop", p.loop}, {"volume", Tidy(p.volume)}, {"pitch", Tidy(p.pitch)}});
  return list;
}

const bool registered = (StateDump::Register("sounds", HistoryJson), true);

}  // namespace

std::vector<float> Synthesize(const ClipRecipe& recipe, int rate) {
  std::vector<float> out(static_cast<size_t>(std::max(0.0f, recipe.length) * static_cast<float>(rate)), 0.0f);
  uint32_t noise = recipe.seed ? recipe.seed : 1;
  for (const Tone& t : recipe.tones) Render(t, rate, noise, out);
  // Voices may add up past full scale: bring the peak back under it.
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  // A peak of 1.9 halves every sample; clips at or below 0.95 keep their level.
  if (peak > 0.95f)
    for (float& s : out) s *= 0.95f / peak;
  return out;
}

void AudioSource::Play() {
  // The negated test also refuses a NaN pitch. A refused start still ends what was playing.
  if (!clip || clip->samples.empty() || !(pitch > 0)) {
    Stop();
    return;
  }
  // A token taken from an earlier start no longer matches, so StopIf cannot cut off this one.
  ++token_;
  playing_ = true;
  remaining_ = clip->Length() / pitch;
  Audio::Get().NoteStart(*this);
}

void AudioSource::Stop() {
  // An idle source must not halt its channel, where another source with the same number may be
  // playing.
  if (!playing_) return;
  playing_ = false;
  remaining_ = 0;
  Audio::Get().NoteStop(*this);
}

bool AudioSource::StopIf(uint64_t token) {
  if (!playing_ || token != token_) return false;
  Stop();
  return true;
}

void AudioSource::Advance(double dt) {
  if (!playing_ || loop) return;
  remaining_ -= dt;
  if (remaining_ <= 0) {
    // No NoteStop here: the mixer plays an unlooped chunk once and ends it by itself.
    playing_ = false;
    remaining_ = 0;
  }
}

Audio& Audio::Get() {
  // Never destroyed: the mixer may already be gone when statics are torn down.
  static Audio* a = new Audio();
  return *a;
}

void Audio::Start() {
  if (tried_) return;
  // Only the window front end brings up SDL video; headless runs and tests stay silent.
  if (Engine::Get().Options().headless || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log().warn("no sound: {}", SDL_GetError());
    return;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log().warn("no sound: {}", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  channels_ = Mix_AllocateChannels(16);
  device_ = true;
  Log().info("sound: {} channels on '{}'", channels_, SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
}

void Audio::AddResource(const std::string& name, ClipRecipe recipe) {
  resources_[name] = std::move(recipe);
  clips_.erase(name);
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    if (it->first.first != name) {
      ++it;
      continue;
    }
    if (it->second) Mix_FreeChunk(static_cast<Mix_Chunk*>(it->second));
    it = chunks_.erase(it);
  }
}

std::shared_ptr<const AudioClip> Audio::LoadClip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  auto res = resources_.find(name);
  if (res == resources_.end()) {
    Log().error("no sound clip '{}'", name);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = kClipRate;
  clip->samples = Synthesize(res->second, kClipRate);
  clips_[name] = clip;
  return clip;
}

void* Audio::ChunkFor(const AudioClip& clip, float pitch) {
  auto key = std::make_pair(clip.name, pitch);
  // A failed conversion is cached as null too, so it is not tried or logged again for this pitch.
  if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;
  // The mixer has no pitch: resample once per clip and pitch.
  std::vector<float> res;
  const size_t n = static_cast<size_t>(static_cast<double>(clip.samples.size()) / pitch);
  res.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // At pitch 1.5, output sample 1 reads position 1.5, halfway between input samples 1 and 2.
    // Play has already ruled out empty clips and pitches that are not positive.
    const double pos = static_cast<double>(i) * pitch;
    const size_t a = static_cast<size_t>(pos);
    const size_t b = std::min(a + 1, clip.samples.size() - 1);
    const float f = static_cast<float>(pos - static_cast<double>(a));
    res.push_back(clip.samples[a] * (1.0f - f) + clip.samples[b] * f);
  }
  std::vector<uint8_t> wav = Wav(res, clip.sampleRate);
  // The mixer makes its own converted copy, so the local WAV bytes may go when this returns; the
  // final 1 closes the reader.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!chunk) Log().warn("sound clip '{}' not converted: {}", clip.name, Mix_GetError());
  chunks_[key] = chunk;
  return chunk;
}

void Audio::NoteStart(const AudioSource& src) {
  PlayedSound p;
  p.name = src.clip->name;
  p.time = Time::time;
  p.frame = Time::frameCount;
  p.channel = src.Channel();
  p.loop = src.loop;
  p.volume = src.volume;
  p.pitch = src.pitch;
  history_.push_back(std::move(p));
  while (history_.size() > kHistory) history_.pop_front();

  if (!device_) return;
  // Grows the mixer on demand: channel 20 raises the count from 16 to 21.
  if (src.Channel() >= channels_) channels_ = Mix_AllocateChannels(src.Channel() + 1);
  auto* chunk = static_cast<Mix_Chunk*>(ChunkFor(*src.clip, src.pitch));
  if (!chunk) return;
  Mix_Volume(src.Channel(), static_cast<int>(std::lround(std::clamp(src.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  Mix_PlayChannel(src.Channel(), chunk, src.loop ? -1 : 0);
}

void Audio::NoteStop(const AudioSource& src) {
  if (device_ && src.Channel() < channels_) Mix_HaltChannel(src.Channel());
}

}  // namespace engine
