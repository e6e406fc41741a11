#include "framework/ballistic.h"

#include <cmath>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "framework/segments.h"

using engine::Entity;
using engine::Vec3;
using engine::World;

namespace {
// Literal steps of 1 before the search jumps close to the reachable range, and
// the most steps after that: an aim no float range can reach gives up.
constexpr int kStepsBeforeJump = 4096;
constexpr int kMaxSteps = kStepsBeforeJump + 65536;

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <class C>
void RunAction(C& c) {
  // A copy: the action may launch again (replacing it), remove the component
  // or release the entity.
  BallisticAction act = c.action;
  if (act) act();
}

// Starts the time-scale tween: deltaFromTo jumps to val_from and eases to val_to.
void StartTimeScale(engine::Ref<MonoFloatValueChange>& holder, engine::GameObject* obj) {
  MonoFloatValueChange* m = obj ? obj->GetComponent<MonoFloatValueChange>() : nullptr;
  holder = m;
  if (!m) {
    engine::Log().warn("ballistic launch of '{}' without a MonoFloatValueChange: time scale 1",
                       obj ? obj->name : std::string("(no object)"));
    return;
  }
  m->deltaFromTo = m->val_from;
  HelperBuffers::AddSegmentFloatValueChange(m, TypeTween::InCubic);
}

float TimeScale(const engine::Ref<MonoFloatValueChange>& holder) {
  MonoFloatValueChange* m = holder.Get();
  return m ? m->deltaFromTo : 1.0f;
}
}  // namespace

// ---- solver --------------------------------------------------------------------

BallisticSolution HelperBallistic::Solve(Vec3 from, Vec3 aim, float targetingRange) {
  BallisticSolution s;
  s.targetingRange = targetingRange;
  if (!Finite(from) || !Finite(aim) || !std::isfinite(targetingRange)) {
    engine::Log().error("ballistic launch from ({}, {}, {}) to ({}, {}, {}) range {} refused: not a finite input",
                        from.x, from.y, from.z, aim.x, aim.y, aim.z, targetingRange);
    s.ok = false;
    return s;
  }
  const float y = aim.y;
  const float hx = aim.x - from.x, hz = aim.z - from.z;
  const float R = std::sqrt(hx * hx + hz * hz);

  float r = targetingRange;
  float v = 0, D = 0;
  for (;;) {
    const float rr = r + 0.02001f;
    v = std::sqrt(g * (y + std::sqrt(y * y + rr * rr)));
    const float v2 = v * v;
    D = v2 * v2 - g * (2.0f * y * v2 + g * R * R);
    r += 1.0f;
    if (D > 0) break;
    // NaN: the numbers overflowed; a range that no longer grows cannot help.
    if (!(D <= 0) || s.rangeSteps >= kMaxSteps) {
      s.ok = false;
      break;
    }
    ++s.rangeSteps;
    // The aim is reachable once r + 0.02001 passes R: skip the hopeless ranges
    // of a far aim instead of stepping through them one by one.
    if (s.rangeSteps == kStepsBeforeJump && r < R - 2.0f) r = std::floor(R - 2.0f);
  }
  s.targetingRange = r;
  if (!s.ok) {
    engine::Log().error("ballistic launch to ({}, {}, {}) has no arc (range search gave up at {})", aim.x, aim.y,
                        aim.z, r);
    s.launchVelocity = {};
    return s;
  }
  if (s.rangeSteps > 0)
    engine::Log().warn(
        "скорость запуска недостаточна для достижения цели! минимальное расстояние до цели для такой скорости "
        "targetingRange = {}  ",
        r);

  const float tanTheta = (v * v + std::sqrt(D)) / (g * R);
  const float theta = std::atan(tanTheta);
  const float cosTheta = std::cos(theta);
  // Straight above or below (R = 0), or so close that the angle rounds to a
  // right one: the limit of the high arc, straight up at the launch speed.
  if (!(R > 0) || !std::isfinite(tanTheta) || !(cosTheta > 0)) {
    s.launchVelocity = {0, v, 0};
    return s;
  }
  const float dx = hx / R, dz = hz / R;
  const float vh = v * cosTheta;
  s.launchVelocity = {vh * dx, vh * tanTheta, vh * dz};
  return s;
}

// ---- components -------------------------------------------------------------------

bool ComponentMoveBallistic::CoreLaunch(Entity entCore, Vec3 to, float range, BallisticAction act) {
  engine::GameObject* obj = engine::ObjectOf(entCore);
  if (!obj) {
    engine::Log().error("ballistic launch of an entity without an object ignored");
    return false;
  }
  const BallisticSolution s = HelperBallistic::Solve(obj->Position(), to, range);
  posFrom = obj->Position();
  posTo = to;
  launchVelocity = s.launchVelocity;
  action = std::move(act);
  targetingRange = s.targetingRange;
  StartTimeScale(monoFloatValueChange, obj);
  return s.ok;
}

void ComponentMoveBallistic::Initialize(Vec3 launchPoint, Vec3 targetPoint, Vec3 velocity, BallisticAction act) {
  posFrom = launchPoint;
  posTo = targetPoint;
  launchVelocity = velocity;
  action = std::move(act);
}

