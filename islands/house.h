#pragma once
// The house actor of an island screen. One actor serves three modes, fixed
// when it is enabled: a house of the player's city (home), the boat that
// carries the raid's cannon, or an enemy house to shoot at.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "framework/actor_bases.h"
#include "framework/behaviour.h"
#include "framework/view_holders.h"
#include "islands/house_tables.h"

class MonoMouseOnTriggerEnterButton;
class ActorHouse;
struct ActorHouseAI;
struct SignalControlAttack;

// Home mode: the button's guard and tap, the boat's sway.
struct ActorHouseSet : GenericActor<ActorHouse> {
  explicit ActorHouseSet(ActorHouse* owner);
};

class ActorHouse : public engine::Actor {
 public:
  int tagWorld = TagWorld::World0;
  int tagHouse = TagHouse::HouseWorking;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  engine::RoutineHandle rotineHandle;
  bool onDestroy = false;
  engine::Entity entTarget;

  // The raid's two house modes; the raid code fills them in. Until it does, a
  // house enabled during a raid only joins the enemy list.
  static inline std::function<void(ActorHouse&)> makeEnemyMode;
  static inline std::function<void(ActorHouse&)> makeBoatMode;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;

  void HandleSignal(const SignalControlAttack& s);
  void HandleReadyShot();

  // This house's record, looked up anew at every call (a read of
  // "SaveWorld00" replaces the records); null when the city has none.
  SetHouse* Record() const;
  // The scene object name of each kind ("working", "boat", ...).
  static const char* KeyOf(int kind);

  ActorHouseAI* HomeAI() const { return ai_.get(); }

 private:
  bool modeMade_ = false;
  std::unique_ptr<ActorHouseSet> set_;
  std::unique_ptr<ActorHouseAI> ai_;
};
