/*
 * Puts the game's process-wide state into a known shape before each HUD test and undoes the engine
 * switches afterwards. SetUp fills the save and data singletons first and loads "Root" last; a
 * test then usually calls LoadIsland, drives time and touches through Frame, Run and Tap, and
 * checks objects with Find, log lines with Logged and signals with Listen. Listen hangs its
 * receivers on the root layer, so their tokens must go before the scenes do.
 */
#pragma once
// The root layer and an island scene with the touch controller and the game
// state, frames stepped through the engine, and the warnings logged meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/social.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "raids/save_shield.h"
#include "slots/slot_records.h"
#include "ui/actor_ui_main.h"

class HudScene : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    HudLinks::ForgetLogged();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataGame::inst = std::make_unique<DataGame>();
    DataGame::inst->Setup();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    // These statics outlive a test, so values left by the previous one are overwritten by hand.
    SaveTimings_static::cooldowns.clear();
    SaveNewC_static::crystal = 30;
    LiveInputLayer::curLayerPhysics = 0;
    LiveInputLayer::curLayerPhysicsString.clear();
    IDentity::entUI_Win = {};
    engine::Input::BeginFrame({}, {});
    engine::Input::touching = false;
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    // Attached before "Root" loads so that lines logged during loading are caught too. The buffer
    // holds the last 256 lines; older ones drop out of Logged's count.
    engine::Log().sinks().push_back(sink_);
    engine::SceneManager::Get().LoadFromData("Root", {{"layer", "LayerApp"}});
  }

  void TearDown() override {
    // Receivers go first: a vector local to the test body is already destroyed here, and a signal
    // sent during unloading would otherwise write into it.
    tokens.clear();
    auto& sinks = engine::Log().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::social::Sdk::Get().SetBackend(nullptr);
    engine::Input::BeginFrame({}, {});
    engine::Input::touching = false;
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // The island with its HUD (and `more` objects), input on "LayerGame".
  engine::Scene& LoadIsland(nlohmann::json more = nlohmann::json::array()) {
    nlohmann::json objects = {{{"template", "MouseActorController"}},
                              {{"name", "GameState"}, {"components", {{{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}},
                              {{"name", "HUD"}, {"template", "UI_Main"}}};
    for (auto& o : more) objects.push_back(o);
    engine::Scene& s = engine::SceneManager::Get().LoadFromData("LayerGame", {{"layer", "LayerGame"}, {"objects", objects}});
    // Sent after the load, when the scene's own receivers exist to hear it.
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
    return s;
  }

  void Frame(std::vector<engine::Touch> touches = {}) {
    engine::Input::BeginFrame(std::move(touches), {});
    engine::Engine::Get().Frame(kDt);
  }
  void Run(double seconds) {
    // Rounds to whole frames: 0.5 s gives 30, while 0.005 s is 0.3 of a frame and runs none. Each
    // frame has no touches.
    for (long n = std::lround(seconds / kDt); n > 0; --n) Frame();
  }
  // Takes two frames, so the press is processed before the release arrives.
  void Tap(engine::Vec2 p) {
    Frame({{engine::TouchPhase::Began, p}});
    Frame({{engine::TouchPhase::Ended, p}});
  }
  void Tap(const std::string& objectName) {
    engine::GameObject* o = Find(objectName);
    // A failed ASSERT leaves this helper alone; the calling test carries on.
    ASSERT_NE(o, nullptr) << objectName;
    engine::Vec3 p = o->Position();
    Tap(engine::Vec2{p.x, p.y});
  }
  // Gives the first match in scene order, skipping objects already marked destroyed, or null.
  static engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        if (!found && !o.Destroyed() && o.name == name) found = &o;
      });
    return found;
  }
  // Log lines at warning level or above that contain `text`.
  int Logged(const std::string& text) const {
    int n = 0;
    for (auto& line : sink_->last_formatted())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  template <class T>
  void Listen(std::vector<T>& into) {
    engine::Scene* root = engine::SceneManager::Get().Find("Root");
    tokens.push_back(root->layer->Receive<T>([&into](const T& s) { into.push_back(s); }));
  }

  std::vector<engine::SignalToken> tokens;

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
