#pragma once
// Lines to standard output (or error) from any thread, written by a thread of their own: whoever
// says a line (the engine's threads, the danmaku link under its delivery lock, the main thread's
// timers) only queues it and never waits for the reader, so a reader that stops reading (a pipe
// nobody drains, a terminal held with Ctrl+S) holds no thread and no lock of the push. The writer
// writes through platform::sayWithoutStalling (one bounded wait an outage of the reader, then
// lines are dropped and counted); lines said while the queue is full are dropped and counted too.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace zvpush {

class LineWriter {
 public:
  explicit LineWriter(int fd, size_t capacity = 1024);
  // Ends the writer thread once it has written or dropped what is queued (each line bounded).
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues `text` (whole lines, ending in '\n'); never waits.
  void say(std::string text);
  // Waits until every line said before the call is written or dropped, at most `bound` of the
  // time this thread could run. False when the bound ran out first.
  bool flush(std::chrono::milliseconds bound);
  // Lines not written whole: those the queue had no room for, and those the reader took none of.
  uint64_t dropped() const;

 private:
  void run();

  const int fd_;
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  uint64_t said_ = 0, handled_ = 0, overflow_ = 0;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace zvpush
