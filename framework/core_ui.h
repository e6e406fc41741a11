#pragma once
// The input side of the second machine. A UI state arms a trigger with its
// input action; a tap on the trigger's image or collider, or a swipe across
// the screen, turns the armed action into a pending input entity. ProcessorUI
// collects pending inputs for 0.1 s, dispatches the one with the highest
// priority (a tap plays the press animation first) and drops the rest.
// Triggers are one-shot: each arming serves one input. They do not use the
// touch sensor or input layers; the machine gates by its own UI layer.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/layer.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/routine.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/core_behaviour.h"
#include "framework/core_ui_queue.h"
#include "framework/view_holders.h"

namespace Core {

class MonoTriggerUI : public engine::ObjComponent {
 public:
  EnumInputTypeDetails inputTypeDetails = EnumInputTypeDetails::none;  // reported with a tap
  EnumInputPriority enumInputPriority = EnumInputPriority::none;
  GoRef trAnimInput;  // what the tap animation scales

  virtual void SetTrigger(InputAction newAction) { action = std::move(newAction); }
  // Armed or not; writing false disarms, writing true does nothing.
  bool interactable() const { return static_cast<bool>(action); }
  void interactable(bool v) {
    if (!v) action = nullptr;
  }
  // Turns the armed action into a pending input and disarms; nothing when not armed.
  void OneShotUse(EnumInputType type, EnumInputTypeDetails detail);

  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 protected:
  InputAction action;

 private:
  std::string trName_;
  bool trNamed_ = false;
};

// A press on its own collider is a tap. Presses are this frame's touch
// beginnings inside the collider's world bounds, read by a routine on the
// object's layer while the trigger is enabled.
class MonoTriggerUI_TapToCollider : public MonoTriggerUI {
 public:
  engine::Ref<engine::BoxCollider2D> coll;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // The engine's report of a press on the collider.
  void OnMouseDown() { OneShotUse(EnumInputType::tap, inputTypeDetails); }

 private:
  engine::RoutineHandle watch_;
};

// A tap on its image (the sprite on its object), through the UI pointer events.
class MonoTriggerUI_TapToImage : public MonoTriggerUI, public PointerTarget {
 public:
  engine::Ref<engine::Sprite> image;

  void Awake() override;
  void OnPointerUp() override { OneShotUse(EnumInputType::tap, inputTypeDetails); }
  // Only an armed trigger takes a tap.
  bool Answers() const override { return interactable(); }
};

// A stroke across the screen, reported as up, down, left or right.
class MonoTriggerUI_swipe : public MonoTriggerUI {
 public:
  static constexpr float cutoff = 0.1f;  // of the screen diagonal
  engine::Vec2 firstPressPos, secondPressPos, currentSwipe;
  float cut[3][2] = {};
  float distanceScreenSize = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void MouseDown(float x, float y) { firstPressPos = {x, y}; }
  void Release(float x, float y);
  // The direction of a stroke, none when it is too short or too diagonal.
  EnumInputTypeDetails Classify(engine::Vec2 from, engine::Vec2 to) const;

 private:
  engine::RoutineHandle watch_;
};

class MonoList_TriggerTapToImageUI : public engine::ObjComponent {
 public:
  std::vector<engine::Ref<MonoTriggerUI_TapToImage>> listTapToImageUI;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_;
};

}  // namespace Core
