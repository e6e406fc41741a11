#include "framework/moves.h"

#include <cmath>
#include <limits>

#include "engine/log.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "framework/view_holders.h"

using engine::Entity;
using engine::Vec3;
using engine::World;

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;

bool SameHandle(Entity a, Entity b) { return a.id == b.id && a.gen == b.gen; }

std::weak_ptr<engine::GameObject> ObjWeak(Entity e) {
  auto& w = World::Get();
  if (!w.Has<engine::ComponentObj>(e)) return {};
  return w.GetComp<engine::ComponentObj>(e).obj;
}
}  // namespace

// ---- data ------------------------------------------------------------------

void ComponentMoveBezierLine::SetNewMove() {
  observedDistance = 0;
  const float dx = posFromTo[0].x - posFromTo[1].x;
  const float dy = posFromTo[0].y - posFromTo[1].y;
  distanceFull = std::sqrt(dx * dx + dy * dy);
  // A move of no length is complete at once; one of no duration too (an
  // infinite step), without the 0 / 0 that would never compare as done.
  if (distanceFull == 0.0f) timeStep = 0.0f;
  else if (timeTo > 0.0f) timeStep = distanceFull / timeTo;
  else timeStep = std::numeric_limits<float>::infinity();
}

MoveBezierLine ComponentMoveBezierLine::SetStruct() const {
  return MoveBezierLine{posFromTo, localMove, typeTween, distanceFull, observedDistance};
}

void ComponentMoveKeepingDistance::SetStruct() {
  if (engine::GameObject* leader = engine::ObjectOf(alphaEnt)) structMoveKeepingDistance.posAlphaEnt = leader->Position();
  structMoveKeepingDistance.distance = distance;
}

bool ComponentJobsThreadPackGO::ThreadPackIsEmpty() const {
  auto& w = World::Get();
  for (Entity e : ents)
    if (e.id > 0 && w.IsAlive(e)) return false;
  return true;
}

// ---- ArrTransform ------------------------------------------------------------

ArrTransform::ArrTransform(int capacity) : source_(capacity > 0 ? static_cast<size_t>(capacity) : 5u) {}

ArrTransform::ArrTransform(const ArrTransform& other) : length(other.length), source_(other.length + 1) {
  for (size_t i = 0; i < other.length; ++i) source_[i] = other.source_[i];
}

engine::GameObject* ArrTransform::operator[](size_t i) const {
  if (i >= length) return nullptr;
  auto p = source_[i].lock();
  return p && !p->Destroyed() ? p.get() : nullptr;
}

void ArrTransform::Grow() { source_.resize(source_.empty() ? 5 : source_.size() * 2); }

void ArrTransform::Add(engine::GameObject* obj) {
  if (length == source_.size()) Grow();
  source_[length++] = obj ? obj->weak_from_this() : Item{};
}

void ArrTransform::Add(const std::vector<engine::GameObject*>& objs) {
  for (auto* o : objs) Add(o);
}

void ArrTransform::Add(const ArrTransform& other) {
  for (size_t i = 0; i < other.length; ++i) {
    if (length == source_.size()) Grow();
    source_[length++] = other.source_[i];
  }
}

bool ArrTransform::Has(const engine::GameObject* obj) const {
  for (size_t i = 0; i < length; ++i)
    if (source_[i].lock().get() == obj) return true;
  return false;
}

