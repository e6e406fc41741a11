// The cooldown store: the running countdown of the queue heads, the refills
// that expired heads run, the catch-up of time spent away, and the actor that
// drives both from a scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/cooldowns.h"
#include "app/save/helper_saving.h"
#include "case_names.h"
#include "engine/scene.h"
#include "slots/const_slot_value.h"
#include "slots/cooldown_callbacks.h"
#include "slots/slot_records.h"

namespace fs = std::filesystem;

namespace {

using Queue = std::vector<Cooldown>;
constexpr IDcooldowns kAttack = IDcooldowns::attack;
constexpr IDcooldowns kMain = IDcooldowns::mashine;
constexpr IDcooldowns kGold = IDcooldowns::goldMashine;

// The three builders differ in what happens to a head. This one is charged for time away and is
// removed when it runs out, which also runs the refill of its queue.
Cooldown Repeating(float t) { return Cooldown(t, true, false); }
// A one-shot is charged for time away too but keeps its place after running out, so its timer can
// be read at 0 or below.
Cooldown OneShot(float t) { return Cooldown(t, true, true); }
// Its second argument, offlineLive, is false: the catch-up doesn't subtract the absence from such
// a head but sets it to 0 at once, as the first row of kCatchUps shows.
Cooldown Paused(float t) { return Cooldown(t, false, false); }

class CooldownStore : public ::testing::Test {
 protected:
  // Queues, absence and cap are static, so they are reset both before and after a test: before,
  // because another suite may have left something, and after, so that nothing is left for the next
  // one.
  void SetUp() override {
    SaveTimings_static::cooldowns.clear();
    SaveTimings_static::offlineSeconds = 0;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
  }
  void TearDown() override {
    SaveTimings_static::cooldowns.clear();
    SaveTimings_static::offlineSeconds = 0;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
  }

  static int MainSpins() { return DataSaveSlotMachine::inst->RotationCount(); }
  static int GoldSpins() { return DataSaveMachineGold::inst->rotationCount(); }
  // Overwrites the counts the records got from Setup, so that each case states its own start and
  // doesn't depend on the defaults.
  static void SetSpins(int main, int gold) {
    DataSaveSlotMachine::inst->RotationCount(main);
    DataSaveMachineGold::inst->rotationCount(gold);
  }
  // Looks the queue up with find because operator[] would create an empty queue as a side effect
  // of reading. A missing queue and an empty one therefore look the same to the tests that use
  // this helper.
  static Queue Q(IDcooldowns id) {
    auto it = SaveTimings_static::cooldowns.find(id);
    return it == SaveTimings_static::cooldowns.end() ? Queue{} : it->second;
  }
};

void ExpectQueue(const Queue& actual, const Queue& expected, const std::string& what) {
  // Leaves the helper on a size mismatch, since the loop would otherwise index past the end of the
  // shorter queue. The calling test still goes on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].timer, expected[i].timer, 1e-3f) << what << " [" << i << "]";
    EXPECT_EQ(actual[i].offlineLive, expected[i].offlineLive) << what << " [" << i << "]";
    EXPECT_EQ(actual[i].onlyOneCooldown, expected[i].onlyOneCooldown) << what << " [" << i << "]";
  }
}

// ---- running countdown -----------------------------------------------------

struct TickCase {
  const char* name;
  IDcooldowns id;
  Queue start;
  int mainSpins, goldSpins;
  std::vector<float> frames;
  Queue after;
  int mainAfter, goldAfter;
};

