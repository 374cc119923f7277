#include "app/signal_watcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Read once, at the first call (block() comes before any thread starts and before the process
// changes a disposition of its own).
sigset_t watchedSignals() {
  static const sigset_t set = [] {
    sigset_t watched;
    sigemptyset(&watched);
    // A closed terminal (SIGHUP) and the quit key (SIGQUIT) end a broadcast as SIGTERM does,
    // rather than kill the process with the room left open and the recording unfinished. One
    // that came ignored stays ignored (a hang-up under nohup, the keys of a background job): a
    // blocked signal is queued even when ignored, so it is not blocked. SIGTERM, the ordinary
    // way to end the process, is always watched.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction current {};
      if (sig != SIGTERM && sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&watched, sig);
    }
    return watched;
  }();
  return set;
}

// How long after a second signal the process ends, whatever the first one's quit still waits for.
constexpr int64_t kInsistedNanos = 700'000'000;

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool SignalWatcher::block() {
  sigset_t set = watchedSignals();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool SignalWatcher::start(std::function<void(int)> onSignal, std::chrono::milliseconds lateAfter,
                          std::function<void(int, bool)> onLate) {
  sigset_t set = watchedSignals();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (signalFd_ < 0 || wakeFd_ < 0) {
    stop();
    return false;
  }
  const int64_t lateNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(lateAfter).count();
  thread_ = std::thread([this, lateNanos, onSignal = std::move(onSignal), onLate = std::move(onLate)] {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    bool lateDone = false;
    for (;;) {
      int timeout = -1;  // ends through wakeFd_ at stop()
      if (const int64_t armed = deadline_.load(); armed != 0 && !lateDone) {
        const int64_t insisted = insisted_.load();
        int64_t deadline = std::max(armed, floor_.load());
        if (insisted != 0) deadline = std::min(deadline, insisted);
        const int64_t left = deadline - nowNanos();
        if (left <= 0) {
          lateDone = true;
          if (onLate) onLate(last_.load(), insisted != 0 && deadline == insisted);
          continue;
        }
        timeout = static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, 60000));
      }
      int n = poll(fds, 2, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          last_ = static_cast<int>(info.ssi_signo);
          int64_t unarmed = 0;
          // A second signal: whoever sends it does not want to wait for the first one's quit.
          if (lateNanos > 0 && !deadline_.compare_exchange_strong(unarmed, nowNanos() + lateNanos) &&
              insisted_.load() == 0)
            insisted_.store(nowNanos() + kInsistedNanos);
          if (onSignal) onSignal(static_cast<int>(info.ssi_signo));
        }
      }
    }
  });
  return true;
}

void SignalWatcher::postpone(std::chrono::milliseconds fromNow) {
  floor_.store(nowNanos() + std::chrono::duration_cast<std::chrono::nanoseconds>(fromNow).count());
}

void SignalWatcher::stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd_, &one, sizeof one);
    (void)ignored;
    thread_.join();
  }
  if (signalFd_ >= 0) close(signalFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  signalFd_ = wakeFd_ = -1;
}
