/*
 * Drives the curtain drawn between screens and the main camera, both in answer to broadcast
 * signals. The curtain plays its on or off animation and sends a matching sound request. The
 * camera actor publishes itself in `inst`, registers the view camera and reapplies the screen fit
 * each tick; shakes requested through it move the camera's object. Both must have run Setup before
 * signals arrive, since it finds the animators they use.
 */
#include "app/switching_screens.h"

#include <nlohmann/json.hpp>

#include "app/sound.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/animator.h"
#include "framework/screen_fit.h"
#include "framework/shake.h"

TARVELLE_REGISTER_COMPONENT(ActorSwitchingScreens);
TARVELLE_REGISTER_COMPONENT(ActorMainCamera);

namespace {

engine::Routine SoundLater(double seconds, NameClip clip) {
  co_await engine::WaitSeconds{seconds};
  engine::Broadcast(SignalSoundPlay{clip});
}

// A missing key gives an empty list, which both Setup methods take as "keep the tags the object
// already has". The check is needed because operator[] on a const json must not be used with an
// absent key.
std::vector<int> TagsOf(const nlohmann::json& j) {
  return j.contains("tags") ? j["tags"].get<std::vector<int>>() : std::vector<int>{};
}

}  // namespace

// ---- curtain -------------------------------------------------------------------

void ActorSwitchingScreens::Configure(const nlohmann::json& j) { tags = TagsOf(j); }

void ActorSwitchingScreens::Setup() {
  if (!tags.empty()) gameObject->tags = tags;
  animator = gameObject->GetComponentInChildren<engine::Animator>();
}

void ActorSwitchingScreens::HandleEnable() {
  ReceiveSignal<SignalSwitchingScreensOn>([this](const SignalSwitchingScreensOn& s) { HandleSignal(s); });
  ReceiveSignal<SignalSwitchingScreensOff>([this](const SignalSwitchingScreensOff& s) { HandleSignal(s); });
}

void ActorSwitchingScreens::HandleDisable() {
  StopSignals();
  // Cancels a delayed sound that is still waiting, so it is not broadcast after the curtain is
  // disabled.
  sound_.Stop();
}

void ActorSwitchingScreens::HandleSignal(const SignalSwitchingScreensOn&) {
  HelperAnimator::AnimPlay(animator.Get(), "animLayerSwitchingScreensOn", 1);
  // The sound trails the animation by 0.1 s and needs a layer for the wait; without one the
  // curtain still animates, silently.
  if (layer) sound_ = layer->Run(SoundLater(0.1, NameClip::sound_forest01));
}

void ActorSwitchingScreens::HandleSignal(const SignalSwitchingScreensOff&) {
  HelperAnimator::AnimPlay(animator.Get(), "animLayerSwitchingScreensOff", 1);
  engine::Broadcast(SignalSoundPlay{NameClip::sound_forest03});
}

// ---- main camera -----------------------------------------------------------------

ActorMainCameraSignalReceive::ActorMainCameraSignalReceive(ActorMainCamera* owner) : GenericActor(owner) {
  if (owner->layer)
    token_ = owner->layer->Receive<SignalCameraMainOn>([this](const SignalCameraMainOn& s) { HandleSignal(s); });
}

void ActorMainCameraSignalReceive::HandleSignal(const SignalCameraMainOn&) {
  if (SceneCamera* c = actor->cam.Get()) c->enabled = true;
  HelperAnimator::AnimPlay(actor->animator.Get(), "animOnScreen", 1);
}

void ActorMainCamera::Configure(const nlohmann::json& j) { tags = TagsOf(j); }

void ActorMainCamera::Setup() {
  if (!tags.empty()) gameObject->tags = tags;
  inst = this;
  cam = gameObject->GetComponentInChildren<SceneCamera>(true);
  // The frame follows the camera, so a shake of it shows on screen.
  engine::SetViewCamera(cam ? cam->gameObject : gameObject);
  animator = gameObject->GetComponentInChildren<engine::Animator>(true);
  // Subscribed here and not in HandleEnable, so disabling this actor does not end the
  // subscription: the signal that switches the camera on can still reach it.
  receive_ = std::make_unique<ActorMainCameraSignalReceive>(this);
  if (auto* fit = gameObject->GetComponentInChildren<CameraResolution>(true)) {
    // The lambda keeps a Ref, so a fit component destroyed later turns the call into a no-op. With
    // no such component the function stays empty and Tick skips it.
    engine::Ref<CameraResolution> r = fit;
    cameraResolution = [r] {
      if (auto* c = r.Get()) c->OnUpdate();
    };
  }
}

void ActorMainCamera::HandleEnable() { RegisterTick(); }

void ActorMainCamera::HandleDisable() { UnregisterTick(); }

void ActorMainCamera::Tick() {
  if (cameraResolution) cameraResolution();
}

// Works on the current `inst`, preferring the camera's object, which is the one the view follows,
// and falling back to the actor's own. With no instance or no layer the request is dropped. The
// shake runs on the target's layer, so it uses that layer's routines.
void ActorMainCamera::Shake(float duration, float strength, int vibrato, float randomness) {
  ActorMainCamera* main = inst.Get();
  SceneCamera* cam = main ? main->cam.Get() : nullptr;
  engine::GameObject* target = cam ? cam->gameObject : (main ? main->gameObject : nullptr);
  engine::Layer* layer = target ? target->GetLayer() : nullptr;
  if (!layer) return;
  layer->Run(HelperShake::ShakePosition(layer, target, duration, strength, vibrato, randomness, true));
}
