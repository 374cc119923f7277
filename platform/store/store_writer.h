#pragma once
// The writer of a store's file: a thread of the store's own, started with the store (not under
// the store's lock, which the main thread takes for every read), so that no caller waits on the
// disk (a rewrite ends in an fsync, seconds under a busy disk). Requests are numbered; a write covers every request made before it began, so those
// asked for while one is under way make one more write, not one each.
//
// The store's own lock covers the writer's state as well as the store's changes: the store asks
// for a write under it, in the same step as the change. The writer holds it to take the changes
// and to settle the outcome, never over the disk. What a write does is the store's: the steps.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/thread_start.h"

namespace platform::store {

class StoreWriter {
 public:
  // The steps of one write, each run on the writer.
  struct Steps {
    // Under the lock: whether the store holds changes no write has taken yet.
    std::function<bool()> hasChanges;
    // Under the lock: takes the changes for the write.
    std::function<void()> take;
    // Without the lock: writes what was taken; false (and *why) when the file keeps what it held.
    std::function<bool(std::string* why)> write;
    // Under the lock, after the write: on failure the taken changes wait for the next write,
    // below those made since, and their keys are returned.
    std::function<std::vector<std::string>(bool saved)> settle;
  };
  // Runs on the writer, without the lock, after a failed write: the keys it carried and the
  // cause.
  using FailureHandler = std::function<void(const std::vector<std::string>& keys, const std::string& why)>;

  // `mutex` is the store's lock; the steps use the store's members.
  StoreWriter(std::mutex& mutex, Steps steps);
  // end().
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Under the store's lock: asks for a write (the writer is started here only if the system
  // refused it before).
  void askLocked();
  // Asks for a write and waits for it at most `seconds`: true when the file holds every change
  // made before the call. Without the store's lock; never from the failure handler.
  bool flush(double seconds);
  void setFailureHandler(FailureHandler handler);
  // Finishes the write asked for and ends the writer: in the store's destructor, while what the
  // steps use is still there. Without the store's lock.
  void end();

 private:
  void loop();

  std::mutex& mutex_;
  const Steps steps_;
  StartedThread thread_;
  std::condition_variable wake_;     // a request, or the end
  std::condition_variable written_;  // a write ended
  bool requested_ = false;           // a write is asked for and has not begun
  bool ending_ = false;
  uint64_t asked_ = 0;               // the last request's number
  uint64_t covered_ = 0;             // the last request the last ended write covered
  bool lastWriteSaved_ = true;
  FailureHandler failureHandler_;
};

}  // namespace platform::store