bool ArrTransform::Remove(const engine::GameObject* obj) {
  for (size_t i = 0; i < length; ++i) {
    if (source_[i].lock().get() == obj) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

void ArrTransform::RemoveAt(size_t i) {
  if (i >= length) return;
  for (size_t k = i + 1; k < length; ++k) source_[k - 1] = std::move(source_[k]);
  source_[--length].reset();
}

std::vector<ArrTransform::Item> ArrTransform::ToArray() const {
  if (source_.empty()) return {};
  return std::vector<Item>(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(length));
}

std::string ArrTransform::ToString() const {
  std::string s = "len: " + std::to_string(length) + " |";
  for (size_t i = 0; i < length; ++i) {
    auto p = source_[i].lock();
    s += " " + (p ? p->name : std::string("null"));
  }
  return s;
}

// ---- movers ------------------------------------------------------------------

MoverBase::MoverBase()
    : objs_(kCapacity), slotHas_(kCapacity), slotEnts_(kCapacity), out_(kCapacity), outLocal_(kCapacity) {
  Require<engine::ComponentObj>();
}

MoverBase::~MoverBase() { OnDispose(); }

void MoverBase::OnDispose() { jobHandle_.Complete(); }

template <class C>
void MoverBase::RefuseOverflow(std::span<const Entity> joined, const char* what) {
  changed_ = true;
  if (source.size() <= kCapacity) return;
  size_t over = source.size() - kCapacity;
  engine::Log().warn("{}: {} moves over the limit of {} refused", what, over, kCapacity);
  for (size_t k = joined.size(); k-- > 0 && over > 0; --over) {
    World::Get().Remove<C>(joined[k]);
    ++refused_;
  }
}

template <class C>
bool MoverBase::LandPending() {
  if (landed_) {
    jobHandle_.Complete();
    return false;
  }
  landed_ = true;
  auto& w = World::Get();
  // A member that left since the job was scheduled marked the group changed;
  // until then every slot's entity still carries the move.
  const bool check = changed_;
  // Objects are freed on this thread only. While no object at all has been
  // freed since the slots' pointers were last checked, each is still good;
  // otherwise a pointer is good while the list's reference has not expired,
  // and one that has is dropped for good.
  const uint64_t freed = engine::GameObject::Freed();
  const bool recheck = freed != freedSeen_;
  const auto land = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      // A move removed or released since it was scheduled no longer owns its object.
      slotHas_[i] = !check || w.Has<C>(slotEnts_[i]);
      if (slotHas_[i]) {
        engine::GameObject* obj = objs_[i];
        if (obj && recheck && (i >= transforms_.length || transforms_.At(i).expired())) obj = objs_[i] = nullptr;
        if (obj && !obj->Destroyed()) {
          if (outLocal_[i]) obj->transform.localPosition = out_[i];
          else obj->SetPosition(out_[i]);
        }
      }
    }
  };
  // Each batch lands as soon as it is done, while the worker runs the next.
  if (!jobHandle_.CompleteEach(land)) land(0, packed_);
  // When moves left, the slots they held went unchecked: look again next time.
  if (!check) freedSeen_ = freed;
  return true;
}

void MoverBase::SetSlotObject(size_t n, Entity e) {
  std::weak_ptr<engine::GameObject> weak = ObjWeak(e);
  objs_[n] = weak.lock().get();
  transforms_.Set(n, std::move(weak));
}

void MoverBase::ScheduleJob(std::function<void(size_t, size_t)> body) {
  jobHandle_ = engine::ScheduleParallelFor(packed_, kBatch, std::move(body), kJobCores, true);
  landed_ = false;
}

// Straight moves.

ProcessorMoveBezierLine::ProcessorMoveBezierLine() : nativeMove_(kCapacity), observed_(kCapacity), comps_(kCapacity) {
  Require<ComponentMoveBezierLine>();
}

void ProcessorMoveBezierLine::OnAdd(std::span<const Entity> joined) {
  auto& w = World::Get();
  // Last joined first, as the moves were started.
  for (size_t k = joined.size(); k-- > 0;)
    if (w.Has<ComponentMoveBezierLine>(joined[k])) w.GetComp<ComponentMoveBezierLine>(joined[k]).SetNewMove();
  RefuseOverflow<ComponentMoveBezierLine>(joined, secondKind_ ? "ProcessorMoveBezierLine2" : "ProcessorMoveBezierLine");
}

void ProcessorMoveBezierLine::OnRemove(std::span<const Entity>) { changed_ = true; }

