#include "platform/store/store_writer.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/base/run_clock.h"

namespace platform::store {

StoreWriter::StoreWriter(std::mutex& mutex, Steps steps) : mutex_(mutex), steps_(std::move(steps)) {
  // Here, not at the first write: that is asked for under the store's lock, which the main
  // thread takes for every read, and a thread start may wait for the loader. Refused, the first
  // write asks again.
  try {
    thread_ = StartedThread([this] { loop(); });
  } catch (const std::system_error&) {
  }
}

StoreWriter::~StoreWriter() { end(); }

void StoreWriter::askLocked() {
  if (!thread_.joinable()) {
    try {
      thread_ = StartedThread([this] { loop(); });
    } catch (const std::system_error&) {
      // No writer: the changes wait for the next request; a flush says they are not written.
    }
  }
  requested_ = true;
  ++asked_;
  wake_.notify_one();
}

bool StoreWriter::flush(double seconds) {
  std::unique_lock lock(mutex_);
  // Nothing changed since a write that saved, and none under way: the file holds it all.
  if (!steps_.hasChanges() && covered_ == asked_ && lastWriteSaved_) return true;
  askLocked();
  const uint64_t request = asked_;
  // The bound counts only the time this thread could run: a process stopped during the write and
  // continued later still waits its whole bound for it.
  RunDeadline bound(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double, std::milli>(std::max(0.0, std::min(seconds, 86400.0)) * 1000)));
  while (covered_ < request) {
    const int64_t wait = bound.nextWaitMs();
    if (wait <= 0) return false;
    written_.wait_for(lock, std::chrono::milliseconds(wait));
  }
  return lastWriteSaved_;
}

void StoreWriter::setFailureHandler(FailureHandler handler) {
  std::lock_guard lock(mutex_);
  failureHandler_ = std::move(handler);
}

void StoreWriter::end() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void StoreWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return requested_ || ending_; });
    if (!requested_) return;
    // This write covers every request made so far; those made while it runs make the next one.
    requested_ = false;
    const uint64_t covers = asked_;
    steps_.take();
    lock.unlock();
    std::string why;
    const bool saved = steps_.write(&why);
    lock.lock();
    const std::vector<std::string> failed = steps_.settle(saved);
    // The handler hears of the failure before a flush waiting for this write returns.
    if (!failed.empty() && failureHandler_) {
      FailureHandler handler = failureHandler_;
      lock.unlock();
      handler(failed, why);
      lock.lock();
    }
    covered_ = covers;
    lastWriteSaved_ = saved;
    written_.notify_all();
  }
}

}  // namespace platform::store
