/*
 * Plays short animations on scales, colours, numbers, fill levels and positions. A starter puts a
 * record, usually with a tween, into a pool on the buffer processor's layer; Tick calls Handle on
 * the used records, which writes the eased value to the target. A simple record whose tween has
 * ended writes its exact end value, runs its callback and is released; one whose target is gone is
 * released with no callback. Pulsation and precession chain tweens or moves until their work time
 * runs out. The buffer processor must sit on a layer before a segment is started.
 */
#include "framework/segments.h"

#include <cmath>
#include <string>

#include "engine/log.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/tween.h"

using engine::Color;
using engine::Entity;
using engine::Vec3;
using engine::World;

namespace {
constexpr float kTwoPi = 6.2831855f;

// The eased value of a running tween; false once it has ended.
bool TweenRunning(Entity e, float& w) { return ease::GetTween(e, w); }

float LerpF(float a, float b, float w) { return a + w * (b - a); }
Vec3 LerpV(Vec3 a, Vec3 b, float w) { return {LerpF(a.x, b.x, w), LerpF(a.y, b.y, w), LerpF(a.z, b.z, w)}; }
Color LerpC(Color a, Color b, float w) {
  return {LerpF(a.r, b.r, w), LerpF(a.g, b.g, w), LerpF(a.b, b.b, w), LerpF(a.a, b.a, w)};
}

// Runs the callback from a copy: it may start segments that grow the pool the
// record lives in, so nothing of the record is touched after it.
bool Finish(SegmentCallback& callback) {
  SegmentCallback cb = std::move(callback);
  callback = nullptr;
  if (cb) cb();
  return false;
}

engine::Layer* BuffersLayer() {
  ProcessorBuffers* p = ProcessorBuffers::use;
  if (!p || !p->layer) {
    engine::Log().error("animation segment started without the buffer processor");
    return nullptr;
  }
  return p->layer;
}

// Halves go to the even number, so 2.5 shows as 2 and 3.5 as 4.
void SetNumText(engine::TextMesh& t, float v) { t.text = std::to_string(RoundHalfEven(v)); }

template <class S>
void RunPool(engine::Layer& layer, float dt) {
  auto& pool = layer.Pool<S>();
  // Capacity is read once, so slots that a callback adds by growing this pool wait for the next
  // frame. The pool is indexed afresh at each step because growth may move its records.
  for (uint32_t i = pool.Capacity(); i-- > 0;) {
    if (!pool.Used(i)) continue;
    // Releasing only after Handle returns keeps slot i taken during the callback, so a segment
    // started there cannot land in it and be dropped at once.
    if (!pool[i].Handle(dt)) pool.Release(i);
  }
}
}  // namespace

bool SegmentResizeObj::Handle(float) {
  engine::GameObject* o = tr.Get();
  if (!o) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    o->transform.localScale = LerpV(val_from, val_to, w);
    return true;
  }
  // The last running frame may have stopped short, say at weight 0.97 and scale 1.97 on the way
  // from 1 to 2, so the end value is written outright.
  o->transform.localScale = val_to;
  return Finish(callback);
}

bool SegmentChangeColor::Handle(float) {
  engine::Sprite* s = renderer.Get();
  if (!s) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    s->color = LerpC(val_from, val_to, w);
    return true;
  }
  s->color = val_to;
  return Finish(callback);
}

bool SegmentChangeColorTxt::Handle(float) {
  engine::TextMesh* t = text.Get();
  if (!t) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    t->color = LerpC(val_from, val_to, w);
    return true;
  }
  t->color = val_to;
  return Finish(callback);
}

bool SegmentNumAccumulation::Handle(float) {
  engine::TextMesh* t = tmp.Get();
  if (!t) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    SetNumText(*t, LerpF(val_from, val_to, w));
    return true;
  }
  SetNumText(*t, val_to);
  return Finish(callback);
}

