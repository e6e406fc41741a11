/*
 * Keeps the scene stack in step with the screen the player is on. One routine builds the stack at
 * start-up; another takes the current screen down and puts the requested one up, started by an
 * AddNewLayer signal that leaves its target in newScene. The two routines share curScene, so
 * start-up must leave it naming the screen in view, or the first switch would remove the wrong
 * scene. Both let the loader fall idle between steps, and the cursor is made only once their
 * scenes are in place. A pause settles moves and books gold before its handlers run.
 */
#include "app/actor_app.h"

#include <nlohmann/json.hpp>

#include "app/actor_load_game.h"
#include "app/actor_state_game.h"
#include "app/panels.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/file_commit.h"
#include "engine/network.h"
#include "framework/helper_routine.h"
#include "islands/house_tables.h"
#include "islands/save_islands.h"
#include "ui/const_tooltips.h"

using engine::NextFrame;
using engine::SceneManager;
using engine::WaitSeconds;

TARVELLE_REGISTER_COMPONENT(ActorApp);

engine::RoutineHandle WaitForLoads(engine::Layer* layer) {
  // The test covers all pending work in the loader, not just the caller's, so a load begun
  // elsewhere prolongs the wait too.
  return HelperRoutine::WaitTrue(layer, [] { return !SceneManager::Get().AnyPending(); });
}

namespace {

// Without a progress record the step reads as 0, which start-up takes for the beginning of the
// tutorial.
int TutorialStep() { return DataSaveGame::inst ? DataSaveGame::inst->tooltipStep : 0; }

int CurrentIsland() { return DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0; }
int TravelStep() { return DataSaveIslands::inst ? DataSaveIslands::inst->stepToNewIsland : 0; }

// A missing state actor counts as home, so tile maps are still handled before one exists; only a
// live actor in another state, such as Attack, makes the guarded steps skip them.
bool AtHome() {
  auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return !s || s->tagStateGame == TagStateGame::Main;
}

}  // namespace

void ActorApp::Configure(const nlohmann::json& j) {
  // Without this key the list stays empty, and Setup then leaves the object's own tags alone.
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorApp::Setup() {
  ParentActorAI::Setup();
  if (!tags.empty()) gameObject->tags = tags;
  // Holds until start-up picks a tutorial screen. Past the tutorial it stays as it is, even if the
  // island's scene has another name; the switch allows for that.
  curScene = "LayerGame";
  setting_ = std::make_unique<ActorAppSetting>(this);
  setting_->Set();
  auto starter = std::make_shared<ActorApp_starter>(this);
  UtilsProcessor::AddBehaviour(*cAI, starter);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorApp_sceneSubRemoveAdd>(this));
}

void ActorApp::HandleEnable() {
  ReceiveSignal<AddNewLayer>([this](const AddNewLayer& s) { HandleSignal(s); });
  RegisterTick();
}

void ActorApp::HandleDisable() {
  StopSignals();
  UnregisterTick();
}

// onOnline holds the answer of the latest tick, and is false until the first one.
void ActorApp::Tick() {
  SaveFailedNotice::Update(layer);
  if (!engine::Network::Reachable()) {
    onOnline = false;
    engine::Log().debug("Error. Check internet connection!");
  } else {
    onOnline = true;
  }
}

void ActorApp::HandleSignal(const AddNewLayer& signal) {
  // Pending gold is booked, not dropped: a win or a loot written in the frame
  // of the request would otherwise be lost before any counter saw it.
  if (DataSaveSlotMachine::inst && DataSaveGame::inst) BookPendingGold();
  // The target must be in place before the behaviour is enabled: the switch reads it from the
  // actor, not from the signal, and does so several times while it runs.
  newScene = signal.newLayer;
  UtilsProcessor::EnableBehaviour(entity, EnumAI::sceneSubRemoveAdd);
}

bool ActorApp::TakesScreenChange() { return UtilsProcessor::TakesRequest(entity, EnumAI::sceneSubRemoveAdd); }

void ActorApp::OnApplicationPause(bool paused) {
  if (paused) {
    // Everything the pause writes, what settling writes, every record and the
    // characters' choices, lands in one commit.
    engine::files::Batch commit;
    // Comes first so that gold left pending by a settled move is still booked below.
    settleApp.Raise();
    // Pending gold is not kept in any record: it is booked before they are written.
    if (DataSaveSlotMachine::inst && DataSaveGame::inst) BookPendingGold();
    if (!disableApp.Empty()) disableApp.Raise();
  } else {
    engine::Engine::Get().portrait = true;
    if (!enableApp.Empty()) enableApp.Raise();
  }
}

// The caller must keep the token, since dropping it unsubscribes at once. It refers to the handler
// list weakly, so it may outlive the app.
AppEvent::Subscription ActorApp::SubscribeSettle(AppEvent::Handler h) {
  ActorApp* app = single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app ? app->settleApp.Subscribe(std::move(h)) : AppEvent::Subscription{};
}

