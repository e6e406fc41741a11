/*
 * Checks the island's HUD against the shared save objects it displays: gold, crystals, city level,
 * shields, the attack cooldown and the hero bar. A test writes values into those objects, loads
 * the island, advances frames and reads the texts, buttons and state dump. Most changes are picked
 * up by observers on a later frame, so a check needs a Frame or Run between the write and the
 * read. Cases unload LayerGame before the next set-up so that the HUD is built anew. The last
 * tests go round the fixture: one plays the real binary from saves on disk, the other calls the
 * save repair directly.
 */
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/actor_app.h"
#include "app/cooldowns.h"
#include "app/save/helper_saving.h"
#include "framework/buttons.h"
#include "framework/marks.h"
#include "framework/view_holders.h"
#include "headless_run.h"
#include "hud_fixture.h"
#include "islands/const_hero.h"
#include "islands/enemy_roster.h"
#include "shop/save_events.h"
#include "shop/shop_screen.h"

using nlohmann::json;

namespace {

class HudTest : public HudScene {
 protected:
  ActorUI_Main* Hud() { return ActorUI_Main::live.Get(); }
  // In these tests index 0 is the gold, 1 the city level and 2 the crystals.
  engine::TextMesh* Num(size_t i) { return Hud()->monoTxt->numParam[i].Get(); }
  engine::TextMesh* Desc(size_t i) { return Hud()->monoTxt->descriptions[i].Get(); }
  json HudState() { return engine::StateDump::Build()["hud"]; }
  // Clears the whole cooldown table, not only the attack entry. Passing nothing therefore means
  // that no cooldown exists, which differs from one that stands at 0.
  void SetAttackTimer(std::optional<float> t) {
    SaveTimings_static::cooldowns.clear();
    if (t) SaveTimings_static::cooldowns[IDcooldowns::attack] = {Cooldown(*t, true, true)};
  }
  // Writes the state straight into the shared object; the HUD has to notice the change by itself
  // on a later frame.
  void SetGameState(int g) { ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = g; }
};

// Reports a stored session, so the game counts as logged in without any network. A new login fails
// with a message, and graph requests give an empty result.
class FakeSocial : public engine::social::Backend {
 public:
  std::optional<engine::social::AccessToken> SavedSession() override {
    return engine::social::AccessToken{"u1", {"public_profile"}};
  }
  std::optional<engine::social::AccessToken> Login(const std::vector<std::string>&, std::string& error) override {
    error = "not here";
    return std::nullopt;
  }
  engine::social::GraphResult Graph(const std::string&) override { return {}; }
};

}  // namespace

// The booked value is gold plus pending, held between 0 and INT_MAX: 100 - 250 gives 0, and
// INT_MAX - 10 + 100 stops at INT_MAX instead of wrapping round. Booking changes the stored gold
// in one frame, while the text counts towards it over 2 seconds.
TEST_F(HudTest, BooksPendingGoldOnceIntoTheGoldNeverBelowZero) {
  struct Case {
    const char* name;
    int gold, pending, booked;
  } cases[] = {
      {"a win waiting when the island opens", 1000, 600, 1600},
      {"a payment", 1000, -250, 750},
      {"a payment larger than the gold", 100, -250, 0},
      {"a gain past the largest int", INT_MAX - 10, 100, INT_MAX},
      {"nothing pending", 500, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->valueGold = c.gold;
    DataSaveSlotMachine::inst->valueTempGold = c.pending;
    LoadIsland();
    EXPECT_EQ(Num(0)->text, std::to_string(c.gold)) << "set-up shows the gold before any booking";
    Frame();
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.booked) << "booked at the first observer pass";
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
    Run(1.0);
    // Nothing pending means nothing to count. Above 2^24 a float no longer holds each whole
    // number, and INT_MAX - 10 and INT_MAX round to the same float, so a value between them cannot
    // be expected on screen.
    if (c.pending != 0 && c.gold < (1 << 24)) {
      EXPECT_NE(Num(0)->text, std::to_string(c.booked)) << "still counting halfway through the 2 s";
    }
    // 2.2 seconds in total, just past the end of the count.
    Run(1.2);
    EXPECT_EQ(Num(0)->text, std::to_string(c.booked));
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.booked) << "booked once, not again";
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
  // Pending gold written later is booked in the next frame as well.
  DataSaveGame::inst->valueGold = 10;
  LoadIsland();
  Frame();
  DataSaveSlotMachine::inst->valueTempGold = 40;
  Frame();
  EXPECT_EQ(DataSaveGame::inst->valueGold, 50);
}

