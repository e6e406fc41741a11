#pragma once
// Frame-by-frame sprite animation of entities (ComponentAnimator + the
// ComponentRenderer of the moves), its guides, and the helper that plays a
// state of an engine animator.
#include <cstdint>
#include <string>

#include "engine/animation.h"
#include "engine/layer.h"
#include "framework/moves.h"
#include "framework/sprite_sequences.h"

struct ComponentAnimator;

// Steers an animator's choice of sequence every frame.
class AnimatorGuide {
 public:
  virtual ~AnimatorGuide() = default;
  virtual void handle(engine::Entity entity, ComponentAnimator& animator, float dt) = 0;
  // The guide of a new component: does nothing.
  static AnimatorGuide& Default();
};

// A guide with one shared instance, made at first use.
template <class T>
class AnimatorGuideT : public AnimatorGuide {
 public:
  static T& Instance() {
    static T instance;
    return instance;
  }
};

class AnimatorGuideDefault : public AnimatorGuide {
 public:
  void handle(engine::Entity, ComponentAnimator&, float) override {}
};

// Falls back to sequence 1 whenever no started sequence overrides it.
class AnimatorGuidePawn : public AnimatorGuideT<AnimatorGuidePawn> {
 public:
  void handle(engine::Entity entity, ComponentAnimator& animator, float dt) override;
};

struct ComponentAnimator {
  AnimatorGuide* guide = &AnimatorGuide::Default();
  const sequences* map = &sequences::Empty();
  int32_t frame = 0;     // the next sprite to show
  int32_t animNext = 1;  // the sequence being played
  int32_t animPlayСount = 0;  // plays still to go (Cyrillic Es in the name, as everywhere)
  float totalTimeThisOneAnim = 0;
  float anim_speedMulti = 1;  // seconds per frame = this x collectAnim::time_between_frames
  float curTimeBetweenFrames = 0;
  bool overriding = false;
  bool pause = false;
};

// Advances every entity with ComponentAnimator and ComponentRenderer of its
// layer: at most one new frame per entity and tick.
class ProcessorAnimator : public engine::Processor {
 public:
  ProcessorAnimator() { Require<ComponentAnimator, ComponentRenderer>(); }
  void Tick() override;
  // One entity's step; the tick runs it for the group with the layer's frame time.
  static void Step(engine::Entity entity, ComponentAnimator& a, ComponentRenderer& r, float dt);
};

// Shows a frame on both drawing targets of a renderer that has them.
void ShowSprite(ComponentRenderer& r, const SpriteFrame* frame);

struct HelperAnimator {
  // Plays a state on layer 0 and returns the length of the first clip named like
  // it (0 when none). With a "directionAnim" parameter the parameter is set and a
  // negative direction starts the state at its end.
  static float AnimPlay(engine::Animator* animator, const std::string& animName, float directionAnim = 1);
};

// A skeletal-animation object and its parts.
struct AnimPack {
  engine::GameObject* go = nullptr;
  engine::Armature* armature = nullptr;
  engine::ArmatureAnimation* animation = nullptr;
};
