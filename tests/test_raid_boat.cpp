// The boat's cannon in a raid: cores with and without a mini-boat charge, the
// raid cooldown, the shot cycle and its end, the raid window with its two
// offers and OK, cores that miss, and the island's own physics step. Enemy
// houses are stood in for by a small house mode that answers a tap and a hit.
#include <gtest/gtest.h>

#include <map>

#include "app/analytics.h"
#include "app/cooldowns.h"
#include "island_fixture.h"
#include "raids/house_boat.h"
#include "raids/raid_signals.h"
#include "shop/shop_buttons.h"
#include "slots/slot_records.h"

namespace {

using engine::Entity;
using engine::GameObject;

constexpr int kRow = 1;  // 3600 gold in the city
const char* const kEnemyKeys[] = {"working", "barracks", "fence", "town", "storage", "townHall"};

// Stands in for an enemy house: its tap aims the cannon at it, its hit loots
// its share and marks the end of the hit as late as a real hit sequence does.
struct FakeEnemy {
  static constexpr float kHitSequence = 2.9f;
  static inline std::map<int, int32_t> coins;
  static inline std::map<int, int> hits;

  static engine::Routine Tap(engine::Ref<ActorHouse> self) {
    ActorHouse* h = self.Get();
    if (!h) co_return;
    if (auto* mouse = IDentity::actorMouseController.Get(); mouse && mouse->offMouse) co_return;
    if (auto* b = h->monoButton.Get()) b->interactable(true);
    h->onDestroy = true;
    engine::Broadcast(SignalControlAttack{true, h->entity, false});
    co_await engine::NextFrame{};
  }

  static engine::Routine Hit(engine::Ref<ActorHouse> self) {
    ActorHouse* h = self.Get();
    if (!h || !(h->entTarget == h->entity)) co_return;
    if (auto* b = h->monoButton.Get()) b->interactable(false);
    IDentity::listActorHouseEnemy.Remove(h);
    ++hits[h->tagHouse];
    const int32_t c = coins.count(h->tagHouse) ? coins[h->tagHouse] : 0;
    co_await engine::WaitSeconds{kHitSequence - 0.66};
    DataSaveSlotMachine::inst->valueTempGold = c;
    DataGame::inst->curWinGoldInCity += c;
    co_await engine::WaitSeconds{0.66};
    Check::SetGlobalMark(TagMarks::onEndAttack);
    co_await engine::NextFrame{};
  }

  static engine::Routine Starter() { co_await engine::NextFrame{}; }

  static void Make(ActorHouse& h) {
    engine::Ref<ActorHouse> self = &h;
    const Entity e = h.entity;
    UtilsProcessor::AddBehaviour(*h.cAI, MakeBehaviour(EnumAI::Tap, [self](Entity, Entity, BehAction) { return Tap(self); }));
    UtilsProcessor::AddBehaviour(*h.cAI, MakeBehaviour(EnumAI::hit, [self](Entity, Entity, BehAction) { return Hit(self); }));
    // A starter of its own, or the machine would start the first state as one.
    if (h.layer) h.cAI->handleStarter = h.layer->Run(Starter());
    if (auto* b = h.monoButton.Get()) {
      b->interactable(true);
      b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::Tap); });
    }
  }
};

class RaidBoat : public IslandScene {
 protected:
  void SetUp() override {
    IslandScene::SetUp();
    FakeEnemy::coins.clear();
    FakeEnemy::hits.clear();
    SaveTimings_static::cooldowns.clear();
    SaveNewC_static::numBoatMiniCore = 0;
    SaveNewC_static::crystal = 30;
    DataGame::inst->curSelectMapEnemyLevelIndex = kRow;
    ActorHouse::makeBoatMode = &ActorHouseBoatAI::Make;
    ActorHouse::makeEnemyMode = &FakeEnemy::Make;
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Attack;
    tokens.push_back(root->layer->Receive<SignalOnReadyShot>([this](const SignalOnReadyShot&) { ++readyShots; }));
  }
  void TearDown() override {
    SaveTimings_static::cooldowns.clear();
    SaveNewC_static::numBoatMiniCore = 0;
    IslandScene::TearDown();
  }

  void StartRaid() {
    Load("LayerGame");
    Seconds(0.5f);
    ASSERT_NE(Boat(), nullptr);
  }
  static ActorHouseBoatAI* Boat() { return ActorHouseBoatAI::Current(); }
  static bool Locked() { return IDentity::actorMouseController && IDentity::actorMouseController->offMouse; }

