/*
 * Runs tasks on queues. Each Queue shares a QueueState that holds a FIFO of items, a mutex and
 * condition variable, and counts of reserved threads, idle and running workers and suspensions.
 * Posting either wakes an idle worker or reserves a slot and starts a detached worker, which takes
 * runnable items until it has been idle for three seconds. The main queue gets no workers: the
 * main thread drains it through popMain, hasMainWork, waitMain and wakeMain. A thread-local
 * pointer names the queue whose task is running, for current(), isCurrent() and sync's self-wait
 * check.
 */
#include "platform/dispatch/queue.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/base/log.h"
#include "platform/base/thread_start.h"
#include "platform/dispatch/queue_state.h"
#include "platform/dispatch/scheduler.h"

namespace platform::dispatch {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gMainThread = std::this_thread::get_id();

thread_local detail::QueueState* tCurrent = nullptr;

// Idle workers end after this long; the next task starts a new one.
constexpr auto kIdleTimeout = std::chrono::seconds(3);
constexpr int kConcurrentWidth = 32;

}  // namespace

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "fatal: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

bool isMainThread() { return std::this_thread::get_id() == gMainThread; }

namespace detail {

QueueState* currentState() { return tCurrent; }

CurrentScope::CurrentScope(QueueState* state) : previous_(tCurrent) { tCurrent = state; }
CurrentScope::~CurrentScope() { tCurrent = previous_; }

QueueState::QueueState(std::string l, Kind k, int w) : label(std::move(l)), kind(k), width(w) {}

// A barrier at the front waits until every running task has ended and then runs alone, and items
// behind it wait too, since only the front is taken. With width 32, 3 tasks running and a barrier
// in front, nothing is runnable until running_ is 0.
bool QueueState::runnableLocked() const {
  if (suspendCount_ > 0 || items_.empty() || barrierRunning_) return false;
  if (items_.front().barrier) return running_ == 0;
  return running_ < width;
}

namespace {
thread_local DeferredWorkerStarts* tDeferred = nullptr;
// How long a queue whose worker the system refused waits before it asks again.
constexpr auto kRefusedStartRetry = std::chrono::milliseconds(100);
}  // namespace

DeferredWorkerStarts::DeferredWorkerStarts() : previous_(tDeferred) { tDeferred = this; }

DeferredWorkerStarts::~DeferredWorkerStarts() { run(); }

// Unlinks itself and marks itself ended first, so the starts below go straight to the system or to
// an outer deferral, and a second call does nothing. Each entry is one start whose slot threads_
// already counts.
void DeferredWorkerStarts::run() {
  if (ended_) return;
  ended_ = true;
  tDeferred = previous_;
  for (auto& state : asked_) state->startWorkers(1);
  asked_.clear();
}

void QueueState::startWorkers(int count) {
  for (; count > 0; --count) {
    if (tDeferred) {
      tDeferred->asked_.push_back(shared_from_this());
      continue;
    }
    // A task posted from the main thread starts a worker without the main thread waiting for it.
    if (startDetachedThread([self = shared_from_this()] { self->workerLoop(); })) continue;
    // The system refuses a thread: the tasks stay queued, and the start is asked for again.
    {
      std::lock_guard lock(mutex_);
      // Gives back the slots of this start and of those not yet tried, since none of them will
      // run.
      threads_ -= count;
    }
    // Shared by all queues, so the refusal is logged once per process.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      platform::logf("[dispatch] the system refuses a worker for the queue \"%s\"; its tasks wait for one", label.c_str());
    // The weak pointer lets a queue that nobody holds any more go before the retry; the retry
    // reserves slots afresh from the queue's state.
    std::weak_ptr<QueueState> weak = weak_from_this();
    Scheduler::instance().schedule(addSaturating(clock()->now(), kRefusedStartRetry), [weak](Nanos) {
      if (auto self = weak.lock()) self->resumeWorkers();
      return std::optional<Nanos>();
    });
    return;
  }
}

// One slot per queued item that the idle workers cannot take, up to width. With width 32, threads_
// 30, 5 items and 1 idle worker, it reserves 2 and reaches 32.
int QueueState::reserveWorkersLocked() {
  int reserved = 0;
  for (int pending = static_cast<int>(items_.size()); threads_ < width && pending > idle_; --pending) {
    ++threads_;
    ++reserved;
  }
  return reserved;
}

void QueueState::resumeWorkers() {
  int reserved;
  {
    std::lock_guard lock(mutex_);
    if (suspendCount_ > 0) return;
    reserved = reserveWorkersLocked();
  }
  startWorkers(reserved);
}

void QueueState::post(Task task, bool barrier) {
  if (!task) return;
  {
    std::lock_guard lock(mutex_);
    // Barriers only mean something on a private concurrent queue.
    items_.push_back({std::move(task), barrier && kind == Kind::Concurrent});
    // No worker is started for the main queue, whose tasks the main thread takes. None is started
    // either when idle workers already cover every queued item, or at width; the notify wakes
    // whoever waits.
    if (kind == Kind::Main || static_cast<int>(items_.size()) <= idle_ || threads_ >= width) {
      cv_.notify_all();
      return;
    }
    // The slot is reserved under the lock, but the start comes after it, since a refused start
    // locks mutex_ again and a std::mutex cannot be locked twice by one thread.
    ++threads_;
  }
  startWorkers(1);
}

void QueueState::workerLoop() {
  if (!label.empty()) {
    // Thread names hold at most 15 characters plus the terminator.
    std::string name = label.substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!runnableLocked()) {
      // idle_ counts waiting workers, so that post and reserveWorkersLocked know a queued item
      // will be taken without a new thread.
      ++idle_;
      auto status = cv_.wait_for(lock, kIdleTimeout);
      --idle_;
      // Only a time-out with still nothing runnable ends the worker and gives back its slot; a
      // notify or a spurious wake loops back to the check.
      if (status == std::cv_status::timeout && !runnableLocked()) {
        --threads_;
        return;
      }
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    ++running_;
    if (item.barrier) barrierRunning_ = true;
    // The counters are set before unlocking so that other workers' runnableLocked sees this task;
    // the task runs unlocked so it can post to its own queue.
    lock.unlock();
    {
      CurrentScope scope(this);
      item.task();
      item.task = nullptr;  // captured state dies on this queue, not under the lock
    }
    lock.lock();
    --running_;
    if (item.barrier) barrierRunning_ = false;
    cv_.notify_all();
  }
}

void QueueState::suspend() {
  std::lock_guard lock(mutex_);
  ++suspendCount_;
}

bool QueueState::resume() {
  int reserved = 0;
  {
    std::lock_guard lock(mutex_);
    if (suspendCount_ == 0) return false;
    // Suspensions nest: only the resume that brings the count to zero restarts work. Suspending
    // never interrupts a task that is already running.
    if (--suspendCount_ == 0) {
      if (kind != Kind::Main) reserved = reserveWorkersLocked();
      cv_.notify_all();
    }
  }
  startWorkers(reserved);
  return true;
}

bool QueueState::isSuspended() {
  std::lock_guard lock(mutex_);
  return suspendCount_ > 0;
}

bool QueueState::popMain(Task* task) {
  std::lock_guard lock(mutex_);
  if (suspendCount_ > 0 || items_.empty()) return false;
  *task = std::move(items_.front().task);
  items_.pop_front();
  return true;
}

bool QueueState::hasMainWork() {
  std::lock_guard lock(mutex_);
  return suspendCount_ == 0 && !items_.empty();
}

void QueueState::waitMain(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  // woken_ is cleared by whichever wait returns, so a wakeMain made before a wait ends that wait
  // at once.
  cv_.wait_for(lock, timeout, [&] { return woken_ || (suspendCount_ == 0 && !items_.empty()); });
  woken_ = false;
}

void QueueState::wakeMain() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  cv_.notify_all();
}

