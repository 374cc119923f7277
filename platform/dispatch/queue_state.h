#pragma once
// Internals of the dispatch layer shared by queues, the run loop and timer sources.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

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
  // Starts `count` workers reserved under the lock (threads_ counted), after it was let go: a
  // thread start may wait for the loader, and whoever posts here must not wait behind it. Inside
  // a DeferredWorkerStarts scope they are started when the scope ends instead.
  void startWorkers(int count);
  // Counts the workers the queued tasks want beside the idle ones (under the lock); their starts
  // follow with startWorkers().
  int reserveWorkersLocked();
  // Starts the workers the queue's tasks still want (a start the system refused, asked again).
  void resumeWorkers();
  friend class DeferredWorkerStarts;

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

// While one lives on a thread, the worker starts that posts on it ask for wait until run() (or
// its end): a poster holding a lock of its own (the scheduler firing what is due) starts them
// once it let go of it.
class DeferredWorkerStarts {
 public:
  DeferredWorkerStarts();
  ~DeferredWorkerStarts();
  DeferredWorkerStarts(const DeferredWorkerStarts&) = delete;
  DeferredWorkerStarts& operator=(const DeferredWorkerStarts&) = delete;
  // Ends the deferral and starts what was asked for meanwhile.
  void run();

 private:
  friend class QueueState;
  std::vector<std::shared_ptr<QueueState>> asked_;
  DeferredWorkerStarts* previous_;
  bool ended_ = false;
};

}  // namespace platform::dispatch::detail
