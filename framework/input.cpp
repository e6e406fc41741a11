/*
 * Turns touch events into taps, long presses and swipes. Tick passes each event to HandleTouch and
 * then DetectSwipe, and steps physics last. A press puts a sensor object under the finger and
 * starts HoldTimer; Offer collects the tap and hold actions for that press. Either the timer runs
 * the hold action and sets onWait, or OnRelease decides between a late long press, a tap and
 * nothing, then removes the sensor. InputRules hooks decide what is allowed and what a swipe does.
 */
#include "framework/input.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "framework/buttons.h"

using engine::BoxCollider2D;
using engine::Rigidbody2D;
TARVELLE_REGISTER_COMPONENT(BoxCollider2D);
TARVELLE_REGISTER_COMPONENT(Rigidbody2D);
TARVELLE_REGISTER_COMPONENT(MonoMouseSensor);
TARVELLE_REGISTER_COMPONENT(ActorMouseController);

namespace {

// Looks the controller up again on every pass, since it may be destroyed while the routine waits
// for the next frame.
engine::Routine HoldTimer(engine::Ref<ActorMouseController> self) {
  for (;;) {
    ActorMouseController* c = self.Get();
    if (!c) co_return;
    if (c->timerWait < c->timerWaitMax) {
      c->timerWait += c->layer ? c->layer->DeltaTime() : engine::Time::deltaTime;
      co_await engine::NextFrame{};
      continue;
    }
    // Set before the action runs, so the coming release only cleans up and does not also count as
    // a tap.
    c->onWait = true;
    c->OnLongPress();
    co_return;
  }
}

// The comma expression makes Register run during static initialisation; the bool exists to carry
// that call.
const bool stateRegistered = (engine::StateDump::Register("touch",
                                                           [] {
                                                             nlohmann::ordered_json j;
                                                             ActorMouseController* c = LiveInputLayer::controller.Get();
                                                             j["controller"] = c != nullptr;
                                                             j["layer"] = LiveInputLayer::curLayerPhysicsString;
                                                             j["lastGesture"] = c ? c->lastGesture : "";
                                                             return j;
                                                           }),
                               true);

}  // namespace

void ActorMouseController::Configure(const nlohmann::json& j) {
  debugWithArrowKeys = j.value("debugWithArrowKeys", debugWithArrowKeys);
}

// The controller set up last becomes the one the rest of the input code sees.
void ActorMouseController::Setup() {
  LiveInputLayer::controller = this;
  collSelf = gameObject->GetComponent<engine::BoxCollider2D>();
}

void ActorMouseController::HandleEnable() {
  ReceiveSignal<SignalOnNewPhysicsLayer>([this](const SignalOnNewPhysicsLayer& s) { HandleSignal(s); });
  ReceiveSignal<SignalControlAttack>([this](const SignalControlAttack& s) { HandleSignal(s); });
  ReceiveSignal<SignalOnTapScreen>([](const SignalOnTapScreen&) {});
  RegisterTick();
}

void ActorMouseController::HandleDisable() {
  StopSignals();
  UnregisterTick();
}

// The timer and the sensor belong to this controller, so both end before the base class tears the
// actor down.
void ActorMouseController::OnDestroy() {
  _routineWait.Stop();
  ReleaseSensor();
  engine::Actor::OnDestroy();
}

void ActorMouseController::HandleSignal(const SignalOnNewPhysicsLayer& s) {
  // Takes effect at the next press, when OnPress gives the layer to a new sensor; one already out
  // keeps its own.
  curLayerPhysics = engine::PhysicsLayers::NameToLayer(s.nameLayer);
  curLayerPhysicsString = s.nameLayer;
  nameLayerNew = s.nameLayer;
  engine::Log().info(" !!!!!!!!!!!!!!!!!!!! curLayerPhysics = {} || название = {} ", curLayerPhysics, s.nameLayer);
}

void ActorMouseController::HandleSignal(const SignalControlAttack& s) { offMouse = s.offMouse; }

std::string ActorMouseController::Scene() const {
  // The controller's own source wins over the shared rule; with neither set the name is empty.
  if (currentScene) return currentScene();
  return InputRules::scene ? InputRules::scene() : std::string();
}

// Held as an entity and checked for life on each use, so a sensor destroyed elsewhere reads as
// nullptr instead of a dangling pointer.
engine::GameObject* ActorMouseController::Sensor() const {
  return engine::World::Get().IsAlive(sensorEnt) ? engine::ObjectOf(sensorEnt) : nullptr;
}

