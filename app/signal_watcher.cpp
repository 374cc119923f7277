#include "app/signal_watcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace {

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

bool SignalWatcher::block() {
  sigset_t set = watchedSignals();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool SignalWatcher::start(std::function<void(int)> onSignal) {
  sigset_t set = watchedSignals();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (signalFd_ < 0 || wakeFd_ < 0) {
    stop();
    return false;
  }
  thread_ = std::thread([this, onSignal = std::move(onSignal)] {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, -1);  // ends through wakeFd_ at stop()
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          last_ = static_cast<int>(info.ssi_signo);
          if (onSignal) onSignal(static_cast<int>(info.ssi_signo));
        }
      }
    }
  });
  return true;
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
