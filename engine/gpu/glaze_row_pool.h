#pragma once
// A small pool of threads that share the rows of one picture: the caller takes a band itself and
// waits for the others, so a pass costs its longest band. One pool per chain; one pass at a time.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class GlazeRowPool {
 public:
  // threads 0: as many as the process may run on (its CPU affinity), at most kMaxThreads.
  explicit GlazeRowPool(int threads = 0);
  ~GlazeRowPool();

  static constexpr int kMaxThreads = 4;
  // The CPUs this process may run on (its affinity mask), at least 1.
  static int affinityCpuCount();

  int threads() const { return int(workers_.size()) + 1; }
  // Calls band(begin, end) over [0, rows) split into one band per thread; returns when all are done.
  void forRows(int rows, const std::function<void(int begin, int end)>& band);

  GlazeRowPool(const GlazeRowPool&) = delete;
  GlazeRowPool& operator=(const GlazeRowPool&) = delete;

 private:
  void work(int index);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, int)>* band_ = nullptr;
  int rows_ = 0;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
};