void ProcessorMoveBezierLine::Tick() {
  LandPending<ComponentMoveBezierLine>();
  ResetQueued();
  if (source.empty()) return;
  auto& w = World::Get();
  const float dt = layer ? layer->DeltaTime() : 0.0f;

  // Completion pass. Callbacks may restart, remove or release: walk a copy and
  // call a copy of the callback (a restart replaces the stored one). It has
  // nothing to do unless the job saw a complete move, or the group or a move
  // changed since the job was scheduled.
  const bool sawComplete = anyFinished_.exchange(false, std::memory_order_relaxed);
  if (sawComplete || changed_ || restarted_ || !allPacked_) pass_.assign(source.begin(), source.end());
  else pass_.clear();
  restarted_ = false;
  for (Entity e : pass_) {
    if (!w.Has<ComponentMoveBezierLine>(e)) continue;
    auto& c = w.GetComp<ComponentMoveBezierLine>(e);
    if (c.observedDistance < c.distanceFull) continue;  // NaN counts as done
    if (secondKind_) {
      std::function<void()> cb = std::move(c.callBack);
      c.callBack = nullptr;
      if (cb) cb();
      w.Remove<ComponentMoveBezierLine>(e);
    } else if (c.callBack) {
      std::function<void()> cb = c.callBack;
      cb();
    }
  }
  FlushJoins();

  if (changed_) {
    size_t n = 0;
    for (Entity e : source) {
      auto& c = w.GetComp<ComponentMoveBezierLine>(e);
      if (secondKind_ && !c.callBack) continue;
      if (n == kCapacity) break;
      c.observedDistance += c.timeStep * dt;
      nativeMove_[n] = c.SetStruct();
      observed_[n] = c.observedDistance;
      slotEnts_[n] = e;
      comps_[n] = &c;
      SetSlotObject(n, e);
      outLocal_[n] = c.localMove ? 1 : 0;
      ++n;
    }
    packed_ = n;
    transforms_.length = n;
    allPacked_ = n == source.size();
    changed_ = false;
  } else {
    // The group is as packed: the slots' components are where they were.
    // Unless a move restarted, only the clocks go to the job, so the records
    // the worker read last frame stay in its cache.
    for (size_t k = 0; k < packed_; ++k) {
      auto& c = *comps_[k];
      c.observedDistance += c.timeStep * dt;
      observed_[k] = c.observedDistance;
      if (rewrite_) {
        nativeMove_[k] = c.SetStruct();
        outLocal_[k] = c.localMove ? 1 : 0;
      }
    }
  }
  rewrite_ = false;
  if (packed_ == 0) return;
  ScheduleJob([this](size_t b, size_t e) {
    const MoveBezierLine* nm = nativeMove_.data();
    const float* observed = observed_.data();
    Vec3* out = out_.data();
    bool complete = false;
    for (size_t i = b; i < e; ++i) {
      MoveBezierLine r = nm[i];
      r.observedDistance = observed[i];
      out[i] = JobMoveBezierLine::Execute(r);
      complete |= !(r.observedDistance < r.distanceFull);  // as the completion pass reads it
    }
    if (complete && !anyFinished_.load(std::memory_order_relaxed)) anyFinished_.store(true, std::memory_order_relaxed);
  });
}

Vec3 JobMoveBezierLine::Execute(const MoveBezierLine& r) {
  const float t = ease::EaseClamped(r.typeTween, r.observedDistance / r.distanceFull);
  const Vec3 a = r.posFromTo[0], b = r.posFromTo[1];
  if (t == 1.0f) return b;  // exactly the end point, never a rounding off it
  const float s = 1.0f - t;
  return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t};
}

// Curved moves.

ProcessorMoveBezierKromlijn::ProcessorMoveBezierKromlijn() : native_(kCapacity), param_(kCapacity), comps_(kCapacity) {
  Require<ComponentMoveBezierLineKromlijn>();
}

void ProcessorMoveBezierKromlijn::OnAdd(std::span<const Entity> joined) {
  RefuseOverflow<ComponentMoveBezierLineKromlijn>(joined, "ProcessorMoveBezierKromlijn");
}

void ProcessorMoveBezierKromlijn::OnRemove(std::span<const Entity>) { changed_ = true; }

