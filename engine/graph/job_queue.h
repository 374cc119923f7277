#pragma once
// One worker thread running jobs one at a time in the order they were queued. Destruction lets
// a running job finish and drops the queued ones without running them.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace avgraph {

class JobQueue {
 public:
  JobQueue();
  ~JobQueue();
  void enqueue(std::function<void()> job);
  bool onWorkerThread() const { return std::this_thread::get_id() == workerId_; }

  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

 private:
  // Shared with the worker, so a job that destroys its own queue leaves nothing dangling.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::atomic<bool> stop{false};
  };
  static void run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread worker_;
  std::thread::id workerId_;
};

}  // namespace avgraph
