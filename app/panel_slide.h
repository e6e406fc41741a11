#pragma once
// The slide-in of the banners and panels that drop onto the screen centre.
#include <functional>

#include "engine/object.h"
#include "engine/routine.h"

// Slides its panel in from above when enabled, with a bounce at the centre;
// `action` runs once it rests. The creator fills the fields right after
// creating the object: the slide starts in the next frame, so it sees them.
class AnimBunnerBilding : public engine::ObjComponent {
 public:
  static constexpr engine::Vec3 kCentre{540, 960, 0};
  static constexpr engine::Vec3 kBounce{540, 1070, 0};
  static constexpr float kBounceUpTime = 0.07f;
  static constexpr float kBounceDownTime = 0.12f;
  static constexpr float kSlideTime = 0.3f;

  engine::Entity entSelf;
  std::function<void()> action;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::RoutineHandle start_;
};
