#pragma once
// Groups and counting semaphores whose time-outs count on the process clock (with a manual
// clock a time-out ends when virtual time passes it, however long that takes in real time).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/queue.h"

namespace platform::dispatch {

// Waits on `cv` (with `lock` held) until `ready()` or the process clock reaches `deadline`
// (none: no time-out). Returns ready().
bool waitOnClock(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::optional<Nanos> deadline, const std::function<bool()>& ready);

class Semaphore {
 public:
  explicit Semaphore(long value = 0);
  // Returns true when a waiting thread was woken.
  bool signal();
  void wait();
  // True when the semaphore was taken before the time-out.
  bool wait(Nanos timeout);
  template <class Rep, class Period>
  bool wait(std::chrono::duration<Rep, Period> timeout) { return wait(toNanos(timeout)); }
  // Threads blocked in wait() now.
  long waiters();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
  long waiters_ = 0;
  long wakeups_ = 0;
};

// A count of outstanding work with completion callbacks. Copies share one group.
class Group {
 public:
  Group();
  void enter() const;
  // Aborts the process on a leave without its enter.
  void leave() const;
  void wait() const;
  // True when the work finished before the time-out.
  bool wait(Nanos timeout) const;
  template <class Rep, class Period>
  bool wait(std::chrono::duration<Rep, Period> timeout) const { return wait(toNanos(timeout)); }
  // Runs `task` on `queue` once the group is empty (at once, through the queue, when it is).
  void notify(const Queue& queue, Task task) const;
  // Runs `task` on `queue` as part of the group.
  void async(const Queue& queue, Task task) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