size_t QueueState::clearForTests() {
  std::deque<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
    suspendCount_ = 0;
  }
  return dropped.size();
}

const std::shared_ptr<QueueState>& mainState() {
  static auto* state = new std::shared_ptr<QueueState>(
      std::make_shared<QueueState>("main", QueueState::Kind::Main, 1));
  return *state;
}

}  // namespace detail

using detail::QueueState;

Queue Queue::serial(std::string label) {
  return Queue(std::make_shared<QueueState>(std::move(label), QueueState::Kind::Serial, 1));
}

Queue Queue::concurrent(std::string label) {
  return Queue(std::make_shared<QueueState>(std::move(label), QueueState::Kind::Concurrent,
                                            kConcurrentWidth));
}

Queue Queue::current() {
  // Inside a worker task, its own queue; on the main thread outside any worker task, the main
  // queue; elsewhere an empty Queue.
  if (tCurrent) return Queue(tCurrent->shared_from_this());
  if (isMainThread()) return mainQueue();
  return Queue();
}

std::string Queue::currentLabel() {
  Queue q = current();
  return q ? q.label() : std::string();
}

const std::string& Queue::label() const {
  static const std::string kNone;
  return state_ ? state_->label : kNone;
}

bool Queue::isSerial() const {
  return state_ && (state_->kind == QueueState::Kind::Serial || state_->kind == QueueState::Kind::Main);
}
bool Queue::isMain() const { return state_ && state_->kind == QueueState::Kind::Main; }
bool Queue::isGlobal() const { return state_ && state_->kind == QueueState::Kind::Global; }

