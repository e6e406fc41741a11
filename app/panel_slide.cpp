/*
 * Drops an object onto the screen centre in three chained moves, then runs its action. Enabling
 * starts a routine on the layer, which waits a frame and sets the first move; from there each
 * move's callback sets the next.
 */
#include "app/panel_slide.h"

#include <memory>

#include "engine/scene.h"
#include "framework/moves.h"

TARVELLE_REGISTER_COMPONENT(AnimBunnerBilding);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;

namespace {

Vec3 PositionOf(engine::Entity e) {
  GameObject* o = engine::ObjectOf(e);
  return o ? o->Position() : Vec3{};
}

// A straight move whose callback runs once: a finished move of the island's
// mover calls back every frame until it is removed.
void MoveOnce(engine::Entity e, Vec3 to, float time, TypeTween tween, std::function<void()> done) {
  auto fired = std::make_shared<bool>(false);
  U::SetMoveBezierLine(e, {PositionOf(e), to}, time, false, tween, [e, fired, done = std::move(done)] {
    if (*fired) return;
    *fired = true;
    auto& w = engine::World::Get();
    // The finished move goes before done runs, because done may set the next move on this same
    // entity and a later removal would take that one off.
    if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
    if (done) done();
  });
}

}  // namespace

void AnimBunnerBilding::OnEnable() {
  engine::Layer* layer = GetLayer();
  if (!layer) return;
  engine::Ref<AnimBunnerBilding> self = this;
  auto routine = [](engine::Ref<AnimBunnerBilding> self) -> engine::Routine {
    co_await NextFrame{};
    // Looked up again after the wait, since the component may have gone in that frame.
    AnimBunnerBilding* a = self.Get();
    if (!a) co_return;
    if (a->entSelf.Empty()) a->entSelf = engine::EntityOf(a->gameObject);
    const engine::Entity e = a->entSelf;
    auto finish = [self] {
      if (AnimBunnerBilding* b = self.Get())
        if (b->action) b->action();
    };
    // The legs are written last first, as each captures the one that follows it.
    auto down = [e, finish] { MoveOnce(e, kCentre, kBounceDownTime, TypeTween::OutBounce, finish); };
    auto up = [e, down] { MoveOnce(e, kBounce, kBounceUpTime, TypeTween::OutCubic, down); };
    MoveOnce(e, kCentre, kSlideTime, TypeTween::InCubic, up);
  };
  start_ = layer->Run(routine(self));
}

void AnimBunnerBilding::OnDisable() { start_.Stop(); }
