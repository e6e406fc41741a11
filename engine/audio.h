#pragma once
// Audio playback from named clips. The game ships no recordings: every clip is
// synthesised from a small recipe when it is first loaded. Sources keep their
// own timeline (layer time, advanced by their owner), so what plays and when is
// the same with a sound device, with a silent one and in headless runs; a device,
// when there is one, only mirrors it. Every start is kept in a short history for
// the `state` dump and for tests.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// One voice of a clip: a waveform with a frequency sweep and an envelope.
struct Tone {
  Wave wave = Wave::Sine;
  float start = 0;        // seconds from the clip's start
  float length = 0.1f;    // seconds
  float freq = 440;       // Hz at the start
  float freqEnd = 0;      // Hz at the end (exponential sweep); 0 keeps freq
  float gain = 0.5f;
  float attack = 0.005f;  // linear rise, seconds
  float decay = 0;        // exponential fall time constant, seconds; 0 holds the level
  float release = 0.01f;  // linear fade at the end, seconds
  float tremolo = 0;      // amplitude modulation depth 0..1
  float tremoloHz = 0;
  float smooth = 0;       // one-pole low-pass 0..0.99 (softens noise)
  float partial = 0;      // gain of an extra sine at partialRatio * freq (bells)
  float partialRatio = 2.76f;
};

struct ClipRecipe {
  float length = 0.1f;  // seconds
  std::vector<Tone> tones;
  uint32_t seed = 1;    // noise seed, so each clip sounds the same every run
};

constexpr int kClipRate = 22050;

struct AudioClip {
  std::string name;
  int sampleRate = kClipRate;
  std::vector<float> samples;  // mono, -1..1
  double Length() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

// Renders a recipe to mono samples at `rate`.
std::vector<float> Synthesize(const ClipRecipe& recipe, int rate = kClipRate);

// One start of a clip, as the history keeps it.
struct PlayedSound {
  std::string name;  // clip name
  double time = 0;   // engine time at the start
  uint64_t frame = 0;
  int channel = 0;
  bool loop = false;
  float volume = 0;
  float pitch = 0;
};

// A playback channel. Pitch changes speed (and so length), like a tape.
class AudioSource {
 public:
  explicit AudioSource(int channel = 0) : channel_(channel) {}

  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;

  // Starts the clip from its beginning, replacing what played; nothing plays without
  // a clip or with a pitch that is not positive.
  void Play();
  void Stop();
  // Stops only while the start `token` names still plays.
  bool StopIf(uint64_t token);
  bool IsPlaying() const { return playing_; }
  // Moves the source's timeline on; a clip that is not looping ends by itself.
  void Advance(double dt);

  // Changes with every start: names one start of this source.
  uint64_t Token() const { return token_; }
  int Channel() const { return channel_; }
  double Remaining() const { return remaining_; }

 private:
  int channel_;
  bool playing_ = false;
  double remaining_ = 0;
  uint64_t token_ = 0;
};

class Audio {
 public:
  static Audio& Get();
  static constexpr size_t kHistory = 32;

  // Opens the sound device once, and only for the window front end; headless runs
  // and tests never touch it. A device that cannot open is logged once; the game
  // goes on silently.
  void Start();
  bool DeviceOpen() const { return device_; }

  // The packaged clips: recipes by clip name.
  void AddResource(const std::string& name, ClipRecipe recipe);
  bool HasResource(const std::string& name) const { return resources_.count(name) != 0; }
  // Synthesised on first load, then shared; null (and an error line) for an unknown name.
  std::shared_ptr<const AudioClip> LoadClip(const std::string& name);

  const std::deque<PlayedSound>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }

  // Called by sources.
  void NoteStart(const AudioSource& src);
  void NoteStop(const AudioSource& src);

 private:
  Audio() = default;
  void* ChunkFor(const AudioClip& clip, float pitch);

  bool tried_ = false;
  bool device_ = false;
  int channels_ = 0;
  std::map<std::string, ClipRecipe> resources_;
  std::map<std::string, std::shared_ptr<const AudioClip>> clips_;
  std::map<std::pair<std::string, float>, void*> chunks_;  // device copies per clip name and pitch
  std::deque<PlayedSound> history_;
};

}  // namespace engine