  // Runs frames until the predicate holds; false when it never did within the time.
  bool RunUntil(const std::function<bool()>& pred, float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt); i < n; ++i) {
      if (pred()) return true;
      Frame();
    }
    return pred();
  }
  // A tap on a house and the shot that follows, up to the end of its hit.
  void Shoot(const std::string& key) {
    ASSERT_TRUE(Press(key)) << key;
    Seconds(3.0f + FakeEnemy::kHitSequence + 0.5f);
  }
  bool WindowOpens(float seconds = 3.0f) {
    return RunUntil([] { return Boat() && Boat()->WindowOpen() && Named("raidOk") &&
                                Named("raidOk")->GetComponent<MonoMouseOnTriggerEnterButton>()->interactable(); },
                    seconds);
  }
  // The window shrinks away once a purchase has been delivered, and the
  // 0.07 s after it have passed.
  bool WindowCloses() {
    const bool closed = RunUntil([] { return Boat() && !Boat()->WindowOpen(); }, 2.0f);
    Seconds(0.1f);
    return closed;
  }
  static bool Visible(const std::string& name) {
    GameObject* o = Named(name);
    return o && o->ActiveInHierarchy();
  }
  static bool SpriteOn(const std::string& name) {
    GameObject* o = Named(name);
    auto* s = o ? o->GetComponent<engine::Sprite>() : nullptr;
    return o && o->ActiveInHierarchy() && s && s->enabled;
  }
  static int CountNamed(const std::string& name) {
    int n = 0;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](GameObject& o) {
        if (!o.Destroyed() && o.name == name) ++n;
      });
    return n;
  }
  // A crystal offer of the window, pressed once its button has been armed.
  bool Buy(const std::string& name) {
    RunUntil([&] {
      GameObject* o = Named(name);
      auto* b = o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
      return b && b->interactable() && b->Action();
    }, 1.0f);
    return Press(name);
  }

  int readyShots = 0;
};

int CooldownCount() { return SaveTimingsQueues::Count(IDcooldowns::attack); }

}  // namespace

// Three cores, or four with a mini-boat charge; four icons exist either way.
TEST_F(RaidBoat, CoresWithAndWithoutACharge) {
  struct Case {
    int charges;
    int cores;
  } cases[] = {{0, 3}, {5, 4}};
  for (const Case& c : cases) {
    SaveNewC_static::numBoatMiniCore = c.charges;
    StartRaid();
    ActorHouseBoatAI* boat = Boat();
    EXPECT_EQ(boat->indexCoreFire, c.cores) << c.charges;
    EXPECT_EQ(boat->goListBarCore.size(), 4u);
    EXPECT_EQ(boat->CoreIconsShown(), c.cores);
    EXPECT_TRUE(Visible("boat_cores"));
    EXPECT_TRUE(Visible("boat_cannon"));
    EXPECT_EQ(DataGame::inst->curWinGoldInCity, 0);

    // One shot per core; each hides one icon; the last is not followed by a ready signal.
    readyShots = 0;
    for (int shot = 0; shot < c.cores; ++shot) {
      Shoot(kEnemyKeys[shot]);
      EXPECT_EQ(Boat()->CoreIconsShown(), c.cores - shot - 1);
    }
    EXPECT_EQ(readyShots, c.cores - 1);
    int hits = 0;
    for (auto& [kind, n] : FakeEnemy::hits) hits += n;
    EXPECT_EQ(hits, c.cores);
    // The charge is spent by OK, not by the fourth shot.
    EXPECT_EQ(SaveNewC_static::numBoatMiniCore, c.charges);
    engine::SceneManager::Get().UnloadNow("LayerGame");
    FakeEnemy::hits.clear();
    SaveTimings_static::cooldowns.clear();
  }
}