void ActorApp::CreateCursor() {
  engine::GameObject* obj = SceneManager::Get().Instantiate("MouseActorController", layer, {0, 0, 0});
  if (!obj) return;
  auto* actor = obj->GetComponent<engine::Actor>();
  // ReleaseCursor reaches the object only through this actor, so a template without one gets a
  // plain Actor, woken and enabled by hand.
  if (!actor) {
    actor = obj->AddComponent<engine::Actor>();
    actor->Awake();
    actor->OnEnable();
  }
  actorCursor = actor;
}

void ActorApp::ReleaseCursor() {
  // Does nothing when no cursor was made yet or its entity is already gone.
  if (engine::Actor* c = actorCursor.Get(); c && engine::World::Get().IsAlive(c->entity))
    SceneManager::Get().Destroy(c->gameObject);
}

// ---- start-up ---------------------------------------------------------------

ActorApp_starter::ActorApp_starter(ActorApp* a) : GenericBeh(a) {
  // The island screen is the default, and the lines below override eight steps: step 3 opens
  // LayerGame, step 4 LayerSlotsMachine and step 13 LayerMap.
  for (size_t i = 0; i < kSteps; ++i) tooltipLayer[i] = "LayerGame";
  for (size_t i : {0, 1, 2, 4, 6, 7, 8}) tooltipLayer[i] = "LayerSlotsMachine";
  tooltipLayer[13] = "LayerMap";
  Set();
}

void ActorApp_starter::Set() {
  name = EnumAI::Starter;
  onepunchBeh = true;
  behaviour = [this](Entity e, Entity, BehAction) { return Behaviour(e); };
}

// A step outside 0 to 27, such as -1, gets entry 3 and not the nearest one. The result refers into
// tooltipLayer and start-up holds it across waits, so the table must not change meanwhile.
const std::string& ActorApp_starter::SceneForStep(int step) const {
  if (step < 0 || step >= static_cast<int>(kSteps)) {
    engine::Log().error("tutorial step {} is outside the start-up table; island screen used", step);
    return tooltipLayer[3];
  }
  return tooltipLayer[static_cast<size_t>(step)];
}

Routine ActorApp_starter::Behaviour(Entity) {
  auto& sm = SceneManager::Get();
  engine::Layer* layer = actor->layer;
  // Each scene is requested only after the one before has loaded, so it can rely on those already
  // up; reordering the steps takes that guarantee away.
  sm.Add("SceneSaveComponent");
  co_await WaitForLoads(layer);
  co_await WaitSeconds{0.7};
  sm.Add("LayerAppData");
  co_await WaitForLoads(layer);
  sm.Add("LayerLoadGame");
  co_await WaitForLoads(layer);
  sm.Add("LayerCameraMain");
  co_await WaitForLoads(layer);
  co_await WaitSeconds{1.1};
  sm.Add("LayerBackEnd");
  co_await WaitForLoads(layer);
  co_await WaitSeconds{2.1};

  engine::Ref<engine::Sprite> progress;
  if (ActorLoadGame* load = ActorLoadGame::Instance()) progress = load->ProgressPicture();
  co_await WaitSeconds{0.7};

  sm.Add("LayerSwitchingScreens");
  co_await WaitForLoads(layer);
  co_await NextFrame{};

  // Read only now, because both helpers answer 0 while their records are absent, and an early read
  // would send a returning player back to the tutorial.
  const int step = TutorialStep();
  const int island = CurrentIsland();
  // Step 25 still takes the tutorial branch, where its entry is LayerGame; 26 is the first to go
  // straight to the island. Steps past the table's end therefore never reach SceneForStep.
  if (step > ConstTooltips::stepEndTolltipsStart) {
    sm.Add(ConstHouse::IslandScene(island));
    co_await WaitForLoads(layer);
    sm.Add(ConstHouse::TileMapScene(island));
    co_await WaitForLoads(layer);
  } else {
    const std::string& first = SceneForStep(step);
    sm.Add(first);
    // The lessons' hints follow the screen the player sees, not the island
    // the app would otherwise assume.
    actor->curScene = first;
    co_await WaitForLoads(layer);
    if (first == "LayerGame" && AtHome()) {
      sm.Add(ConstHouse::TileMapScene(island));
      co_await WaitForLoads(layer);
    }
    sm.Add("LayerTooltip");
    co_await WaitForLoads(layer);
  }

  // A missing loading screen must not hold the game forever. The wait is made
  // outside the co_await: g++ 12 destroys a capturing lambda in a co_await
  // operand twice, which freed the picture's handle under a quit at start-up.
  auto loadingFull = HelperRoutine::WaitTrue(layer, [progress] {
    engine::Sprite* p = progress.Get();
    return !p || p->fillAmount == 1.0f;
  });
  co_await loadingFull;

  // Read again, since the step may have moved on during the loads and the wait for the picture.
  const int stepNow = TutorialStep();
  actor->CreateCursor();
  if (stepNow < ConstTooltips::stepEndTolltipsStart) {
    co_await NextFrame{};
  } else {
    co_await WaitSeconds{0.1};
    co_await NextFrame{};
  }
  // Runs as its own routine so that the starter can end now, while LayerEvent follows some 16
  // seconds later. It is static and gets the actor as an argument, so it needs nothing from this
  // behaviour.
  layer->Run(WaitL2Update(actor));
}