bool ComponentMoveBallistic2::CoreLaunch(Entity entCore, Vec3 from, Vec3 to0, Vec3 end, float range,
                                         BallisticAction act) {
  engine::GameObject* obj = engine::ObjectOf(entCore);
  const BallisticSolution s = HelperBallistic::Solve(from, to0, range);
  posFrom = from;
  posTo0 = to0;
  posEnd = end;
  action = std::move(act);
  launchVelocity = s.launchVelocity;
  targetingRange = s.targetingRange;
  age = 0;
  if (!obj) {
    monoFloatValueChange = nullptr;
    engine::Log().error("ballistic launch of an entity without an object: nothing to fly");
    return false;
  }
  StartTimeScale(monoFloatValueChange, obj);
  return s.ok;
}

// ---- processor -----------------------------------------------------------------------

void ProcessorMoveBallisticGroup2::OnAdd(std::span<const Entity> joined) {
  if (owner) owner->RefuseOverflow<ComponentMoveBallistic2>(joined, "ProcessorMoveBallistic");
}

template <class C>
void ProcessorMoveBallistic::RefuseOverflow(std::span<const Entity> joined, const char* what) {
  size_t total = Count();
  if (total <= kCapacity) return;
  size_t over = total - kCapacity;
  engine::Log().warn("{}: {} flights over the limit of {} refused", what, over, kCapacity);
  for (size_t k = joined.size(); k-- > 0 && over > 0; --over) {
    World::Get().Remove<C>(joined[k]);
    ++refused_;
  }
}

void ProcessorMoveBallistic::OnAdd(std::span<const Entity> joined) {
  RefuseOverflow<ComponentMoveBallistic>(joined, "ProcessorMoveBallistic");
}

const std::vector<Entity>& ProcessorMoveBallistic::Source2() const {
  static const std::vector<Entity> kNone;
  return second_ ? second_->source : kNone;
}

void ProcessorMoveBallistic::EnsureSecondGroup() {
  if (second_ || !layer) return;
  // Added while the layer ticks: it lands after the processors already there,
  // and its group is filled with the second-kind flights that exist now.
  second_ = &layer->AddProcessor<ProcessorMoveBallisticGroup2>();
  second_->owner = this;
}

void ProcessorMoveBallistic::Tick() {
  EnsureSecondGroup();
  if (second_) second_->FlushJoins();
  const float dt = layer ? layer->DeltaTime() : 0.0f;
  auto& w = World::Get();
  if (!source.empty()) {
    pass_.assign(source.begin(), source.end());
    for (Entity e : pass_)
      if (w.Has<ComponentMoveBallistic>(e)) StepFirst(e, dt);
  }
  if (second_ && !second_->source.empty()) {
    pass_.assign(second_->source.begin(), second_->source.end());
    for (Entity e : pass_)
      if (w.Has<ComponentMoveBallistic2>(e)) StepSecond(e, dt);
  }
}

void ProcessorMoveBallistic::StepFirst(Entity e, float dt) {
  auto& c = World::Get().GetComp<ComponentMoveBallistic>(e);
  c.age += dt * TimeScale(c.monoFloatValueChange);
  const float y = HelperBallistic::HeightAt(c.posFrom.y, c.launchVelocity.y, c.age);
  engine::GameObject* obj = engine::ObjectOf(e);
  // No object left to fly counts as come down, so the owner's action still
  // cleans up; a NaN height too.
  if (!obj || !(y > -500.0f)) {
    RunAction(c);
    return;
  }
  obj->SetPosition({c.posFrom.x + c.age * c.launchVelocity.x, y, c.posFrom.z + c.age * c.launchVelocity.z});
}

void ProcessorMoveBallistic::StepSecond(Entity e, float dt) {
  auto& c = World::Get().GetComp<ComponentMoveBallistic2>(e);
  c.age += dt * TimeScale(c.monoFloatValueChange);
  const float y = HelperBallistic::HeightAt(c.posFrom.y, c.launchVelocity.y, c.age);
  engine::GameObject* obj = engine::ObjectOf(e);
  if (!obj) {
    RunAction(c);
    return;
  }
  const bool notRising = !(obj->Position().y < y);
  const bool low = !(y > c.posEnd.y - 10.0f);
  if (notRising && low) {
    RunAction(c);
    return;
  }
  obj->SetPosition({c.posFrom.x + c.age * c.launchVelocity.x, y, c.posFrom.z + c.age * c.launchVelocity.z});
}

// ---- cannon ball -------------------------------------------------------------------------

void MonoBallisticCore::Setup() {
  newCollider2D = gameObject->GetComponent<engine::BoxCollider2D>();
  y0 = gameObject->Position().y;
  onOff = false;
}

void MonoBallisticCore::HandleEnable() { RegisterTick(); }

void MonoBallisticCore::HandleDisable() { UnregisterTick(); }

void MonoBallisticCore::Tick() {
  if (onOff) return;
  const float y = gameObject->Position().y;
  if (y >= y0) {
    y0 = y;  // still rising
    return;
  }
  onOff = true;
  if (engine::BoxCollider2D* c = newCollider2D.Get()) c->SetEnabled(true);
}

TARVELLE_REGISTER_COMPONENT(MonoBallisticCore);
