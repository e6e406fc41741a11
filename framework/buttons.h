#pragma once
// What makes things tappable: the sprite button of every screen, a plain touch
// trigger, a button list, the two UI-image buttons driven by pointer events,
// and two contact relays for effects and projectiles.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/view.h"
#include "framework/input.h"
#include "framework/view_holders.h"

// The press animation: shrink to 94 % and back, 0.08 s each way.
struct ButtonPress {
  static constexpr float kScale = 0.94f;
  static constexpr float kTime = 0.08f;
  // Scales `tr` down from its current scale, then back to `rest()` (read when
  // the shrink ends), then calls `done`; nothing more happens once `tr` is gone.
  static void Run(engine::GameObject* tr, std::function<engine::Vec3()> rest, std::function<void()> done);
};

class MonoMouseOnTriggerEnterButton : public engine::ObjComponent, public engine::ContactReceiver {
 public:
  engine::Ref<engine::Sprite> imageNotAvailable;
  engine::Ref<engine::Sprite> spriteNotAvailable;
  engine::Ref<engine::Sprite> spritePressed;
  bool alwaysPressed = false;
  bool onHighPriority = false;
  engine::Vec3 localScaleDefault;
  EntityAction actionOnTriggerStay2D;
  GoRef trToResize;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;

  void SetAction(std::function<void(engine::Entity)> callback);
  void SetActionOnTriggerStay2D(std::function<void(engine::Entity)> callback);
  bool interactable() const;
  void interactable(bool v);
  bool PressedToggle() const { return onPressedToAlwaysPressed; }
  const EntityAction& Action() const { return action; }
  engine::BoxCollider2D* Collider() const { return coll.Get(); }

  void OnTriggerEnter2D(engine::GameObject* other) override;

 private:
  bool onPressedToAlwaysPressed = false;
  engine::Ref<engine::BoxCollider2D> coll;
  EntityAction action;
  nlohmann::json names_;
};

class MonoMouseOnTriggerEnter : public engine::ObjComponent, public engine::ContactReceiver {
 public:
  EntityAction action;
  bool onHighPriority = false;
  engine::Ref<engine::BoxCollider2D> coll;
  EntityAction actionOnTriggerStay2D;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void SetAction(std::function<void(engine::Entity)> callback);
  void SetActionOnTriggerStay2D(std::function<void(engine::Entity)> callback);
  void OnTriggerEnter2D(engine::GameObject* other) override;

 private:
  EntityAction Guarded(std::function<void(engine::Entity)> callback);
};

class MonoListButton : public engine::ObjComponent {
 public:
  bool offOnSetup = false;
  std::vector<engine::Ref<MonoMouseOnTriggerEnterButton>> buttonList;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void ShowAll(bool b);

 private:
  std::vector<std::string> names_;
};

// Pointer events of the UI-image triggers; only pointer up does anything.
class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  virtual void OnPointerUp() {}
  // Whether a press now would be taken (for what scripts may press).
  virtual bool Answers() const { return false; }
};

// Routes the touch to the UI image under it: the press picks the topmost
// active image, the release delivers pointer up to it.
struct UIPointer {
  static void Down(engine::Vec2 p);
  static void Up();
};

class MonoTriggerUI : public engine::ObjComponent, public PointerTarget {
 public:
  std::function<void()> action;
  bool enableButton = false;  // the lock: presses are ignored while set
  GoRef imageUnavailableButton;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void SetAction(bool enable, std::function<void()> newAction);
  void InteractableOff();

 protected:
  nlohmann::json names_;
  // Counts the times the trigger was made unavailable, so that a press whose
  // action disarmed it (or was disarmed meanwhile) leaves it locked.
  uint32_t disarms_ = 0;
};

class MonoTriggerUI_TapToImage : public MonoTriggerUI {
 public:
  engine::Ref<engine::Sprite> image;
  engine::Vec3 localScaleDefault;
  GoRef trToResize;
  engine::Ref<engine::TextMesh> textButton;

  void Awake() override;
  void OnPointerUp() override;
  bool Answers() const override { return !enableButton; }
};

class MonoTriggerUINew : public engine::ObjComponent, public PointerTarget {
 public:
  std::function<void()> action;
  GoRef imageUnavailableButton;

  bool interactable() const { return static_cast<bool>(action); }
  void interactable(bool v) {
    if (!v) action = nullptr;
  }
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 protected:
  nlohmann::json names_;
};

class MonoTriggerUI_TapToImage_OnLayer : public MonoTriggerUINew {
 public:
  engine::Ref<engine::Sprite> imageTrigger;
  std::string workLayer;
  engine::Vec3 localScaleDefault;
  GoRef trToResize;
  engine::Ref<engine::TextMesh> textButton;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnPointerUp() override;
  bool Answers() const override;
  bool Busy() const { return boolWaitResize; }

 private:
  bool boolWaitResize = false;
};

class MonoOnTriggerEnter : public engine::ObjComponent, public engine::ContactReceiver {
 public:
  engine::Ref<engine::Sprite> spriteNotAvailable;
  engine::Ref<engine::Sprite> spritePressed;
  bool delleteColliderAfterPressing = false;
  bool onHighPriority = false;
  engine::Vec3 localScaleDefault;
  std::function<void()> action;
  GoRef trToResize;
  bool offTrigger = false;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OffTrigger(bool b) { offTrigger = b; }
  void OnTriggerEnter2D(engine::GameObject* other) override;

 private:
  engine::Ref<engine::BoxCollider2D> coll;
};

class MonoOnCollEnter : public engine::ObjComponent, public engine::ContactReceiver {
 public:
  engine::Vec3 localScaleDefault;
  engine::Ref<engine::BoxCollider2D> coll;
  EntityAction action;
  GoRef trToResize;
  engine::Entity entTarget;

  void Awake() override;
  void OnCollisionEnter2D(engine::GameObject* other) override;
};
