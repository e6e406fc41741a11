/*
 * Holds the home or raid state and can pin the input layer by name. One signal starts a routine
 * that keeps writing the layer, and the other stops it and leaves a named layer behind.
 */
#include "app/actor_state_game.h"
#include "app/identity.h"
#include "engine/engine.h"

#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(ActorStateGame_AlphaPhysicsLayer);

namespace {

engine::Routine AlphaPhysicsLayer(int n) {
  for (;;) {
    // Checked every frame, so a change made elsewhere lasts a frame at most while the pin is held.
    if (LiveInputLayer::curLayerPhysics != n) LiveInputLayer::curLayerPhysics = n;
    co_await engine::NextFrame{};
  }
}

}  // namespace

void ActorStateGame_AlphaPhysicsLayer::Setup() {
  inst = this;
  tagStateGame = TagStateGame::Main;
}

void ActorStateGame_AlphaPhysicsLayer::HandleEnable() {
  ReceiveSignal<SignalAlphaPhysicsLayer>([this](const SignalAlphaPhysicsLayer& s) { HandleSignal(s); });
  ReceiveSignal<SignalRemoveAlphaPhysicsLayer>([this](const SignalRemoveAlphaPhysicsLayer& s) { HandleSignal(s); });
  RegisterTick();
}

void ActorStateGame_AlphaPhysicsLayer::HandleDisable() {
  StopSignals();
  UnregisterTick();
}

void ActorStateGame_AlphaPhysicsLayer::HandleSignal(const SignalAlphaPhysicsLayer& s) {
  engine::Log().info(" AlphaPhysicsLayer = {} ", s.nameAlphaLayer);
  // The old pin must stop first, or two routines would overwrite each other's layer every frame.
  routineCall.Stop();
  routineCall = layer->Run(AlphaPhysicsLayer(engine::PhysicsLayers::NameToLayer(s.nameAlphaLayer)));
}

void ActorStateGame_AlphaPhysicsLayer::HandleSignal(const SignalRemoveAlphaPhysicsLayer& s) {
  routineCall.Stop();
  // Written once after the pin has stopped, so other code can change the layer again.
  LiveInputLayer::curLayerPhysics = engine::PhysicsLayers::NameToLayer(s.nameAlphaLayer);
}

namespace {
// The comma expression registers the reset during static initialisation; the true merely gives the
// constant a value.
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             LiveInputLayer::curLayerPhysics = 0;
                             LiveInputLayer::curLayerPhysicsString.clear();
                             IDentity::onLayerTileMap = false;
                             IDentity::entUI_Win = {};
                             IDentity::banner_spin_zero_up = {};
                           }),
                           true);
}  // namespace