void ProcessorMoveBezierKromlijn::Tick() {
  auto& w = World::Get();
  const bool landed = LandPending<ComponentMoveBezierLineKromlijn>();
  ResetQueued();
  // While the group stays as packed, the slots' records are the moves' truth
  // and the components fall behind: only this processor reads them, so they
  // are brought up to date just before it does (the completion pass and a
  // new packing), not every frame.
  const bool sawComplete = anyFinished_.exchange(false, std::memory_order_relaxed);
  const bool look = sawComplete || changed_ || !allPacked_;
  stale_.clear();
  if (look || !landed) {
    // A component lives where its entity id puts it, so slot s's is comps_[s]
    // while the entity carries one.
    for (size_t s = 0; s < packed_; ++s) {
      const MoveBezierKromlijn& r = native_[s];
      const Entity e = slotEnts_[s];
      const bool has = landed ? slotHas_[s] != 0 : w.Has<ComponentMoveBezierLineKromlijn>(e);
      if (has && SameHandle(r.entity, e)) {
        auto& c = *comps_[s];
        if (SameHandle(c.move.entity, e)) {
          c.move = r;
          c.move.param = param_[s];
          continue;
        }
      }
      stale_.push_back(s);
    }
  }
  if (source.empty()) return;
  // The completion pass has nothing to do unless the job saw a move reach its
  // end or the group changed.
  if (look) pass_.assign(source.begin(), source.end());
  else pass_.clear();
  for (Entity e : pass_) {
    if (!w.Has<ComponentMoveBezierLineKromlijn>(e)) continue;
    auto& c = w.GetComp<ComponentMoveBezierLineKromlijn>(e);
    if (c.move.param.w < 1.0f) continue;
    // Zero the finished move before the callback, so a move the callback starts
    // on the same entity survives.
    c.move = MoveBezierKromlijn{};
    std::function<void()> cb = c.callBack;
    if (cb) cb();
    // Not ended by its owner: drop the move rather than fly to the origin.
    if (w.Has<ComponentMoveBezierLineKromlijn>(e) && w.GetComp<ComponentMoveBezierLineKromlijn>(e).move.entity.Empty())
      w.Remove<ComponentMoveBezierLineKromlijn>(e);
  }
  FlushJoins();

  if (pass_.empty() && !changed_) {
    // Nothing completed and the group is as packed.
    for (size_t s : stale_) Pack(s);
    ScheduleCurves();
    return;
  }
  size_t n = 0;
  for (Entity e : source) {
    if (n == kCapacity) break;
    if (changed_) {
      comps_[n] = &w.GetComp<ComponentMoveBezierLineKromlijn>(e);
      SetSlotObject(n, e);
    }
    Pack(n);
    slotEnts_[n] = e;
    outLocal_[n] = 0;
    ++n;
  }
  for (size_t s = n; s < packed_; ++s) {
    native_[s] = MoveBezierKromlijn{};
    param_[s] = {};
  }
  packed_ = n;
  transforms_.length = n;
  allPacked_ = n == source.size();
  changed_ = false;
  ScheduleCurves();
}

void ProcessorMoveBezierKromlijn::Pack(size_t s) {
  native_[s] = comps_[s]->move;
  param_[s] = native_[s].param;
}

void ProcessorMoveBezierKromlijn::ScheduleCurves() {
  if (packed_ == 0) return;
  delta_ = layer ? layer->DeltaTime() : 0.0f;
  ScheduleJob([this](size_t b, size_t e) {
    const MoveBezierKromlijn* nm = native_.data();
    engine::Vec4* param = param_.data();
    Vec3* out = out_.data();
    bool complete = false;
    for (size_t i = b; i < e; ++i) {
      out[i] = JobMoveBezierLineKromlijn::Execute(nm[i], param[i], delta_);
      complete |= !(param[i].w < 1.0f);  // as the completion pass reads it
    }
    if (complete && !anyFinished_.load(std::memory_order_relaxed)) anyFinished_.store(true, std::memory_order_relaxed);
  });
}

Vec3 JobMoveBezierLineKromlijn::Execute(const MoveBezierKromlijn& r, engine::Vec4& param, float delta) {
  const float duration = param.x;
  float step = param.y;
  if (step == 0.0f) step = duration > 0.0f ? 1.0f / duration : std::numeric_limits<float>::infinity();
  float progress = param.z + delta * step;
  if (std::isnan(progress)) progress = 1.0f;  // no duration and no frame time: done
  const float w = ease::TweenValue(r.typeTween, progress);
  param = {duration, step, progress, w};
  const float s = 1.0f - w;
  const Vec3 a = r.posFromMidTo[0], m = r.posFromMidTo[1], b = r.posFromMidTo[2];
  if (w == 1.0f) return b;
  return {a.x * s * s + m.x * 2.0f * w * s + b.x * w * w, a.y * s * s + m.y * 2.0f * w * s + b.y * w * w,
          a.z * s * s + m.z * 2.0f * w * s + b.z * w * w};
}

