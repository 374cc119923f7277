/*
 * One background thread drains a bounded queue of lines to fd_, while say() only enqueues, or
 * drops and counts when full. said_ counts lines offered and handled_ lines written or dropped, so
 * flush() waits until handled_ reaches the said_ it saw.
 */
#include "demo/zvpush/line_writer.h"

#include "platform/base/log.h"
#include "platform/base/run_clock.h"

namespace zvpush {

// A capacity of zero becomes one.
LineWriter::LineWriter(int fd, size_t capacity) : fd_(fd), capacity_(capacity ? capacity : 1) {
  thread_ = std::thread([this] { run(); });
}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LineWriter::say(std::string text) {
  {
    std::lock_guard lock(mutex_);
    ++said_;
    if (queue_.size() >= capacity_) {
      ++overflow_;
      // A dropped line counts as handled, so flush() does not wait for it.
      ++handled_;
      return;
    }
    queue_.push_back(std::move(text));
  }
  changed_.notify_all();
}

bool LineWriter::flush(std::chrono::milliseconds bound) {
  platform::RunDeadline deadline(bound);
  std::unique_lock lock(mutex_);
  const uint64_t target = said_;
  while (handled_ < target) {
    const int64_t wait = deadline.nextWaitMs();
    if (wait <= 0) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(wait));
  }
  return true;
}

uint64_t LineWriter::dropped() const {
  std::lock_guard lock(mutex_);
  return overflow_ + platform::readerStalls(fd_).dropped;
}

void LineWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    // Empty here means ending_ is set; queued lines are all written first.
    if (queue_.empty()) return;
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    // The write, and its wait for room, under no lock.
    lock.unlock();
    platform::sayWithoutStalling(fd_, text);
    lock.lock();
    ++handled_;
    changed_.notify_all();
  }
}

}  // namespace zvpush
