#include "framework/animator.h"

#include "engine/log.h"

AnimatorGuide& AnimatorGuide::Default() {
  static AnimatorGuideDefault guide;
  return guide;
}

void AnimatorGuidePawn::handle(engine::Entity, ComponentAnimator& animator, float) {
  if (!animator.overriding) animator.animNext = 1;
}

void ShowSprite(ComponentRenderer& r, const SpriteFrame* frame) {
  if (!frame) return;
  if (auto* sr = r.sourceSr.Get()) frame->ShowOn(sr);
  if (auto* img = r.sourceImage.Get(); img && img != r.sourceSr.Get()) frame->ShowOn(img);
}

void ProcessorAnimator::Step(engine::Entity entity, ComponentAnimator& a, ComponentRenderer& r, float dt) {
  a.guide->handle(entity, a, dt);
  const float perFrame = a.anim_speedMulti * collectAnim::time_between_frames;
  a.curTimeBetweenFrames += dt;
  if (a.curTimeBetweenFrames < perFrame) return;
  a.curTimeBetweenFrames -= perFrame;  // the remainder carries over; one frame per tick at most
  if (a.pause) return;
  const sequence* s = &(*a.map)[a.animNext];
  // >= rather than ==: a draw order may start past the end of a short sequence.
  if (a.frame >= s->Count()) {
    a.animPlayСount -= 1;
    if (a.animPlayСount <= 0) {
      if (s->animation_next != 0) {
        a.animNext = s->animation_next;
      } else {
        a.overriding = false;
        // The guide may choose at once, so its sequence starts at its first sprite
        // instead of the finished one flashing its first frame again.
        a.guide->handle(entity, a, 0);
      }
      s = &(*a.map)[a.animNext];
    }
    a.frame = 0;
  }
  if (a.frame < 0 || a.frame >= s->Count()) return;  // an empty sequence shows nothing
  ShowSprite(r, (*s)[a.frame]);
  a.frame += 1;
}

void ProcessorAnimator::Tick() {
  const float dt = layer ? layer->DeltaTime() : 0.0f;
  auto& w = engine::World::Get();
  for (engine::Entity e : source) {
    if (!w.IsAlive(e)) continue;
    Step(e, w.GetComp<ComponentAnimator>(e), w.GetComp<ComponentRenderer>(e), dt);
  }
}

float HelperAnimator::AnimPlay(engine::Animator* animator, const std::string& animName, float directionAnim) {
  if (!animator) {
    engine::Log().warn("AnimPlay '{}' without an animator", animName);
    return 0;
  }
  float length = 0;
  if (auto* c = animator->runtimeAnimatorController())
    if (auto* clip = c->FindClip(animName)) length = clip->length;
  if (animator->HasParameter("directionAnim")) {
    animator->SetFloat("directionAnim", directionAnim);
    animator->Play(animName, 0, directionAnim < 0 ? 1.0f : 0.0f);
  } else {
    animator->Play(animName, 0, 0.0f);
  }
  return length;
}
