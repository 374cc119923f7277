#pragma once
// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a call on a thread of its own, never work inside a signal
// handler: the signals are blocked in every thread (block() runs before any thread starts)
// and read from a signalfd by the watcher thread, which a second descriptor wakes to end. Of
// SIGINT, SIGHUP and SIGQUIT, one the process was started with ignored is left ignored.
//
// A signal also arms a deadline on the watcher thread: the quit it asked for must end the
// process (stop() is its last step) before it, or `onLate` runs there, for a main thread that
// does not answer. postpone() moves the deadline once the main thread has answered and its own
// bounded end is under way. A second signal brings the deadline to a fraction of a second away,
// past any postponing: `onLate` then learns that the signal insisted.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class SignalWatcher {
 public:
  // Blocks the watched signals for the calling thread and every thread it starts later.
  static bool block();

  // `onSignal` runs on the watcher thread with the signal number, once per signal. With a
  // `lateAfter` above zero, `onLate` runs there (once) with the last signal when stop() has not
  // come that long after the first signal, or shortly after a second one (then with `insisted`);
  // it is expected to end the process.
  bool start(std::function<void(int)> onSignal, std::chrono::milliseconds lateAfter = {},
             std::function<void(int sig, bool insisted)> onLate = {});
  // Any thread: no deadline (armed before or after) falls before `fromNow` from now on.
  void postpone(std::chrono::milliseconds fromNow);
  void stop();
  ~SignalWatcher() { stop(); }

  int lastSignal() const { return last_; }

 private:
  using Clock = std::chrono::steady_clock;
  int signalFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<int> last_{0};
  // Nanoseconds of the steady clock: the deadline a signal armed (0: none), and the earliest
  // any deadline may fall.
  std::atomic<int64_t> deadline_{0};
  std::atomic<int64_t> floor_{0};
  // The deadline a second signal set (0: none); postponing never moves it.
  std::atomic<int64_t> insisted_{0};
};
