#include "engine/routine.h"

#include <exception>

#include "engine/log.h"

namespace engine {

void detail::RoutineState::Destroy() {
  if (handle) {
    auto h = handle;
    handle = nullptr;
    until = nullptr;
    if (ownsOther && other && other->running) {
      other->running = false;
      if (!other->executing) other->Destroy();
    }
    other.reset();
    h.destroy();
  }
}

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log().error("routine ended by exception: {}", e.what());
  } catch (...) {
    Log().error("routine ended by an unknown exception");
  }
}

void RoutineHandle::Stop() {
  if (!state_ || !state_->running) return;
  state_->running = false;
  // A routine that stops itself is destroyed by the runner once it has suspended.
  if (!state_->executing) state_->Destroy();
}

std::suspend_always Routine::promise_type::await_transform(Routine&& sub) {
  auto st = sub.Release();
  state->wait = detail::WaitKind::Routine;
  state->ownsOther = true;
  if (st && state->runner) state->other = state->runner->StartState(std::move(st)).State();
  return {};
}

RoutineHandle RoutineRunner::Start(Routine routine) { return StartState(routine.Release()); }

RoutineHandle RoutineRunner::StartState(std::shared_ptr<detail::RoutineState> st) {
  if (!st) return {};
  st->runner = this;
  list_.push_back(st);
  return RoutineHandle(st);
}

void RoutineRunner::Step(double dt) {
  stepping_ = true;
  const size_t n = list_.size();
  bool anyDone = false;
  for (size_t i = 0; i < n; ++i) {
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
        st->seconds -= dt;
        resume = st->seconds <= 1e-6;
        break;
      case detail::WaitKind::Until:
        resume = st->until();
        break;
      case detail::WaitKind::Routine:
        resume = !st->other || !st->other->running;
        break;
    }
    if (!resume || !st->running) continue;
    st->until = nullptr;
    st->other.reset();
    st->ownsOther = false;
    st->executing = true;
    st->handle.resume();
    st->executing = false;
    if (!st->running || st->handle.done()) {
      st->running = false;
      st->Destroy();
      anyDone = true;
    }
  }
  if (anyDone) {
    std::erase_if(list_, [](const auto& s) { return !s->running; });
  }
  stepping_ = false;
}

void RoutineRunner::Clear() {
  // Move the list out first: destroying a frame may start or stop other routines.
  auto list = std::move(list_);
  list_.clear();
  for (auto& st : list) {
    st->running = false;
    if (!st->executing) st->Destroy();
  }
}

}  // namespace engine

