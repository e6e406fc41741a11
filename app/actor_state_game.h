#pragma once
// The game state (home or raid) and the pin of one input layer for scripted
// sequences.
#include <string>

#include "app/signals.h"
#include "engine/object.h"

struct TagStateGame {
  static constexpr int Main = 0;
  static constexpr int Attack = 1;
};

// The live input layer: the touch controller's current layer, which the pin
// writes every frame while it holds.
struct LiveInputLayer {
  static inline int curLayerPhysics = 0;
  static inline std::string curLayerPhysicsString;
};

class ActorStateGame_AlphaPhysicsLayer : public engine::Actor {
 public:
  static inline engine::Ref<ActorStateGame_AlphaPhysicsLayer> inst;
  int tagStateGame = TagStateGame::Main;
  engine::RoutineHandle routineCall;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override {}
  void HandleSignal(const SignalAlphaPhysicsLayer& s);
  void HandleSignal(const SignalRemoveAlphaPhysicsLayer& s);
};
