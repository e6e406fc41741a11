#include "engine/jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/log.h"

namespace engine {

namespace {
std::atomic<bool> gInline{false};
std::atomic<uint64_t> gJobsDone{0};
std::atomic<uint64_t> gCoresUsed{0};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// A frame's jobs are a few microseconds long: a few busy workers that stay
// awake a little after their last batch beat a big pool that has to be woken
// each frame. A full frame of tweens got no faster beyond four cores.
constexpr unsigned kMaxWorkers = 3;
constexpr unsigned kMaxCores = kMaxWorkers + 1;
// How long an idle worker keeps polling before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

unsigned WorkerCount() {
  const unsigned hw = std::thread::hardware_concurrency();
  if (hw <= 1) return 1;
  return std::min(kMaxWorkers, hw - 1);
}
}  // namespace

// One parallel-for. The batches are cut into one contiguous range per core,
// and each core starts on its own range: a processor's arrays then stay in the
// same core's cache from frame to frame instead of moving between cores. A
// core that is done takes runs of batches from the others' ranges. Each core
// adds what it ran to `finished` once, so the shared counters are touched a
// few times per job rather than once per batch.
// A job landed in order is one range with two ends instead: the thread that
// completes it claims from the front, in the order it lands them, and the
// workers claim from the back. That thread then never waits behind a worker
// that took its batches, and a late or slow worker holds up only the few
// batches it claimed.
struct JobHandle::State {
  struct alignas(64) Range {
    std::atomic<size_t> next{0};
    size_t end = 0;
  };
  std::function<void(size_t, size_t)> body;
  size_t count = 0;
  size_t batch = 1;
  size_t batches = 0;
  size_t share = 1;  // a claim takes at most this many batches
  unsigned cores = 1;
  std::atomic<unsigned> joined{0};  // cores running it now, at most `cores`
  std::atomic<unsigned> used{0};    // cores that ran at least one batch
  Range ranges[kMaxCores];
  // Per batch, for a job landed in order: it has run. A line each, so a core
  // marking its batch does not take the line from the one waiting on the next.
  struct alignas(64) Mark {
    std::atomic<uint8_t> done{0};
  };
  std::unique_ptr<Mark[]> done;
  // For a job landed in order: the unclaimed batches, front << 32 | back.
  alignas(64) std::atomic<uint64_t> ends{0};
  alignas(64) std::atomic<size_t> finished{0};
  int slot = -1;  // the pool slot offering it to the workers
  std::atomic<bool> failed{false};
  std::exception_ptr error;  // the first failure, written by whoever set `failed`
  bool waited = false;