bool SegmentProgressBarChange::Handle(float) {
  engine::Sprite* s = imageBar.Get();
  if (!s) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    s->SetFillAmount(LerpF(valFrom, valTo, w));
    return true;
  }
  s->SetFillAmount(valTo);
  return Finish(callback);
}

bool SegmentFloatValueChange::Handle(float) {
  MonoFloatValueChange* m = monoFloatValueChange.Get();
  if (!m) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    m->deltaFromTo = LerpF(val_from, val_to, w);
    return true;
  }
  m->deltaFromTo = val_to;
  return Finish(callback);
}

bool SegmentValueChange::Handle(float) {
  // The record holds the value weakly, so its owner ends the animation by dropping it; the lock
  // keeps it alive for this call.
  std::shared_ptr<ValueChange> v = valueChange.lock();
  if (!v) return false;
  float w;
  if (TweenRunning(entTween, w)) {
    v->deltaCurrent = LerpF(val_from, val_to, w);
    return true;
  }
  v->deltaCurrent = val_to;
  return Finish(callback);
}

bool SegmentPulsationScaleGo::Handle(float dt) {
  engine::GameObject* o = tr.Get();
  if (!o) return false;
  if (!(fullTimeWork > 0.0f)) return Finish(callback);
  float w;
  if (TweenRunning(entTween, w)) {
    o->transform.localScale = LerpV(curAB[0], curAB[1], w);
  } else {
    // The starter sets the first swing A to B with sizePlus false, so the next runs B to A, the
    // one after A to B, and so on. This frame only sets up the swing; the scale moves again from
    // the next.
    curAB = sizePlus ? std::array<Vec3, 2>{valA, valB} : std::array<Vec3, 2>{valB, valA};
    sizePlus = !sizePlus;
    entTween = ease::StartTween(tween, time_AtoB);
  }
  fullTimeWork -= dt;
  return true;
}

// Repeats legs from the object's current place to random points around the anchor, then makes one
// leg home. Entity e is the running leg; its move's callback releases it, and Handle takes a dead
// e to mean that the leg has ended.
bool SegmentAnimPrecessionGo::Handle(float dt) {
  auto& world = World::Get();
  engine::GameObject* o = tr.Get();
  if (!o) {
    if (world.IsAlive(e)) world.Release(e);
    return false;
  }
  if (fullTimeWork > 0.0f) {
    if (!world.IsAlive(e)) {
      onPrecession = true;
      // A leg draws angle, radius and then duration from the shared generator, so reordering these
      // calls changes the outcomes.
      const float angle = Rand::Set.Value() * kTwoPi;
      const float r = Rand::Set.Range(radiusPrecession.x, radiusPrecession.y);
      NewMove(o->transform.localPosition,
              {posAnchor.x + std::cos(angle) * r, posAnchor.y + std::sin(angle) * r, 0.0f});
    }
    fullTimeWork -= dt;
    return true;
  }
  if (world.IsAlive(e)) return true;
  if (onPrecession) {
    // Cleared before the leg starts, so the way home is tried once; if no leg could be started,
    // the next frame puts the object on the anchor directly.
    onPrecession = false;
    NewMove(o->transform.localPosition, posAnchor);
    return true;
  }
  o->transform.localPosition = posAnchor;
  return Finish(callback);
}

void SegmentAnimPrecessionGo::NewMove(Vec3 from, Vec3 to) {
  engine::Layer* l = BuffersLayer();
  engine::GameObject* o = tr.Get();
  if (!l || !o) return;
  auto& world = World::Get();
  // A second entity on the same object: the object's own entity may carry
  // moves of its own layer.
  Entity leg = l->CreateEntity();
  world.Add<engine::ComponentObj>(leg).obj = o->weak_from_this();
  const float time = Rand::Set.Range(timePrecession.x, timePrecession.y);
  // The callback captures the leg and not this record, which may move when the pool grows.
  // Releasing the leg also stops a mover that would otherwise call back every frame.
  if (!U::SetMoveBezierLine(leg, {from, to}, time, true, tween, [leg] { World::Get().Release(leg); })) {
    world.Release(leg);  // the mover is full: try again next frame
    return;
  }
  e = leg;
}

