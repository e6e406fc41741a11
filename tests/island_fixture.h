/*
 * Each test starts with new data and save singletons, a fixed random state and a root scene; Load
 * then adds a scene by name, and Frame, Frames or Seconds run the whole engine forward. The static
 * helpers search the scenes the manager holds by house kind, object name or component type, and
 * press buttons or start house behaviours directly, without a touch. Data and live layer are set
 * before the root scene loads, because its objects may read them. TearDown unloads the scenes
 * first and then clears the static hooks that would carry over into the next test.
 */
#pragma once
// The island screens in-process: a root layer with the shell's animation
// processors, the city's data, the real island or map scene from assets, and
// frames stepped by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/buttons.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "framework/tween.h"
#include "islands/enemy_roster.h"
#include "islands/house.h"
#include "islands/house_build.h"
#include "islands/island_controller.h"
#include "islands/map.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "raids/save_shield.h"
#include "slots/slot_records.h"

// What the root layer gives every screen: marks, tweens, segments, behaviour, moves.
class IslandTestRoot : public engine::Layer {
 public:
  // The buffer pools are registered before the processor that works with them is added; InputScene
  // keeps the same order.
  void Setup() override {
    AddProcessor<ProcessorMarks>();
    AddProcessor<ProcessorTween>();
    AddProcessor<ProcessorAI>();
    HelperBuffers::RegisterPools(*this);
    AddProcessor<ProcessorBuffers>();
    AddProcessor<ProcessorMoveBezierLine>();
  }
};

class IslandScene : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    // A fixed state makes the draws from this generator repeat from run to run, so tests can rely
    // on them.
    Rand::Set.state = 12345;
    DataGame::inst = std::make_unique<DataGame>();
    DataGame::inst->Setup();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveGame::inst->valueGold = 1000000;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    DataSaveShield::inst->Setup();
    DataIslands::inst = std::make_unique<DataIslands>();
    SaveNewC_static::crystal = 30;
    ConstMap::CurMapPosY(0);
    SetLayer("LayerGame");
    engine::Analytics::Get().ClearHistory();
    auto& sm = engine::SceneManager::Get();
    root = &sm.LoadFromData("IslandRoot", nlohmann::json{
        {"layer", "IslandTestRoot"},
        {"objects", {{{"name", "StateGame"}, {"components", {{{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}},
                     {{"template", "MouseActorController"}}}}});
    // Keeps just the name of the new layer, in order of arrival.
    tokens.push_back(root->layer->Receive<AddNewLayer>([this](const AddNewLayer& s) { switches.push_back(s.newLayer); }));
  }
  void TearDown() override {
    tokens.clear();
    auto& sm = engine::SceneManager::Get();
    sm.UnloadAll();
    sm.FlushDestroyed();
    // These hooks and the entity below are static, so unloading the scenes does not clear them; a
    // hook set by one test could otherwise be called in the next.
    ActorHouseAI::openPanel.reset();
    ActorHouseAI::openFinalPanel = nullptr;
    ActorHouse::makeEnemyMode = nullptr;
    ActorHouse::makeBoatMode = nullptr;
    IDentity::entUI_Win = {};
    engine::Input::BeginFrame({}, {});
    engine::Input::touching = false;
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // Writes the number and the name together, with no signal sent, so it also works in SetUp before
  // any scene is loaded.
  static void SetLayer(const std::string& name) {
    LiveInputLayer::curLayerPhysics = engine::PhysicsLayers::NameToLayer(name);
    LiveInputLayer::curLayerPhysicsString = name;
  }
  // Goes by the number, not the stored string, so it shows the layer the number stands for even if
  // the two differ.
  static std::string LiveLayer() { return engine::PhysicsLayers::LayerToName(LiveInputLayer::curLayerPhysics); }

  engine::Scene& Load(const std::string& scene) {
    engine::Scene& s = engine::SceneManager::Get().LoadNow(scene);
    // Two frames run before the caller looks at the scene, so work left for the first frames has
    // had its turn.
    Frames(2);
    return s;
  }
  void Frame(std::vector<engine::Touch> touches = {}) {
    engine::Input::BeginFrame(std::move(touches), {});
    // Steps the engine as a whole rather than one layer, so the root scene and a loaded scene
    // advance together.
    engine::Engine::Get().Frame(kDt);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Rounds to the nearest frame: 1.5 s gives 90 frames, and the added 0.5 keeps a quotient such as
  // 89.99 from being cut to 89.
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }

  static SetHouse& Home(int kind) { return *DataGame::inst->dictWorld.at(TagWorld::World0).at(kind); }

  static ActorHouse* House(int kind) {
    ActorHouse* found = nullptr;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        // Destroyed objects can still be visited until they are flushed, so they are skipped. With
        // several matches the last one wins, unlike Named, which keeps the first; no match gives
        // null.
        if (auto* h = o.GetComponent<ActorHouse>(); h && !o.Destroyed() && h->tagHouse == kind) found = h;
      });
    return found;
  }
  static engine::GameObject* Named(const std::string& name) {
    engine::GameObject* found = nullptr;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        if (!found && !o.Destroyed() && o.name == name) found = &o;
      });
    return found;
  }
  template <class T>
  static int Count() {
    int n = 0;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        // Counts objects, not components: an object carrying two of T adds one.
        if (!o.Destroyed() && o.GetComponent<T>()) ++n;
      });
    return n;
  }
  // A press as the touch would make it: only an interactable button answers.
  static bool Press(MonoMouseOnTriggerEnterButton* b) {
    // Null comes first, so the overload by name can pass on a missing component. Neither the live
    // input layer nor anything covering the button is checked here; true means the action was
    // called.
    if (!b || !b->interactable() || !b->Action()) return false;
    b->Action()(engine::EntityOf(b->gameObject));
    return true;
  }
  static bool Press(const std::string& name) {
    engine::GameObject* o = Named(name);
    return o && Press(o->GetComponent<MonoMouseOnTriggerEnterButton>());
  }
  // The house must be loaded, as the result of House is used without a null check; the same holds
  // for ShownLevels.
  static void TapHouse(int kind) { UtilsProcessor::EnableBehaviour(House(kind)->entity, EnumAI::Build); }
  // Indices of the level art objects shown.
  static std::vector<int> Shown(const std::vector<GoRef>& list) {
    std::vector<int> out;
    for (size_t i = 0; i < list.size(); ++i)
      if (engine::GameObject* o = list[i].Get(); o && o->ActiveSelf()) out.push_back(static_cast<int>(i));
    return out;
  }
  static std::vector<int> ShownLevels(int kind) { return Shown(House(kind)->monoGo->goList2); }

  engine::Scene* root = nullptr;
  std::vector<std::string> switches;
  std::vector<engine::SignalToken> tokens;
};
