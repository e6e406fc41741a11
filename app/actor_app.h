#pragma once
// The app actor: builds the scene stack at start, switches screens, tests
// reachability every frame and turns pause and resume into two events.
#include <array>
#include <string>
#include <vector>

#include "app/app_event.h"
#include "app/signals.h"
#include "framework/actor_bases.h"

class ActorApp;

struct ActorAppSetting : GenericActor<ActorApp> {
  using GenericActor::GenericActor;
  void Set() {}
};

class ActorApp : public ParentActorAI<ActorApp> {
 public:
  std::vector<int> tags;
  bool onOnline = false;
  AppEvent enableApp;
  AppEvent disableApp;
  // Raised at the start of a pause, before anything is written: what is in
  // flight (a spin, a flying prize, a shot) finishes at once, so the records
  // hold what the same moves would have left once played out.
  AppEvent settleApp;
  std::string curScene;
  std::string newScene;
  engine::Ref<engine::Actor> actorCursor;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;
  void HandleSignal(const AddNewLayer& signal);
  // False while a screen change is asked for or runs: a new request now would start no switch.
  bool TakesScreenChange();
  // The platform's application-pause callback.
  void OnApplicationPause(bool paused);
  // Subscribes to the live app's settleApp; an empty token when no app is up.
  [[nodiscard]] static AppEvent::Subscription SubscribeSettle(AppEvent::Handler h);

  // Creates the cursor actor from its template in this actor's layer.
  void CreateCursor();
  void ReleaseCursor();

 private:
  std::unique_ptr<ActorAppSetting> setting_;
};

struct ActorApp_starter : GenericBeh<ActorApp> {
  static constexpr size_t kSteps = 28;
  std::array<std::string, kSteps> tooltipLayer;

  explicit ActorApp_starter(ActorApp* a);
  void Set();
  Routine Behaviour(Entity e);
  // The first screen scene for a tutorial step, clamped into the table.
  const std::string& SceneForStep(int step) const;
  static Routine WaitL2Update(ActorApp* actor);
};

struct ActorApp_sceneSubRemoveAdd : GenericBeh<ActorApp> {
  explicit ActorApp_sceneSubRemoveAdd(ActorApp* a);
  void Set();
  Routine Behaviour(Entity e);
};

// Polls once a frame until the scene loader has nothing pending.
engine::RoutineHandle WaitForLoads(engine::Layer* layer);