  void Split() {
    ends.store(uint64_t{batches}, std::memory_order_relaxed);
    for (unsigned c = 0; c < cores; ++c) {
      ranges[c].next.store(batches * c / cores, std::memory_order_relaxed);
      ranges[c].end = batches * (c + 1) / cores;
    }
  }
  bool Unclaimed() const {
    if (done) {
      const uint64_t e = ends.load(std::memory_order_relaxed);
      return (e >> 32) < (e & 0xffffffffu);
    }
    for (unsigned c = 0; c < cores; ++c)
      if (ranges[c].next.load(std::memory_order_relaxed) < ranges[c].end) return true;
    return false;
  }
  // Runs batches from core `home`'s range, then from the others', until none
  // is left unclaimed; adds what it ran to `finished`. False when the job
  // has all the cores it may use.
  bool RunSome(unsigned home) {
    // The thread completing a job landed in order is always one of its cores.
    const unsigned workers = done ? cores - 1 : cores;
    if (joined.fetch_add(1, std::memory_order_acq_rel) >= workers) {
      joined.fetch_sub(1, std::memory_order_relaxed);
      return false;
    }
    size_t ran = 0;
    if (done) {
      size_t first = 0, last = 0;
      while (Claim(false, first, last))
        for (size_t i = first; i < last; ++i, ++ran) RunBatch(i);
    } else {
      for (unsigned k = 0; k < cores; ++k) ran += RunRange(ranges[(home + k) % cores]);
    }
    joined.fetch_sub(1, std::memory_order_relaxed);
    Credit(ran);
    return true;
  }
  // One core's share of the job is in: it counts as a core used if it ran any.
  void Credit(size_t ran) {
    if (!ran) return;
    used.fetch_add(1, std::memory_order_relaxed);
    finished.fetch_add(ran, std::memory_order_acq_rel);
  }
  // Claims a run of unclaimed batches [first, last) of a job landed in order,
  // from the back or (only ever the completing thread) from the front. Smaller
  // claims towards the middle, so neither end holds the last batches for long.
  bool Claim(bool front, size_t& first, size_t& last) {
    uint64_t e = ends.load(std::memory_order_relaxed);
    for (;;) {
      const size_t f = e >> 32, b = e & 0xffffffffu;
      if (f >= b) return false;
      const size_t take = std::max<size_t>(1, std::min(share, (b - f) / 2));
      const uint64_t next = front ? (uint64_t{f + take} << 32) | b : (uint64_t{f} << 32) | (b - take);
      if (ends.compare_exchange_weak(e, next, std::memory_order_relaxed)) {
        first = front ? f : b - take;
        last = front ? f + take : b;
        return true;
      }
    }
  }
  // The completing thread runs every batch still unclaimed, from the front.
  size_t RunFront() {
    size_t ran = 0, first = 0, last = 0;
    while (Claim(true, first, last))
      for (size_t i = first; i < last; ++i, ++ran) RunBatch(i);
    return ran;
  }
  size_t RunRange(Range& r) {
    size_t ran = 0;
    size_t at = r.next.load(std::memory_order_relaxed);
    while (at < r.end) {
      // Smaller claims towards the end, so a late claimant never holds the tail.
      const size_t take = std::max<size_t>(1, std::min(share, (r.end - at) / 2));
      if (!r.next.compare_exchange_weak(at, at + take, std::memory_order_relaxed)) continue;
      for (size_t i = at; i < at + take; ++i) RunBatch(i);
      ran += take;
      at = r.next.load(std::memory_order_relaxed);
    }
    return ran;
  }
  void RunBatch(size_t i) {
    if (!failed.load(std::memory_order_relaxed)) {
      const size_t begin = i * batch;
      try {
        body(begin, std::min(count, begin + batch));
      } catch (...) {
        if (!failed.exchange(true)) error = std::current_exception();
      }
    }
    if (done) done[i].done.store(1, std::memory_order_release);
  }
  bool Done() const { return finished.load(std::memory_order_acquire) == batches; }
};

namespace {

using State = JobHandle::State;

class Pool {
 public:
  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  explicit Pool() : workers_(WorkerCount()) {
    threads_.reserve(workers_);
    // Worker i is core i + 1 of every job; core 0 is the thread completing it.
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this, i] { Work(i + 1); });
  }
  ~Pool() {
    stop_.store(true);
    epoch_.fetch_add(1);
    epoch_.notify_all();
    for (auto& t : threads_) t.join();
  }

  unsigned Workers() const { return workers_; }

  // Offers the job to the workers; false when every slot is taken, and then
  // the thread completing the job runs all of it.
  bool Post(State* s) {
    for (size_t i = 0; i < kSlots; ++i) {
      State* none = nullptr;
      if (slots_[i].job.compare_exchange_strong(none, s)) {
        s->slot = static_cast<int>(i);
        // Sequentially consistent with the sleeper's count and wait below, so
        // a worker going to sleep either sees this job or is woken for it.
        epoch_.fetch_add(1);
        if (sleepers_.load() > 0) epoch_.notify_all();
        return true;
      }
    }
    return false;
  }

  // After this no worker touches the job again.
  void Withdraw(State* s) {
    if (s->slot < 0) return;
    Slot& slot = slots_[s->slot];
    slot.job.store(nullptr);
    for (int k = 0; slot.users.load() != 0; ++k) (k < 4096) ? CpuRelax() : std::this_thread::yield();
    s->slot = -1;
  }

 private:
  // A worker counts itself in a slot before it reads the job there, and the
  // job is only freed once the slot is empty and nobody is counted in it.
  struct alignas(64) Slot {
    std::atomic<State*> job{nullptr};
    std::atomic<int> users{0};
  };
  static constexpr size_t kSlots = 32;

  bool RunAny(unsigned core) {
    bool ran = false;
    for (Slot& slot : slots_) {
      if (!slot.job.load(std::memory_order_relaxed)) continue;
      slot.users.fetch_add(1);
      State* s = slot.job.load();
      if (s && s->Unclaimed()) ran |= s->RunSome(core);
      slot.users.fetch_sub(1, std::memory_order_release);
    }
    return ran;
  }

