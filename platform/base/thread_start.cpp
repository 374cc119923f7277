#include "platform/base/thread_start.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Makes the thread; on the starting thread with the quit signals blocked for its birth, which
// the new thread keeps (see thread_start.h).
std::thread makeThread(std::function<void()> work) {
  if (!isStartingThread()) return std::thread(std::move(work));
  sigset_t quit, before;
  sigemptyset(&quit);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&quit, sig);
  pthread_sigmask(SIG_BLOCK, &quit, &before);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::move(work));
}

}  // namespace

StartedThread::StartedThread(std::function<void()> work) : thread_(makeThread(std::move(work))) {}

StartedThread::~StartedThread() {
  if (joinable()) std::terminate();  // as a std::thread left joinable
}

StartedThread& StartedThread::operator=(StartedThread&& other) noexcept {
  if (joinable()) std::terminate();
  thread_ = std::move(other.thread_);
  return *this;
}

void StartedThread::join() { thread_.join(); }

void StartedThread::detach() { thread_.detach(); }

bool startDetachedThread(std::function<void()> work) {
  try {
    makeThread(std::move(work)).detach();
    return true;
  } catch (const std::system_error& error) {
    errno = error.code().value();
    return false;
  }
}

// The thread that starts the process has the process's id.
bool isStartingThread() { return ::gettid() == ::getpid(); }

}  // namespace platform
