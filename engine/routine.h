#pragma once
// Routines: C++20 coroutines stepped once per frame by their layer's runner.
// A routine may wait one frame, some seconds of its layer's scaled time, a
// predicate, or another routine's end. Starting one never runs any of it inside
// the call; its first step comes at the runner's next pass.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class RoutineRunner;

// Raised by watched routines when they end, so a processor can leave an actor
// alone until something it waits on has changed instead of polling each routine.
struct EndFlags {
  std::vector<uint8_t> raised;  // by the index given to RoutineHandle::Watch
  void Raise(uint32_t i) {
    if (i < raised.size()) raised[i] = 1;
  }
};

namespace detail {
// Poll and Count have no coroutine frame: the runner checks them in place.
enum class WaitKind : uint8_t { Start, Frame, Seconds, Until, Routine, Poll, Count };
struct RoutineState {
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  std::coroutine_handle<> handle;
  RoutineRunner* runner = nullptr;
  uint32_t slot = kNoSlot;  // place in the runner's list while listed
  WaitKind wait = WaitKind::Start;
  bool running = true;
  bool executing = false;
  bool ownsOther = false;  // `other` is a sub-routine: it stops with this one
  int32_t frames = 0;      // Count: passes left
  double seconds = 0;
  std::function<bool()> until;
  std::function<void()> then;  // Poll and Count: run once the wait is over
  std::shared_ptr<RoutineState> other;
  RoutineState* waiter = nullptr;  // the one routine asleep on this one's end
  std::shared_ptr<EndFlags> endFlags;
  uint32_t endIndex = 0;
  // Marks the routine over and tells whoever sleeps on its end.
  void End();
  void Destroy();
  ~RoutineState() { Destroy(); }
};
}  // namespace detail

// Tells whether a routine still runs, stops it, and can be awaited for its end.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const { return state_ && state_->running; }
  // Ends the routine without running anything more of it.
  void Stop();
  const std::shared_ptr<detail::RoutineState>& State() const { return state_; }
  // Raises flags->raised[index] when the routine ends. False when it has ended
  // already or another watcher holds it (the caller must then keep polling).
  bool Watch(const std::shared_ptr<EndFlags>& flags, uint32_t index) const;

 private:
  std::shared_ptr<detail::RoutineState> state_;
};

struct NextFrame {};
struct WaitSeconds {
  double seconds;
};
// Not an aggregate on purpose: this compiler (GCC 12) destroys an aggregate
// temporary of a co_await expression twice. A lambda temporary there meets the
// same fate, so a predicate that captures anything with a destructor (a Ref,
// a string, a shared_ptr) must be named before the co_await.
struct WaitUntil {
  WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}  // NOLINT: implicit on purpose
  std::function<bool()> predicate;
};

class Routine {
 public:
  struct promise_type {
    // The frame never owns its state (that would be a cycle); the Routine, the
    // runner and the handles do.
    std::shared_ptr<detail::RoutineState> owner = std::make_shared<detail::RoutineState>();
    detail::RoutineState* state = owner.get();
    Routine get_return_object() {
      state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Routine(std::move(owner));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(NextFrame) {
      state->wait = detail::WaitKind::Frame;
      return {};
    }
    std::suspend_always await_transform(WaitSeconds w) {
      state->wait = detail::WaitKind::Seconds;
      state->seconds = w.seconds;
      return {};
    }
    std::suspend_always await_transform(WaitUntil w) {
      state->wait = detail::WaitKind::Until;
      state->until = std::move(w.predicate);
      return {};
    }
    std::suspend_always await_transform(const RoutineHandle& h) {
      state->wait = detail::WaitKind::Routine;
      state->other = h.State();
      return {};
    }
    // A sub-routine: started on this routine's runner, awaited, and stopped
    // together with this routine when it is cut short.
    std::suspend_always await_transform(Routine&& sub);
  };

  Routine() = default;
  Routine(Routine&&) noexcept = default;
  Routine& operator=(Routine&&) noexcept = default;
  Routine(const Routine&) = delete;
  bool Valid() const { return state_ != nullptr; }
  std::shared_ptr<detail::RoutineState> Release() { return std::move(state_); }

 private:
  explicit Routine(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::RoutineState> state_;
};

class RoutineRunner {
 public:
  ~RoutineRunner() { Clear(); }
  RoutineHandle Start(Routine routine);
  RoutineHandle StartState(std::shared_ptr<detail::RoutineState> st);
  // Waits without a coroutine frame: `until` is asked at every pass from the
  // next one; once true, `then` runs and the wait ends.
  RoutineHandle StartPoll(std::function<bool()> until, std::function<void()> then = {});
  // Runs `then` at the `passes`-th pass from the next one (the first when below one).
  RoutineHandle StartCount(int passes, std::function<void()> then);
  // One pass: steps every routine started before the pass whose wait is over.
  void Step(double dt);
  // Ends every routine without running their next steps (the layer goes away).
  void Clear();
  size_t Count() const { return list_.size(); }

 private:
  friend struct detail::RoutineState;
  void Wake(uint32_t slot) {
    if (slot < asleep_.size()) asleep_[slot] = 0;
  }
  std::vector<std::shared_ptr<detail::RoutineState>> list_;
  // Beside list_: 1 while the routine waits on another routine's end and that
  // routine has not ended; the pass skips it without reading its state.
  std::vector<uint8_t> asleep_;
  bool stepping_ = false;
};

}  // namespace engine