// Houses are paid from the booked gold directly; the counter follows at once,
// also when the payment lands while a win is still counting up.
TEST_F(HudTest, GoldSpentDirectlyShowsAtOnce) {
  // Two payments that bypass the pending gold. The first, 1000 to 700, must show on the next frame
  // with no count.
  DataSaveGame::inst->valueGold = 1000;
  LoadIsland();
  Frame();
  DataSaveGame::inst->valueGold = 700;
  Frame();
  EXPECT_EQ(Num(0)->text, "700");
  DataSaveSlotMachine::inst->valueTempGold = 300;
  Frame();
  EXPECT_EQ(DataSaveGame::inst->valueGold, 1000);
  Run(0.5);
  // Lands half a second into the count from 700 to 1000. The text must end at 600, so the running
  // count may not finish at its old target.
  DataSaveGame::inst->valueGold -= 400;
  Run(2.0);
  EXPECT_EQ(Num(0)->text, "600");
}

// The request must book the gold itself, since the screen that would book it on a later frame may
// be gone by then.
TEST_F(HudTest, ASwitchRequestBooksThePendingGoldWrittenInItsFrame) {
  struct Case {
    int gold, pending, booked;
  } cases[] = {{200, 300, 500}, {200, -500, 0}, {200, 0, 200}};
  // The app actor on a layer without a behaviour processor: it answers the
  // request but runs no start-up or switch.
  engine::SceneManager::Get().LoadFromData(
      "AppOnly", {{"objects", {{{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}}}}});
  for (const Case& c : cases) {
    DataSaveGame::inst->valueGold = c.gold;
    DataSaveSlotMachine::inst->valueTempGold = c.pending;
    // No frame runs between this call and the checks, so the booking has to happen while the
    // request is being answered.
    engine::Broadcast(AddNewLayer{"LayerSlotsMachine", false});
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.booked) << c.pending;
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  }
}

// Fractions of a second are dropped, not rounded: 3599.9 still reads 59:59, and the hours appear
// at exactly 3600. Hours run on past a day, so 90061 s is 25 hours, 1 minute and 1 second. A
// negative time keeps its sign in front.
TEST_F(HudTest, CountdownCaptionsShowHoursFromAnHourOn) {
  struct Case {
    float t;
    const char* text;
  } cases[] = {{905.4f, "15:05"}, {59.9f, "00:59"}, {3599.9f, "59:59"}, {3600.0f, "01:00:00"},
               {3725.0f, "01:02:05"}, {90061.0f, "25:01:01"}, {-5.0f, "-00:05"}, {0.4f, "00:00"}};
  for (const Case& c : cases) EXPECT_EQ(HelperTime::DisplayCountdown(c.t), c.text) << c.t;
}

