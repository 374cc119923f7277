#pragma once
// Whether the main thread answers: a beat asked of the main queue on real time; a thread watches for
// silences. Pausable around the explorer's own long work (PNGs). A silence past the bound is
// described as it happens: the thread's state, what it waits in, and its stack.

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"

namespace explore {

constexpr double kUnansweredSeconds = 2;  // the main thread silent longer: a finding
// The main thread silent longer has stopped for good (a deadlock, an endless loop): the watch
// reports it by itself and ends the run. The sanitizers' builds run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kHungSeconds = 30;
#else
constexpr double kHungSeconds = 10;
#endif
inline constexpr const char* kWaitsOnAnotherThread = " (it waits on another thread)";
inline constexpr const char* kWaitsOnItsOwnLock = " (it waits on a lock it holds itself)";

// Return addresses told as functions and lines, a frame a line (read from the binaries' files,
// not through the dynamic loader).
std::string describeFrames(void* const* frames, int depth);

// The main thread as the kernel tells it at a moment: its state letter, the processor time it has
// had and the time it has waited on a run queue (both as far as the kernel has accounted them).
struct ThreadLook {
  int64_t atMs = 0;
  char state = '?';
  int64_t cpuNs = 0;
  int64_t queuedNs = 0;
};

// The main thread's silence: how long it has owed a beat, less the time it stood on a run queue
// meanwhile (the machine's load, not the application's doing). The kernel accounts a wait on a
// run queue only once the thread runs again: a thread runnable at two looks (state R) whose
// processor time and accounted wait stood still between them waited on a run queue all that
// while, which counts as load before the kernel says it. Not thread-safe: its owner locks.
class SilenceMeter {
 public:
  // From `look` on the main thread owes a beat: it has just answered one.
  void owesFrom(const ThreadLook& look);
  // The watch asks a beat at `asked` after it had not run for a while since the last answer: the
  // main thread owes from the asking, but one that has not answered within `graceMs` of its own
  // time is silent since the last answer (a block that began before the asking keeps its length).
  void owesFromLateAsking(const ThreadLook& asked, int64_t graceMs);
  // The silence at a later look, in ms.
  int64_t silenceAt(const ThreadLook& look);

 private:
  int64_t since(const ThreadLook& from, const ThreadLook& look) const;
  ThreadLook since_, last_;
  ThreadLook answered_;        // the last answer, before a late asking
  int64_t graceMs_ = -1;       // a late asking's grace; -1 when the beat was asked on time
  int64_t queuedMs_ = 0;  // on a run queue since the kernel last accounted it
};

class Watchdog {
 public:
  // `onHung`, called on the watch's own thread once the main thread has been silent for
  // `hungSeconds`, with how long and what every thread does (the main thread first): it reports
  // and ends the process (it does not return).
  using OnHung = std::function<void(double silentSeconds, const std::string& threads)>;
  void start(double hungSeconds = kHungSeconds, OnHung onHung = {});
  void stop();
  void beat();
  void pause(bool p);
  // The longest silence since the last call, in seconds.
  double takeWorst();
  // What the main thread did during the last long silence ("" when none was seen): its state and
  // its stack, told as functions and lines (told on the watch's thread; the caller pauses the
  // watch while it waits for them).
  std::string takeWhere();
  void dropWhere();
 private:
  // Every thread's state and stack, the main thread's first, told as functions and lines; read
  // without the dynamic loader's locks (a hang may hold them) and with a bound on the telling.
  std::string describeThreads();
  // A capture under way finishes first (the stack's telling, a minute at most).
  void waitCaptured() const;
  // The main thread's state, what it waits in and its stack, at once; told as functions and lines.
  void capture();
  // What the thread `tid`, in `state` (`told`: its state as threadState says it), waits on: a
  // lock it holds itself, another thread, or nothing said.
  static std::string waitsOn(pid_t tid, char state, const std::string& told);
  // The silence owed since the beat at `since`, in ms (none when the main thread has answered
  // since); measure keeps it as the worst when it is. On the watch's thread.
  int64_t silence(int64_t since);
  int64_t measure(int64_t since);
  // The main thread owes a beat from now on.
  void owesFromNow();
  // Whether the main thread sleeps in a call that a signal would cut short.
  bool inShortenedSleep() const;
  static int64_t nowMs();
  ThreadLook lookAtMain() const;
  double hungSeconds_ = kHungSeconds;
  OnHung onHung_;
  pid_t tid_ = 0;
  std::atomic<bool> capturing_{false};
  std::mutex whereMutex_;
  std::string state_;
  std::string told_;  // its stack, told as functions and lines
  std::shared_ptr<int> alive_;  // a beat asked of the main queue runs only while this lives
  std::atomic<bool> beatAsked_{false};
  std::thread thread_;
  std::atomic<bool> quit_{false}, paused_{false};
  std::mutex meterMutex_;
  SilenceMeter meter_;
  std::atomic<int64_t> last_{0}, worst_{0};  // last_: when the main thread began to owe a beat
};

}  // namespace explore
