#pragma once
// Whether the main thread answers: a timer of the main run loop beats; a thread watches for
// silences. Pausable around the explorer's own long work (PNGs). A silence past the bound is
// described as it happens: the thread's state, what it waits in, and its stack.

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"

namespace explore {

constexpr double kUnansweredSeconds = 2;  // the main thread silent longer: a finding
inline constexpr const char* kWaitsOnAnotherThread = " (it waits on another thread)";

class Watchdog {
 public:
  void start();
  void stop();
  void beat();
  void pause(bool p);
  // The longest silence since the last call, in seconds.
  double takeWorst();
  // What the main thread did during the last long silence ("" when none was seen): its state and
  // its stack, told as functions and lines (slow: the caller pauses the watch around it).
  std::string takeWhere();
  void dropWhere();
 private:
  // A capture under way finishes first (it waits at most half a second for the signal).
  void waitCaptured() const;
  // The main thread's state, what it waits in and its stack's return addresses, at once.
  void capture();
  // The silence since the beat at `since`, in ms, kept as the worst when it is.
  int64_t measure(int64_t since);
  // Whether the main thread sleeps in a call that a signal would cut short.
  bool inShortenedSleep() const;
  static int64_t nowMs();
  // Nanoseconds the main thread has waited on a run queue.
  int64_t runDelayNs() const;
  pid_t tid_ = 0;
  pthread_t main_{};
  std::atomic<bool> capturing_{false};
  std::mutex whereMutex_;
  std::string state_;
  std::vector<void*> frames_;
  platform::dispatch::Timer timer_;
  std::thread thread_;
  std::atomic<bool> quit_{false}, paused_{false};
  std::atomic<int64_t> last_{0}, lastDelay_{0}, worst_{0};
};

}  // namespace explore
