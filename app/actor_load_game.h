#pragma once
// The loading screen: shows its pictures and fills the progress picture over
// 5 s; the login step closes it.
#include "engine/view.h"
#include "framework/actor_bases.h"

class ActorLoadGame : public ParentActorAI<ActorLoadGame> {
 public:
  void Setup() override;
  // The progress picture (the second of the loading pictures).
  engine::Sprite* ProgressPicture() const { return progress_.Get(); }
  std::vector<engine::Ref<engine::Sprite>> pictures;

 private:
  engine::Ref<engine::Sprite> progress_;
};

class LayerLoadGame : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerLoadGame> inst;
  void Setup() override;
};
