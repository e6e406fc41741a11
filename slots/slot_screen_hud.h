#pragma once
// The slot screen's head-up display: the gold counter that books every pending
// win, the city level, crystals, the raid countdown, the shields, the hero bar
// and the shop button.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/routine.h"
#include "framework/behaviour.h"
#include "framework/view_holders.h"

class ActorUI_SlotsMachine : public engine::Actor {
 public:
  static constexpr float kCountUpTime = 2.0f;

  std::vector<int> tags;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  engine::Ref<MonoPictures> monoPictures;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;

  void Set();
  // Binds the shop button to the shop panel (the tutorial borrows the button
  // and gives it back through this).
  void SetShop();
  // Books any pending gold: the count-up, the balance, the machine's win display.
  void BookPending();

 private:
  std::vector<engine::RoutineHandle> watches_;
  engine::RoutineHandle shopGuard_;
};
