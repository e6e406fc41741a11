#pragma once
// The two demo actors of the second machine on the examples layer: an enemy
// that flashes when tapped and a player that also records swipes. The smallest
// complete use of UI states, physics states, gates and kill predicates.
#include "framework/core_behaviour.h"
#include "framework/core_ui.h"
#include "framework/view_holders.h"

class ActorMobType : public Core::ActorAI<ActorMobType> {
 public:
  engine::Ref<Core::MonoList_Picture> monoListSprites;  // sprite 0 is the actor's picture
  engine::Ref<Core::MonoTriggerUI_TapToCollider> monoTriggerUITapToCollider;

  void Setup() override;
  // The picture, or null when the holder or its sprite is gone.
  engine::Sprite* Picture() const;
};

class ActorMobTypeEnemy : public ActorMobType {
 public:
  void Setup() override;
};

class ActorMobTypePlayer : public ActorMobType {
 public:
  engine::Ref<Core::MonoTriggerUI_swipe> monoTriggerUISwipe;
  Core::EnumInputType enumInputType = Core::EnumInputType::none;  // kind of the last swipe-trigger input

  void Setup() override;
};

// Flashes the picture magenta for 0.5 s on a tap of the actor's collider.
struct ActorMobType_BehaviorTapUI : Core::GenericBehUI<ActorMobType> {
  explicit ActorMobType_BehaviorTapUI(ActorMobType* owner);
  void Set();
  Core::InputAction actionInput;
};

struct ActorMobType_BehaviorSwipeUI : Core::GenericBehUI<ActorMobTypePlayer> {
  explicit ActorMobType_BehaviorSwipeUI(ActorMobTypePlayer* owner);
  void Set();
  void ActionSwipe(Core::EnumInputType type);
  Core::InputAction actionInput;
};

// The three idle-looking physics states: a one-frame trigger and a one-frame body.
struct ActorMobType_BehaviorIdle : Core::GenericBeh<ActorMobType> {
  explicit ActorMobType_BehaviorIdle(ActorMobType* owner);
  void Set();
};
struct ActorMobType_BehaviorWait : Core::GenericBeh<ActorMobType> {
  explicit ActorMobType_BehaviorWait(ActorMobType* owner);
  void Set();
};
struct ActorMobType_BehaviorMove : Core::GenericBeh<ActorMobType> {
  explicit ActorMobType_BehaviorMove(ActorMobType* owner);
  void Set();
};
// A one-frame body that is never cut short.
struct ActorMobType_BehaviorHit : Core::GenericBeh<ActorMobType> {
  explicit ActorMobType_BehaviorHit(ActorMobType* owner);
  void Set();
};