ProcessorBuffers::ProcessorBuffers() { use = this; }

ProcessorBuffers::~ProcessorBuffers() {
  // A newer processor may have taken over the pointer, and it must stay registered.
  if (use == this) use = nullptr;
}

void ProcessorBuffers::Tick() {
  if (!layer) return;
  const float dt = layer->DeltaTime();
  // The order matters to callbacks: a resize started by a finished number count is handled in this
  // same Tick, whereas a number count started by a resize waits for the next one.
  RunPool<SegmentNumAccumulation>(*layer, dt);
  RunPool<SegmentResizeObj>(*layer, dt);
  RunPool<SegmentChangeColor>(*layer, dt);
  RunPool<SegmentChangeColorTxt>(*layer, dt);
  RunPool<SegmentFloatValueChange>(*layer, dt);
  RunPool<SegmentPulsationScaleGo>(*layer, dt);
  RunPool<SegmentAnimPrecessionGo>(*layer, dt);
  RunPool<SegmentProgressBarChange>(*layer, dt);
  RunPool<SegmentValueChange>(*layer, dt);
}

// Lists the same nine types as Tick; a new segment type belongs in both, since records in a pool
// that Tick does not run never advance.
void HelperBuffers::RegisterPools(engine::Layer& layer) {
  layer.Pool<SegmentNumAccumulation>();
  layer.Pool<SegmentResizeObj>();
  layer.Pool<SegmentChangeColor>();
  layer.Pool<SegmentChangeColorTxt>();
  layer.Pool<SegmentFloatValueChange>();
  layer.Pool<SegmentPulsationScaleGo>();
  layer.Pool<SegmentAnimPrecessionGo>();
  layer.Pool<SegmentProgressBarChange>();
  layer.Pool<SegmentValueChange>();
}

uint32_t HelperBuffers::AddResize(engine::GameObject* tr, Vec3 val_to, float timeTo, TypeTween tween,
                                  SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  // Checked before StartTween, so a refused call leaves no tween behind; its callback is dropped
  // without running.
  if (!l || !tr) return 0;
  SegmentResizeObj s{std::move(callback), tr, tr->transform.localScale, val_to, ease::StartTween(tween, timeTo)};
  return l->Pool<SegmentResizeObj>().Add(std::move(s));
}

uint32_t HelperBuffers::AddChangeColor(engine::Sprite* renderer, Color val_to, float timeTo, TypeTween tween,
                                       SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !renderer) return 0;
  SegmentChangeColor s{std::move(callback), renderer, renderer->color, val_to, ease::StartTween(tween, timeTo)};
  return l->Pool<SegmentChangeColor>().Add(std::move(s));
}

uint32_t HelperBuffers::AddChangeColorTxt(engine::TextMesh* text, Color val_to, float timeTo, TypeTween tween,
                                          SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !text) return 0;
  SegmentChangeColorTxt s{std::move(callback), text, text->color, val_to, ease::StartTween(tween, timeTo)};
  return l->Pool<SegmentChangeColorTxt>().Add(std::move(s));
}

uint32_t HelperBuffers::AddNumAccumulation(engine::TextMesh* tmp, float val_from, float val_to, float timeTo,
                                           TypeTween tween, SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !tmp) return 0;
  SegmentNumAccumulation s{std::move(callback), tmp, val_from, val_to, ease::StartTween(tween, timeTo)};
  return l->Pool<SegmentNumAccumulation>().Add(std::move(s));
}

