#pragma once
// The loading screen: shows its pictures, slides them in and fills the progress
// picture over 5 s; the login step closes it (its `idle` state).
#include "engine/animation.h"
#include "engine/view.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorLoadGame : public ParentActorAI<ActorLoadGame> {
 public:
  engine::Ref<MonoPictures> monoPictures;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<engine::Animator> animator;

  void Setup() override;
  // Image 1 of the loading pictures; start-up and the login step poll its fill.
  engine::Sprite* ProgressPicture() const;
};

struct ActorLoadGame_starter : GenericBeh<ActorLoadGame> {
  explicit ActorLoadGame_starter(ActorLoadGame* a) : GenericBeh(a) { Set(); }
  void Set();
  Routine Behaviour();
};

struct ActorLoadGame_idle : GenericBeh<ActorLoadGame> {
  explicit ActorLoadGame_idle(ActorLoadGame* a) : GenericBeh(a) { Set(); }
  void Set();
  Routine Behaviour();
};

class LayerLoadGame : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerLoadGame> inst;
  void Setup() override;
};
