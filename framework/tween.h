#pragma once
// Tweens: each is its own entity carrying a ComponentTween. One processor on
// the root layer advances all of them in a worker job and releases a tween
// entity once its eased value reached 1. A tween has no target or callback:
// owners read the value while the entity lives and treat its end as "done".
//
// Start one with ease::StartTween (or create an entity in the tween layer and
// call ease::SetTween on it); read it with ease::GetTween.
#include <cstddef>
#include <vector>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "framework/easing.h"

// The component on a tween entity. Released entities come back all zero.
struct ComponentTween {
  Twin twin;
};

class ProcessorTween : public engine::Processor {
 public:
  // The job's array has a fixed room; a tween beyond it is refused.
  static constexpr size_t kCapacity = 5000;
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
  // Called by ease::SetTween when it restarts a running tween: the job's last
  // result for it must not overwrite the new start.
  void NoteRestarted(engine::Entity e);

  // The slot array, for tests and benchmarks (touch only between ticks).
  const std::vector<Twin>& Native() const { return nativeTwin_; }

 private:
  // Curves that fall back below 1 after t = 1 would never end by value.
  static bool FallsBack(TypeTween t);
  bool WasRestarted(engine::Entity e) const;

  std::vector<Twin> nativeTwin_;
  JobTweenUpdate jobTweenUpdate_;
  engine::JobHandle jobHandle_;
  size_t packed_ = 0;  // records the pending job runs over
  size_t queued_ = 0;
  bool changed_ = false;
  std::vector<engine::Entity> restarted_;
};