// The button is armed when it has an action. That takes both step 12 or later and no cooldown left
// to run, so a cooldown of 0 still leaves it unarmed at step 11.
TEST_F(HudTest, AttackCooldownCaptionAndTheAttackButton) {
  struct Case {
    const char* name;
    int step;
    int gameState;
    std::optional<float> timer;
    std::optional<std::string> caption;  // nothing: the caption is off
    bool armed;
  } cases[] = {
      {"cooldown running", 100, TagStateGame::Main, 905.4f, "15:05", false},
      {"an hour or more shows its hours", 100, TagStateGame::Main, 3725.0f, "01:02:05", false},
      {"no cooldown", 100, TagStateGame::Main, std::nullopt, std::nullopt, true},
      {"cooldown over before step 12", 11, TagStateGame::Main, 0.0f, std::nullopt, false},
      {"cooldown over at step 12", 12, TagStateGame::Main, 0.0f, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->tooltipStep = c.step;
    SetAttackTimer(c.timer);
    LoadIsland();
    Frame();
    auto* timer = Desc(1);
    EXPECT_FALSE(Desc(0)->gameObject->ActiveSelf()) << "the other text is always off";
    // The caption is switched off as an object rather than emptied, so its text is worth reading
    // only while it is on.
    EXPECT_EQ(timer->gameObject->ActiveSelf(), c.caption.has_value());
    if (c.caption) {
      EXPECT_EQ(timer->text, *c.caption);
    }
    ASSERT_NE(IDentity::buttonAtack.Get(), nullptr);
    EXPECT_EQ(static_cast<bool>(IDentity::buttonAtack->action), c.armed);
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }

  // A cooldown counting during a raid leaves caption and button alone; at home
  // the button comes back when it runs out.
  DataSaveGame::inst->tooltipStep = 100;
  SetAttackTimer(std::nullopt);
  LoadIsland();
  Frame();
  // State and cooldown change together before the next frame, so the HUD first sees the cooldown
  // when the raid is already on.
  SetGameState(TagStateGame::Attack);
  SetAttackTimer(120.0f);
  Frame();
  EXPECT_FALSE(Desc(1)->gameObject->ActiveSelf());
  EXPECT_TRUE(static_cast<bool>(IDentity::buttonAtack->action));
  // Back at home the same kind of cooldown counts again: 119 s shows as 01:59 and takes the
  // button's action away.
  SetGameState(TagStateGame::Main);
  SetAttackTimer(119.0f);
  Frame();
  EXPECT_EQ(Desc(1)->text, "01:59");
  EXPECT_FALSE(static_cast<bool>(IDentity::buttonAtack->action));
  // Removing the entry altogether must arm the button again, just as running out does.
  SetAttackTimer(std::nullopt);
  Frame();
  EXPECT_TRUE(static_cast<bool>(IDentity::buttonAtack->action));
}

// The loop checks the values a new HUD starts with; the part after it changes them under a HUD
// that is already up. Shields are read from the state dump, the other two from their texts.
TEST_F(HudTest, CountersShowCrystalsCityLevelAndShields) {
  struct Case {
    int shields, crystals, level;
  } cases[] = {{0, 30, 0}, {1, 0, 7}, {3, 1234, 70}};
  for (const Case& c : cases) {
    DataSaveShield::inst->ShieldRook(c.shields);
    SaveNewC_static::crystal = c.crystals;
    DataSaveGame::inst->numCityLevel = c.level;
    LoadIsland();
    Frame();
    EXPECT_EQ(Num(1)->text, std::to_string(c.level));
    EXPECT_EQ(Num(2)->text, std::to_string(c.crystals));
    EXPECT_EQ(HudState()["shields"], c.shields);
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
  LoadIsland();
  Frame();
  SaveNewC_static::crystal = 99;
  DataSaveShield::inst->ShieldRook(2);
  DataSaveGame::inst->numCityLevel = 8;
  Frame();
  EXPECT_EQ(Num(2)->text, "99");
  EXPECT_EQ(Num(1)->text, "8");
  EXPECT_EQ(HudState()["shields"], 2);
}

// The bar shows the level within the current stage. It jumps to a new value unless the progress
// mark was set beforehand, in which case it moves there over time.
TEST_F(HudTest, HeroBarAnimatesOnlyWithAMarkAndGlowsWhenFull) {
  DataSaveGame::inst->numCityLevel = 5;
  LoadIsland();
  Frame();
  engine::Sprite* bar = Hud()->HeroBarImage();
  EXPECT_FLOAT_EQ(bar->fillAmount, 5.0f / 20.0f) << "loaded: set at once";

  // The mark has to be in place before the frame that notices the new level, or the bar would
  // jump.
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange);
  DataSaveGame::inst->numCityLevel = 10;
  Frame();
  Run(0.5);
  EXPECT_GT(bar->fillAmount, 0.26f);
  // The bar is on its way from 5 / 20 to 10 / 20. Half a second into the 1.1 s it must have left
  // 0.25 and not yet reached 0.5; the 0.8 s that follow take it past the end.
  EXPECT_LT(bar->fillAmount, 0.49f) << "a purchase: the bar moves over 1.1 s";
  Run(0.8);
  EXPECT_FLOAT_EQ(bar->fillAmount, 0.5f);

  // No mark this time, so the bar is full within two frames and the glow comes with it.
  DataSaveGame::inst->numCityLevel = 20;
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
  EXPECT_TRUE(HudState()["glow"].get<bool>());
  Frame();
  // Counted one frame later, so a glow added again on each frame of a full bar would show up as
  // more than one.
  size_t glows = engine::SceneManager::Get().CountOf<MonoFX>();
  EXPECT_EQ(glows, 1u) << "one glow for a full bar";

  // The new stage starts at this very level: the bar empties and the glow goes.
  DataSaveGame::inst->curArtIndexHero = 1;
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(bar->fillAmount, 0.0f);
  EXPECT_FALSE(HudState()["glow"].get<bool>());

  // 39 is one level short of the next stage: 19 / 20, nearly full and still without a glow.
  DataSaveGame::inst->numCityLevel = 39;
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(bar->fillAmount, 19.0f / 20.0f);
  EXPECT_FALSE(HudState()["glow"].get<bool>());
}

// Step 25 is the border, tried from both sides.
TEST_F(HudTest, CharactersAndLeaderBoardWaitForTheEndOfTheFirstRun) {
  // With a session in place, only the tutorial step can still hold the leaderboard back.
  engine::social::Sdk::Get().SetBackend(std::make_unique<FakeSocial>());
  engine::social::Sdk::Get().Init({}, {});
  struct Case {
    int step;
    bool open;
  } cases[] = {{0, false}, {24, false}, {25, true}, {99, true}, {100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    DataSaveGame::inst->tooltipStep = c.step;
    LoadIsland();
    Run(0.1);
    EXPECT_EQ(static_cast<bool>(Hud()->Button(2)->Action()), c.open) << "characters";
    EXPECT_EQ(Hud()->Go(3)->ActiveSelf(), c.open) << "leaderboard shown";
    EXPECT_EQ(static_cast<bool>(Hud()->Button(3)->Action()), c.open) << "leaderboard";
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
  // The step reaching 25 while the island is up: both work within two frames.
  DataSaveGame::inst->tooltipStep = 24;
  LoadIsland();
  Run(0.2);
  DataSaveGame::inst->tooltipStep = 25;
  Frame();
  Frame();
  Frame();
  EXPECT_TRUE(static_cast<bool>(Hud()->Button(2)->Action()));
  EXPECT_TRUE(static_cast<bool>(Hud()->Button(3)->Action()));

  // A player who never logs in never sees the leaderboard button.
  engine::SceneManager::Get().UnloadNow("LayerGame");
  // Without a backend there is no login. The characters button depends on the step alone and must
  // still work.
  engine::social::Sdk::Get().SetBackend(nullptr);
  LoadIsland();
  Run(0.2);
  EXPECT_FALSE(Hud()->Go(3)->ActiveSelf());
  EXPECT_TRUE(static_cast<bool>(Hud()->Button(2)->Action()));
}

// Two rounds, because the second opening works only if the first close gave back the input layer
// and turned the shop button on again.
TEST_F(HudTest, TheShopButtonOpensTheShopScreenAndItsCloseButtonGivesTheInputBack) {
  LoadIsland();
  Run(0.1);
  for (int i = 0; i < 2; ++i) {
    Tap("shop");
    Run(0.3);
    ASSERT_NE(Find("UI_Shop"), nullptr);
    EXPECT_NE(ActorUI_Shop::inst.Get(), nullptr);
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
    EXPECT_NE(Find("UI_Shadow"), nullptr);
    Tap("shopClose");
    Run(0.3);
    EXPECT_EQ(Find("UI_Shop"), nullptr);
    EXPECT_EQ(ActorUI_Shop::inst.Get(), nullptr);
    EXPECT_EQ(Find("UI_Shadow"), nullptr);
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
    EXPECT_TRUE(Hud()->Button(0)->interactable()) << "the shop button guard turned it back on";
  }
}

// The starter pack's row: only once the scripted first run is over, and only until it is bought.
TEST_F(HudTest, TheShopShowsTheStarterPackRowOnlyWhileItIsOnOffer) {
  // The offer is read from this shared object, so it must exist and be set up before the shop
  // opens. The test drops it at the end to leave nothing for the next one.
  DataEventSave00::inst = std::make_unique<DataEventSave00>();
  DataEventSave00::inst->Setup();
  struct Case {
    int step;
    bool bought, shown;
  } cases[] = {{24, false, false}, {25, false, true}, {100, false, true}, {100, true, false}};
  LoadIsland();
  Run(0.1);
  for (const Case& c : cases) {
    DataSaveGame::inst->tooltipStep = c.step;
    // Step and purchase are set before the shop opens, because the row is judged on a newly opened
    // screen in each case.
    DataEventSave00::inst->dictRareBanners["starterpack"].offEvent = c.bought;
    Hud()->setting->OpenShop();
    Run(0.1);
    engine::GameObject* row = Find("starterPackRow");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ActiveSelf(), c.shown) << c.step << " " << c.bought;
    EXPECT_TRUE(Find("shop_gold_pack1")->ActiveInHierarchy()) << "the other rows always show";
    Tap("shopClose");
    Run(0.3);
  }
  DataEventSave00::inst.reset();
}

TEST_F(HudTest, ScreensThatAreNotBuiltLogOnceAndLeaveTheInputAlone) {
  std::vector<AddNewLayer> switches;
  // Collects the layer requests sent from here on, so a refused screen can be told by the list
  // staying empty.
  Listen(switches);
  LoadIsland();
  Run(0.1);
  const ScreenTarget missing{"LayerNowhere", "ActorNowhere"};
  // Asked for twice so that the log check below can tell one message for the screen from one
  // message per attempt.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(HudLinks::Open(missing));
  EXPECT_EQ(Logged("screen LayerNowhere"), 1);
  EXPECT_TRUE(switches.empty());
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
  EXPECT_EQ(engine::SceneManager::Get().CountOf<MonoFX>(), 0u);
  // The actor is a known one here and only the scene is missing; that alone must be enough for a
  // refusal.
  EXPECT_FALSE(HudLinks::Open({"NoSuchScene", "ActorUI_Main"}));
  EXPECT_TRUE(switches.empty());

  // A built screen is asked for by name.
  EXPECT_TRUE(HudLinks::Open({"LayerGame", "ActorUI_Main"}));
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].newLayer, "LayerGame");
  EXPECT_TRUE(HudLinks::Open(HudLinks::kLeaderBoard)) << "the leaderboard screen is built";
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[1].newLayer, "LayerLeaderBoard");
  // The same path from a real button: the tap must add exactly one more request to the list.
  Tap("characters");
  Run(0.3);
  ASSERT_EQ(switches.size(), 3u) << "the characters screen is built";
  EXPECT_EQ(switches[2].newLayer, "LayerCharacters");
}