bool Queue::isCurrent() const {
  if (!state_) return false;
  if (tCurrent) return tCurrent == state_.get();
  return isMain() && isMainThread();
}

void Queue::async(Task task) const {
  if (state_) state_->post(std::move(task), false);
}

namespace {

void syncImpl(const std::shared_ptr<QueueState>& state, const Task& task, bool barrier, bool onIt) {
  if (!state || !task) return;
  if (onIt) {
    // Waiting on a serial, main or barrier queue from one of its own tasks could never end, so
    // that aborts. A plain sync on a concurrent or global queue runs inline on the caller's
    // thread.
    bool plainConcurrent = !barrier && (state->kind == QueueState::Kind::Concurrent ||
                                        state->kind == QueueState::Kind::Global);
    if (!plainConcurrent) {
      std::string message = "sync on the queue \"" + state->label +
                            "\" from a task of that queue would wait for itself";
      fatal(message.c_str());
    }
    task();
    return;
  }
  // The wrapper refers to task and done on this stack frame, which stays alive because
  // future.wait() returns only after set_value.
  std::promise<void> done;
  auto future = done.get_future();
  state->post(
      [&task, &done] {
        task();
        done.set_value();
      },
      barrier);
  future.wait();
}

}  // namespace

void Queue::sync(const Task& task) const { syncImpl(state_, task, false, isCurrent()); }

// Unlike sync, a call from a task of this same queue runs inline even on a serial queue, instead
// of aborting.
void Queue::runSync(const Task& task) const {
  if (!task) return;
  if (isCurrent()) {
    task();
    return;
  }
  syncImpl(state_, task, false, false);
}

void Queue::after(Nanos delay, Task task) const {
  if (!state_ || !task) return;
  if (delay < Nanos::zero()) delay = Nanos::zero();
  // A negative delay becomes zero; the deadline is absolute on the current process clock and
  // saturates rather than overflowing.
  detail::Scheduler::instance().scheduleTask(addSaturating(clock()->now(), delay), state_, std::move(task));
}

void Queue::barrierAsync(Task task) const {
  if (state_) state_->post(std::move(task), true);
}

void Queue::barrierSync(const Task& task) const { syncImpl(state_, task, true, isCurrent()); }

void Queue::suspend() const {
  if (state_) state_->suspend();
}

bool Queue::resume() const { return state_ && state_->resume(); }

bool Queue::isSuspended() const { return state_ && state_->isSuspended(); }

Queue mainQueue() { return Queue(detail::mainState()); }

Queue globalQueue(Priority priority) {
  static auto* queues = [] {
    auto* q = new std::shared_ptr<QueueState>[4];
    const char* labels[4] = {"global.high", "global.default", "global.low", "global.background"};
    for (int i = 0; i < 4; ++i) {
      q[i] = std::make_shared<QueueState>(labels[i], QueueState::Kind::Global, kConcurrentWidth);
    }
    return q;
  }();
  switch (priority) {
    case Priority::High:
      return Queue(queues[0]);
    case Priority::Default:
      return Queue(queues[1]);
    case Priority::Low:
      return Queue(queues[2]);
    case Priority::Background:
      return Queue(queues[3]);
  }
  return Queue(queues[1]);
}

// 3 gives High, 1 Default, -1 Low, -3 Background.
Queue globalQueue(long priority) {
  if (priority >= 2) return globalQueue(Priority::High);
  if (priority >= 0) return globalQueue(Priority::Default);
  if (priority >= -2) return globalQueue(Priority::Low);
  return globalQueue(Priority::Background);
}

}  // namespace platform::dispatch