// The raid cooldown starts or grows with the raid's first shot, whatever the
// queue looked like; later shots of the raid leave it alone.
TEST_F(RaidBoat, CooldownStartedAtTheFirstShot) {
  struct Case {
    const char* name;
    std::optional<std::vector<float>> queue;  // none: no queue at all
    float head;
  } cases[] = {
      {"no queue", std::nullopt, 900},
      {"empty queue", std::vector<float>{}, 900},
      {"a head of 120 s", std::vector<float>{120}, 1020},
      {"a head run out", std::vector<float>{-3}, 897},
  };
  for (const Case& c : cases) {
    SaveTimings_static::cooldowns.clear();
    if (c.queue) {
      auto& q = SaveTimings_static::cooldowns[IDcooldowns::attack];
      for (float t : *c.queue) q.push_back(Cooldown(t, false, false));
    }
    engine::Analytics::Get().ClearHistory();
    StartRaid();
    EXPECT_FALSE(Boat()->timerOn);
    ASSERT_TRUE(Press("working"));
    Seconds(0.5f);
    ASSERT_EQ(CooldownCount(), 1) << c.name;
    Cooldown* head = SaveTimingsQueues::Peek(IDcooldowns::attack);
    // The counting-down actor is not loaded here: the head holds what the shot set.
    EXPECT_FLOAT_EQ(head->timer, c.head) << c.name;
    EXPECT_TRUE(head->offlineLive);
    EXPECT_TRUE(head->onlyOneCooldown);
    Seconds(3.5f);
    ASSERT_TRUE(Press("barracks"));
    Seconds(3.5f);
    EXPECT_EQ(CooldownCount(), 1);
    EXPECT_FLOAT_EQ(SaveTimingsQueues::Peek(IDcooldowns::attack)->timer, c.head) << "the second shot changes nothing";
    int events = 0;
    for (auto& e : engine::Analytics::Get().History()) events += e.name == "custom_attack_completed";
    EXPECT_EQ(events, 4) << "one event, to each of the four sinks";
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

// After the last core input stays locked and no aim marker comes back until
// the raid window opens; before it, the window never opens.
TEST_F(RaidBoat, LastCoreLocksInputUntilTheWindow) {
  StartRaid();
  Shoot("working");
  EXPECT_FALSE(Locked()) << "cores remain: the shot re-arms";
  EXPECT_FALSE(Boat()->WindowOpen()) << "hits with cores left end nothing";
  Shoot("barracks");
  ASSERT_TRUE(Press("town"));
  Seconds(3.0f);
  EXPECT_EQ(Boat()->indexCoreFire, 0);
  EXPECT_TRUE(Locked());
  EXPECT_EQ(readyShots, 2);
  EXPECT_FALSE(Visible("storage_aim"));
  // A tap now fires nothing.
  EXPECT_FALSE(Press("storage") && Boat()->ShotInFlight());
  EXPECT_TRUE(WindowOpens(FakeEnemy::kHitSequence + 1.0f));
  EXPECT_FALSE(Locked()) << "the window hands taps back";
  EXPECT_EQ(LiveLayer(), "UI_Shop");
}

// Three shots of 900: the window reads 2700/3600; the HUD's loot counter hides
// behind it; OK with no charge leaves none spent and takes the player home.
TEST_F(RaidBoat, WindowShowsTheLootAndOkGoesHome) {
  struct Case {
    int charges, chargesAfter;
  } cases[] = {{0, 0}, {3, 2}};
  for (const Case& c : cases) {
    SaveNewC_static::numBoatMiniCore = c.charges;
    for (int kind : {0, 2, 3, 4}) FakeEnemy::coins[kind] = 900;
    StartRaid();
    const int shots = Boat()->indexCoreFire;
    for (int i = 0; i < shots; ++i) Shoot(kEnemyKeys[i]);
    ASSERT_TRUE(WindowOpens()) << c.charges;
    EXPECT_EQ(Boat()->WindowLoot(), std::to_string(900 * shots) + "/3600");
    EXPECT_TRUE(engine::World::Get().IsAlive(IDentity::entUI_Win));
    const auto raid = engine::StateDump::Build()["raid"];
    EXPECT_EQ(raid["window"]["open"], true);
    EXPECT_EQ(raid["window"]["loot"], Boat()->WindowLoot());
    EXPECT_EQ(raid["cores"], 0);

    switches.clear();
    ASSERT_TRUE(Press("raidOk"));
    Seconds(0.3f);
    EXPECT_EQ(SaveNewC_static::numBoatMiniCore, c.chargesAfter);
    EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Main);
    EXPECT_EQ(switches, std::vector<std::string>{"LayerGame"});
    EXPECT_FALSE(engine::World::Get().IsAlive(IDentity::entUI_Win));
    engine::SceneManager::Get().UnloadNow("LayerGame");
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Attack;
    SaveTimings_static::cooldowns.clear();
  }
}

// Each offer is there once per raid: one more core, then destroy all, which
// fires by itself at the three houses standing and opens the window again
// with nothing left to offer.
TEST_F(RaidBoat, OffersOncePerRaid) {
  for (int kind : {0, 2, 3, 4, 5, 6}) FakeEnemy::coins[kind] = 300;
  StartRaid();
  Shoot("working");
  Shoot("barracks");
  Shoot("fence");
  ASSERT_TRUE(WindowOpens());
  EXPECT_TRUE(Visible("raidOneCore"));
  EXPECT_TRUE(Visible("raidDestroyAll"));
  EXPECT_FALSE(SpriteOn("raidOneCoreSpent"));

  // One more core: 1 crystal, the first icon back, one shot.
  ASSERT_TRUE(Buy("raidOneCore"));
  ASSERT_TRUE(WindowCloses());
  EXPECT_EQ(SaveNewC_static::crystal, 29);
  EXPECT_FALSE(Boat()->WindowOpen());
  EXPECT_EQ(Boat()->indexCoreFire, 1);
  EXPECT_EQ(Boat()->CoreIconsShown(), 1);
  EXPECT_TRUE(Boat()->buyShot);
  EXPECT_EQ(LiveLayer(), "LayerGame");
  EXPECT_FALSE(Locked());
  Shoot("town");
  EXPECT_EQ(Boat()->CoreIconsShown(), 0);
  ASSERT_TRUE(WindowOpens());
  EXPECT_FALSE(Visible("raidOneCore")) << "one more core is spent";
  EXPECT_TRUE(SpriteOn("raidOneCoreSpent"));
  EXPECT_TRUE(Visible("raidDestroyAll"));

  // Destroy all: 5 crystals, then one automatic shot per house still standing.
  const int before = FakeEnemy::hits[5] + FakeEnemy::hits[6];
  ASSERT_EQ(IDentity::listActorHouseEnemy.Count(), 2u);
  ASSERT_TRUE(Buy("raidDestroyAll"));
  ASSERT_TRUE(WindowCloses());
  EXPECT_EQ(SaveNewC_static::crystal, 24);
  EXPECT_TRUE(Boat()->buyBreak);
  EXPECT_EQ(Boat()->indexCoreFire, 1) << "held at 1 while houses remain";
  EXPECT_EQ(LiveLayer(), "UI_Shop") << "no house answers during the fire";
  ASSERT_TRUE(RunUntil([] { return IDentity::listActorHouseEnemy.Count() == 0; }, 8.0f));
  EXPECT_EQ(FakeEnemy::hits[5] + FakeEnemy::hits[6], before + 2);
  ASSERT_TRUE(WindowOpens(8.0f));
  EXPECT_FALSE(Visible("raidOneCore"));
  EXPECT_FALSE(Visible("raidDestroyAll"));
  EXPECT_TRUE(SpriteOn("raidOneCoreSpent"));
  EXPECT_TRUE(SpriteOn("raidDestroyAllSpent"));
  EXPECT_EQ(Boat()->WindowLoot(), "1800/3600") << "the whole raid's loot";
  EXPECT_EQ(Boat()->CoreIconsShown(), 0) << "the automatic fire hides no icon";
  EXPECT_EQ(CooldownCount(), 1);
  EXPECT_FLOAT_EQ(SaveTimingsQueues::Peek(IDcooldowns::attack)->timer, 900) << "nor touches the cooldown";
}

// The first choice wins: an OK press still on its way when an offer has been
// paid for neither ends the raid nor loses the crystals.
TEST_F(RaidBoat, PaidOfferDisarmsOk) {
  StartRaid();
  Shoot("working");
  Shoot("barracks");
  Shoot("fence");
  ASSERT_TRUE(WindowOpens());
  MonoMouseOnTriggerEnterButton* ok = Named("raidOk")->GetComponent<MonoMouseOnTriggerEnterButton>();
  const EntityAction okPress = ok->Action();
  ASSERT_TRUE(Buy("raidOneCore"));
  ASSERT_TRUE(RunUntil([] { return SaveNewC_static::crystal == 29; }, 1.0f));
  Frame();
  EXPECT_FALSE(ok->interactable()) << "OK is disarmed once the crystals are taken";
  EXPECT_FALSE(Named("raidDestroyAll")->GetComponent<MonoMouseOnTriggerEnterButton>()->interactable());
  switches.clear();
  okPress(engine::EntityOf(ok->gameObject));
  ASSERT_TRUE(WindowCloses());
  EXPECT_TRUE(switches.empty()) << "still in the raid";
  EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Attack);
  EXPECT_EQ(Boat()->indexCoreFire, 1) << "the core that was paid for";
  EXPECT_EQ(SaveNewC_static::crystal, 29);
}

