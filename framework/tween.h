#pragma once
// Tweens: each is its own entity carrying a ComponentTween. One processor on
// the root layer advances all of them in a worker job and releases a tween
// entity once its eased value reached 1. A tween has no target or callback:
// owners read the value while the entity lives and treat its end as "done".
//
// Start one with ease::StartTween (or create an entity in the tween layer and
// call ease::SetTween on it); read it with ease::GetTween.
//
// The running records live in the processor's two slot arrays, not in the
// components: owners read the front array while the frame's job writes the
// next step into the back one, and the tick swaps them. So a frame costs the
// job and no per-tween copying; the group is only re-packed when it changes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "framework/easing.h"

class ProcessorTween;

// The component on a tween entity. Released entities come back all zero.
struct ComponentTween {
  Twin twin;  // the tween as set; its running record is the processor's slot
  ProcessorTween* owner = nullptr;  // the processor whose slot holds it; none until packed
  uint32_t slot = 0;
};

class ProcessorTween : public engine::Processor {
 public:
  // The job's array has a fixed room; a tween beyond it is refused.
  static constexpr size_t kCapacity = 5000;
  // The cores the frame's job runs on: a full load is a few tens of
  // microseconds on one core, and past two cores the handing out of batches
  // and the waiting for the last one eat what a further core gains.
  static constexpr unsigned kJobCores = 2;
  static inline ProcessorTween* use = nullptr;

  ProcessorTween();
  ~ProcessorTween() override;

  void Tick() override;
  void OnAdd(std::span<const engine::Entity> joined) override;
  void OnRemove(std::span<const engine::Entity> left) override;

  // Completes the pending job and frees nothing else; the array lives as long
  // as the processor.
  void OnDispose();

  // Tweens in the group plus those set but not joined yet.
  size_t Count() const { return source.size() + queued_; }
  bool Full() const { return Count() >= kCapacity; }
  // Called by ease::SetTween for a tween that will join at the next tick.
  void NoteQueued() { ++queued_; }
  // Called by ease::SetTween when it restarted a tween this processor holds
  // (the component is unlinked from its slot already): re-pack at the next tick.
  void NoteRestarted() { changed_ = true; }

  // The running record of a tween: its slot while the component is linked to
  // one, else the component's own record (set but not packed, or restarted).
  Twin Live(const ComponentTween& c, engine::Entity e) const;

  // Slots in use; between ticks slot i holds the record Slot(i).
  size_t Packed() const { return packed_; }
  Twin Slot(size_t i) const { return {keys_[i].entity, keys_[i].typeTween, front_[i]}; }

  // Whether a tween with this record is over (TweenOver).
  static bool Done(const Twin& t) { return TweenOver(t.typeTween, t.param); }

 private:
  void Repack();

  // Slot i is keys_[i] with clock front_[i]; the job steps the clocks into
  // back_. Each pair swaps: the clocks every frame, the keys at a re-pack.
  engine::JobArray<TwinKey> keysA_, keysB_;
  engine::JobArray<engine::Vec4> clocksA_, clocksB_;
  TwinKey* keys_ = nullptr;
  TwinKey* keysBack_ = nullptr;
  engine::Vec4* front_ = nullptr;  // this frame's clocks, read by owners
  engine::Vec4* back_ = nullptr;   // the pending job's output
  engine::JobHandle jobHandle_;
  bool pending_ = false;              // a job is writing back_: swap at the next tick
  std::atomic<bool> anyDone_{false};  // the job saw a record that is over
  bool strays_ = false;               // a member's record names another entity
  bool sweep_ = false;                // a member joined with a record that is over
  float delta_ = 0;                   // the pending job's frame time
  size_t packed_ = 0;                 // slots in use
  size_t queued_ = 0;
  bool changed_ = false;
};
