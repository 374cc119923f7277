#pragma once
// Internals of the dispatch layer shared by queues, the run loop and timer sources.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/dispatch/queue.h"

namespace platform::dispatch::detail {

class QueueState : public std::enable_shared_from_this<QueueState> {
 public:
  enum class Kind { Serial, Concurrent, Global, Main };
  QueueState(std::string label, Kind kind, int width);

  const std::string label;
  const Kind kind;
  const int width;

  void post(Task task, bool barrier);
  void suspend();
  bool resume();
  bool isSuspended();

  // Main queue only: takes the next task, if any (run by the run loop on the main thread).
  bool popMain(Task* task);
  bool hasMainWork();
  // Waits (real time) until main-queue work arrives, the queue is woken, or the timeout.
  void waitMain(std::chrono::nanoseconds timeout);
  void wakeMain();
  size_t clearForTests();

 private:
  struct Item {
    Task task;
    bool barrier;
  };
  bool runnableLocked() const;
  void workerLoop();
  void spawnLocked();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  int running_ = 0;
  bool barrierRunning_ = false;
  int suspendCount_ = 0;
  int threads_ = 0;
  int idle_ = 0;
  bool woken_ = false;
};

// The queue whose task this thread runs (nullptr outside tasks).
QueueState* currentState();
// Marks the calling thread as running a task of `state` for the scope.
class CurrentScope {
 public:
  explicit CurrentScope(QueueState* state);
  ~CurrentScope();
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  QueueState* previous_;
};

const std::shared_ptr<QueueState>& mainState();

}  // namespace platform::dispatch::detail
