/*
 * Implements the thread, mutex, condition and clock wrappers on top of platform::StartedThread and
 * POSIX. danma_thread_create resets the handle before starting, so a refused start leaves it not
 * running, and both join and is_current test `running` first. Conditions are built on the
 * monotonic clock, so deadlines for danma_cond_timedwait come from danma_monotonic_ns.
 */
#include "protocol/danma_thread.h"

#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>
#include <unistd.h>

int danma_thread_create(DanmaThread* thread, void* (*entry)(void*), void* argument) {
  *thread = DanmaThread{};
  // A start the system refuses fails this link alone: its callers answer an error code.
  try {
    // The entry's return value is dropped; only its side effects matter.
    thread->thread = platform::StartedThread([entry, argument] { entry(argument); });
  } catch (const std::system_error& refused) {
    // A system_error carrying code 0 is reported as EAGAIN, so a refused start never returns the
    // success value 0.
    return refused.code().value() != 0 ? refused.code().value() : EAGAIN;
  }
  thread->running = true;
  return 0;
}

void danma_thread_join(DanmaThread* thread) {
  // A thread cannot wait for its own end, so a join from inside it does nothing and the handle
  // stays running.
  if (!thread->running || danma_thread_is_current(thread)) return;
  thread->thread.join();
  thread->running = false;
}

bool danma_thread_is_current(const DanmaThread* thread) {
  return thread->running && thread->thread.get_id() == std::this_thread::get_id();
}

void danma_usleep(uint32_t microseconds) { usleep(microseconds); }

void danma_mutex_init(DanmaMutex* mutex) { pthread_mutex_init(&mutex->handle, nullptr); }
void danma_mutex_destroy(DanmaMutex* mutex) { pthread_mutex_destroy(&mutex->handle); }
void danma_mutex_lock(DanmaMutex* mutex) { pthread_mutex_lock(&mutex->handle); }
void danma_mutex_unlock(DanmaMutex* mutex) { pthread_mutex_unlock(&mutex->handle); }
bool danma_mutex_trylock(DanmaMutex* mutex) { return pthread_mutex_trylock(&mutex->handle) == 0; }

void danma_cond_init(DanmaCond* cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Without this, the wait would be timed against the realtime clock and a danma_monotonic_ns
  // deadline would be misread.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond->handle, &attr);
  pthread_condattr_destroy(&attr);
}
void danma_cond_destroy(DanmaCond* cond) { pthread_cond_destroy(&cond->handle); }
void danma_cond_signal(DanmaCond* cond) { pthread_cond_signal(&cond->handle); }
void danma_cond_broadcast(DanmaCond* cond) { pthread_cond_broadcast(&cond->handle); }
void danma_cond_wait(DanmaCond* cond, DanmaMutex* mutex) { pthread_cond_wait(&cond->handle, &mutex->handle); }

void danma_cond_timedwait(DanmaCond* cond, DanmaMutex* mutex, int64_t deadlineNs) {
  // Splits nanoseconds into seconds and the remainder: 2500000000 gives {2, 500000000}.
  timespec ts{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
  // The return code is dropped, so a timeout and a wake look alike; callers re-check their own
  // condition and the clock.
  pthread_cond_timedwait(&cond->handle, &mutex->handle, &ts);
}

int64_t danma_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