// Keep-distance following.

ProcessingJobsMoveKeepingDistance::ProcessingJobsMoveKeepingDistance() : nativeKeepingDistance_(kCapacity) {
  Require<ComponentMoveKeepingDistance>();
}

void ProcessingJobsMoveKeepingDistance::OnAdd(std::span<const Entity> joined) {
  auto& w = World::Get();
  for (Entity e : joined)
    if (w.Has<ComponentMoveKeepingDistance>(e)) w.GetComp<ComponentMoveKeepingDistance>(e).SetStruct();
  RefuseOverflow<ComponentMoveKeepingDistance>(joined, "ProcessingJobsMoveKeepingDistance");
}

void ProcessingJobsMoveKeepingDistance::OnRemove(std::span<const Entity>) { changed_ = true; }

void ProcessingJobsMoveKeepingDistance::Tick() {
  LandPending<ComponentMoveKeepingDistance>();
  ResetQueued();
  if (source.empty()) return;
  auto& w = World::Get();

  pass_.assign(source.begin(), source.end());
  for (Entity e : pass_) {
    if (!w.Has<ComponentMoveKeepingDistance>(e)) continue;
    auto& c = w.GetComp<ComponentMoveKeepingDistance>(e);
    if (w.IsAlive(c.alphaEnt)) continue;
    std::function<void()> cb = std::move(c.callBack);
    w.Remove<ComponentMoveKeepingDistance>(e);  // before the callback, which may follow anew
    if (cb) cb();
  }
  FlushJoins();

  size_t n = 0;
  for (Entity e : source) {
    if (n == kCapacity) break;
    auto& c = w.GetComp<ComponentMoveKeepingDistance>(e);
    c.SetStruct();
    nativeKeepingDistance_[n] = c.structMoveKeepingDistance;
    slotEnts_[n] = e;
    if (changed_) SetSlotObject(n, e);
    outLocal_[n] = 0;
    ++n;
  }
  packed_ = n;
  transforms_.length = n;
  changed_ = false;
  if (packed_ == 0) return;
  StructMoveKeepingDistance* nm = nativeKeepingDistance_.data();
  Vec3* out = out_.data();
  ScheduleJob([nm, out](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) out[i] = JobKeepingDistance::Execute(nm[i]);
  });
}

// Transform packs.

ProcessorJobsThreadPackGO::ProcessorJobsThreadPackGO() { Require<ComponentJobsThreadPackGO>(); }

void ProcessorJobsThreadPackGO::Tick() {
  auto& w = World::Get();
  std::vector<Entity> packs(source.begin(), source.end());
  for (Entity e : packs)
    if (w.Has<ComponentJobsThreadPackGO>(e) && w.GetComp<ComponentJobsThreadPackGO>(e).ThreadPackIsEmpty())
      w.Remove<ComponentJobsThreadPackGO>(e);
}

// ---- starters ----------------------------------------------------------------

bool U::SetMoveBezierLine(Entity entity, Float3x2 posFromTo, float timeTo, bool localMove, TypeTween typeTween,
                          std::function<void()> callBack) {
  auto& w = World::Get();
  if (!w.IsAlive(entity)) {
    engine::Log().warn("straight move on a dead entity ignored");
    return false;
  }
  const bool had = w.Has<ComponentMoveBezierLine>(entity);
  engine::Layer* l = w.LayerOf(entity);
  ProcessorMoveBezierLine* p = l ? l->FindProcessor<ProcessorMoveBezierLine>() : nullptr;
  if (!had && p && p->Full()) {
    engine::Log().warn("straight move refused: {} moves in layer '{}', the limit", MoverBase::kCapacity, l->Name());
    return false;
  }
  if (!w.Has<engine::ComponentObj>(entity)) w.Add<engine::ComponentObj>(entity);
  auto& c = w.Add<ComponentMoveBezierLine>(entity);
  c.callBack = std::move(callBack);
  c.posFromTo = posFromTo;
  c.localMove = localMove;
  c.typeTween = typeTween;
  c.timeTo = timeTo;
  c.SetNewMove();
  if (!had && p) p->NoteQueued();
  // A restart may be complete at once (no length): the completion pass must look.
  if (had && l)
    for (const auto& q : l->Processors())
      if (auto* m = dynamic_cast<ProcessorMoveBezierLine*>(q.get())) m->NoteRestarted();
  return true;
}