uint32_t HelperBuffers::AddSegmentProgressBarChange(engine::Sprite* imageBar, float valTo, float valMaxBar,
                                                    float timeTo, TypeTween tween, SegmentCallback callback) {
  if (!imageBar) return 0;
  float to;
  // 30 of 120 gives 0.25, and 150 of 120 is cut to 1 below. With a maximum of 0 any positive value
  // counts as full.
  if (valMaxBar != 0.0f) to = valTo / valMaxBar;
  else to = valTo > 0.0f ? 1.0f : 0.0f;
  // NaN fails both comparisons of the clamp and would pass through it.
  if (std::isnan(to)) to = 0.0f;
  to = to < 0.0f ? 0.0f : (to > 1.0f ? 1.0f : to);
  // Without the mark the bar jumps to its level at once, with no record and no callback.
  if (!Check::ExistGlobalMark(TagMarks::onLineProgressBarChange)) {
    imageBar->SetFillAmount(to);
    return 0;
  }
  engine::Layer* l = BuffersLayer();
  if (!l) {
    imageBar->SetFillAmount(to);
    return 0;
  }
  SegmentProgressBarChange s{std::move(callback), imageBar, imageBar->fillAmount, to, ease::StartTween(tween, timeTo)};
  return l->Pool<SegmentProgressBarChange>().Add(std::move(s));
}

uint32_t HelperBuffers::AddSegmentFloatValueChange(MonoFloatValueChange* m, TypeTween tween, SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !m) return 0;
  // Set at once so that a reader before the first Handle sees the start value. From and to are
  // copied into the record, so changing them later leaves this run alone.
  m->deltaFromTo = m->val_from;
  SegmentFloatValueChange s{std::move(callback), m, m->val_from, m->val_to, ease::StartTween(tween, m->timeTo)};
  return l->Pool<SegmentFloatValueChange>().Add(std::move(s));
}

uint32_t HelperBuffers::AddSegmentValueChange(const std::shared_ptr<ValueChange>& v, TypeTween tween,
                                              SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !v) return 0;
  v->deltaCurrent = v->val_from;
  SegmentValueChange s{std::move(callback), v, v->val_from, v->val_to, ease::StartTween(tween, v->timeTo)};
  return l->Pool<SegmentValueChange>().Add(std::move(s));
}

uint32_t HelperBuffers::AddSegmentPulsationScaleGo(engine::GameObject* tr, Vec3 SizeB, float valTime_AtoB,
                                                   float fullTimeWork, TypeTween tween, SegmentCallback callback) {
  engine::Layer* l = BuffersLayer();
  if (!l || !tr) return 0;
  SegmentPulsationScaleGo s;
  s.callback = std::move(callback);
  s.tr = tr;
  s.valA = tr->transform.localScale;
  s.valB = SizeB;
  s.curAB = {s.valA, s.valB};
  s.time_AtoB = valTime_AtoB;
  s.fullTimeWork = fullTimeWork;
  s.tween = tween;
  s.sizePlus = false;
  s.entTween = ease::StartTween(tween, valTime_AtoB);
  return l->Pool<SegmentPulsationScaleGo>().Add(std::move(s));
}

uint32_t HelperBuffers::AddSegmentAnimPrecessionGo(engine::GameObject* tr, bool localMove,
                                                   engine::Vec2 radiusPrecession, engine::Vec2 timePrecession,
                                                   float fullTimeWork, TypeTween tween, SegmentCallback callback) {
  // Legs are local moves around a local anchor, so movement in world space is refused.
  if (!localMove) {
    engine::Log().warn(" только локально двигаются дети ");
    return 0;
  }
  engine::Layer* l = BuffersLayer();
  if (!l || !tr) return 0;
  SegmentAnimPrecessionGo s;
  s.callback = std::move(callback);
  s.tr = tr;
  s.radiusPrecession = radiusPrecession;
  s.timePrecession = timePrecession;
  s.fullTimeWork = fullTimeWork;
  s.tween = tween;
  s.posAnchor = tr->transform.localPosition;
  s.onPrecession = false;
  // An empty leg counts as ended, so the first Handle starts one at once if there is work time.
  s.e = {};
  return l->Pool<SegmentAnimPrecessionGo>().Add(std::move(s));
}
