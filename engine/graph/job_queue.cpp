/*
 * Runs queued jobs one at a time on a single worker thread. The worker and the queue share a
 * State, so the worker can still reach the mutex and the stop flag after the queue object is gone.
 */
#include "engine/graph/job_queue.h"

namespace avgraph {

JobQueue::JobQueue() : state_(std::make_shared<State>()) {
  worker_ = std::thread(run, state_);
  workerId_ = worker_.get_id();
}

JobQueue::~JobQueue() {
  // The queued jobs are moved out under the lock and destroyed only when the destructor returns,
  // outside the lock, so they never run.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> l(state_->mutex);
    state_->stop = true;
    dropped.swap(state_->jobs);
  }
  state_->wake.notify_all();
  if (worker_.joinable()) {
    // When a job destroys its own queue, joining from the worker would wait on itself. The worker
    // is detached instead; it keeps State alive and returns at its next stop check.
    if (onWorkerThread()) worker_.detach();
    else worker_.join();
  }
}

void JobQueue::enqueue(std::function<void()> job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> l(state_->mutex);
    if (state_->stop) return;
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
}

void JobQueue::run(std::shared_ptr<State> state) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> l(state->mutex);
      state->wake.wait(l, [&] { return state->stop.load() || !state->jobs.empty(); });
      // Stop is tested before the queue, so no job starts once stop is set.
      if (state->stop) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    job();
  }
}

}  // namespace avgraph
