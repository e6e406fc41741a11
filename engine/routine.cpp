/*
 * Advances cooperative routines one pass at a time: Step walks the runner's list in start order,
 * tests what each routine waits for, and resumes its coroutine or runs its plain callback. Ending
 * has two stages: End marks the state as finished and notifies whoever waits on it, then Destroy
 * frees the coroutine frame, which must not happen while that frame is executing. The list and the
 * asleep flags are parallel arrays, and each state's slot is its index in both until it leaves the
 * list.
 */
#include "engine/routine.h"

#include <exception>

#include "engine/log.h"

namespace engine {

namespace {

void LogEndedBy(std::exception_ptr ex) {
  try {
    std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    Log().error("routine ended by exception: {}", e.what());
  } catch (...) {
    Log().error("routine ended by an unknown exception");
  }
}

}  // namespace

// Clearing running first makes a repeated or nested call return at once, so the end flag is raised
// a single time. The frame is left alone; callers run Destroy when the routine is not executing.
void detail::RoutineState::End() {
  if (!running) return;
  running = false;
  // A listed routine's runner is alive (it holds the routine); an unlisted one's may not be.
  if (slot != kNoSlot) runner->Wake(slot);  // so the pass drops it
  if (waiter) {
    if (waiter->slot != kNoSlot) waiter->runner->Wake(waiter->slot);
    waiter = nullptr;
  }
  if (endFlags) {
    endFlags->Raise(endIndex);
    endFlags.reset();
  }
}

void detail::RoutineState::Destroy() {
  if (other) {
    if (other->waiter == this) other->waiter = nullptr;
    // A sub-routine handed over in await_transform belongs to its parent, so it ends with it. One
    // that is not owned keeps running.
    if (ownsOther && other->running) {
      other->End();
      if (!other->executing) other->Destroy();
    }
    other.reset();
  }
  ownsOther = false;
  until = nullptr;
  then = nullptr;
  if (handle) {
    auto h = handle;
    // Cleared before destroy(), since destructors in the frame may come back into this function.
    handle = nullptr;
    h.destroy();
  }
}

// Returning normally takes the coroutine to its final suspend point, so Step sees done() and the
// other routines carry on.
void Routine::promise_type::unhandled_exception() { LogEndedBy(std::current_exception()); }

void RoutineHandle::Stop() {
  if (!state_ || !state_->running) return;
  state_->End();
  // A routine that stops itself is destroyed by the runner once it has suspended.
  if (!state_->executing) state_->Destroy();
}

// A routine holds one flag target: repeating the same pair succeeds, a different pair is refused.
// False for an ended routine means its end will not be signalled.
bool RoutineHandle::Watch(const std::shared_ptr<EndFlags>& flags, uint32_t index) const {
  if (!state_ || !state_->running) return false;
  detail::RoutineState& st = *state_;
  if (st.endFlags && (st.endFlags != flags || st.endIndex != index)) return false;
  st.endFlags = flags;
  st.endIndex = index;
  return true;
}

std::suspend_always Routine::promise_type::await_transform(Routine&& sub) {
  auto st = sub.Release();
  state->wait = detail::WaitKind::Routine;
  state->ownsOther = true;
  // The sub joins the end of the list, behind its parent. With no sub, other stays null and the
  // parent resumes on the next pass.
  if (st && state->runner) state->other = state->runner->StartState(std::move(st)).State();
  return {};
}

RoutineHandle RoutineRunner::Start(Routine routine) { return StartState(routine.Release()); }

RoutineHandle RoutineRunner::StartState(std::shared_ptr<detail::RoutineState> st) {
  if (!st) return {};
  st->runner = this;
  st->slot = static_cast<uint32_t>(list_.size());
  list_.push_back(st);
  asleep_.push_back(0);
  return RoutineHandle(std::move(st));
}

RoutineHandle RoutineRunner::StartPoll(std::function<bool()> until, std::function<void()> then) {
  auto st = std::make_shared<detail::RoutineState>();
  st->wait = detail::WaitKind::Poll;
  st->until = std::move(until);
  st->then = std::move(then);
  return StartState(std::move(st));
}

RoutineHandle RoutineRunner::StartCount(int passes, std::function<void()> then) {
  auto st = std::make_shared<detail::RoutineState>();
  st->wait = detail::WaitKind::Count;
  // With 3, the count goes 2, 1, 0 and the action runs on the third pass; zero or less acts like
  // 1.
  st->frames = passes < 1 ? 1 : passes;
  st->then = std::move(then);
  return StartState(std::move(st));
}

void RoutineRunner::Step(double dt) {
  stepping_ = true;
  // Routines started during this pass land beyond n and get their first step on the next one.
  const size_t n = list_.size();
  bool anyDone = false;
  // The bound also holds if a step clears the runner (its layer went away).
  for (size_t i = 0; i < n && i < list_.size(); ++i) {
    if (asleep_[i]) continue;
    detail::RoutineState* st = list_[i].get();
    if (!st->running) {
      anyDone = true;
      continue;
    }
    bool resume = false;
    switch (st->wait) {
      case detail::WaitKind::Start:
      case detail::WaitKind::Frame:
        resume = true;
        break;
      case detail::WaitKind::Seconds:
        // A 0.5 s wait with dt 0.2 goes 0.3, 0.1, -0.1 and resumes on the third pass. The small
        // tolerance keeps rounding residue from costing an extra pass.
        st->seconds -= dt;
        resume = st->seconds <= 1e-6;
        break;
      case detail::WaitKind::Until:
        resume = st->until();
        break;
      case detail::WaitKind::Routine:
        resume = !st->other || !st->other->running;
        break;
      case detail::WaitKind::Poll:
      case detail::WaitKind::Count: {
        // No frame to resume: the wait and its action run here, as the
        // coroutine they replace would have run them.
        st->executing = true;
        try {
          bool over = st->wait == detail::WaitKind::Count ? --st->frames <= 0 : st->until();
          // The action runs before End, so a waiter or flag sees its effects.
          if (over && st->then) st->then();
          if (over) st->End();
        } catch (...) {
          LogEndedBy(std::current_exception());
          st->End();
        }
        st->executing = false;
        if (!st->running) {
          st->Destroy();
          anyDone = true;
        }
        continue;
      }
    }
    if (!resume || !st->running) continue;
    // The old wait is cleared before resuming because the body sets up its next one during
    // resume().
    st->until = nullptr;
    if (st->other) {
      if (st->other->waiter == st) st->other->waiter = nullptr;
      st->other.reset();
    }
    st->ownsOther = false;
    st->executing = true;
    st->handle.resume();
    st->executing = false;
    if (!st->running || st->handle.done()) {
      st->End();
      st->Destroy();
      anyDone = true;
      continue;
    }
    // Waiting on a routine that still runs: sleep until its end wakes us, if
    // nobody else sleeps on it already.
    if (st->wait == detail::WaitKind::Routine && st->other && st->other->running && !st->other->waiter) {
      st->other->waiter = st;
      asleep_[i] = 1;
    }
  }
  // Closing the gaps waits until the loop is over, so slots stay valid during it. With B ended in
  // A, B, C, C moves to slot 1, and its asleep flag and slot must follow or Wake would hit the
  // wrong entry.
  if (anyDone) {
    size_t w = 0;
    for (size_t r = 0; r < list_.size(); ++r) {
      detail::RoutineState* st = list_[r].get();
      if (!st->running) {
        st->slot = detail::RoutineState::kNoSlot;
        continue;
      }
      if (w != r) {
        list_[w] = std::move(list_[r]);
        asleep_[w] = asleep_[r];
      }
      st->slot = static_cast<uint32_t>(w);
      ++w;
    }
    list_.resize(w);
    asleep_.resize(w);
  }
  stepping_ = false;
}

void RoutineRunner::Clear() {
  // Move the list out first: destroying a frame may start or stop other routines.
  auto list = std::move(list_);
  list_.clear();
  asleep_.clear();
  // All slots are reset before the first End, so no End wakes an index in the emptied arrays.
  for (auto& st : list) st->slot = detail::RoutineState::kNoSlot;
  for (auto& st : list) {
    st->End();
    if (!st->executing) st->Destroy();
  }
}

}  // namespace engine