bool UtilsComponent::SetMoveBezierKromlijn(Entity entity, Float3x3 posFromMidTo, float timeTo, TypeTween typeTween,
                                           std::function<void()> callBack) {
  auto& w = World::Get();
  if (!w.IsAlive(entity)) {
    engine::Log().warn("curved move on a dead entity ignored");
    return false;
  }
  const bool had = w.Has<ComponentMoveBezierLineKromlijn>(entity);
  engine::Layer* l = w.LayerOf(entity);
  ProcessorMoveBezierKromlijn* p = l ? l->FindProcessor<ProcessorMoveBezierKromlijn>() : nullptr;
  if (!had && p && p->Full()) {
    engine::Log().warn("curved move refused: {} moves in layer '{}', the limit", MoverBase::kCapacity, l->Name());
    return false;
  }
  auto& c = w.Add<ComponentMoveBezierLineKromlijn>(entity);
  c.callBack = std::move(callBack);
  c.move.entity = entity;
  c.move.posFromMidTo = posFromMidTo;
  c.move.typeTween = typeTween;
  c.move.param = {timeTo, 0, 0, 0};
  if (!had && p) p->NoteQueued();
  return true;
}

Vec3 UtilsComponent::CenterSidePos2(Vec3 startPos, Vec3 endPos, float multiR) {
  const float mx = (startPos.x + endPos.x) * 0.5f;
  const float my = (startPos.y + endPos.y) * 0.5f;
  const float vx = (endPos.x - mx) * multiR;
  const float vy = (endPos.y - my) * multiR;
  const float a = (Rand::Set.state & 1u) ? kHalfPi : kThreeHalfPi;
  Rand::Set.NextRaw();
  const float c = std::cos(a), s = std::sin(a);
  return {mx + vx * c - vy * s, my + vx * s + vy * c, startPos.z};
}

Vec3 UtilsComponent::GetSidePos(const Float3x3& posFromMidTo) {
  return CenterSidePos2(posFromMidTo[0], posFromMidTo[2], 1.0f);
}

Float3x3 Utils::GetRandomMoveFloat3x3(const MonoMoveBoundsPos& mono) {
  Float3x3 r{};
  const engine::Rect areas[3] = {mono.Area(0), mono.Area(1), mono.Area(2)};
  for (int k = 0; k < 3; ++k) {
    const engine::Rect& b = areas[k];
    const float x = Rand::Set.Range(b.x, b.x + b.w);
    const float y = Rand::Set.Range(b.y, b.y + b.h);
    r[static_cast<size_t>(k)] = {x, y, 0};
  }
  return r;
}

Entity HelperJobs::AddThreadPackGO_Max255child(engine::Layer* layerCore, const std::vector<Entity>& ents) {
  if (!layerCore || !layerCore->GetScene()) {
    engine::Log().error("transform pack needs a loaded layer");
    return {};
  }
  auto& sm = engine::SceneManager::Get();
  engine::GameObject* pack = engine::Assets::Exists("templates", "JobsThreadPackGO")
                                 ? sm.Instantiate("JobsThreadPackGO", layerCore, {0, 0, 0})
                                 : sm.CreateEmpty("JobsThreadPackGO", layerCore, {0, 0, 0});
  if (!pack) return {};
  Entity e = engine::EntityOf(pack);
  World::Get().Add<ComponentJobsThreadPackGO>(e).ents = ents;
  for (Entity child : ents)
    if (engine::GameObject* o = engine::ObjectOf(child)) o->SetParent(pack, true);
  return e;
}
