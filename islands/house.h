#pragma once
// The house actor of an island screen. One actor serves three modes, fixed
// when it is enabled: a house of the player's city (home), the boat that
// carries the raid's cannon, or an enemy house to shoot at.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"
#include "islands/house_parts.h"

class ActorHouse;
struct ActorHouseAI;
struct SignalControlAttack;

// Home mode: the button's guard and tap, the boat's sway.
struct ActorHouseSet : GenericActor<ActorHouse> {
  explicit ActorHouseSet(ActorHouse* owner);
};

class ActorHouse : public HouseParts {
 public:
  // The raid's two house modes; the assembly fills them in. Until it does, a
  // house enabled during a raid only joins the enemy list.
  static inline std::function<void(ActorHouse&)> makeEnemyMode;
  static inline std::function<void(ActorHouse&)> makeBoatMode;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;

  void HandleSignal(const SignalControlAttack& s);
  void HandleReadyShot();

  ActorHouseAI* HomeAI() const { return ai_.get(); }

 private:
  bool modeMade_ = false;
  std::unique_ptr<ActorHouseSet> set_;
  std::unique_ptr<ActorHouseAI> ai_;
};