// Destroy all with three houses standing: three automatic shots about 2.9 to
// 3.3 s apart, then the window with both offers gone.
TEST_F(RaidBoat, DestroyAllFiresAtEveryHouseStanding) {
  StartRaid();
  Shoot("working");
  Shoot("barracks");
  Shoot("fence");
  ASSERT_TRUE(WindowOpens());
  ASSERT_EQ(IDentity::listActorHouseEnemy.Count(), 3u);
  ASSERT_TRUE(Buy("raidDestroyAll"));
  ASSERT_TRUE(WindowCloses());
  std::vector<float> shotAt;
  bool inFlight = false;
  float t = 0;
  ASSERT_TRUE(RunUntil([&] {
    const bool now = Boat()->ShotInFlight();
    if (now && !inFlight) shotAt.push_back(t);
    inFlight = now;
    t += kDt;
    return Boat()->WindowOpen();
  }, 16.0f));
  ASSERT_EQ(shotAt.size(), 3u);
  for (size_t i = 1; i < shotAt.size(); ++i) {
    EXPECT_GE(shotAt[i] - shotAt[i - 1], 2.85f);
    EXPECT_LE(shotAt[i] - shotAt[i - 1], 3.3f);
  }
  for (int kind : {4, 5, 6}) EXPECT_EQ(FakeEnemy::hits[kind], 1) << kind;
  EXPECT_EQ(Boat()->indexCoreFire, 0);
}

