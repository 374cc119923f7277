#pragma once
// Thin wrappers over POSIX threads, mutexes and conditions; timed waits use the monotonic clock.

#include <cstdint>
#include <pthread.h>

#include <utility>

#include "platform/base/thread_start.h"

// A thread never joined is let go.
struct DanmaThread {
  platform::StartedThread thread;
  bool running = false;
  DanmaThread() = default;
  DanmaThread(DanmaThread&& other) noexcept : thread(std::move(other.thread)), running(other.running) {
    other.running = false;
  }
  DanmaThread& operator=(DanmaThread&& other) noexcept {
    if (thread.joinable()) thread.detach();
    thread = std::move(other.thread);
    running = other.running;
    other.running = false;
    return *this;
  }
  ~DanmaThread() {
    if (thread.joinable()) thread.detach();
  }
};

// 0 on success.
int danma_thread_create(DanmaThread* thread, void* (*entry)(void*), void* argument);
// Joins and forgets the thread; nothing when none runs or when called from the thread itself.
void danma_thread_join(DanmaThread* thread);
bool danma_thread_is_current(const DanmaThread* thread);
void danma_usleep(uint32_t microseconds);

struct DanmaMutex {
  pthread_mutex_t handle;
};
struct DanmaCond {
  pthread_cond_t handle;
};

void danma_mutex_init(DanmaMutex* mutex);
void danma_mutex_destroy(DanmaMutex* mutex);
void danma_mutex_lock(DanmaMutex* mutex);
void danma_mutex_unlock(DanmaMutex* mutex);
// True when the mutex was free and is now held.
bool danma_mutex_trylock(DanmaMutex* mutex);
void danma_cond_init(DanmaCond* cond);
void danma_cond_destroy(DanmaCond* cond);
void danma_cond_signal(DanmaCond* cond);
void danma_cond_broadcast(DanmaCond* cond);
void danma_cond_wait(DanmaCond* cond, DanmaMutex* mutex);
// Waits until the monotonic time `deadlineNs` (see danma_monotonic_ns) or a signal.
void danma_cond_timedwait(DanmaCond* cond, DanmaMutex* mutex, int64_t deadlineNs);
int64_t danma_monotonic_ns();

class DanmaLock {
 public:
  explicit DanmaLock(DanmaMutex* mutex) : mutex_(mutex) { danma_mutex_lock(mutex_); }
  ~DanmaLock() { danma_mutex_unlock(mutex_); }
  DanmaLock(const DanmaLock&) = delete;
  DanmaLock& operator=(const DanmaLock&) = delete;

 private:
  DanmaMutex* mutex_;
};