Routine ActorApp_starter::WaitL2Update(ActorApp* actor) {
  co_await WaitSeconds{16.1};
  SceneManager::Get().Add("LayerEvent");
  co_await WaitForLoads(actor->layer);
  co_await NextFrame{};
}

// ---- screen switch ------------------------------------------------------------

ActorApp_sceneSubRemoveAdd::ActorApp_sceneSubRemoveAdd(ActorApp* a) : GenericBeh(a) { Set(); }

void ActorApp_sceneSubRemoveAdd::Set() {
  // HandleSignal enables the switch, and TakesScreenChange asks about it, under this same name.
  name = EnumAI::sceneSubRemoveAdd;
  behaviour = [this](Entity e, Entity, BehAction) { return Behaviour(e); };
}

// Until curScene is reassigned halfway it names the screen being left, afterwards the one being
// loaded, so the similar tests above and below that point ask about different screens.
Routine ActorApp_sceneSubRemoveAdd::Behaviour(Entity) {
  auto& sm = SceneManager::Get();
  engine::Layer* layer = actor->layer;
  auto island = [] { return CurrentIsland(); };

  // No cursor exists from here until the new screen is up and the closing signal has gone out.
  actor->ReleaseCursor();
  engine::Broadcast(SignalSwitchingScreensOn{});
  co_await WaitSeconds{0.5};
  co_await WaitSeconds{0.5};
  if (actor->curScene == "LayerGame" && AtHome()) sm.Remove("LayerTileMap");
  co_await WaitForLoads(layer);
  if (actor->curScene == "LayerGame" && AtHome()) sm.Remove(ConstHouse::TileMapScene(island()));
  co_await WaitForLoads(layer);

  // Taken once, so that the removal here and the toThirdIsland test below agree on the island;
  // island() reads the record afresh at each use.
  const std::string islandScene = ConstHouse::IslandScene(island());
  // On the third island curScene says LayerGame while the loaded scene is Location03_Inferno, so
  // removing curScene would leave the island on screen.
  if (islandScene == "Location03_Inferno" && actor->curScene == "LayerGame") sm.Remove("Location03_Inferno");
  else sm.Remove(actor->curScene);
  co_await WaitForLoads(layer);

  engine::Log().info(" ============!!!!!!!!!!!!===========!!!!!!!!==========  = actor.curScene = {} ||actor.newScene = {}",
                     actor->curScene, actor->newScene);
  // On the trip there the record may already name the third island while LayerGame is still
  // loaded. The branch above then asked for the wrong scene, and this one takes LayerGame down.
  if (actor->curScene == "LayerGame" && actor->newScene == "Location03_Inferno") {
    sm.Remove("LayerGame");
    co_await WaitForLoads(layer);
  }

  // The third island's own name (the trip there, a swipe from a machine) lands
  // as "LayerGame" does: the island screen with its tile map, swipes taken.
  const bool toThirdIsland = actor->newScene == "Location03_Inferno" ||
                             (actor->newScene == "LayerGame" && islandScene == "Location03_Inferno");
  if (toThirdIsland) {
    // The general name lets this island pass the same curScene tests as the others at the next
    // switch.
    actor->curScene = "LayerGame";
    sm.Add("Location03_Inferno");
    co_await WaitForLoads(layer);
    sm.Add(ConstHouse::TileMapScene(island()));
    co_await WaitForLoads(layer);
  } else {
    actor->curScene = actor->newScene;
    sm.Add(actor->newScene);
    co_await WaitForLoads(layer);
  }

  const int travel = TravelStep();
  // A trip under way, meaning a step other than 0, keeps this line from adding a tile map.
  if (actor->curScene == "LayerGame" && travel == 0 && AtHome()) sm.Add(ConstHouse::TileMapScene(island()));
  co_await WaitForLoads(layer);

  co_await WaitSeconds{0.1};
  engine::Broadcast(SignalSwitchingScreensOff{});
  co_await WaitSeconds{0.5};
  actor->CreateCursor();
  co_await NextFrame{};
  // Listeners get the third island as LayerGame, matching curScene, while newScene keeps the name
  // that was asked for.
  engine::Broadcast(SignalOnNewPhysicsLayer{actor->newScene == "Location03_Inferno" ? "LayerGame" : actor->newScene});
}
