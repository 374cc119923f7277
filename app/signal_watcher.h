#pragma once
// Turns SIGINT and SIGTERM into a call on a thread of its own, never work inside a signal
// handler: the signals are blocked in every thread (block() runs before any thread starts)
// and read from a signalfd by the watcher thread, which a second descriptor wakes to end.

#include <atomic>
#include <functional>
#include <thread>

class SignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread and every thread it starts later.
  static bool block();

  // `onSignal` runs on the watcher thread with the signal number, once per signal.
  bool start(std::function<void(int)> onSignal);
  void stop();
  ~SignalWatcher() { stop(); }

  int lastSignal() const { return last_; }

 private:
  int signalFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<int> last_{0};
};
