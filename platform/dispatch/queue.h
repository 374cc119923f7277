#pragma once
// Work queues. A serial queue runs one task at a time in submission order on a thread of
// its own; a concurrent queue runs tasks side by side (barrier tasks alone); the global
// queues are concurrent pools by priority; the main queue is run by the main thread's run
// loop (RunLoop::main()). Delays count on the process clock (clock.h).
//
// A Queue is a cheap shared handle; pending and delayed work keeps its queue alive.

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

using Task = std::function<void()>;

enum class Priority : long { High = 2, Default = 0, Low = -2, Background = -32768 };

namespace detail {
class QueueState;
}

class Queue {
 public:
  Queue() = default;  // no queue
  static Queue serial(std::string label = {});
  static Queue concurrent(std::string label = {});

  // The queue whose task the calling thread runs; the main queue on the main thread
  // outside other queues' tasks; no queue on other threads.
  static Queue current();
  static std::string currentLabel();

  explicit operator bool() const { return state_ != nullptr; }
  bool operator==(const Queue& other) const { return state_ == other.state_; }
  bool operator!=(const Queue& other) const { return state_ != other.state_; }

  const std::string& label() const;
  bool isSerial() const;
  bool isMain() const;
  bool isGlobal() const;
  // True when the calling thread runs a task of this queue.
  bool isCurrent() const;

  void async(Task task) const;
  // Runs the task and waits for it. On the queue the caller is running on this would wait
  // for itself: for a serial queue, the main queue and a barrier it aborts the process with a
  // message; a plain task on a concurrent queue runs inline.
  void sync(const Task& task) const;
  // Like sync, but runs inline when the caller already runs on this queue.
  void runSync(const Task& task) const;
  // Runs the task on this queue once the delay has passed on the process clock. A delay of
  // zero (or less) still goes through the queue: the task never runs inside the call.
  void after(Nanos delay, Task task) const;
  template <class Rep, class Period>
  void after(std::chrono::duration<Rep, Period> delay, Task task) const {
    after(toNanos(delay), std::move(task));
  }
  // On a concurrent queue the task waits for the tasks before it and runs alone; on a serial
  // or global queue it is a plain task.
  void barrierAsync(Task task) const;
  void barrierSync(const Task& task) const;

  // Suspension stops the queue from starting tasks (running ones finish). Counted: each
  // suspend needs one resume. resume() of a queue that is not suspended does nothing and
  // returns false.
  void suspend() const;
  bool resume() const;
  bool isSuspended() const;

  const std::shared_ptr<detail::QueueState>& state() const { return state_; }
  explicit Queue(std::shared_ptr<detail::QueueState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::QueueState> state_;
};

Queue mainQueue();
Queue globalQueue(Priority priority = Priority::Default);
// By the numeric priority (2 high, 0 default, -2 low, -32768 background); others map to the
// nearest level.
Queue globalQueue(long priority);

// The main thread is the thread that started the process.
bool isMainThread();

// Aborts the process with the message on standard error (for misuse that would deadlock).
[[noreturn]] void fatal(const char* message);

}  // namespace platform::dispatch
