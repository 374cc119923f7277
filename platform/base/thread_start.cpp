#include "platform/base/thread_start.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

namespace detail {

// One started thread: its work until it takes it, and the thread once it was made.
struct ThreadSlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> work;
  bool given = false;     // work was handed over
  bool made = false;      // thread holds the made thread
  bool detached = false;  // detach it as soon as it is made
  // The signal mask of the thread that asked for the start, which its work runs with, as a
  // thread the asker made itself would (a process that watches its quit signals on one thread
  // blocks them before it starts any other).
  sigset_t mask{};
  bool hasMask = false;
  std::thread thread;
};

}  // namespace detail

namespace {

using detail::ThreadSlot;

// Adds the signals that end a process, which a program may watch for on one thread of its own.
void addQuitSignals(sigset_t* set) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(set, sig);
}

// Parked threads kept ready: the main thread's starts come a few at a time (a screen's set-up).
constexpr size_t kParked = 4;

// Static initialisation runs on the thread that starts the process.
const std::thread::id gStartingThread = std::this_thread::get_id();

void runSlot(const std::shared_ptr<ThreadSlot>& slot) {
  std::function<void()> work;
  {
    std::unique_lock lock(slot->mutex);
    slot->changed.wait(lock, [&] { return slot->given; });
    work = std::move(slot->work);
  }
  if (slot->hasMask) pthread_sigmask(SIG_SETMASK, &slot->mask, nullptr);
  work();
}

// Makes the slot's thread, which runs its work once given. False when the system refuses.
bool makeThread(const std::shared_ptr<ThreadSlot>& slot) {
  std::thread made;
  try {
    made = std::thread([slot] { runSlot(slot); });
  } catch (const std::system_error&) {
    return false;
  }
  {
    std::lock_guard lock(slot->mutex);
    slot->thread = std::move(made);
    slot->made = true;
    if (slot->detached) slot->thread.detach();
  }
  slot->changed.notify_all();
  return true;
}

[[noreturn]] void cannotStart() {
  std::fputs("fatal: the system refuses to start a thread\n", stderr);
  std::fflush(stderr);
  std::abort();
}

// The thread that makes threads, and the threads it made ahead.
class Maker {
 public:
  // Made during static initialisation, before main() could block the quit signals for its
  // watcher: this thread and those it makes ahead are born with them blocked. Blocked by the
  // thread itself on its first line, they would be open until the thread first ran, which on a
  // loaded machine comes after main() started its watcher, and a SIGTERM then would end the
  // process at once.
  Maker() : pid_(::getpid()) {
    sigset_t quit, before;
    sigemptyset(&quit);
    addQuitSignals(&quit);
    pthread_sigmask(SIG_BLOCK, &quit, &before);
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  // The slot's work runs on a parked thread, or on one made for it soon; false when this process
  // has no maker (a child of fork()).
  bool start(const std::shared_ptr<ThreadSlot>& slot) {
    if (::getpid() != pid_) return false;
    std::shared_ptr<ThreadSlot> parked;
    {
      std::lock_guard lock(mutex_);
      if (!parked_.empty()) {
        parked = std::move(parked_.front());
        parked_.pop_front();
        // The slot's owner now holds the parked thread.
        std::lock_guard giving(parked->mutex);
        std::lock_guard taking(slot->mutex);
        slot->thread = std::move(parked->thread);
        slot->made = true;
      } else {
        requests_.push_back(slot);
      }
      refusedAhead_ = false;
    }
    wake_.notify_all();
    if (parked) {
      {
        std::lock_guard lock(parked->mutex);
        parked->work = [slot] { runSlot(slot); };
        parked->given = true;
      }
      parked->changed.notify_all();
    }
    return true;
  }

  size_t parked() {
    std::lock_guard lock(mutex_);
    return parked_.size();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !requests_.empty() || (parked_.size() < kParked && !refusedAhead_); });
      std::shared_ptr<ThreadSlot> slot;
      bool ahead = requests_.empty();
      if (ahead) {
        slot = std::make_shared<ThreadSlot>();
      } else {
        slot = std::move(requests_.front());
        requests_.pop_front();
      }
      lock.unlock();
      // Here, not on the main thread, a load under way holds the making.
      const bool made = makeThread(slot);
      if (!made && !ahead) cannotStart();
      lock.lock();
      if (made && ahead) parked_.push_back(std::move(slot));
      // The system refuses more threads: made ahead again after the next start.
      if (!made) refusedAhead_ = true;
    }
  }

  const pid_t pid_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<ThreadSlot>> parked_;
  std::deque<std::shared_ptr<ThreadSlot>> requests_;
  bool refusedAhead_ = false;
};

Maker& maker() {
  static auto* instance = new Maker();  // never destroyed: its threads outlive the statics
  return *instance;
}

// Made as the process starts, before any thread could be loading a library.
[[maybe_unused]] const bool gMakerStarted = (maker(), true);

std::shared_ptr<ThreadSlot> start(std::function<void()> work, bool detached) {
  auto slot = std::make_shared<ThreadSlot>();
  slot->work = std::move(work);
  slot->given = true;
  slot->detached = detached;
  slot->hasMask = pthread_sigmask(SIG_BLOCK, nullptr, &slot->mask) == 0;
  // A start from the starting thread may come before main() blocked the quit signals for its
  // watcher (a start during static initialisation, whose thread lives on): such threads never
  // take them. The starting thread itself still does while it does not block them, so a
  // program that watches no signal still ends on one.
  if (slot->hasMask && startsAreHandedOver()) addQuitSignals(&slot->mask);
  if (startsAreHandedOver() && maker().start(slot)) {
    // A parked thread is handed over made and joinable; one the maker made for this start may
    // already be made and detached by it.
    std::lock_guard lock(slot->mutex);
    if (slot->detached && slot->made && slot->thread.joinable()) slot->thread.detach();
    return slot;
  }
  if (!makeThread(slot)) cannotStart();
  return slot;
}

}  // namespace

StartedThread::StartedThread(std::function<void()> work) : slot_(start(std::move(work), false)) {}

StartedThread::~StartedThread() {
  if (joinable()) std::terminate();  // as a std::thread left joinable
}

StartedThread& StartedThread::operator=(StartedThread&& other) noexcept {
  if (joinable()) std::terminate();
  slot_ = std::move(other.slot_);
  return *this;
}

void StartedThread::join() {
  if (!slot_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  std::thread thread;
  {
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait(lock, [&] { return slot_->made; });
    if (slot_->thread.get_id() == std::this_thread::get_id())
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    thread = std::move(slot_->thread);
  }
  thread.join();
  slot_.reset();
}

void StartedThread::detach() {
  if (!slot_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  {
    std::lock_guard lock(slot_->mutex);
    if (slot_->made) slot_->thread.detach();
    else slot_->detached = true;
  }
  slot_.reset();
}

std::thread::id StartedThread::get_id() const {
  if (!slot_) return {};
  std::lock_guard lock(slot_->mutex);
  return slot_->made ? slot_->thread.get_id() : std::thread::id();
}

void startDetachedThread(std::function<void()> work) { start(std::move(work), true); }

size_t parkedThreadsForTests() { return maker().parked(); }

bool startsAreHandedOver() { return std::this_thread::get_id() == gStartingThread; }

}  // namespace platform