// The automatic fire ends when no house is left to aim at, even with houses
// still on the list, and the window opens again.
TEST_F(RaidBoat, DestroyAllEndsWithNoTargetLeft) {
  StartRaid();
  Shoot("working");
  Shoot("barracks");
  Shoot("fence");
  ASSERT_TRUE(WindowOpens());
  ASSERT_TRUE(Buy("raidDestroyAll"));
  ASSERT_TRUE(RunUntil([] { return !Boat()->WindowOpen(); }, 2.0f));
  // Before the first automatic shot the houses left go out of reach: their buttons are off.
  IDentity::listActorHouseEnemy.ForEach([](HouseParts* h) { h->monoButton->interactable(false); });
  ASSERT_TRUE(WindowOpens(3.0f));
  EXPECT_EQ(IDentity::listActorHouseEnemy.Count(), 3u);
  EXPECT_FALSE(Boat()->ShotInFlight());
  EXPECT_FALSE(Visible("raidDestroyAll"));
}

// A core that never touches its target is given up once it has fallen below
// the screen: the shot goes on, and after the last core the window opens.
TEST_F(RaidBoat, CoreThatMissesEndsItsShot) {
  struct Case {
    const char* name;
    int shotsBefore;  // hits before the miss
  } cases[] = {{"with cores left", 0}, {"the last core", 2}};
  for (const Case& c : cases) {
    StartRaid();
    for (int i = 0; i < c.shotsBefore; ++i) Shoot(kEnemyKeys[i]);
    // Aimed, and then it cannot be hit.
    ASSERT_TRUE(Press("storage"));
    Seconds(0.4f);
    ActorHouse* storage = House(TagHouse::HouseStorage);
    storage->monoButton->interactable(false);
    ASSERT_TRUE(Boat()->ShotInFlight());
    EXPECT_TRUE(RunUntil([] { return !Boat()->ShotInFlight(); }, ActorHouseBoatAI::kCoreBound + 0.1f)) << c.name;
    EXPECT_EQ(CountNamed("cannon_ball2"), 0);
    EXPECT_EQ(FakeEnemy::hits[TagHouse::HouseStorage], 0);
    if (Boat()->indexCoreFire > 0) {
      EXPECT_TRUE(RunUntil([] { return !Locked(); }, 3.0f)) << "re-armed for the next core";
    } else {
      EXPECT_TRUE(WindowOpens(4.0f)) << "the end test passes without a hit";
    }
    engine::SceneManager::Get().UnloadNow("LayerGame");
    FakeEnemy::hits.clear();
  }
}

