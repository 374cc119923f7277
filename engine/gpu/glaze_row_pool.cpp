/*
 * Splits a range of rows between worker threads and the calling thread. forRows publishes the band
 * function and row count under the mutex and bumps a generation counter. Each worker wakes on a
 * new generation, runs its share and counts pending_ down. The caller runs the first share and
 * waits until pending_ reaches zero.
 */
#include "engine/gpu/glaze_row_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

int GlazeRowPool::affinityCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the affinity mask cannot be read, the hardware thread count is used, but never less than 1.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&set));
}

GlazeRowPool::GlazeRowPool(int threads) {
  if (threads <= 0) threads = std::min(kMaxThreads, affinityCpuCount());
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

GlazeRowPool::~GlazeRowPool() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void GlazeRowPool::forRows(int rows, const std::function<void(int, int)>& band) {
  const int n = threads();
  // Fewer than two rows per thread run entirely on the caller; for example, 7 rows on 4 threads
  // form one band.
  if (n == 1 || rows < n * 2) {
    band(0, rows);
    return;
  }
  {
    std::lock_guard guard(mutex_);
    band_ = &band;
    rows_ = rows;
    pending_ = n - 1;
    ++generation_;
  }
  wake_.notify_all();
  band(0, rows / n);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  band_ = nullptr;
}

void GlazeRowPool::work(int index) {
  pthread_setname_np(pthread_self(), "glaze.rows");
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(int, int)>* band;
    int rows;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      band = band_;
      rows = rows_;
    }
    // Worker i takes rows*i/n up to rows*(i+1)/n, so 100 rows on 3 threads split into 0–33, 33–66
    // and 66–100.
    const int n = threads();
    (*band)(rows * index / n, rows * (index + 1) / n);
    {
      std::lock_guard guard(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }
}
