#pragma once
// The city's small animations: the construction dust around a house being
// built (which shrinks the house, lets it show its new level and grows it
// back), and the fire on a ruin. The panels' slide-in is app/panel_slide.h.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/panel_slide.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "framework/view_holders.h"

// Creators fill the fields right after creating the object; the animations
// start in the next frame, so they always see them.
class AnimConstructionBuilding : public engine::ObjComponent {
 public:
  // The clouds' own count-down of drawing orders; on screen it maps to the
  // effects band above the houses and below every panel.
  static constexpr int kFirstOrder = 10000;
  static constexpr int kScreenOrder = 60;
  static int ScreenOrder(int orderLayerSprite) { return kScreenOrder + (orderLayerSprite - kFirstOrder); }
  static constexpr float kAloneLife = 0.8f;
  static constexpr float kShrinkDelay = 0.3f;
  static constexpr float kResizeTime = 0.2f;
  static constexpr float kCloudEvery = 0.03f;

  std::function<void()> action;
  engine::Ref<engine::Actor> actorOut;
  engine::Entity self;
  std::string goCloud;  // the cloud template

  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
  void OnDisable() override;
  int NextOrder() const { return orderLayerSprite; }

 private:
  engine::Routine Run();
  engine::Routine Clouds();
  void MakeCloud();
  void Release();

  engine::RoutineHandle routineCall;
  engine::RoutineHandle run_;
  int orderLayerSprite = kFirstOrder;
};

class MonoAnimBurningBuilding : public engine::ObjComponent {
 public:
  static constexpr float kEvery = 0.22f;
  static constexpr float kGrowTime = 2.12f;

  std::string goMove;  // the particle template
  engine::Ref<MonoMoveBoundsPos> boundsMove;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine Emit();
  void MakeParticle();

  engine::RoutineHandle routHandle;
  std::string boundsName_;
};

// Plays one state of the object's animator each time the object is enabled
// (effects that run their whole life on their own).
class MonoPlayOnEnable : public engine::ObjComponent {
 public:
  std::string state;
  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
};
