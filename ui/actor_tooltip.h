#pragma once
// The first-run tutorial's actor: it runs the lesson of the saved step, draws
// the hero's speech bubble, tooltip boxes and tap cursors, hands taps over to
// the waiting lesson, and holds the rigged spin that the slot machine plays
// while the tutorial runs. The lessons themselves register in
// TutorialLessons; a step without one leaves the actor idle and the game free.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/outcome.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "framework/actor_bases.h"
#include "framework/input.h"
#include "framework/screen_fit.h"

class ActorTooltip;

// What the running lesson waits for; the `state` dump shows it.
struct TutorialWait {
  // press: a named object to tap (the lever); goal: something the player does
  // through the game's own screens ("build townHall", "repair townHall", "raid").
  enum class Kind { none, tap, swipe, inputLayer, time, press, goal };
  Kind kind = Kind::none;
  std::string what;  // swipe: the direction; inputLayer: the layer's name; press: the object; goal: the goal
  double until = 0;  // time: the layer time at which the wait ends
};

using TutorialLesson = std::function<Routine(ActorTooltip&)>;

struct TutorialLessons {
  // Step -> its lesson. The runner waits for the touch controller (except at
  // step 0) and records the step before it starts one, so lessons need not.
  static std::map<int, TutorialLesson>& ByStep();
  // The shop lesson and its trigger; the shop state does nothing while unset.
  static inline TutorialLesson shop;
  static inline std::function<Routine(ActorTooltip&, Entity, EnumAI)> shopTrigger;

  // Steps no lesson uses lead on to the next lesson: 21 and 22 to 23, 24 to
  // 25. Every other step is its own.
  static int NextUsedStep(int step);
  // What the player is led to while no lesson runs (the free run's end, before
  // the shop lesson); null when nothing is asked.
  static inline std::function<nlohmann::ordered_json()> idleWait;
  // Step -> what its lesson does at once, before it waits for the touch controller.
  static std::map<int, std::function<void()>>& OnStart();
};

struct ActorTooltip_Behaviour_Starter : GenericBeh<ActorTooltip> {
  explicit ActorTooltip_Behaviour_Starter(ActorTooltip* a);
};

// Runs the lesson of the current step; asked for again whenever the step
// differs from the one it last ran.
struct ActorTooltip_Behaviour_idle : GenericBeh<ActorTooltip> {
  int curState = -1;
  explicit ActorTooltip_Behaviour_idle(ActorTooltip* a);
  Routine Run(Entity e);
};

struct ActorTooltip_Behaviour_shop : GenericBeh<ActorTooltip> {
  int curState = -1;
  explicit ActorTooltip_Behaviour_shop(ActorTooltip* a);
};

class ActorTooltip : public ParentActorAI<ActorTooltip> {
 public:
  static constexpr float kHeroAway = 1476;
  static constexpr float kHeroAt = 540;
  static constexpr float kHeroBounce = 640;
  static constexpr float kSoundDelay = 0.25f;
  static constexpr float kHeroInTime = 0.4f;
  static constexpr float kHeroBounceOutTime = 0.1f;
  static constexpr float kHeroBounceBackTime = 0.12f;
  static constexpr float kTooltipGrowTime = 0.2f;
  static constexpr float kSwipeTime = 0.7f;
  static constexpr float kSwipePause = 0.2f;

  engine::Ref<engine::BoxCollider2D> collBild, collBildBoat, collBildButtonAttack;
  // The reward of the next rigged spin: writes the pending gold, returns an empty handle.
  std::function<engine::RoutineHandle()> corFunc;
  std::array<Enums::TypeSlot, 3> arrWinLineSet{Enums::TypeSlot::slotGreen, Enums::TypeSlot::slotGreen,
                                               Enums::TypeSlot::slotGreen};
  int coinNum = 0;
  engine::Entity entTextHero, eTooltip, eCursorTap;
  float yHeroPos = 270;

  TutorialWait waitsFor;
  std::string lesson = "starting";  // "starting", "idle", "lesson N", "shop"

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;

  // ---- tools ----
  void CreateTextHero(int feeling, const std::string& term);
  void DellTextHero();
  void CreateeCursorTap(float x, float y, float z, ScreenPosType type);
  void CreateTooltip(float x, float y, float z, const std::string& term);
  void DellTooltip();

  // Runs corFunc; while none is set, logs once and gives an empty handle, so
  // the machine's win step never calls an unset routine.
  engine::RoutineHandle CorFunc();

  // ---- lesson operations ----
  void InputLayer(const std::string& name);
  Routine WaitForTap();
  Routine WaitTime(double seconds);
  Routine WaitInputLayer(std::string name);
  // Waits for `done` while the state names what the player is to do.
  Routine WaitFor(TutorialWait::Kind kind, std::string what, std::function<bool()> done);
  // Repeats the swipe gesture from a to b while the current screen is `scene`.
  Routine SwipeHint(engine::Vec3 a, engine::Vec3 b, std::string scene, TypeSwipe direction);
  void TapArea(const engine::Ref<engine::BoxCollider2D>& collider);
  void ClearTapArea();

  // The name of the button the tap cursor points at ("" without one).
  std::string CursorTarget() const;
  nlohmann::ordered_json StateJson() const;

  ActorTooltip_Behaviour_idle* idleState() const { return idle_.get(); }
  ActorTooltip_Behaviour_shop* shopState() const { return shop_.get(); }

 private:
  engine::GameObject* Create(const char* templ, engine::Vec3 at);
  std::shared_ptr<ActorTooltip_Behaviour_idle> idle_;
  std::shared_ptr<ActorTooltip_Behaviour_shop> shop_;
  std::string colliderNames_[3];
};
