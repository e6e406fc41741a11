#pragma once
// Worker jobs for the per-frame movement and tween arithmetic. A processor
// schedules one parallel-for per frame and completes it at its next tick, so
// the main thread only touches the job's arrays after Complete(). The pool is
// a few workers of our own; the thread that completes a job runs the batches
// nobody has claimed yet, so a job spreads over Jobs::Cores() cores.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace engine {

class JobHandle {
 public:
  struct State;

  JobHandle();  // a default handle stands for a job that is done
  explicit JobHandle(std::unique_ptr<State> state);
  JobHandle(JobHandle&& other) noexcept;
  // Completes the job this handle held before taking the other one, so no job
  // is ever left running unowned.
  JobHandle& operator=(JobHandle&& other) noexcept;
  JobHandle(const JobHandle&) = delete;
  JobHandle& operator=(const JobHandle&) = delete;
  // Waits for the job: a processor torn down mid-frame must not leave workers
  // writing into arrays it is about to free.
  ~JobHandle();

  // Waits until every batch has run. Safe to call any number of times; an
  // exception thrown by the job body is rethrown by the first call only.
  void Complete();
  // Completes the job batch by batch in index order, calling landed(begin, end)
  // on this thread as soon as each batch has run, so the caller puts results in
  // place while later batches still run. Batches nobody has claimed yet this
  // thread runs itself (a job scheduled without landInOrder is completed whole
  // first). False, with nothing called, when there was no job left to complete
  // (a done or inline job: the caller lands everything itself).
  // A failing batch stops the landing; the failure is rethrown at the end.
  bool CompleteEach(const std::function<void(size_t begin, size_t end)>& landed);
  // True once every batch has run (without waiting).
  bool IsCompleted() const;

 private:
  std::unique_ptr<State> state_;
};

// Runs body(begin, end) over [0, count) in batches of `batch` indices (the
// last one may be shorter) on the worker threads. A batch of 0 counts as 1.
// Each batch must touch only its own records. The job runs on at most `cores`
// cores at once (all of Jobs::Cores() by default): a short job is cheaper on
// one core than handed around.
// With landInOrder each batch is marked when it has run, so CompleteEach can
// hand batches over while later ones still run; the workers then take batches
// from the back and the completing thread from the front.
JobHandle ScheduleParallelFor(size_t count, size_t batch, std::function<void(size_t begin, size_t end)> body,
                              unsigned cores = ~0u, bool landInOrder = false);

// An allocator for job arrays that starts them on a cache line, so batches
// whose records fill whole lines never share one with another core's batch.
template <class T>
struct LineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}  // NOLINT: rebinding is implicit
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
  template <class U>
  bool operator==(const LineAllocator<U>&) const { return true; }
};
template <class T>
using JobArray = std::vector<T, LineAllocator<T>>;

struct Jobs {
  // Inline mode runs every job on the calling thread, batch after batch, inside
  // ScheduleParallelFor; the returned handle is already complete. Tests use it
  // to get the same results without worker threads.
  static void SetInline(bool on);
  static bool Inline();
  // The pool's worker threads (started on first use).
  static unsigned Workers();
  // The cores a job spreads over: the workers and the thread completing it.
  static unsigned Cores();
  // Jobs completed on worker threads so far, and the cores that ran at least
  // one batch of them, summed: on a busy machine a job often gets fewer cores
  // than it may use, and the benchmarks divide by the cores it really had.
  struct Usage {
    uint64_t jobs = 0;
    uint64_t cores = 0;
  };
  static Usage Used();
};

}  // namespace engine
