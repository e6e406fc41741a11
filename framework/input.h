#pragma once
// The touch controller: turns the single touch into taps, long presses and
// swipes. Taps and long presses reach buttons through a small sensor placed
// under the finger on the live input layer, so only that layer's buttons
// answer; swipes switch between the island and the two slot machines.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/routine.h"
#include "framework/input_layer.h"

using EntityAction = std::function<void(engine::Entity)>;

enum class TypeSwipe { none = 0, up = 1, down = 2, left = 3, right = 4 };

// Sent after every accepted tap; the tutorial and the info overlay advance on it.
struct SignalOnTapScreen {};

// Sent by the raid: touches are locked while the cannon aims.
struct SignalControlAttack {
  bool offMouse = false;
  engine::Entity target;
  bool bonusDestroyAll = false;
};

class ActorMouseController;

// The game's rules for the controller, handed down at start-up: the
// controller owns the gestures, the game decides which of them count and
// where a swipe leads. Unset, every tap counts and no swipe does.
struct InputRules {
  // May the tap run the action it was offered?
  static inline bool (*tapAllowed)(const ActorMouseController&) = nullptr;
  // May a swipe act now (no side effects)?
  static inline bool (*swipeAllowed)(const ActorMouseController&) = nullptr;
  // A swipe the gate let through.
  static inline void (*swipe)(ActorMouseController&, TypeSwipe) = nullptr;
  // At a press, before the sensor takes the live layer.
  static inline void (*press)(ActorMouseController&) = nullptr;
  // The current screen, for a controller without its own `currentScene`.
  static inline std::string (*scene)() = nullptr;
};

// On the sensor object: lets a touched button find the controller.
class MonoMouseSensor : public engine::ObjComponent {
 public:
  engine::Ref<ActorMouseController> actorMouseController;
  engine::Entity entSelf;
};

class ActorMouseController : public engine::Actor {
 public:
  static constexpr float MAX_SWIPE_TIME = 0.5f;
  static constexpr float MIN_SWIPE_DISTANCE = 0.17f;  // screen widths
  static constexpr float kTapDistance = 30.0f;
  // Touch positions are reference-screen units; swipes are measured in its widths.
  static constexpr float kScreenWidth = 1080.0f;

  bool offMouse = false;
  engine::Ref<engine::BoxCollider2D> collSelf;  // from the template; not read here
  EntityAction action;
  EntityAction actionOnTriggerStay2D;
  engine::Touch touch{engine::TouchPhase::Stationary, {}};
  engine::Entity sensorEnt;
  // The live layer is one value shared with the pin of scripted sequences,
  // which writes it every frame while a layer is pinned.
  int& curLayerPhysics = LiveInputLayer::curLayerPhysics;
  std::string& curLayerPhysicsString = LiveInputLayer::curLayerPhysicsString;
  engine::Bounds _boundsActorTooltip;
  bool onTap = false;
  bool onDrag = false;
  float timerWait = 0;
  float timerWaitMax = 0.8f;
  bool onWait = false;
  engine::RoutineHandle _routineWait;
  engine::Vec3 wPosStart, wPosEnd;
  std::string nameLayerNew;
  static inline TypeSwipe swiped = TypeSwipe::none;
  bool debugWithArrowKeys = true;
  engine::Vec2 startPos;
  double startTime = 0;

  // What the last gesture was ("tap", "longPress", "swipe up"...), for the headless state dump.
  std::string lastGesture;

  // The current screen; the game's InputRules::scene by default.
  std::function<std::string()> currentScene;
  // Seconds since start-up.
  std::function<double()> now = [] { return engine::Time::time; };

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;
  void OnDestroy() override;

  void HandleSignal(const SignalOnNewPhysicsLayer& s);
  void HandleSignal(const SignalControlAttack& s);

  // Gesture steps, public for the screens that drive them by hand.
  void OnPress();
  void OnRelease();
  void OnLongPress();
  // Tap gate: runs the offered action when the tutorial lets the tap through.
  bool OnAction();
  // Swipe gate and routing.
  void OnSwipe(TypeSwipe dir);
  // Would the gate take a tap / swipe now (no side effects).
  bool TapAllowed() const;
  bool SwipeAllowed() const;

  engine::GameObject* Sensor() const;
  std::string Scene() const;
  // A button offers its actions (first offer stays unless high priority).
  void Offer(const EntityAction& tap, const EntityAction& hold, bool highPriority);

 private:
  void HandleTouch(const engine::Touch& t);
  // False when the stroke ends detection for this frame.
  bool DetectSwipe(const engine::Touch& t);
  void ReleaseSensor();
  engine::Vec3 LocalPointToWorld(engine::Vec3 p) const;
};