// The HUD follows the game state with a short delay. Going to a raid switches the home counters
// off and the loot on, and coming home reverses this except for the characters button, which stays
// locked.
TEST_F(HudTest, ARaidHidesTheHomeCountersAndShowsTheLoot) {
  // Selects the enemy whose maximum loot is compared below, so both places must use index 1.
  DataGame::inst->curSelectMapEnemyLevelIndex = 1;
  DataGame::inst->curWinGoldInCity = 2700;
  LoadIsland();
  Run(0.2);
  auto* loot = Hud()->Go2(5);
  auto* lootText = Hud()->infoAttackTxt->numParam[0].Get();
  EXPECT_TRUE(lootText->text.empty()) << "hidden and empty at home";

  SetGameState(TagStateGame::Attack);
  Frame();
  // Checked after a single frame, before the 0.1 s are over; the 0.15 s that follow take it past
  // the delay.
  EXPECT_TRUE(Hud()->Go2(1)->ActiveSelf()) << "the switch waits 0.1 s";
  Run(0.15);
  EXPECT_FALSE(Hud()->Button(2)->interactable());
  // The hero bar is not hidden during a raid. It only loses its collider, so it can no longer be
  // touched.
  EXPECT_FALSE(Hud()->Go2(0)->GetComponent<engine::BoxCollider2D>()->IsEnabled());
  for (size_t k = 1; k <= 4; ++k) EXPECT_FALSE(Hud()->Go2(k)->ActiveSelf()) << k;
  EXPECT_TRUE(loot->ActiveSelf()) << "the tick shows the loot counter again";
  const int max = ConstMap::enemies()[1].maxCoinInCity;
  EXPECT_EQ(lootText->text, "2700/" + std::to_string(max));

  auto win = engine::SceneManager::Get().CreateEmpty("UI_Win", engine::SceneManager::Get().Find("LayerGame")->layer.get(), {});
  // The HUD looks at this shared handle, so an empty object is enough to stand for an open win
  // window. It is cleared again below, before the return home.
  IDentity::entUI_Win = engine::EntityOf(win);
  Frame();
  EXPECT_TRUE(lootText->text.empty()) << "the win window hides the loot";
  IDentity::entUI_Win = {};

  SetGameState(TagStateGame::Main);
  Run(0.15);
  for (size_t k = 1; k <= 4; ++k) EXPECT_TRUE(Hud()->Go2(k)->ActiveSelf()) << k;
  EXPECT_TRUE(Hud()->Go2(0)->GetComponent<engine::BoxCollider2D>()->IsEnabled());
  EXPECT_FALSE(Hud()->Button(2)->interactable()) << "only a new HUD frees the characters button";
  EXPECT_TRUE(lootText->text.empty());
}