// A frame takes its time from a head above 0 and leaves one at 0 or below alone. In the second row
// 2.5 - 3 is below 0, so the head goes, the count rises from 40 to 41 and, being below 50, queues
// a new 180. In the third row the count becomes 51, so nothing is queued, and the waiting 5 loses
// only the second frame's 2. The one-shot goes from 1 to -2 and then stays there.
const TickCase kTicks[] = {
    {"only the head counts down", kMain, {Repeating(10), Repeating(5)}, 40, 1, {1, 1}, {Repeating(8), Repeating(5)}, 40, 1},
    // The 0.5 s left over is not handed to the next cooldown.
    {"expired head is removed and refills", kMain, {Repeating(2.5f)}, 40, 1, {3}, {Repeating(180)}, 41, 1},
    {"next cooldown starts on the next frame", kMain, {Repeating(1), Repeating(5)}, 50, 1, {2, 2}, {Repeating(3)}, 51, 1},
    {"refill reaching the cap ends the chain", kMain, {Repeating(1)}, 49, 1, {1}, {}, 50, 1},
    {"one-shot head stays when it runs out", kAttack, {OneShot(1)}, 40, 1, {3, 3}, {OneShot(-2)}, 40, 1},
    {"head already at 0 is left alone", kMain, {Repeating(0), Repeating(5)}, 40, 1, {1}, {Repeating(0), Repeating(5)}, 40, 1},
    {"gold refill below its cap", kGold, {Repeating(0.5f)}, 40, 0, {1}, {}, 40, 1},
};

class CooldownTick : public CooldownStore, public ::testing::WithParamInterface<TickCase> {};

