#pragma once
// The main slot screen's button to the gold machine: shown once the scripted
// first run is over, it shows the time to the next gold spin and switches to
// the gold machine's screen.
#include <functional>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorButtonToMashineGold;

struct ActorButtonToMashineGold_starter : GenericBeh<ActorButtonToMashineGold> {
  explicit ActorButtonToMashineGold_starter(ActorButtonToMashineGold* a);
  void Set();
  Routine Behaviour();
};

// The trigger shows and binds the button once the tutorial allows it; the
// body asks for the switch.
struct ActorButtonToMashineGold_idle : GenericBeh<ActorButtonToMashineGold> {
  explicit ActorButtonToMashineGold_idle(ActorButtonToMashineGold* a);
  void Set();
  Routine Trigger(Entity e);
  Routine Behaviour();
};

class ActorButtonToMashineGold : public ParentActorAI<ActorButtonToMashineGold> {
 public:
  static inline engine::Ref<ActorButtonToMashineGold> inst;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  std::string layerBackWork;

  // The current screen; the app actor's by default.
  std::function<std::string()> currentScene;

  void HandleEnable() override;
  void HandleDisable() override;
  void Setup() override;

 private:
  engine::RoutineHandle watch_;
};
