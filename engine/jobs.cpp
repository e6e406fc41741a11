#include "engine/jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "engine/log.h"

namespace engine {

namespace {
std::atomic<bool> gInline{false};

void RunBatch(const std::function<void(size_t, size_t)>& body, size_t count, size_t batch, size_t index) {
  const size_t begin = index * batch;
  body(begin, std::min(count, begin + batch));
}
}  // namespace

// The worker pool is oneTBB's own (started once, on first use); a job costs one
// task-group and one spawned task, never a thread.
struct JobHandle::State {
  std::function<void(size_t, size_t)> body;
  size_t count = 0;
  size_t batch = 1;
  tbb::task_group group;
  std::atomic<bool> done{false};
  bool waited = false;
};

JobHandle::JobHandle() = default;

JobHandle::JobHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}

JobHandle::JobHandle(JobHandle&& other) noexcept : state_(std::move(other.state_)) {}

namespace {
// Where a handle goes away unwaited there is no caller to rethrow to: log it.
void CompleteQuietly(JobHandle& h) {
  try {
    h.Complete();
  } catch (const std::exception& e) {
    Log().error("job failed: {}", e.what());
  } catch (...) {
    Log().error("job failed");
  }
}
}  // namespace

JobHandle& JobHandle::operator=(JobHandle&& other) noexcept {
  if (this != &other) {
    CompleteQuietly(*this);
    state_ = std::move(other.state_);
  }
  return *this;
}

JobHandle::~JobHandle() { CompleteQuietly(*this); }

void JobHandle::Complete() {
  if (!state_ || state_->waited) return;
  // Marked first: if the body threw, wait() rethrows once and later calls are no-ops.
  state_->waited = true;
  state_->group.wait();
}

bool JobHandle::IsCompleted() const {
  return !state_ || state_->waited || state_->done.load(std::memory_order_acquire);
}

JobHandle ScheduleParallelFor(size_t count, size_t batch, std::function<void(size_t begin, size_t end)> body) {
  if (count == 0 || !body) return {};
  if (batch == 0) batch = 1;
  const size_t batches = (count + batch - 1) / batch;

  if (Jobs::Inline()) {
    for (size_t i = 0; i < batches; ++i) RunBatch(body, count, batch, i);
    return {};
  }

  using State = JobHandle::State;
  auto state = std::make_unique<State>();
  state->body = std::move(body);
  state->count = count;
  state->batch = batch;
  State* s = state.get();
  s->group.run([s, batches] {
    if (batches == 1) {
      RunBatch(s->body, s->count, s->batch, 0);
    } else {
      tbb::parallel_for(size_t{0}, batches, [s](size_t i) { RunBatch(s->body, s->count, s->batch, i); });
    }
    s->done.store(true, std::memory_order_release);
  });
  return JobHandle(std::move(state));
}

void Jobs::SetInline(bool on) { gInline.store(on, std::memory_order_relaxed); }
bool Jobs::Inline() { return gInline.load(std::memory_order_relaxed); }

}  // namespace engine
