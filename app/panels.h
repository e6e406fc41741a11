#pragma once
// Slide-in panels, the two object templates kept loaded for the whole run, and
// the short-lived warning shown when a network feature is used offline.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/math.h"
#include "engine/object.h"
#include "framework/behaviour.h"

class MonoPictures;
class MonoGo;
class MonoTxt;
class MonoMouseOnTriggerEnterButton;

// Base of the modal panels that come down from above the screen. Panels are
// created at y 2598, settle on the screen centre and leave upwards.
class ActorUIBase : public engine::Actor {
 public:
  static constexpr engine::Vec3 kCentre{540, 960, 0};
  static constexpr engine::Vec3 kBounce{540, 1070, 0};
  static constexpr engine::Vec3 kGone{540, 2896.18f, 0};
  static constexpr float kBounceUpTime = 0.07f;
  static constexpr float kBounceDownTime = 0.12f;
  static constexpr float kShadowFadeTime = 0.4f;

  // The slide down to the centre with its bounce and wooden knock; `settled`
  // runs once the panel rests. Shared by every panel that comes down.
  static void SlideDown(engine::Entity e, std::function<void()> settled);

  ComponentAI* cAI = nullptr;
  engine::Ref<MonoPictures> monoPictures;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  // The close button; usable only once the panel has settled. May be absent.
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButtonCancel;

  // Scene value: "monoButtonCancel", the name of the close button's object.
  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}

  // Down to the centre, a small bounce (with the wood sound), then settled.
  // A new move replaces a running one.
  void MoveIn();
  // Fades the dimmer out and sends the panel up; `action` runs once when the
  // panel has left (the caller releases it there).
  void MoveOut(engine::Entity eShadow, engine::Entity eParent, std::function<void()> action);

 private:
  std::string cancelName_;
};

// The templates that every modal window and every construction site use.
// Both are read on the first use of either and kept; a missing one is logged
// once and reads as null.
struct db {
  static const nlohmann::json& UI_Shadow();
  static const nlohmann::json& animConstructionBuilding();
  // A copy of a kept template in the layer's scene at `position`; null for a
  // missing template or a layer without a scene.
  static engine::GameObject* Create(const nlohmann::json& templ, engine::Layer* layer, engine::Vec3 position);
  // The dimmer behind a modal window, at the screen centre.
  static engine::GameObject* CreateShadow(engine::Layer* layer) { return Create(UI_Shadow(), layer, {540, 960, 0}); }
};

struct Help {
  static constexpr float kBannerDelay = 0.7f;
  static constexpr float kBannerScaleTime = 0.2f;
  static constexpr float kBannerHold = 1.9f;

  // Offline: 0.7 s later (on the actor's layer clock) the banner
  // "bannerEnableOnline" grows in at the centre, stays, shrinks and goes.
  // Online, or without the app actor to ask, nothing happens.
  static void CheckWarningBannerOffline(engine::Actor* actor);
};

// The player is told once that progress cannot be saved: while the game's
// files are not all saved the banner "bannerSaveFailed" stays under the top
// bar of the screen, and it goes when a commit lands.
struct SaveFailedNotice {
  // Shows or removes the banner to match; cheap enough to run every frame.
  static void Update(engine::Layer* layer);
  static bool Shown();
  static void Reset();
};

// Sets its object's text from a localization term when it is created.
class MonoTermText : public engine::ObjComponent {
 public:
  std::string term;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;
};
