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
