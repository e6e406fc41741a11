#pragma once
// The pending-input queue of the second machine's UI triggers: one entity per
// pending input, dispatched by ProcessorUI. Kept apart from the triggers so a
// layer's set-up can register the processor without the touch controller's
// headers.
#include <functional>
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/object.h"
#include "framework/core_behaviour.h"
#include "framework/view_holders.h"

namespace Core {

// One pending input.
struct ComponentUI {
  EnumInputType enumInputType = EnumInputType::none;
  EnumInputTypeDetails enumInputTypeDetails = EnumInputTypeDetails::none;
  EnumInputPriority enumInputPriority = EnumInputPriority::none;
  GoRef trAnimInput;
  InputAction action;
};

// Registered last by the layers that host second-machine actors, so it runs
// after the frame's other ticks. Each such layer owns its own queue: unloading
// one layer leaves the others' queues (and `inst`) standing.
class ProcessorUI : public engine::Processor {
 public:
  // The most recently registered queue still alive; nullptr when none is.
  static inline ProcessorUI* inst = nullptr;
  static inline const std::vector<engine::Entity>* sourceUI = nullptr;
  // The queue of `layer` when it registered one, otherwise `inst`.
  static ProcessorUI* For(const engine::Layer* layer);
  static bool Alive(const ProcessorUI* p);

  ProcessorUI();
  ~ProcessorUI() override;
  void Tick() override;
  float LimitTime() const { return limitTime; }
  // Reopens dispatching once a tap animation has finished.
  void AnimationDone();

  float curTime = 0;  // -1 while a tap animation runs

 private:
  void Dispatch();
  float limitTime;
  GoRef animating_;
  bool animHeld_ = false;
  static inline std::vector<ProcessorUI*> live_;  // in registration order
};

// Tags a pending input with TagFlags::inputTryToEnable (kept apart: the marks
// header and the touch controller's headers cannot share a unit).
void TagPendingInput(engine::Entity e);

struct CashTriggerUI {
  // The tap animation: press sound, shrink to 94 % and back (0.08 s each),
  // then the action, then dispatching reopens.
  static const std::function<void(engine::GameObject*, EnumInputType, EnumInputTypeDetails, InputAction)>
      actionAnimButton;
};

}  // namespace Core
