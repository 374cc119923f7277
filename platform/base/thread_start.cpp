#include "platform/base/thread_start.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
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
// Plain threads kept ready for the threads library's starts on the main thread: a broadcast's
// start asks for several at once.
constexpr size_t kHosts = 8;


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

}  // namespace
}  // namespace platform

// A sanitizer's own pthread_create, where one is in the process: it learns of each thread (whose
// stack its leak check scans, whose memory it tracks) and then makes it. Linked into the program
// itself (a static sanitizer runtime), it is not "next" after the program, so the look-up below
// would pass it by: the sanitizer would never know the threads made ahead, and the leak check
// would call whatever only they hold (their own start state, a library's thread state) a leak.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace platform {
namespace {

// pthread_create as a sanitizer, or else the threads library, defines it. Looked up as the process
// starts: a look-up takes the loader's lock too.
using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
CreateFn realCreate() {
  static const auto next = __interceptor_pthread_create
                               ? &__interceptor_pthread_create
                               : reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}
[[maybe_unused]] const bool gRealCreateFound = realCreate() != nullptr;

// Set while the maker itself is being made on the starting thread: its own thread start goes
// straight on.
thread_local bool tMakingMaker = false;

// A plain thread made ahead for the threads library's own starts (what std::thread and every
// library start with): it waits for the start routine it is given, runs it with the signal mask
// it is given, and ends with its result, as a thread made for that routine would.
struct Host {
  std::mutex mutex;
  std::condition_variable changed;
  void* (*routine)(void*) = nullptr;
  void* argument = nullptr;
  sigset_t mask{};
  bool given = false;
  pthread_t id{};
};

void* runHost(void* raw) {
  void* (*routine)(void*);
  void* argument;
  sigset_t mask;
  {
    auto* host = static_cast<Host*>(raw);
    std::unique_lock lock(host->mutex);
    host->changed.wait(lock, [&] { return host->given; });
    routine = host->routine;
    argument = host->argument;
    mask = host->mask;
  }
  delete static_cast<Host*>(raw);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return routine(argument);
}

// Whether a thread made ahead serves a start asked with `attr`: none, or one that asks for no
// more than it has (a joinable or detached thread, a stack no larger than the default one made
// by the library, inherited scheduling, every processor).
bool hostServes(const pthread_attr_t* attr) {
  if (!attr) return true;
  void* stack = nullptr;
  size_t size = 0;
  // Without a stack of the caller's own, its top (the address plus the size) is null.
  if (pthread_attr_getstack(attr, &stack, &size) != 0) return false;
  if (reinterpret_cast<uintptr_t>(stack) + size != 0) return false;
  if (pthread_attr_getstacksize(attr, &size) != 0) return false;
  pthread_attr_t plain;
  if (pthread_attr_init(&plain) != 0) return false;
  size_t plainSize = 0;
  pthread_attr_getstacksize(&plain, &plainSize);
  pthread_attr_destroy(&plain);
  if (size > plainSize) return false;
  int inherit = PTHREAD_INHERIT_SCHED;
  if (pthread_attr_getinheritsched(attr, &inherit) != 0 || inherit != PTHREAD_INHERIT_SCHED) return false;
  cpu_set_t cpus;
  if (pthread_attr_getaffinity_np(attr, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) != CPU_SETSIZE) return false;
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
    tMakingMaker = true;
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      tMakingMaker = false;
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw;
    }
    tMakingMaker = false;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  // Gives `routine` to a plain thread made ahead: its id in *id and true, or false when this
  // process has no maker or none is ready (the caller makes the thread itself then).
  bool hand(pthread_t* id, void* (*routine)(void*), void* argument, const sigset_t& mask, bool detached) {
    if (::getpid() != pid_) return false;
    Host* host = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!hosts_.empty()) {
        host = hosts_.front();
        hosts_.pop_front();
      }
      refusedAhead_ = false;
    }
    wake_.notify_all();
    if (!host) return false;
    *id = host->id;
    // Detached before its routine runs, as one made detached.
    if (detached) pthread_detach(host->id);
    // Told under its lock: once the lock is let go the host is its thread's, which frees it.
    std::lock_guard lock(host->mutex);
    host->routine = routine;
    host->argument = argument;
    host->mask = mask;
    host->given = true;
    host->changed.notify_all();
    return true;
  }

  size_t hosts() {
    std::lock_guard lock(mutex_);
    return hosts_.size();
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
      wake_.wait(lock, [&] {
        return !requests_.empty() || ((parked_.size() < kParked || hosts_.size() < kHosts) && !refusedAhead_);
      });
      if (requests_.empty() && parked_.size() >= kParked) {
        lock.unlock();
        auto* host = new Host;
        const bool made = realCreate()(&host->id, nullptr, runHost, host) == 0;
        if (!made) delete host;
        lock.lock();
        if (made) hosts_.push_back(host);
        else refusedAhead_ = true;
        continue;
      }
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
  std::deque<Host*> hosts_;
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

size_t parkedPlainThreadsForTests() { return maker().hosts(); }

// The thread that starts the process (its id is the process's): known from the first static
// object on, which may start a thread whose own starts ask this before this file's statics are
// made.
bool startsAreHandedOver() { return ::gettid() == ::getpid(); }

}  // namespace platform

// Every thread start in the process goes through here: the program's own (std::thread) and those
// of the libraries it uses (a media library's workers, the web engine's, a thread pool's), which a
// call from the main thread may start on their first use. On the main thread such a start is
// handed to a plain thread made ahead, so that it does not wait for a library another thread is
// loading; the others, and a start asking for what no such thread has, go on to the threads
// library.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* argument) {
  using namespace platform;
  if (tMakingMaker || !startsAreHandedOver() || !hostServes(attr))
    return realCreate()(thread, attr, routine, argument);
  sigset_t mask;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return realCreate()(thread, attr, routine, argument);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
  sigset_t asked;
  if (attr && pthread_attr_getsigmask_np(attr, &asked) == 0) mask = asked;
#endif
  int detach = PTHREAD_CREATE_JOINABLE;
  if (attr && pthread_attr_getdetachstate(attr, &detach) != 0) return realCreate()(thread, attr, routine, argument);
  // The id is stored before the routine runs, as the threads library does.
  if (!maker().hand(thread, routine, argument, mask, detach == PTHREAD_CREATE_DETACHED))
    return realCreate()(thread, attr, routine, argument);
  return 0;
}
