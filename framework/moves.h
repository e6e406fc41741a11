#pragma once
// Moves: a straight eased move, a quadratic Bezier move and keep-distance
// following. A move is a component on the moving entity (which also carries
// engine::ComponentObj, the link to its scene object); each scene layer's mover
// packs its group into a fixed array of 1000 records and runs one worker job per
// frame that works out the positions. The positions land on the objects at the
// mover's next tick, so objects trail their moves by one frame.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/object.h"
#include "engine/view.h"
#include "framework/easing.h"

class MonoMoveBoundsPos;

using Float3x2 = std::array<engine::Vec3, 2>;  // start, end
using Float3x3 = std::array<engine::Vec3, 3>;  // start, control, end

// ---- data ------------------------------------------------------------------

// The straight move's job record.
struct MoveBezierLine {
  Float3x2 posFromTo{};
  bool localMove = false;
  TypeTween typeTween = TypeTween::Linear;
  float distanceFull = 0;
  float observedDistance = 0;
};

// A straight eased move. The fraction of the way is observedDistance /
// distanceFull, and observedDistance grows by timeStep per second, so the
// fraction is elapsed time / timeTo whatever the length.
struct ComponentMoveBezierLine {
  std::function<void()> callBack;
  Float3x2 posFromTo{};
  bool localMove = false;
  TypeTween typeTween = TypeTween::Linear;
  float timeTo = 0;
  float observedDistance = 0;
  float distanceFull = 0;
  float timeStep = 0;

  // Back to the start: observedDistance 0, distanceFull and timeStep anew.
  void SetNewMove();
  MoveBezierLine SetStruct() const;
};

// The curved move, also its job record. param: x duration, y step per second
// (0 until the first job run), z progress, w eased value capped at 1.
struct MoveBezierKromlijn {
  engine::Entity entity;
  Float3x3 posFromMidTo{};
  TypeTween typeTween = TypeTween::Linear;
  engine::Vec4 param;
};

// `move` is the curved mover's to read: while its group stays as packed, the
// mover's slot record runs ahead and `move` is brought up to date only when the
// mover next looks at it.
struct ComponentMoveBezierLineKromlijn {
  std::function<void()> callBack;
  MoveBezierKromlijn move;
};

// The follower's job record.
struct StructMoveKeepingDistance {
  engine::Vec3 posAlphaEnt;  // the leader's world position, sampled each frame
  engine::Vec3 distance;
};

// Sits at `distance` from the leader's object until the leader entity dies.
struct ComponentMoveKeepingDistance {
  std::function<void()> callBack;
  engine::Entity alphaEnt;
  engine::Vec3 distance;
  StructMoveKeepingDistance structMoveKeepingDistance;

  // Samples the leader's world position now and copies the offset.
  void SetStruct();
};

// A transform pack: the entities whose objects were put under one parent.
struct ComponentJobsThreadPackGO {
  std::vector<engine::Entity> ents;
  // True when no listed handle names a live entity.
  bool ThreadPackIsEmpty() const;
};

// Drawing targets of the sprite animator and sprite sequences.
struct ComponentRenderer {
  engine::Ref<engine::Sprite> sourceSr;
  engine::Ref<engine::Sprite> sourceImage;
};

// A general integer slot (the multiplier chips keep their value here).
struct ComponentValue {
  int32_t intValue = 0;
};

// A list of moving objects; slot i belongs to job record i. Held weakly, so a
// destroyed object is simply skipped.
class ArrTransform {
 public:
  using Item = std::weak_ptr<engine::GameObject>;

  explicit ArrTransform(int capacity = 0);
  ArrTransform(const ArrTransform& other);  // capacity = its length + 1
  ArrTransform& operator=(const ArrTransform& other) = default;

  engine::GameObject* operator[](size_t i) const;  // null when gone
  const Item& At(size_t i) const { return source_[i]; }
  void Set(size_t i, Item item) { source_[i] = std::move(item); }
  size_t length = 0;
  size_t Capacity() const { return source_.size(); }

  void Add(engine::GameObject* obj);
  void Add(const std::vector<engine::GameObject*>& objs);
  void Add(const ArrTransform& other);
  bool Has(const engine::GameObject* obj) const;
  bool Remove(const engine::GameObject* obj);
  void RemoveAt(size_t i);
  std::vector<Item> ToArray() const;
  // "len: N | name name ..."
  std::string ToString() const;
  // Enumeration runs from the last element to the first.
  template <class F>
  void ForEachBackwards(F&& f) const {
    for (size_t i = length; i-- > 0;) f(source_[i]);
  }

