#include "platform/dispatch/scheduler.h"

#include "platform/base/thread_start.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::dispatch {
namespace detail {

void clockMoved() { Scheduler::instance().wake(); }

struct Scheduler::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  // (deadline, id) keeps equal deadlines in scheduling order.
  std::map<std::pair<Nanos, uint64_t>, Fire> entries;
  std::map<uint64_t, Nanos> deadlineOf;
  uint64_t nextId = 1;
  uint64_t wakeups = 0;

  std::mutex idleMutex;
  std::condition_variable idleCv;
};

Scheduler& Scheduler::instance() {
  static Scheduler* scheduler = new Scheduler();
  return *scheduler;
}

Scheduler::Scheduler() : impl_(new Impl) {}

void Scheduler::startThread() {
  if (thread_.load(std::memory_order_acquire) != ThreadState::None) return;
  auto none = ThreadState::None;
  if (!thread_.compare_exchange_strong(none, ThreadState::Starting)) return;
  // Outside every lock: a thread start may wait for the loader. Refused, the next entry asks
  // again; the run loop fires what is due meanwhile.
  thread_.store(startDetachedThread([this] { threadLoop(); }) ? ThreadState::Started : ThreadState::None);
}

uint64_t Scheduler::schedule(Nanos deadline, Fire fire) {
  uint64_t id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextId++;
    impl_->entries.emplace(std::make_pair(deadline, id), std::move(fire));
    impl_->deadlineOf.emplace(id, deadline);
    ++impl_->wakeups;
    impl_->cv.notify_all();
  }
  startThread();
  return id;
}

uint64_t Scheduler::scheduleTask(Nanos deadline, std::shared_ptr<QueueState> queue, Task task) {
  return schedule(deadline, [this, queue = std::move(queue), task = std::move(task)](Nanos) mutable {
    postFired(queue, std::move(task));
    return std::optional<Nanos>();
  });
}

void Scheduler::postFired(const std::shared_ptr<QueueState>& queue, Task task) {
  if (queue->kind == QueueState::Kind::Main) {
    queue->post(std::move(task), false);
    return;
  }
  taskPosted();
  queue->post(
      [this, task = std::move(task)]() mutable {
        task();
        task = nullptr;
        taskDone();
      },
      false);
}

void Scheduler::taskDone() {
  inFlight_.fetch_sub(1);
  std::lock_guard lock(impl_->idleMutex);
  impl_->idleCv.notify_all();
}

void Scheduler::externalEnded() {
  external_.fetch_sub(1);
  std::lock_guard lock(impl_->idleMutex);
  impl_->idleCv.notify_all();
}

bool Scheduler::waitIdle(std::chrono::steady_clock::time_point realDeadline, const std::function<bool()>& whileWaiting) {
  auto idle = [&] { return inFlight_.load() == 0 && external_.load() == 0; };
  while (!idle()) {
    if (whileWaiting && whileWaiting()) return false;
    if (std::chrono::steady_clock::now() >= realDeadline) return false;
    std::unique_lock lock(impl_->idleMutex);
    impl_->idleCv.wait_for(lock, std::chrono::milliseconds(1), idle);
  }
  return true;
}

void Scheduler::cancel(uint64_t id) {
  Fire dropped;  // goes after the lock
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->deadlineOf.find(id);
  if (it == impl_->deadlineOf.end()) return;
  auto entry = impl_->entries.find(std::make_pair(it->second, id));
  if (entry != impl_->entries.end()) {
    dropped = std::move(entry->second);
    impl_->entries.erase(entry);
  }
  impl_->deadlineOf.erase(it);
}

size_t Scheduler::fireDue() {
  size_t fired = 0;
  // Entries are posted under the lock, so that two threads firing at once keep their order; the
  // workers those posts want are started once it is let go (a thread start may wait for the
  // loader, and the main loop takes this lock every round), and the entries done with go then too
  // (what they hold may end anything).
  DeferredWorkerStarts starts;
  std::vector<Fire> spent;
  {
    std::lock_guard lock(impl_->mutex);
    for (;;) {
      if (impl_->entries.empty()) break;
      Nanos now = clock()->now();
      auto it = impl_->entries.begin();
      if (it->first.first > now) break;
      Nanos deadline = it->first.first;
      uint64_t id = it->first.second;
      Fire fire = std::move(it->second);
      impl_->entries.erase(it);
      impl_->deadlineOf.erase(id);
      ++fired;
      std::optional<Nanos> next = fire(deadline);
      if (next) {
        // A repeating entry keeps its id, so cancel() still finds it.
        impl_->entries.emplace(std::make_pair(*next, id), std::move(fire));
        impl_->deadlineOf.emplace(id, *next);
      } else {
        spent.push_back(std::move(fire));
      }
    }
  }
  starts.run();
  return fired;
}

std::optional<Nanos> Scheduler::nextDeadline() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->entries.empty()) return std::nullopt;
  return impl_->entries.begin()->first.first;
}

void Scheduler::wake() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->wakeups;
  impl_->cv.notify_all();
}

void Scheduler::clearForTests() {
  std::map<std::pair<Nanos, uint64_t>, Fire> dropped;
  {
    std::lock_guard lock(impl_->mutex);
    dropped.swap(impl_->entries);
    impl_->deadlineOf.clear();
  }
}

void Scheduler::threadLoop() {
  pthread_setname_np(pthread_self(), "dispatch.timers");
  for (;;) {
    fireDue();
    auto c = clock();
    std::unique_lock lock(impl_->mutex);
    uint64_t seen = impl_->wakeups;
    auto woken = [&] { return impl_->wakeups != seen; };
    if (impl_->entries.empty()) {
      impl_->cv.wait_for(lock, std::chrono::milliseconds(200), woken);
      continue;
    }
    Nanos next = impl_->entries.begin()->first.first;
    if (c->isManual()) {
      // Virtual time moves only by advance(), which wakes this thread.
      impl_->cv.wait_for(lock, std::chrono::milliseconds(50), woken);
      continue;
    }
    Nanos now = c->now();
    if (next <= now) continue;
    // Bounded, so that a clock replaced behind our back is noticed.
    auto wait = std::min<Nanos>(next - now, std::chrono::milliseconds(200));
    impl_->cv.wait_for(lock, wait, woken);
  }
}

}  // namespace detail
}  // namespace platform::dispatch