// Leaving the island mid-flight takes the core and its smoke with the scene.
TEST_F(RaidBoat, SceneUnloadMidFlightReleasesCoreAndSmoke) {
  StartRaid();
  ASSERT_TRUE(Press("working"));
  Seconds(0.4f);
  ASSERT_GT(CountNamed("cannon_ball2"), 0);
  ASSERT_GT(CountNamed("Smoke"), 0);
  engine::SceneManager::Get().UnloadNow("LayerGame");
  Seconds(2.0f);
  EXPECT_EQ(CountNamed("cannon_ball2"), 0);
  EXPECT_EQ(CountNamed("Smoke"), 0);
  EXPECT_EQ(ActorHouseBoatAI::Current(), nullptr);
  EXPECT_TRUE(engine::StateDump::Build()["raid"]["cores"].is_null());
}

// The "raid" state: cores, icons, offers, the shot and the cooldown.
TEST_F(RaidBoat, StateSection) {
  EXPECT_TRUE(engine::StateDump::Build()["raid"]["cooldown"].is_null());
  StartRaid();
  auto raid = engine::StateDump::Build()["raid"];
  EXPECT_EQ(raid["cores"], 3);
  EXPECT_EQ(raid["coreIcons"], 3);
  EXPECT_EQ(raid["buyShot"], false);
  EXPECT_EQ(raid["buyBreak"], false);
  EXPECT_EQ(raid["shotInFlight"], false);
  EXPECT_EQ(raid["window"]["open"], false);
  EXPECT_TRUE(raid["cooldown"].is_null());
  ASSERT_TRUE(Press("working"));
  Seconds(0.4f);
  raid = engine::StateDump::Build()["raid"];
  EXPECT_EQ(raid["cores"], 2);
  EXPECT_EQ(raid["coreIcons"], 2);
  EXPECT_EQ(raid["shotInFlight"], true);
  EXPECT_FLOAT_EQ(raid["cooldown"].get<float>(), 900);
}

// ---- the island's physics step ----------------------------------------------------------

namespace {

struct Contacts : engine::ObjComponent, engine::ContactReceiver {
  int collisions = 0, triggers = 0;
  void OnCollisionEnter2D(GameObject*) override { ++collisions; }
  void OnTriggerEnter2D(GameObject*) override { ++triggers; }
};

}  // namespace

// Cores meet houses on the island layer's own step, with no touch controller
// about; with one, the frame is still stepped once.
TEST_F(IslandScene, IslandLayerStepsPhysicsEveryFrame) {
  struct Case {
    const char* name;
    bool touchController;
  } cases[] = {{"with the touch controller", true}, {"no touch controller", false}};
  for (const Case& c : cases) {
    if (!c.touchController)
      if (GameObject* mouse = Named("MouseActorController")) engine::SceneManager::Get().Destroy(mouse);
    Frames(1);
    auto& scene = engine::SceneManager::Get().LoadFromData(
        "PhysicsIsland",
        nlohmann::json{{"layer", "LayerGame"},
                       {"objects",
                        {{{"name", "wall"}, {"pos", {500, 500}}, {"physicsLayer", "LayerGame"},
                          {"components", {{{"type", "BoxCollider2D"}, {"size", {100, 100}}, {"isTrigger", false}}}}},
                         {{"name", "ball"}, {"pos", {100, 500}}, {"physicsLayer", "LayerGame"},
                          {"components",
                           {{{"type", "BoxCollider2D"}, {"size", {40, 40}}, {"isTrigger", false}, {"dynamic", true}}}}}}}});
    GameObject* ball = Named("ball");
    auto* seen = ball->AddComponent<Contacts>();
    Frames(2);
    EXPECT_EQ(seen->collisions, 0) << c.name;
    const uint64_t steps = engine::Physics::Get().FrameSteps();
    ball->SetPosition({480, 500, 0});
    Frame();
    EXPECT_EQ(seen->collisions, 1) << c.name << ": delivered in the frame it moved in";
    EXPECT_EQ(seen->triggers, 0);
    Frames(9);
    EXPECT_EQ(engine::Physics::Get().FrameSteps() - steps, 10u) << c.name << ": one step per frame";
    EXPECT_EQ(seen->collisions, 1) << "a contact is reported once";
    engine::SceneManager::Get().UnloadNow(scene.name);
    Frames(1);
  }
}
