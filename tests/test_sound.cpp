/*
 * Drives the sound actor through whole engine frames and judges it by the play history that
 * engine::Audio keeps, so no sound device is needed. Tests of the actor load a one-object scene,
 * start clips by broadcast, direct call or routine, step time in fixed frames, and then read which
 * clip went to which source and whether that source still plays. The history, the scenes, the
 * frame time and the random generator are shared by the whole process, so the fixture or the test
 * resets them before relying on them. The expected clip settings sit in one table used by both the
 * data test and the playback test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/sound.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "case_names.h"

using engine::SceneManager;

namespace {

// Waits are counted in whole frames of this length: 66 frames are 1.1 s and 75 frames are 1.25 s.
constexpr float kSoundDt = 1.0f / 60.0f;

struct ClipCase {
  NameClip name;
  int value;
  const char* clip;
  bool loop;
  float volume;
  float pitch;
  // Seconds until a playing source is cut off; 0 means no timed stop.
  float stop;
};

// Adding, removing or retuning a clip in DataSounds needs the same change here, because the number
// of rows is compared as well as their contents.
const ClipCase kTable[] = {
    {NameClip::sound_onButton, 10, "sound_buttonOn", false, 0.2f, 1.0f, 0},
    {NameClip::sound_poster, 20, "sound_poster", false, 0.6f, 1.1f, 0},
    {NameClip::sound_explosionBuilding, 30, "sound_explosionBuilding02", false, 0.1f, 1.1f, 0},
    {NameClip::sound_slots_button_enableMachine, 35, "sound_slots_button_enableMachine", false, 0.6f, 2.1f, 0},
    {NameClip::sound_slots_rotation_00, 40, "sound_slots_rotation_00", false, 0.5f, 1.2f, 0},
    {NameClip::sound_cannon, 50, "sound_cannon", false, 0.03f, 1.0f, 0},
    {NameClip::sound_music, 60, "sound_music01", true, 0.03f, 1.0f, 0},
    {NameClip::sound_bang, 70, "sound_bang", false, 0.3f, 1.2f, 0},
    {NameClip::sound_music_oceanwave, 80, "sound_music_oceanwave", true, 0.02f, 1.0f, 0},
    {NameClip::sound_building_saw, 90, "sound_building_saw", false, 0.5f, 1.4f, 1.1f},
    {NameClip::sound_building_hammer, 100, "sound_building_hammer", false, 0.5f, 1.1f, 1.1f},
    {NameClip::sound_slot_win, 110, "sound_slot_win", false, 0.1f, 1.2f, 1.1f},
    {NameClip::sound_wood_panel, 120, "sound_wood_panel00", false, 0.15f, 1.0f, 0},
    {NameClip::Coins_Few_00, 130, "Coins_Few_00", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_01, 140, "Coins_Few_01", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_02, 150, "Coins_Few_02", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_03, 160, "Coins_Few_03", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_04, 170, "Coins_Few_04", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_05, 180, "Coins_Few_05", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_06, 190, "Coins_Few_06", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_07, 200, "Coins_Few_07", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_08, 210, "Coins_Few_08", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_09, 220, "Coins_Few_09", false, 0.5f, 1.0f, 0},
    {NameClip::Coins_Few_10, 230, "Coins_Few_10", false, 0.5f, 1.0f, 0},
    {NameClip::sound_forest01, 240, "sound_forest01", false, 0.2f, 0.9f, 0},
    {NameClip::sound_forest03, 250, "sound_forest03", false, 0.2f, 0.9f, 0},
    {NameClip::sound_swipe, 260, "sound_swipe", false, 0.05f, 0.9f, 0},
    {NameClip::sound_table_wood, 270, "sound_table_wood", false, 0.08f, 0.9f, 0},
};

struct SoundTest : ::testing::Test {
  void SetUp() override {
    // The history outlives a test, and other tests run at other frame rates, so both are put back
    // before the first frame.
    engine::Audio::Get().ClearHistory();
    engine::Time::deltaTime = kSoundDt;
  }
  // Without this the loaded actors would outlive their test and could still answer the next test's
  // broadcasts.
  void TearDown() override { SceneManager::Get().UnloadAll(); }

  // The number of sources limits how many sounds can play at once, so tests pass a small one to
  // fill them up. Callers assert that the result is not null before using it.
  static ActorSound* Load(int sources = 12) {
    nlohmann::json comp = {{"type", "ActorSound"}, {"sources", sources}};
    SceneManager::Get().LoadFromData(
        "Sound", {{"layer", "Layer"}, {"objects", {{{"name", "sound"}, {"components", {comp}}}}}});
    return ActorSound::inst.Get();
  }
  static void Frames(int n, float dt = kSoundDt) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(dt);
  }
  // Past the music's start: sources 0 and 1 then hold the two loops.
  static void UntilMusic() { Frames(75); }
  // This is the live list, not a snapshot: a test that wants to compare must store the size before
  // it acts.
  static const std::deque<engine::PlayedSound>& History() { return engine::Audio::Get().History(); }
};

TEST_F(SoundTest, ClipTableHasEveryNameWithItsValueClipAndSettings) {
  const auto& dict = DataSounds::soundsDict();
  EXPECT_EQ(dict.size(), std::size(kTable));
  EXPECT_EQ(static_cast<int>(NameClip::none), 0);
  EXPECT_EQ(dict.count(NameClip::none), 0u);
  // A set drops duplicates, so its final size equals the row count only if no two names share a
  // clip.
  std::set<std::string> clipNames;
  for (const ClipCase& c : kTable) {
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(static_cast<int>(c.name), c.value);
    auto it = dict.find(c.name);
    ASSERT_NE(it, dict.end());
    const Sound& s = it->second;
    ASSERT_NE(s.clip, nullptr);
    EXPECT_EQ(s.clip->name, c.clip);
    EXPECT_EQ(s.loop, c.loop);
    EXPECT_FLOAT_EQ(s.volume, c.volume);
    EXPECT_FLOAT_EQ(s.pitch, c.pitch);
    EXPECT_FLOAT_EQ(s.timerStop, c.stop);
    clipNames.insert(s.clip->name);
  }
  EXPECT_EQ(clipNames.size(), std::size(kTable)) << "each name has a clip of its own";
}

TEST_F(SoundTest, SynthesisedClipsAreDistinctAndOfSaneLength) {
  const auto& dict = DataSounds::soundsDict();
  std::vector<const engine::AudioClip*> clips;
  for (const auto& [name, s] : dict) {
    SCOPED_TRACE(ToString(name));
    ASSERT_NE(s.clip, nullptr);
    const auto& smp = s.clip->samples;
    ASSERT_FALSE(smp.empty());
    float peak = 0;
    for (float v : smp) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.05f) << "audible";
    EXPECT_LE(peak, 1.0f) << "no clipping";
    // Pitch speeds playback up, so the time heard is the length divided by it. The saw has pitch
    // 1.4 and a stop at 1.1 s: to be heard for more than 1.2 s its samples must last over 1.68 s.
    const double heard = s.clip->Length() / s.pitch;
    EXPECT_GE(heard, 0.03);
    EXPECT_LE(heard, 10.0);
    if (s.loop) {
      EXPECT_GE(heard, 2.0) << "a music loop is not a blip";
    }
    // A timed stop must be what ends the sound, or it would mean nothing.
    if (s.timerStop > 0) {
      EXPECT_GT(heard, s.timerStop + 0.1);
    }
    // Comparing with the clips already visited covers each pair once. It compares the samples
    // themselves, so two names with the same waveform fail even if their pitch or volume differs.
    for (const engine::AudioClip* other : clips) EXPECT_NE(other->samples, smp) << "same as " << other->name;
    clips.push_back(s.clip.get());
  }
}

TEST_F(SoundTest, SignalPlaysEachClipWithItsSettingsOnTheFirstFreeSource) {
  ActorSound* snd = Load();
  ASSERT_NE(snd, nullptr);
  EXPECT_FALSE(engine::Audio::Get().DeviceOpen()) << "tests and headless runs never open a sound device";
  for (const ClipCase& c : kTable) {
    SCOPED_TRACE(c.clip);
    engine::Broadcast(SignalSoundPlay{c.name});
    ASSERT_FALSE(History().empty());
    const engine::PlayedSound& p = History().back();
    EXPECT_EQ(p.name, c.clip);
    EXPECT_EQ(p.channel, 0);
    EXPECT_EQ(p.loop, c.loop);
    EXPECT_FLOAT_EQ(p.volume, c.volume);
    EXPECT_FLOAT_EQ(p.pitch, c.pitch);
    EXPECT_TRUE(snd->sources[0].IsPlaying());
    // Frees source 0, so the next row must land on channel 0 again. Without it the looping rows
    // would hold the source and later clips would move up.
    snd->sources[0].Stop();
  }

  // A busy source is skipped; a finished one is taken again.
  snd->Play(NameClip::sound_cannon);
  // No frame has passed since the cannon started, so source 0 is still busy and the bang must go
  // to source 1.
  snd->Play(NameClip::sound_bang);
  EXPECT_EQ(History().back().channel, 1);
  // 45 frames are 0.75 s, long enough for both clips but short of the music's start, which would
  // otherwise take source 0 first.
  Frames(45);  // both have ended
  snd->Play(NameClip::sound_swipe);
  EXPECT_EQ(History().back().channel, 0);

  const size_t before = History().size();
  engine::Broadcast(SignalSoundPlay{NameClip::none});
  EXPECT_EQ(History().size(), before) << "none has no clip";
}

// Brackets the delay from both sides: silence at 66 frames, both loops by frame 75. Disabling must
// silence the sources and stop the listening, and enabling must run the whole delay again.
TEST_F(SoundTest, MusicLoopsStartAfterTheDelayAndAgainAtEveryEnable) {
  ActorSound* snd = Load();
  ASSERT_NE(snd, nullptr);
  Frames(66);  // 1.1 s
  EXPECT_TRUE(History().empty());
  Frames(9);
  ASSERT_EQ(History().size(), 2u);
  EXPECT_EQ(History()[0].name, "sound_music01");
  EXPECT_EQ(History()[1].name, "sound_music_oceanwave");
  EXPECT_TRUE(History()[0].loop && History()[1].loop);
  // 20 seconds is twice the longest time a clip may last by the length test, so only a looping
  // source can still be playing.
  Frames(60 * 20);
  EXPECT_TRUE(snd->sources[0].IsPlaying() && snd->sources[1].IsPlaying()) << "loops never end";

  snd->gameObject->SetActive(false);
  for (auto& s : snd->sources) EXPECT_FALSE(s.IsPlaying());
  engine::Broadcast(SignalSoundPlay{NameClip::sound_cannon});
  EXPECT_EQ(History().size(), 2u) << "a disabled actor does not listen";
  snd->gameObject->SetActive(true);
  UntilMusic();
  ASSERT_EQ(History().size(), 4u);
  int playing = 0;
  // Four history entries but two busy sources: the loops from before the disable did not resume
  // beside the new ones.
  for (auto& s : snd->sources) playing += s.IsPlaying();
  EXPECT_EQ(playing, 2);
}

TEST_F(SoundTest, WithTwoSourcesAndTheMusicEveryOtherSoundIsDropped) {
  ActorSound* snd = Load(2);
  ASSERT_NE(snd, nullptr);
  UntilMusic();
  ASSERT_EQ(History().size(), 2u);
  engine::Broadcast(SignalSoundPlay{NameClip::sound_cannon});
  // This overload takes a Sound and returns the index of the source it used, or -1 when none is
  // free.
  EXPECT_EQ(snd->Play(DataSounds::soundsDict().at(NameClip::sound_bang)), -1);
  Frames(120);
  EXPECT_EQ(History().size(), 2u) << "dropped, never queued";
}

// Frames from a source's start until it is found silent.
int FramesUntilSilent(const engine::AudioSource& s, int limit) {
  // The frame runs before the check, so the smallest answer is 1. A source still playing after
  // limit frames gives -1, which callers must tell apart from a count.
  for (int f = 1; f <= limit; ++f) {
    engine::Engine::Get().Frame(kSoundDt);
    if (!s.IsPlaying()) return f;
  }
  return -1;
}

// Two saws overlap on different sources, 30 frames apart, so a single timer shared by all sources
// would cut the second one short.
TEST_F(SoundTest, TimedStopsEndEachSourceAfterItsOwnStart) {
  ActorSound* snd = Load(4);
  ASSERT_NE(snd, nullptr);
  UntilMusic();
  snd->Play(NameClip::sound_building_saw);
  ASSERT_EQ(History().back().channel, 2);
  Frames(30);
  snd->Play(NameClip::sound_building_saw);
  ASSERT_EQ(History().back().channel, 3);
  // The first started 30 frames earlier; 1.1 s is 66 frames, plus a frame for the stop's start.
  const int first = FramesUntilSilent(snd->sources[2], 200) + 30;
  // Had the source never fallen silent, -1 + 30 = 29 would fail this lower bound.
  EXPECT_GE(first, 66);
  EXPECT_LE(first, 68);
  EXPECT_TRUE(snd->sources[3].IsPlaying());
  // Adds the frames already spent waiting for the first saw. If that wait took 37 frames, first is
  // 67, and a further 30 frames here make second 67 as well.
  const int second = FramesUntilSilent(snd->sources[3], 200) + (first - 30);
  EXPECT_GE(second, 66);
  EXPECT_LE(second, 68);
}

TEST_F(SoundTest, TimedStopLeavesALaterSoundOnTheSameSourceAlone) {
  ActorSound* snd = Load(3);
  ASSERT_NE(snd, nullptr);
  UntilMusic();
  // A short clip with a long timer: it ends by itself, and a later sound takes its source.
  Sound blip = DataSounds::soundsDict().at(NameClip::Coins_Few_00);
  // blip is a copy, so the shared clip table keeps its own stop time. 0.5 s is 30 frames, while
  // the clip must be over within the 15 frames run below.
  blip.timerStop = 0.5f;
  ASSERT_EQ(snd->Play(blip), 2);
  Frames(15);
  ASSERT_FALSE(snd->sources[2].IsPlaying());
  // The music holds sources 0 and 1, so with three sources this sound can only reuse the blip's,
  // whose timer still has 15 frames to run.
  ASSERT_EQ(snd->Play(DataSounds::soundsDict().at(NameClip::sound_explosionBuilding)), 2);
  Frames(30);  // 0.75 s after the blip's start: its timer has fired
  EXPECT_TRUE(snd->sources[2].IsPlaying()) << "the blip's timer must not stop the later sound";
  EXPECT_GT(FramesUntilSilent(snd->sources[2], 120), 0) << "the later sound ends by itself";
}

// One timing case for SoundWin. An empty playFrames means that no coin may sound at all.
struct CoinCase {
  float fullTime;
  int fps;
  bool callerClock;             // frame time from the caller's layer, else the engine's
  std::vector<int> playFrames;  // frames in which a coin sounds, counted from 1
  int endFrame;                 // the frame whose pass ends the routine
};

struct SoundWinTest : SoundTest, ::testing::WithParamInterface<CoinCase> {};

TEST_P(SoundWinTest, CoinsEveryStepWhileTimeRemainsPickedByTheSharedGenerator) {
  const CoinCase& c = GetParam();
  ASSERT_NE(Load(), nullptr);
  engine::Scene& caller = SceneManager::Get().LoadFromData("Caller", {{"layer", "Layer"}});
  const float dt = 1.0f / static_cast<float>(c.fps);
  // A fixed seed and a copy taken before the routine starts let the test predict each pick. The
  // match holds only while the routine draws once per coin and nothing else draws from Rand::Set.
  Rand::Set.state = 0x2545F491u;
  RandomGenerator expected = Rand::Set;

  // The routine runs on the caller's layer in both cases; only the source of its frame time
  // changes, and null selects the engine's.
  engine::Layer* clock = c.callerClock ? caller.layer.get() : nullptr;
  engine::RoutineHandle h = caller.layer->Run(ActorSound::inst->SoundWin(c.fullTime, clock));
  std::vector<int> plays;
  int end = -1;
  // Stops as soon as the routine ends. The longest case takes 27 frames at 60 fps, or 0.45 s, so
  // the music has not started and cannot add entries that would be taken for coins.
  for (int f = 1; f <= 60 && end < 0; ++f) {
    const size_t before = History().size();
    engine::Engine::Get().Frame(dt);
    if (History().size() > before) {
      plays.push_back(f);
      ASSERT_EQ(History().size(), before + 1) << "one coin a frame at most";
      char name[16];
      // Eleven coin clips exist, numbered 00 to 10, so the upper bound 11 must be exclusive.
      std::snprintf(name, sizeof name, "Coins_Few_%02d", expected.Range(0, 11));
      EXPECT_EQ(History().back().name, name) << "frame " << f;
    }
    // Checked after the frame, so end is the frame whose pass finished the routine. It stays -1 if
    // 60 frames were not enough.
    if (!h.IsRunning()) end = f;
  }
  EXPECT_EQ(plays, c.playFrames);
  EXPECT_EQ(end, c.endFrame);
}

// The same 0.09 s gives two coins at 60 fps but one at 30, since a step can end only on a frame.
// Zero and negative times play nothing, yet still need two frames to end.
INSTANTIATE_TEST_SUITE_P(
    SoundWinTiming, SoundWinTest,
    ::testing::Values(CoinCase{0.09f, 60, true, {3, 6}, 8}, CoinCase{0.09f, 60, false, {3, 6}, 8},
                      CoinCase{0.09f, 30, true, {2}, 5}, CoinCase{0.41f, 60, true, {3, 6, 9, 12, 15, 18, 21, 24}, 27},
                      CoinCase{0.0f, 60, true, {}, 2}, CoinCase{-1.0f, 60, false, {}, 2}),
    [](const auto& info) {
      char text[64];
      // The text must differ between cases, because gtest refuses duplicate names; time, frame
      // rate and clock together keep them apart.
      std::snprintf(text, sizeof text, "%gs at %d fps %s", info.param.fullTime, info.param.fps,
                    info.param.callerClock ? "caller clock" : "engine clock");
      return CaseName(text);
    });

TEST_F(SoundTest, StateDumpShowsTheLatestPlaysBounded) {
  engine::AudioSource src(5);
  src.clip = DataSounds::soundsDict().at(NameClip::sound_swipe).clip;
  src.loop = true;
  // Eight plays more than the history holds, so the oldest must be dropped for the size check
  // below to pass.
  for (size_t i = 0; i < engine::Audio::kHistory + 8; ++i) src.Play();
  nlohmann::json dump = engine::StateDump::Build();
  ASSERT_TRUE(dump.contains("sounds"));
  const auto& list = dump["sounds"];
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.size(), engine::Audio::kHistory);
  EXPECT_EQ(list.back()["name"], "sound_swipe");
  EXPECT_EQ(list.back()["channel"], 5);
  EXPECT_EQ(list.back()["loop"], true);
  EXPECT_TRUE(list.back().contains("time"));
}

TEST_F(SoundTest, SourceWithoutAClipPlaysNothing) {
  engine::AudioSource src(0);
  src.Play();
  EXPECT_FALSE(src.IsPlaying());
  // An unknown clip name gives null, and a source whose clip is null must neither play nor leave a
  // history entry.
  EXPECT_EQ(engine::Audio::Get().LoadClip("no_such_clip"), nullptr);
  EXPECT_TRUE(History().empty());
}

}  // namespace