TEST_P(CooldownTick, HeadCountsDownAndExpires) {
  const TickCase& c = GetParam();
  SaveTimings_static::cooldowns[c.id] = c.start;
  SetSpins(c.mainSpins, c.goldSpins);
  // Each entry of frames is one separate call, because a refill or a removal takes effect within a
  // call while the next head starts counting only in the following one.
  for (float dt : c.frames) TickCooldowns(dt);
  ExpectQueue(Q(c.id), c.after, c.name);
  EXPECT_EQ(MainSpins(), c.mainAfter);
  EXPECT_EQ(GoldSpins(), c.goldAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, CooldownTick, ::testing::ValuesIn(kTicks), ByCaseName{});

// Also shows that the 0.25 s by which the frame overshoots the main head is lost: the new cooldown
// stands at the full 180.
TEST_F(CooldownStore, QueuesCountDownIndependentlyInOneFrame) {
  SaveTimings_static::cooldowns[kAttack] = {OneShot(100)};
  SaveTimings_static::cooldowns[kMain] = {Repeating(0.25f)};
  SaveTimings_static::cooldowns[kGold] = {Repeating(50)};
  SetSpins(10, 0);
  TickCooldowns(0.5f);
  ExpectQueue(Q(kAttack), {OneShot(99.5f)}, "attack");
  ExpectQueue(Q(kMain), {Repeating(180)}, "main");
  ExpectQueue(Q(kGold), {Repeating(49.5f)}, "gold");
  EXPECT_EQ(MainSpins(), 11);
}

// ---- refill callbacks ------------------------------------------------------

struct RefillCase {
  const char* name;
  IDcooldowns id;
  // Applies to the main count only. The gold cap is 1 in these cases whatever stands here.
  int cap;
  int mainSpins, goldSpins;
  int mainAfter, goldAfter;
  Queue queued;  // what the action leaves in its own queue
};

// The cap is compared after the spin is added: 48 becomes 49 and queues another 180, while 49
// becomes 50 and stops. The cap ends the chain but never takes the spin back, so 120 becomes 121
// and gold may go from 1 to 2. Only the largest integer stays as it is.
const RefillCase kRefills[] = {
    {"main below the cap queues the next", kMain, 50, 48, 0, 49, 0, {Repeating(180)}},
    {"main reaching the cap stops", kMain, 50, 49, 0, 50, 0, {}},
    {"subscription cap keeps the chain", kMain, 100, 50, 0, 51, 0, {Repeating(180)}},
    {"bought spins above the cap still get one", kMain, 50, 120, 0, 121, 0, {}},
    {"count at the largest value does not wrap", kMain, 50, std::numeric_limits<int32_t>::max(), 0,
     std::numeric_limits<int32_t>::max(), 0, {}},
    {"gold from 0 reaches its cap of 1", kGold, 50, 10, 0, 10, 1, {}},
    {"gold after the timer actor came first", kGold, 50, 10, 1, 10, 2, {}},
    {"attack changes no count", kAttack, 50, 10, 0, 10, 0, {}},
};

class CooldownRefill : public CooldownStore, public ::testing::WithParamInterface<RefillCase> {};

// Runs the action alone, without a head expiring first. The queues are empty at this point, so
// whatever is found afterwards was put there by the action.
TEST_P(CooldownRefill, AddsTheSpinAndQueuesOnlyBelowTheCap) {
  const RefillCase& c = GetParam();
  ConstSlotValue::rotationMaxCount = c.cap;
  SetSpins(c.mainSpins, c.goldSpins);
  CooldownsCallback::Run(c.id);
  EXPECT_EQ(MainSpins(), c.mainAfter);
  EXPECT_EQ(GoldSpins(), c.goldAfter);
  ExpectQueue(Q(c.id), c.queued, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, CooldownRefill, ::testing::ValuesIn(kRefills), ByCaseName{});

// Walks the list of enum members, so an id added there without an action fails here, and the
// message gives its name.
TEST_F(CooldownStore, EveryIdHasAnAction) {
  for (const auto& [id, name] : save::EnumMembers<IDcooldowns>::list)
    EXPECT_TRUE(CooldownsCallback::cooldownsCallback().count(id)) << name;
}

// ---- catch-up of time away -------------------------------------------------

struct CatchUpCase {
  const char* name;
  float absence;
  Queue attack, main, gold;
  int mainSpins, goldSpins;
  Queue attackAfter, mainAfter, goldAfter;
  int mainSpinsAfter, goldSpinsAfter;
};

// Time left over is carried along a chain of repeating cooldowns but not past its end. From 48
// spins the heads of 30 and 180 bring the count to 50, nothing more is queued and the remaining
// 390 s are dropped. A one-shot is floored at 0 here, unlike in a running frame, yet one already
// at -0.25 isn't raised. The queues don't share the absence: each is charged the full 600.
const CatchUpCase kCatchUps[] = {
    {"head not offline-live is set to 0", 100, {}, {Paused(500), Repeating(180)}, {}, 40, 1,
     {}, {Paused(0), Repeating(180)}, {}, 40, 1},
    {"one-shot head is floored at 0", 100, {OneShot(60)}, {}, {}, 40, 1, {OneShot(0)}, {}, {}, 40, 1},
    {"one-shot head charged once", 100, {OneShot(500)}, {}, {}, 40, 1, {OneShot(400)}, {}, {}, 40, 1},
    {"expired one-shot head is left as it is", 100, {OneShot(-0.25f)}, {}, {}, 40, 1,
     {OneShot(-0.25f)}, {}, {}, 40, 1},
    // 30 + 3 * 180 = 570 of the 600 s: four refills, 150 s left on the fifth.
    {"several refills fall due", 600, {}, {Repeating(30)}, {}, 40, 1, {}, {Repeating(150)}, {}, 44, 1},
    {"chain stops at the cap", 600, {}, {Repeating(30)}, {}, 48, 1, {}, {}, {}, 50, 1},
    {"absence shorter than the head", 20, {}, {Repeating(30)}, {}, 40, 1, {}, {Repeating(10)}, {}, 40, 1},
    {"every queue gets the full absence", 600, {OneShot(60)}, {Repeating(30)}, {Repeating(100)}, 40, 0,
     {OneShot(0)}, {Repeating(150)}, {}, 44, 1},
    // Never built by the game: the pass must still end.
    {"mixed queue ends at the one-shot", 100, {}, {Repeating(30), OneShot(10)}, {}, 50, 1,
     {}, {OneShot(10)}, {}, 51, 1},
};

class CooldownCatchUp : public CooldownStore, public ::testing::WithParamInterface<CatchUpCase> {};

TEST_P(CooldownCatchUp, ChargesTheTimeAway) {
  const CatchUpCase& c = GetParam();
  // An empty queue in the table means that the id has no entry in the map at all, so the pass must
  // also cope with missing queues.
  if (!c.attack.empty()) SaveTimings_static::cooldowns[kAttack] = c.attack;
  if (!c.main.empty()) SaveTimings_static::cooldowns[kMain] = c.main;
  if (!c.gold.empty()) SaveTimings_static::cooldowns[kGold] = c.gold;
  SetSpins(c.mainSpins, c.goldSpins);
  SaveTimings_static::offlineSeconds = c.absence;
  ChargeOfflineCooldowns();
  ExpectQueue(Q(kAttack), c.attackAfter, std::string(c.name) + " attack");
  ExpectQueue(Q(kMain), c.mainAfter, std::string(c.name) + " main");
  ExpectQueue(Q(kGold), c.goldAfter, std::string(c.name) + " gold");
  EXPECT_EQ(MainSpins(), c.mainSpinsAfter) << c.name;
  EXPECT_EQ(GoldSpins(), c.goldSpinsAfter) << c.name;
  // If the absence kept its value, the next pass would charge the same time again and hand out the
  // refills twice.
  EXPECT_EQ(SaveTimings_static::offlineSeconds, 0.0f) << "the absence is used up";
}

INSTANTIATE_TEST_SUITE_P(Table, CooldownCatchUp, ::testing::ValuesIn(kCatchUps), ByCaseName{});

// ---- helpers ---------------------------------------------------------------

TEST_F(CooldownStore, FirstCooldownStartsExtendsOrShortensTheHead) {
  // The given time is added to the head's own, so 900 and -120 give 780, and the flags of the
  // given cooldown replace the old ones. Without a head the given cooldown is stored unchanged,
  // even when it is negative and so already expired.
  struct Case {
    const char* name;
    Queue start;
    bool hasQueue;
    Cooldown given;
    Queue after;
  } cases[] = {
      {"no queue: starts one", {}, false, OneShot(900), {OneShot(900)}},
      {"empty queue: starts one", {}, true, OneShot(900), {OneShot(900)}},
      {"prize shortens the raid cooldown", {OneShot(900)}, true, OneShot(-120), {OneShot(780)}},
      {"prize without a cooldown is already expired", {}, false, OneShot(-120), {OneShot(-120)}},
      {"flags are taken over", {Paused(10)}, true, OneShot(5), {OneShot(15)}},
  };
  for (const Case& c : cases) {
    SaveTimings_static::cooldowns.clear();
    if (c.hasQueue) SaveTimings_static::cooldowns[kAttack] = c.start;
    HelperData::SetTimeToFirstCooldown(kAttack, c.given);
    ExpectQueue(Q(kAttack), c.after, c.name);
  }
}

// An expired one-shot both exists and is finished, so the two questions aren't opposites. A
// missing or empty queue counts as finished with 0 to show, while an expired head is reported with
// its negative time, not clamped.
TEST_F(CooldownStore, QueriesAnswerForMissingEmptyRunningAndExpiredQueues) {
  struct Case {
    const char* name;
    bool hasQueue;
    Queue start;
    bool exist, finish;
    float observed;
  } cases[] = {
      {"no queue", false, {}, false, true, 0},
      {"empty queue", true, {}, false, true, 0},
      {"running head", true, {Repeating(12), Repeating(180)}, true, false, 12},
      {"expired head", true, {OneShot(-0.5f)}, true, true, -0.5f},
  };
  for (const Case& c : cases) {
    SaveTimings_static::cooldowns.clear();
    if (c.hasQueue) SaveTimings_static::cooldowns[kGold] = c.start;
    EXPECT_EQ(HelperData::CooldownExist(kGold), c.exist) << c.name;
    EXPECT_EQ(HelperData::CooldownFinish(kGold), c.finish) << c.name;
    EXPECT_FLOAT_EQ(HelperData::GetTimeCooldownToObserver(kGold), c.observed) << c.name;
  }
}

// The time goes in by reference and comes back reduced. A call charges one head only: 100 - 30
// leaves 70 and a refilled 180 that isn't touched. The second call gives 100 - 180 = -80, where
// the negative result says that the head isn't finished.
TEST_F(CooldownStore, SystemTimeReturnsTheLeftOver) {
  SetSpins(10, 1);
  SaveTimings_static::cooldowns[kMain] = {Repeating(30)};
  float t = 100;
  HelperData::SetSystemTimeToCooldown(kMain, t);
  EXPECT_FLOAT_EQ(t, 70);
  ExpectQueue(Q(kMain), {Repeating(180)}, "refilled");
  EXPECT_EQ(MainSpins(), 11);
  t = 100;
  HelperData::SetSystemTimeToCooldown(kMain, t);
  EXPECT_FLOAT_EQ(t, -80) << "what the head still needs";
  float none = 5;
  HelperData::SetSystemTimeToCooldown(kAttack, none);
  EXPECT_FLOAT_EQ(none, 5) << "no queue, nothing charged";
}

// Entries leave in the order they came in. A queue that has been emptied must answer just like one
// that never existed: a null pointer from Peek and an empty optional from Dequeue.
TEST_F(CooldownStore, QueueOperationsKeepOrderAndRefuseAMissingHead) {
  EXPECT_EQ(SaveTimingsQueues::Count(kMain), 0);
  EXPECT_EQ(SaveTimingsQueues::Peek(kMain), nullptr);
  EXPECT_FALSE(SaveTimingsQueues::Dequeue(kMain).has_value());
  SaveTimingsQueues::Enqueue(kMain, Repeating(1));
  SaveTimingsQueues::Enqueue(kMain, Repeating(2));
  EXPECT_EQ(SaveTimingsQueues::Count(kMain), 2);
  ASSERT_NE(SaveTimingsQueues::Peek(kMain), nullptr);
  EXPECT_FLOAT_EQ(SaveTimingsQueues::Peek(kMain)->timer, 1);
  EXPECT_FLOAT_EQ(SaveTimingsQueues::Dequeue(kMain)->timer, 1);
  EXPECT_FLOAT_EQ(SaveTimingsQueues::Dequeue(kMain)->timer, 2);
  EXPECT_FALSE(SaveTimingsQueues::Dequeue(kMain).has_value());
  EXPECT_EQ(SaveTimingsQueues::Peek(kMain), nullptr);
}

// Fractions are cut off and not rounded, so 86399.5 doesn't jump to 24:00:00, and hours go on past
// a day: 360000 / 3600 = 100. Negative, NaN and infinite values show zeros; turning the last two
// into an integer would be undefined behaviour in C++.
TEST(CooldownDisplay, FormatsHoursMinutesSeconds) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},         {725.5f, "00:12:05"}, {86399.5f, "23:59:59"}, {360000, "100:00:00"},
      {-0.5f, "00:00:00"},     {std::nanf(""), "00:00:00"},
      {std::numeric_limits<float>::infinity(), "00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelperTime::DisplayTime(c.value), c.text) << c.value;
}

// ---- the actor in a scene --------------------------------------------------

class LayerTestCooldowns : public engine::Layer {
 public:
  void Setup() override { AddProcessor<ProcessorAI>(); }
};
// The scene data below names its layer by a string, which can be resolved only if the class has
// been registered under that name.
TARVELLE_REGISTER_LAYER(LayerTestCooldowns);

class CooldownActor : public CooldownStore {
 protected:
  void SetUp() override {
    CooldownStore::SetUp();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tarvelle_cooldowns_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    now_ = save::DateTime(std::chrono::milliseconds(1'717'400'000'000));
    // The clock reads now_ through the captured this, so moving now_ moves the time the save code
    // sees. The clock must be put back in TearDown, before the fixture is destroyed.
    save::SetWallClock([this] { return now_; });
    auto& scene = engine::SceneManager::Get().LoadFromData(
        "CooldownsScene",
        {{"layer", "LayerTestCooldowns"},
         {"objects", {{{"name", "ActorCooldowns"}, {"components", {{{"type", "ActorCooldowns"}}}}}}}});
    layer_ = scene.layer.get();
  }
  void TearDown() override {
    // Scenes go first, while the test clock and the directory are still in place for whatever the
    // actor does as it is unloaded. The base part comes last because it clears the queues the
    // actor works on.
    engine::SceneManager::Get().UnloadAll();
    save::SetWallClock(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    CooldownStore::TearDown();
  }
  void Frames(int n, float dt = 0.5f) {
    for (int i = 0; i < n; ++i) {
      layer_->TickProcessors(dt);
      layer_->StepRoutines();
    }
  }
  // A pause at now, then a resume `seconds` later: the record's own read pass.
  void AwayFor(double seconds) {
    // A separate record object is enough to play the pause and the resume, because the absence it
    // works out ends up in the static offlineSeconds, where the actor picks it up. A negative
    // argument sets the clock back.
    SaveTimings record;
    record.DisableApp();
    now_ += std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    record.EnableApp();
  }

  engine::Layer* layer_ = nullptr;
  fs::path dir_;
  save::DateTime now_;
};

TEST_F(CooldownActor, CountsDownByTheLayersScaledFrameTime) {
  SaveTimings_static::cooldowns[kAttack] = {OneShot(100)};
  Frames(5);
  // The actor needs some frames to start, so the value is measured here and later checks are
  // relative to it. Four frames of 0.5 s take 2; with timeScale at 2, two frames take another 2,
  // which makes 4 in all.
  const float before = HelperData::GetTimeCooldownToObserver(kAttack);
  EXPECT_LT(before, 100.0f) << "the countdown runs once the machine has started";
  Frames(4);
  EXPECT_FLOAT_EQ(HelperData::GetTimeCooldownToObserver(kAttack), before - 2.0f);
  layer_->timeScale = 2;
  Frames(2);
  EXPECT_FLOAT_EQ(HelperData::GetTimeCooldownToObserver(kAttack), before - 4.0f);
}

TEST_F(CooldownActor, ResumeChargesTheAbsenceOnceThenTheCountdownGoesOn) {
  SetSpins(40, 1);
  SaveTimings_static::cooldowns[kAttack] = {OneShot(900)};
  SaveTimings_static::cooldowns[kMain] = {Repeating(30)};
  Frames(5);
  const float attackBefore = HelperData::GetTimeCooldownToObserver(kAttack);
  const float mainBefore = HelperData::GetTimeCooldownToObserver(kMain);
  AwayFor(600);
  EXPECT_FLOAT_EQ(SaveTimings_static::offlineSeconds, 600.0f);
  Frames(4);
  EXPECT_EQ(SaveTimings_static::offlineSeconds, 0.0f);
  // The head had at most 30 s left, so it and three further cooldowns of 180 s, at most 570 s
  // together, fit into the 600 s: four refills. The fifth has mainBefore + 4 * 180 - 600 left,
  // which is the mainBefore + 120 checked below, within the 2 s that four frames can take.
  EXPECT_EQ(MainSpins(), 44);
  // The catch-up and at most a few frames of countdown around it.
  const float attackAfter = HelperData::GetTimeCooldownToObserver(kAttack);
  EXPECT_LE(attackAfter, attackBefore - 600.0f);
  EXPECT_GE(attackAfter, attackBefore - 600.0f - 4 * 0.5f);
  EXPECT_NEAR(HelperData::GetTimeCooldownToObserver(kMain), mainBefore + 120.0f, 2.0f);
  Frames(10);
  EXPECT_LT(HelperData::GetTimeCooldownToObserver(kAttack), attackAfter) << "the countdown resumed";
  EXPECT_EQ(MainSpins(), 44) << "the absence was charged only once";
}

// With the clock an hour behind the pause stamp, the difference is negative. It must not become an
// absence, since subtracting it would lengthen the cooldowns.
TEST_F(CooldownActor, ClockSetBackStartsNoCatchUp) {
  SaveTimings_static::cooldowns[kAttack] = {OneShot(900)};
  Frames(5);
  AwayFor(-3600);
  EXPECT_EQ(SaveTimings_static::offlineSeconds, 0.0f) << "a stamp from the future is no absence";
  const float before = HelperData::GetTimeCooldownToObserver(kAttack);
  Frames(4);
  EXPECT_FLOAT_EQ(HelperData::GetTimeCooldownToObserver(kAttack), before - 2.0f) << "only the countdown ran";
}

}  // namespace
