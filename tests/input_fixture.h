/*
 * Replaces the save singletons, loads a one-object scene from JSON and listens to three signals on
 * that scene's layer, so a test can check what a touch led to. A test adds components with Make,
 * feeds touches and keys through Frame or Tap, then reads switches, sounds and tapSignals. Saves,
 * input, live layer and clock are process-wide, so SetUp sets most of them before the scene loads,
 * and TearDown drops the subscriptions before it unloads.
 */
#pragma once
// A scene with the touch controller, frames stepped by hand, and the signals it sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/segments.h"
#include "framework/tween.h"
#include "islands/save_islands.h"
#include "slots/slot_records.h"

class InputScene : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveIslands::inst = std::make_unique<DataSaveIslands>();
    // Both fields are static and outlive a scene, so they are cleared before any object of the new
    // scene can read them.
    LiveInputLayer::curLayerPhysics = 0;
    LiveInputLayer::curLayerPhysicsString.clear();
    engine::Input::BeginFrame({}, {});
    engine::Input::touching = false;
    scene = &engine::SceneManager::Get().LoadFromData(
        "InputTest", nlohmann::json{{"objects", {{{"template", "MouseActorController"}}}}});
    layer = scene->layer.get();
    layer->AddProcessor<ProcessorTween>();
    HelperBuffers::RegisterPools(*layer);
    layer->AddProcessor<ProcessorBuffers>();
    mouse = IDentity::actorMouseController.Get();
    // A fatal failure here skips the test body, and the lines below may then rely on the pointer;
    // TearDown still runs.
    ASSERT_NE(mouse, nullptr);
    // The lambda reads curScene at each call, so a test can change the string midway and the
    // controller gets the new name.
    mouse->currentScene = [this] { return curScene; };
    tokens.push_back(layer->Receive<AddNewLayer>([this](const AddNewLayer& s) { switches.push_back(s); }));
    tokens.push_back(layer->Receive<SignalSoundPlay>([this](const SignalSoundPlay& s) { sounds.push_back(s.nameClip); }));
    tokens.push_back(layer->Receive<SignalOnTapScreen>([this](const SignalOnTapScreen&) { ++tapSignals; }));
  }
  void TearDown() override {
    // The receivers capture this fixture, so they go first, while the layer they were taken from
    // still exists.
    tokens.clear();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Input::BeginFrame({}, {});
    engine::Input::touching = false;
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // Input and time move on before anything ticks, so processors, actors and routines see the same
  // new frame. Destroyed objects are flushed last: don't use a pointer from Make after the frame
  // that destroyed its object.
  void Frame(std::vector<engine::Touch> touches = {}, std::vector<std::string> keys = {}) {
    engine::Input::BeginFrame(std::move(touches), std::move(keys));
    engine::Time::frameCount++;
    engine::Time::time += kDt;
    layer->TickProcessors(kDt);
    layer->TickActors();
    layer->StepRoutines();
    engine::SceneManager::Get().FlushDestroyed();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Takes two frames, about 0.033 s, with press and release at the same point.
  void Tap(engine::Vec2 p) {
    Frame({{engine::TouchPhase::Began, p}});
    Frame({{engine::TouchPhase::Ended, p}});
  }
  void SetLayer(const std::string& name) { engine::Broadcast(SignalOnNewPhysicsLayer{name}); }

  // A box of 200 x 200 on the named input layer with the given component.
  template <class T>
  T* Make(const std::string& name, engine::Vec2 at, const std::string& physicsLayer, nlohmann::json extra = nlohmann::json::object(),
          bool dynamic = false, bool trigger = true) {
    // Works on a copy of extra, and the type set next replaces any "type" the caller put there.
    nlohmann::json comp = extra;
    comp["type"] = TypeName<T>();
    nlohmann::json data = {{"name", name},
                           {"pos", {at.x, at.y}},
                           {"physicsLayer", physicsLayer},
                           {"components",
                            {{{"type", "BoxCollider2D"}, {"size", {200, 200}}, {"dynamic", dynamic}, {"isTrigger", trigger}},
                             comp}}};
    engine::GameObject* o = engine::SceneManager::Get().CreateObject(data, *scene, nullptr);
    return o->GetComponent<T>();
  }
  // Declared without a body: using Make with a component that has no specialization below fails at
  // link time.
  template <class T>
  static std::string TypeName();

  engine::Scene* scene = nullptr;
  engine::Layer* layer = nullptr;
  ActorMouseController* mouse = nullptr;
  std::string curScene = "LayerGame";
  std::vector<AddNewLayer> switches;
  std::vector<NameClip> sounds;
  int tapSignals = 0;
  std::vector<engine::SignalToken> tokens;
};

// A full specialization is an ordinary function, so it needs inline to be defined in a header that
// several test files include.
template <>
inline std::string InputScene::TypeName<MonoMouseOnTriggerEnterButton>() { return "MonoMouseOnTriggerEnterButton"; }
template <>
inline std::string InputScene::TypeName<MonoMouseOnTriggerEnter>() { return "MonoMouseOnTriggerEnter"; }
template <>
inline std::string InputScene::TypeName<MonoOnTriggerEnter>() { return "MonoOnTriggerEnter"; }
template <>
inline std::string InputScene::TypeName<MonoOnCollEnter>() { return "MonoOnCollEnter"; }
template <>
inline std::string InputScene::TypeName<MonoTriggerUI_TapToImage_OnLayer>() { return "MonoTriggerUI_TapToImage_OnLayer"; }
template <>
inline std::string InputScene::TypeName<MonoTriggerUI_TapToImage>() { return "MonoTriggerUI_TapToImage"; }
template <>
inline std::string InputScene::TypeName<ActorStateGame_AlphaPhysicsLayer>() { return "ActorStateGame_AlphaPhysicsLayer"; }
