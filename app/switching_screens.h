#pragma once
// The curtain that covers the screen while scenes switch, and the main camera,
// which stays off until the loading screen has closed.
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/signals.h"
#include "engine/animation.h"
#include "engine/layer.h"
#include "framework/actor_bases.h"
#include "framework/screen_fit.h"

class ActorSwitchingScreens : public engine::Actor {
 public:
  std::vector<int> tags;
  engine::Ref<engine::Animator> animator;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void HandleSignal(const SignalSwitchingScreensOn&);
  void HandleSignal(const SignalSwitchingScreensOff&);

 private:
  engine::RoutineHandle sound_;
};

class ActorMainCamera;

struct ActorMainCameraSignalReceive : GenericActor<ActorMainCamera> {
  explicit ActorMainCameraSignalReceive(ActorMainCamera* owner);
  void HandleSignal(const SignalCameraMainOn&);

 private:
  engine::SignalToken token_;
};

class ActorMainCamera : public engine::Actor {
 public:
  static inline engine::Ref<ActorMainCamera> inst;
  std::vector<int> tags;
  // The screen fit's per-frame update, when the scene gives the camera one.
  std::function<void()> cameraResolution;
  engine::Ref<engine::Animator> animator;
  engine::Ref<SceneCamera> cam;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;

  // Shakes the main camera (none in the scene: nothing happens). Runs on the
  // camera's own layer, so a shake never outlives it half done.
  static void Shake(float duration, float strength, int vibrato, float randomness);

 private:
  std::unique_ptr<ActorMainCameraSignalReceive> receive_;
};