// Scales, then rotates about z, then offsets. Local (1, 0) with scale 2, rotation 90 and position
// (10, 5) becomes (10, 7).
engine::Vec3 ActorMouseController::LocalPointToWorld(engine::Vec3 p) const {
  engine::Vec3 s = gameObject->LossyScale();
  float r = gameObject->Rotation() * 3.14159265358979f / 180.0f;
  float x = p.x * s.x, y = p.y * s.y;
  engine::Vec3 base = gameObject->Position();
  return {base.x + x * std::cos(r) - y * std::sin(r), base.y + x * std::sin(r) + y * std::cos(r), base.z + p.z * s.z};
}

void ActorMouseController::Tick() {
  swiped = TypeSwipe::none;
  bool readKeys = true;  // a too slow or too short stroke ends detection for the frame
  const auto& events = engine::Input::touches;
  if (!events.empty()) {
    // One finger: the frame's events are its phases, oldest first.
    auto copy = events;
    // Actions run from HandleTouch may change the live list, so the loop walks a copy.
    for (const engine::Touch& t : copy) {
      // Goes first, so OnRelease has judged the tap before the same Ended event is measured as a
      // swipe.
      HandleTouch(t);
      if (!DetectSwipe(t)) readKeys = false;
    }
  } else if (engine::Input::touching) {
    HandleTouch({engine::TouchPhase::Stationary, engine::Input::touchPosition});
  } else {
    onTap = false;
    onDrag = false;
  }
  // A pressed key replaces a touch swipe, and with several keys down the last test wins, so Left
  // beats the others.
  if (debugWithArrowKeys && readKeys) {
    if (engine::Input::KeyDown("Down")) swiped = TypeSwipe::down;
    if (engine::Input::KeyDown("Up")) swiped = TypeSwipe::up;
    if (engine::Input::KeyDown("Right")) swiped = TypeSwipe::right;
    if (engine::Input::KeyDown("Left")) swiped = TypeSwipe::left;
  }
  if (swiped != TypeSwipe::none) {
    // Indexed by the TypeSwipe value, so the order must follow that enum.
    static const char* const kNames[] = {"none", "up", "down", "left", "right"};
    lastGesture = std::string("swipe ") + kNames[static_cast<int>(swiped)];
    OnSwipe(swiped);
  }
  // Stepped after the touches, so contacts use the sensor's position from this frame.
  engine::Physics::Get().StepOncePerFrame(layer ? layer->DeltaTime() : engine::Time::deltaTime);
}

void ActorMouseController::HandleTouch(const engine::Touch& t) {
  touch = t;
  if (!Alive()) return;
  engine::Vec3 world{t.position.x, t.position.y, 0};
  // Moved before the phase is handled because OnPress creates the sensor at this object's
  // position.
  gameObject->SetPosition(world);
  if (engine::GameObject* s = Sensor()) s->SetPosition(world);
  switch (t.phase) {
    case engine::TouchPhase::Began:
      UIPointer::Down(t.position);
      OnPress();
      break;
    case engine::TouchPhase::Moved:
      // A drag can still end as a tap, since OnRelease accepts either flag and judges by distance.
      // After a long press, movement no longer counts.
      if (!onWait) {
        onTap = false;
        onDrag = true;
      }
      break;
    case engine::TouchPhase::Ended:
      UIPointer::Up();
      OnRelease();
      break;
    case engine::TouchPhase::Stationary:
      break;
  }
}

bool ActorMouseController::DetectSwipe(const engine::Touch& t) {
  // Both axes are divided by the width, so equal pixel distances stay equal whatever the screen's
  // shape.
  engine::Vec2 p{t.position.x / kScreenWidth, t.position.y / kScreenWidth};
  if (t.phase == engine::TouchPhase::Began) {
    startPos = p;
    startTime = now();
  } else if (t.phase == engine::TouchPhase::Ended) {
    if (now() - startTime > MAX_SWIPE_TIME) return false;
    engine::Vec2 v = p - startPos;
    if (std::sqrt(v.x * v.x + v.y * v.y) < MIN_SWIPE_DISTANCE) return false;
    // The longer axis decides: (0.3, 0.1) is right, (0.1, -0.3) is down. An exact diagonal counts
    // as vertical.
    if (std::fabs(v.x) > std::fabs(v.y)) swiped = v.x > 0 ? TypeSwipe::right : TypeSwipe::left;
    else swiped = v.y > 0 ? TypeSwipe::up : TypeSwipe::down;
  }
  return true;
}

void ActorMouseController::ReleaseSensor() {
  if (engine::GameObject* s = Sensor()) engine::SceneManager::Get().Destroy(s);
  sensorEnt = {};
}