// The repair runs while the island loads: the level is checked without a frame in between. Seven
// houses at 10 lift a saved 68 to 70, and one house at 9 leaves it at 68.
TEST_F(HudTest, SaveRepairGivesACompleteCityLevelSeventy) {
  struct Case {
    int lowest;
    int level;
  } cases[] = {{10, 70}, {9, 68}};
  for (const Case& c : cases) {
    DataGame::inst->ResetData();
    auto& houses = DataGame::inst->dictWorld[0];
    // Starts from an empty map, so only the seven houses set here count.
    houses.clear();
    for (int kind = 0; kind < 7; ++kind) houses[kind] = std::make_shared<SetHouse>(SetHouse{kind == 3 ? c.lowest : 10});
    DataSaveGame::inst->numCityLevel = 68;
    LoadIsland();
    EXPECT_EQ(DataSaveGame::inst->numCityLevel, c.level);
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

// The real game from a save whose tutorial is done: the island's HUD shows the
// saved counters, a cooldown of more than an hour with its hours, and a button
// whose screen is not built yet only logs.
TEST(HudHeadless, IslandHudFromASaveWithTheTutorialDone) {
  auto dir = FreshDir("hud") / "data";
  std::filesystem::create_directories(dir);
  // The saves are written by this process into the very folder that the binary is given below, so
  // it starts from them.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 1000;
  game.numCityLevel = 25;
  game.curArtIndexHero = 1;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveNewC crystals;
  crystals.crystal = 77;
  ASSERT_TRUE(HelperSaving::Save(crystals, "SaveNewC"));
  SaveTimings timings;
  // 5000 s is 1:23:20. Loading takes some seconds off it, which is why only the first part of the
  // caption is compared later.
  timings.cooldowns[IDcooldowns::attack] = {Cooldown(5000.0f, true, true)};
  ASSERT_TRUE(HelperSaving::Save(timings, "SaveTimings"));

  auto r = RunHeadlessScript("wait 11\npress ButtonPlay\nwait 6\nstate\npress characters\n"
                             "wait 2\nstate\nquit\n",
                             dir, "--seed 1 --offline");
  ASSERT_EQ(r.status, 0);
  std::vector<json> states;
  std::istringstream lines(r.out);
  // Only lines that open with a brace are states; anything else in the output is passed over.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '{') states.push_back(json::parse(line));
  ASSERT_EQ(states.size(), 2u);
  const json& hud = states[0]["hud"];
  ASSERT_TRUE(hud.is_object()) << states[0].dump();
  EXPECT_EQ(hud["gold"], "1000");
  EXPECT_EQ(hud["crystals"], "77");
  EXPECT_EQ(hud["cityLevel"], "25");
  const std::string timer = hud["attackTimer"].get<std::string>();
  // 01:2 holds from 1:29:59 down to 1:20:00, so about 200 s may pass before the dump. The length
  // of 8 checks that the hours are shown in the full form.
  EXPECT_EQ(timer.substr(0, 4), "01:2") << timer;
  EXPECT_EQ(timer.size(), 8u) << timer;
  // Level 25 at stage 1, which starts at 20 and spans 20: 5 / 20.
  EXPECT_FLOAT_EQ(hud["heroBar"].get<float>(), 0.25f);
  EXPECT_EQ(hud["buttons"]["characters"], true);
  EXPECT_EQ(hud["buttons"]["leaderboard"], false) << "no login, no leaderboard";
  EXPECT_EQ(hud["buttons"]["attack"], false) << "the cooldown runs";
  EXPECT_EQ(states[0]["tutorial"]["present"], false) << "the tutorial scene is not loaded after the first run";
  EXPECT_EQ(states[0]["hero"]["stage"], 1);
  EXPECT_EQ(states[1]["screen"], "LayerCharacters") << "the characters button opens its screen";
  std::vector<std::string> touchable;
  for (auto& t : states[0]["touchables"]) touchable.push_back(t["name"].get<std::string>());
  for (const char* name : {"shop", "characters", "heroBar"})
    EXPECT_NE(std::find(touchable.begin(), touchable.end(), name), touchable.end()) << name;
}

// The save repair lifts the city level only for a first city whose every house
// is at level 10; a missing or empty house map is no such city.
TEST(MonoHotfixTest, RepairsOnlyAFinishedFirstCity) {
  // A missing world has no entry under 0, while an empty one has an entry without houses. A check
  // that only asks whether some house is below 10 would take the empty one for a finished city.
  enum class World { missing, empty, allTen, oneNine };
  const struct {
    const char* name;
    World world;
    int32_t level;
  } cases[] = {{"no world 0", World::missing, 68},
               {"empty world 0", World::empty, 68},
               {"seven houses at 10", World::allTen, 70},
               {"one house at 9", World::oneNine, 68}};
  for (const auto& c : cases) {
    DataGame::inst = std::make_unique<DataGame>();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->numCityLevel = 68;
    // Using the index operator on the map creates the entry, so the missing case must not reach
    // the line below.
    if (c.world != World::missing) {
      HouseMap& houses = DataGame::inst->dictWorld[0];
      if (c.world != World::empty)
        for (int kind = 0; kind < 7; ++kind) {
          auto h = std::make_shared<SetHouse>();
          // A single house below 10, in the middle of the seven, has to be enough to stop the
          // repair.
          h->level = c.world == World::oneNine && kind == 3 ? 9 : 10;
          houses[kind] = h;
        }
    }
    // Called on a bare object without a scene, so the two shared objects set above are what the
    // repair has to work from.
    MonoHotfix().OnEnable();
    EXPECT_EQ(DataSaveGame::inst->numCityLevel, c.level) << c.name;
  }
  // Both objects are global and would otherwise still be there for the next test.
  DataGame::inst.reset();
  DataSaveGame::inst.reset();
}