 private:
  void Grow();
  std::vector<Item> source_;
};

// ---- movers ----------------------------------------------------------------

// What every mover shares: the fixed room, the slot objects, the positions the
// pending job works out and that job's handle.
class MoverBase : public engine::Processor {
 public:
  static constexpr size_t kCapacity = 1000;
  static constexpr size_t kBatch = 32;
  // The cores a mover's job runs on: one worker, taking batches from the back,
  // and the mover's own thread, which at its next tick runs the batches from
  // the front that the worker has not reached and puts each batch's objects
  // in place as soon as the batch is done. More
  // cores cost more in handing batches around than a layer's few microseconds
  // of arithmetic gain.
  static constexpr unsigned kJobCores = 2;

  MoverBase();
  ~MoverBase() override;

  // Moving entities in the group plus those started but not joined yet.
  size_t Count() const { return source.size() + queued_; }
  bool Full() const { return Count() >= kCapacity; }
  void NoteQueued() { ++queued_; }

  // Completes the pending job (its positions land first). Every mover calls it
  // from its own destructor too: the job reads the mover's arrays, which are
  // gone by the time this base's destructor runs.
  void OnDispose();
  // Members that were refused because the mover was full.
  size_t Refused() const { return refused_; }

 protected:
  // The starting of a move is refused past the room: the component goes again.
  template <class C>
  void RefuseOverflow(std::span<const engine::Entity> joined, const char* what);
  // Completes the pending job and puts the objects where it placed them, as
  // long as their entity still carries the move component C. True when there
  // was a job to land: slotHas_ then says which slots still carry C.
  template <class C>
  bool LandPending();
  void ResetQueued() { queued_ = 0; }
  // Binds slot n to the object of entity e.
  void SetSlotObject(size_t n, engine::Entity e);
  // Schedules the frame's job over the packed slots.
  void ScheduleJob(std::function<void(size_t, size_t)> body);

  ArrTransform transforms_{static_cast<int>(kCapacity)};
  // The object of slot i while transforms_ still holds it (checked before use).
  std::vector<engine::GameObject*> objs_;
  uint64_t freedSeen_ = 0;  // engine::GameObject::Freed() when objs_ was last checked
  // The job saw a move that is complete: the next completion pass has work.
  std::atomic<bool> anyFinished_{false};
  bool allPacked_ = false;  // every member has a slot, so the job sees them all
  std::vector<uint8_t> slotHas_;  // set by LandPending
  std::vector<engine::Entity> slotEnts_;  // entity of slot i
  std::vector<engine::Vec3> out_;         // position the job worked out for slot i
  std::vector<uint8_t> outLocal_;         // 1: out_[i] is a local position
  engine::JobHandle jobHandle_;
  size_t packed_ = 0;
  bool changed_ = false;
  bool landed_ = true;  // the pending job's positions are on the objects already
  size_t refused_ = 0;

 private:
  size_t queued_ = 0;
};

// Straight moves. The first kind keeps a finished move in force: every frame it
// rewrites the end position and calls the callback, until the owner removes,
// restarts or releases it. The second kind (the map layer's) calls back once
// and removes the move.
class ProcessorMoveBezierLine : public MoverBase {
 public:
  ProcessorMoveBezierLine();
  ~ProcessorMoveBezierLine() override { OnDispose(); }
  void Tick() override;
  void OnAdd(std::span<const engine::Entity> joined) override;
  void OnRemove(std::span<const engine::Entity> left) override;
  // Called by U::SetMoveBezierLine when it restarts a move of this layer: the
  // next completion pass runs even if the job saw nothing complete.
  void NoteRestarted() { restarted_ = rewrite_ = true; }

 protected:
  bool secondKind_ = false;

 private:
  // The job's records; their observedDistance is stale: the clock of slot i
  // is observed_[i]. The records are written again only when the group
  // changes or a move restarts, the clocks every frame.
  std::vector<MoveBezierLine> nativeMove_;
  std::vector<float> observed_;
  std::vector<ComponentMoveBezierLine*> comps_;  // the component of slot i (valid while unchanged)
  bool restarted_ = false;
  bool rewrite_ = false;  // a move restarted: its record changed
  std::vector<engine::Entity> pass_;  // the completion pass walks a copy
};

class ProcessorMoveBezierLine2 : public ProcessorMoveBezierLine {
 public:
  ProcessorMoveBezierLine2() { secondKind_ = true; }
};