void ActorMouseController::OnPress() {
  // Cleared even when input is off, so offers from an earlier press cannot run on this one.
  action = nullptr;
  actionOnTriggerStay2D = nullptr;
  if (offMouse) return;
  onWait = false;
  timerWait = 0;
  onTap = true;
  // A timer left running would advance timerWait alongside the new one and make the hold fire
  // early.
  _routineWait.Stop();
  if (layer) _routineWait = layer->Run(HoldTimer(this));

  ReleaseSensor();
  auto& sm = engine::SceneManager::Get();
  engine::GameObject* sensor = nullptr;
  if (layer && layer->GetScene()) {
    if (engine::Assets::Exists("templates", "MouseMonoSensor")) {
      sensor = sm.Instantiate("MouseMonoSensor", layer, gameObject->Position());
    } else {
      sensor = sm.CreateEmpty("MouseMonoSensor", layer, gameObject->Position());
      auto* c = sensor->AddComponent<engine::BoxCollider2D>();
      c->size = {20, 20};
      c->dynamic = true;
      sensor->AddComponent<MonoMouseSensor>();
      c->OnEnable();
    }
  }
  // Without a layer or scene there is no sensor, and OnRelease then returns without a tap.
  if (!sensor) return;
  auto* mono = sensor->GetComponent<MonoMouseSensor>();
  if (!mono) mono = sensor->AddComponent<MonoMouseSensor>();
  sensorEnt = engine::EntityOf(sensor);
  // Linked before the physics step below, so contacts found there can already reach this
  // controller.
  mono->actorMouseController = this;
  mono->entSelf = sensorEnt;

  if (InputRules::press) InputRules::press(*this);

  if (auto* coll = sensor->GetComponent<engine::BoxCollider2D>()) {
    // A negative layer leaves the sensor on the one it was created with.
    if (curLayerPhysics >= 0) coll->SetCollisionLayer(curLayerPhysics);
    coll->SetEnabled(true);
    // Report what lies under the finger now, so a press and release in one frame still tap.
    engine::Physics::Get().Step(0);
  }
  wPosStart = wPosEnd = LocalPointToWorld(sensor->Position());
}

// The first offer holds its slot until a high-priority one replaces it: normal A, normal B, high C
// leaves A, then A, then C. Tap and hold are decided separately, and an empty action leaves an
// empty slot open for the next offer.
void ActorMouseController::Offer(const EntityAction& tap, const EntityAction& hold, bool highPriority) {
  if (action) {
    if (highPriority) action = tap;
  } else {
    action = tap;
  }
  if (actionOnTriggerStay2D) {
    if (highPriority) actionOnTriggerStay2D = hold;
  } else {
    actionOnTriggerStay2D = hold;
  }
}

void ActorMouseController::OnLongPress() {
  // Drops the tap, so one press cannot give both.
  action = nullptr;
  // Moved out before the call, so an action that starts a new press or offer does not overwrite
  // itself while running.
  EntityAction a = std::move(actionOnTriggerStay2D);
  actionOnTriggerStay2D = nullptr;
  lastGesture = "longPress";
  if (a) a(entity);
}

void ActorMouseController::OnRelease() {
  engine::GameObject* sensor = Sensor();
  if (!sensor) return;
  if (!onWait) {
    _routineWait.Stop();
    // The timer adds a frame's time and compares on its next pass. A release between the two has
    // already waited long enough and counts as a long press.
    if (timerWait >= timerWaitMax) {
      OnLongPress();
    } else {
      wPosEnd = LocalPointToWorld(sensor->Position());
      engine::Vec3 d = wPosEnd - wPosStart;
      if (d.Length() < kTapDistance && (onTap || onDrag)) OnAction();
    }
  }
  onTap = onDrag = false;
  timerWait = 0;
  wPosStart = wPosEnd = {};
  ReleaseSensor();
}

// Without a rule taps are allowed, while SwipeAllowed refuses swipes.
bool ActorMouseController::TapAllowed() const { return InputRules::tapAllowed ? InputRules::tapAllowed(*this) : true; }

bool ActorMouseController::OnAction() {
  if (!TapAllowed()) return false;
  EntityAction a = std::move(action);
  action = nullptr;
  lastGesture = "tap";
  if (a) a(entity);
  // Sent even when nothing was offered, so a tap on empty space is announced too.
  engine::Broadcast(SignalOnTapScreen{});
  return true;
}

bool ActorMouseController::SwipeAllowed() const {
  return InputRules::swipeAllowed ? InputRules::swipeAllowed(*this) : false;
}

void ActorMouseController::OnSwipe(TypeSwipe dir) {
  // Tick has already stored the swipe in lastGesture, so a refused one still shows there.
  if (dir == TypeSwipe::none || !SwipeAllowed()) return;
  if (InputRules::swipe) InputRules::swipe(*this, dir);
}