  void Work(unsigned core) {
    for (;;) {
      const uint32_t seen = epoch_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_relaxed)) return;
      if (RunAny(core)) continue;
      // Nothing to do: poll a little (the next job of the frame is usually
      // close), then sleep until something is posted.
      const auto until = std::chrono::steady_clock::now() + kSpin;
      bool posted = false;
      while (!posted) {
        for (int k = 0; k < 64 && !posted; ++k) {
          CpuRelax();
          posted = epoch_.load(std::memory_order_acquire) != seen;
        }
        if (std::chrono::steady_clock::now() >= until) break;
      }
      if (posted) continue;
      sleepers_.fetch_add(1);
      epoch_.wait(seen);
      sleepers_.fetch_sub(1);
    }
  }

  const unsigned workers_;
  std::vector<std::thread> threads_;
  Slot slots_[kSlots];
  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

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
  // Marked first: a failure is rethrown once and later calls are no-ops.
  state_->waited = true;
  State& s = *state_;
  // The caller is one of the job's cores: it runs what the workers have not
  // claimed yet (unless the job has all the cores it may use already).
  if (s.done) {
    s.Credit(s.RunFront());
  } else {
    s.RunSome(0);
  }
  // A worker holds at most a short run of batches: wait for it busily, but
  // give the core away if it was pre-empted.
  for (int k = 0; !s.Done(); ++k) (k < 4096) ? CpuRelax() : std::this_thread::yield();
  Pool::Get().Withdraw(&s);
  gJobsDone.fetch_add(1, std::memory_order_relaxed);
  gCoresUsed.fetch_add(s.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (s.failed.load(std::memory_order_acquire)) std::rethrow_exception(s.error);
}

bool JobHandle::CompleteEach(const std::function<void(size_t, size_t)>& landed) {
  if (!state_ || state_->waited) return false;
  State& s = *state_;
  if (!s.done) {
    // Scheduled without marks: done as a whole, then landed in order.
    Complete();
    for (size_t begin = 0; begin < s.count; begin += s.batch) landed(begin, std::min(s.count, begin + s.batch));
    return true;
  }
  s.waited = true;
  // In index order: this thread claims batches from the front as it comes to
  // them (the front is then always batch i) and lands each as soon as it has
  // run; a batch a worker claimed from the back it waits for.
  size_t ran = 0, mine = 0;  // this thread has claimed the batches before `mine`
  size_t i = 0;
  for (; i < s.batches; ++i) {
    size_t first = 0, last = 0;
    if (i >= mine && s.Claim(true, first, last)) mine = last;
    if (i < mine) {
      s.RunBatch(i);
      ++ran;
    } else {
      for (int k = 0; !s.done[i].done.load(std::memory_order_acquire); ++k)
        (k < 4096) ? CpuRelax() : std::this_thread::yield();
    }
    if (s.failed.load(std::memory_order_acquire)) break;
    const size_t begin = i * s.batch;
    landed(begin, std::min(s.count, begin + s.batch));
  }
  // Stopped early by a failure: what is left of this thread's claim, and what
  // nobody claimed, only needs marking done.
  for (size_t k = i + 1; k < mine; ++k, ++ran) s.RunBatch(k);
  s.Credit(ran + s.RunFront());
  for (int k = 0; !s.Done(); ++k) (k < 4096) ? CpuRelax() : std::this_thread::yield();
  Pool::Get().Withdraw(&s);
  gJobsDone.fetch_add(1, std::memory_order_relaxed);
  gCoresUsed.fetch_add(s.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (s.failed.load(std::memory_order_acquire)) std::rethrow_exception(s.error);
  return true;
}

bool JobHandle::IsCompleted() const { return !state_ || state_->waited || state_->Done(); }

JobHandle ScheduleParallelFor(size_t count, size_t batch, std::function<void(size_t begin, size_t end)> body,
                              unsigned cores, bool landInOrder) {
  if (count == 0 || !body) return {};
  if (batch == 0) batch = 1;
  const size_t batches = (count + batch - 1) / batch;

  if (Jobs::Inline()) {
    for (size_t i = 0; i < batches; ++i) {
      const size_t begin = i * batch;
      body(begin, std::min(count, begin + batch));
    }
    return {};
  }

  auto state = std::make_unique<State>();
  state->body = std::move(body);
  state->count = count;
  state->batch = batch;
  state->batches = batches;
  state->cores = std::clamp(cores, 1u, Jobs::Cores());
  // A few claims per range: enough to even out, few enough to stay off the counters.
  state->share = std::max<size_t>(1, batches / (4 * state->cores));
  if (landInOrder) state->done = std::make_unique<State::Mark[]>(batches);
  state->Split();
  Pool::Get().Post(state.get());
  return JobHandle(std::move(state));
}

void Jobs::SetInline(bool on) { gInline.store(on, std::memory_order_relaxed); }
bool Jobs::Inline() { return gInline.load(std::memory_order_relaxed); }
unsigned Jobs::Workers() { return Pool::Get().Workers(); }
unsigned Jobs::Cores() { return Workers() + 1; }
Jobs::Usage Jobs::Used() {
  return {gJobsDone.load(std::memory_order_relaxed), gCoresUsed.load(std::memory_order_relaxed)};
}

}  // namespace engine