// Curved moves: call back once when the eased value reaches 1.
class ProcessorMoveBezierKromlijn : public MoverBase {
 public:
  ProcessorMoveBezierKromlijn();
  ~ProcessorMoveBezierKromlijn() override { OnDispose(); }
  void Tick() override;
  void OnAdd(std::span<const engine::Entity> joined) override;
  void OnRemove(std::span<const engine::Entity> left) override;

 private:
  // The job's records. Only param changes as a move runs, so it has an array
  // of its own (native_[i].param is stale): the worker writes one small line
  // per four moves, and the rest stays in its cache from frame to frame.
  std::vector<MoveBezierKromlijn> native_;
  std::vector<engine::Vec4> param_;
  std::vector<ComponentMoveBezierLineKromlijn*> comps_;  // the component of slot i (valid while unchanged)
  float delta_ = 0;  // the pending job's frame time
  std::vector<size_t> stale_;  // slots whose record could not be copied back this tick
  void Pack(size_t s);  // slot s's job record from its component
  void ScheduleCurves();
  std::vector<engine::Entity> pass_;
};

// Keep-distance following: one callback when the leader dies.
class ProcessingJobsMoveKeepingDistance : public MoverBase {
 public:
  ProcessingJobsMoveKeepingDistance();
  ~ProcessingJobsMoveKeepingDistance() override { OnDispose(); }
  void Tick() override;
  void OnAdd(std::span<const engine::Entity> joined) override;
  void OnRemove(std::span<const engine::Entity> left) override;

 private:
  std::vector<StructMoveKeepingDistance> nativeKeepingDistance_;
  std::vector<engine::Entity> pass_;
};

// Drops the pack component of every pack whose entities are all gone.
class ProcessorJobsThreadPackGO : public engine::Processor {
 public:
  ProcessorJobsThreadPackGO();
  void Tick() override;
};

// ---- job bodies (plain functions, also used by the benchmarks) ---------------

struct JobMoveBezierLine {
  // Position of a straight move: a finished move (fraction >= 1, or 0 / 0 for a
  // move of no length) is exactly at its end point, whatever the curve does.
  static engine::Vec3 Execute(const MoveBezierLine& r);
};
struct JobMoveBezierLineKromlijn {
  // Advances the record by delta and returns the position on the curve.
  static engine::Vec3 Execute(MoveBezierKromlijn& r, float delta) { return Execute(r, r.param, delta); }
  // The same with the record's param held apart: advances `param` and reads
  // the rest of `path` (its own param is not read).
  static engine::Vec3 Execute(const MoveBezierKromlijn& path, engine::Vec4& param, float delta);
};
struct JobKeepingDistance {
  static engine::Vec3 Execute(const StructMoveKeepingDistance& r) { return r.posAlphaEnt + r.distance; }
};

// ---- starters ----------------------------------------------------------------

struct U {
  // Starts or restarts a straight move on the entity (adds engine::ComponentObj
  // when missing). Returns false, with a log line, when the entity's layer has a
  // straight mover that is already full; nothing changes then.
  static bool SetMoveBezierLine(engine::Entity entity, Float3x2 posFromTo, float timeTo, bool localMove,
                                TypeTween typeTween, std::function<void()> callBack = {});
};

struct UtilsComponent {
  // Starts a curved move. The entity must already carry engine::ComponentObj.
  // Refused (false, log line) when the layer's curved mover is full.
  static bool SetMoveBezierKromlijn(engine::Entity entity, Float3x3 posFromMidTo, float timeTo, TypeTween typeTween,
                                    std::function<void()> callBack = {});
  // A control point on the perpendicular bisector of the chord, multiR times
  // half the chord away, on a side taken from the shared generator.
  static engine::Vec3 CenterSidePos2(engine::Vec3 startPos, engine::Vec3 endPos, float multiR);
  static engine::Vec3 GetSidePos(const Float3x3& posFromMidTo);
};

struct Utils {
  // A random curved path inside the three areas of the holder.
  static Float3x3 GetRandomMoveFloat3x3(const MonoMoveBoundsPos& mono);
};

struct HelperJobs {
  // Puts the objects of `ents` under one new parent object in `layerCore`;
  // returns the pack's entity (empty when the layer has no scene).
  static engine::Entity AddThreadPackGO_Max255child(engine::Layer* layerCore, const std::vector<engine::Entity>& ents);
};
