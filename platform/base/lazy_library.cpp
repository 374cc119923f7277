#include "platform/base/lazy_library.h"

#include "platform/base/log.h"
#include "platform/base/thread_start.h"

#include <dlfcn.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The first loads under way, whether they are held for the first screen (by which thread, until
// when) and whether the process is ending (by which thread).
struct Loads {
  std::mutex mutex;
  std::condition_variable idle;
  std::condition_variable released;
  int running = 0;
  std::atomic<bool> held{false};
  std::thread::id holdingThread;
  std::chrono::steady_clock::time_point heldUntil;
  bool ended = false;
  std::thread::id endingThread;
};

Loads& loads() {
  static auto* all = new Loads;  // never destroyed: workers may ask while the process ends
  return *all;
}

constexpr const char* kEnding = "the program is ending";

// Whether a first load from this thread is refused because the process is ending.
bool loadRefused() {
  auto& all = loads();
  std::lock_guard lock(all.mutex);
  return all.ended && std::this_thread::get_id() != all.endingThread;
}

// Waits, if the first screen holds the first loads and this is not its thread, until it releases
// them or its bound passes.
void waitWhileHeld() {
  auto& all = loads();
  if (!all.held.load(std::memory_order_acquire)) return;
  std::unique_lock lock(all.mutex);
  if (std::this_thread::get_id() == all.holdingThread) return;
  all.released.wait_until(lock, all.heldUntil, [&] { return !all.held.load(); });
}

}  // namespace

// The libraries with a function enlisted; made as the program starts, read by loadAll.
std::atomic<LazyLibrary*> gEnlisted{nullptr};

bool LazyLibrary::Function::enlist() {
  std::lock_guard lock(library_->mutex_);
  if (!library_->functions_) {
    library_->nextEnlisted_ = gEnlisted.load();
    while (!gEnlisted.compare_exchange_weak(library_->nextEnlisted_, library_)) {
    }
  }
  next_ = library_->functions_;
  library_->functions_ = this;
  return true;
}

void* LazyLibrary::Function::resolve() {
  void* found = library_->function(name_);
  address_.store(found, std::memory_order_release);
  return found;
}

void* LazyLibrary::open(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (handle_) return handle_;
  }
  waitWhileHeld();
  std::lock_guard lock(mutex_);
  if (handle_) return handle_;
  if (lacking_) {
    if (error) *error = std::string("it has no ") + lacking_;
    return nullptr;
  }
  auto& all = loads();
  {
    std::lock_guard counting(all.mutex);
    if (all.ended && std::this_thread::get_id() != all.endingThread) {
      if (error) *error = kEnding;
      return nullptr;
    }
    ++all.running;
  }
  void* handle = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = ::dlerror();
    *error = why ? why : "it does not open";
  }
  // Every function the program calls in it, looked up now: one it lacks refuses the library
  // here, with its name, rather than ending the program at its first call.
  for (Function* f = functions_; handle && f; f = f->next_) {
    void* address = ::dlsym(handle, f->name_);
    if (!address) {
      lacking_ = f->name_;
      if (error) *error = std::string("it has no ") + lacking_;
      handle = nullptr;  // left loaded: its constructors have run
      break;
    }
    f->address_.store(address, std::memory_order_release);
  }
  if (handle && startUp_) startUp_();
  handle_ = handle;
  {
    std::lock_guard counting(all.mutex);
    --all.running;
  }
  all.idle.notify_all();
  return handle_;
}

bool LazyLibrary::check(std::span<const char* const> names, std::string* error) {
  std::string why;
  void* handle = open(&why);
  if (!handle) {
    if (error) *error = describeFailure(why);
    return false;
  }
  for (const char* name : names) {
    if (::dlsym(handle, name)) continue;
    if (error) *error = describeFailure(std::string("it has no ") + name);
    return false;
  }
  return true;
}

bool LazyLibrary::openAll(std::span<LazyLibrary> libraries, std::string* error) {
  for (LazyLibrary& library : libraries) {
    std::string why;
    if (library.open(&why)) continue;
    if (error) *error = library.describeFailure(why);
    return false;
  }
  return true;
}

bool LazyLibrary::endLoading(std::chrono::milliseconds bound) {
  auto& all = loads();
  std::unique_lock lock(all.mutex);
  all.ended = true;
  all.endingThread = std::this_thread::get_id();
  all.held.store(false);  // a held load goes on to its refusal
  all.released.notify_all();
  return all.idle.wait_for(lock, bound, [&] { return all.running == 0; });
}

void LazyLibrary::holdLoads(std::chrono::milliseconds bound) {
  auto& all = loads();
  std::lock_guard lock(all.mutex);
  all.holdingThread = std::this_thread::get_id();
  all.heldUntil = std::chrono::steady_clock::now() + bound;
  all.held.store(true, std::memory_order_release);
}

void LazyLibrary::releaseLoads() {
  auto& all = loads();
  {
    std::lock_guard lock(all.mutex);
    all.held.store(false, std::memory_order_release);
  }
  all.released.notify_all();
}

bool LazyLibrary::loadAll(std::chrono::milliseconds bound, std::span<const std::function<void()>> more,
                          const std::function<bool()>& giveUp) {
  struct Loading {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::function<void()>> more;
  };
  auto loading = std::make_shared<Loading>();
  loading->more.assign(more.begin(), more.end());
  auto work = [loading] {
    for (LazyLibrary* library = gEnlisted.load(); library; library = library->nextEnlisted_) {
      std::string why;
      // A library that does not open is said here, once, as its first call would.
      if (!library->open(&why) && !library->refusalLogged_.exchange(true))
        logf("%s; its calls are refused", library->describeFailure(why).c_str());
    }
    for (auto& load : loading->more) load();
    std::lock_guard lock(loading->mutex);
    loading->finished = true;
    loading->done.notify_all();
  };
  // On a thread of its own for the bound; refused one, here.
  if (!startDetachedThread(work)) {
    work();
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(loading->mutex);
  for (;;) {
    const auto step = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    if (loading->done.wait_until(lock, step, [&] { return loading->finished; })) return true;
    if (giveUp && giveUp()) {
      logf("the libraries are still loading; the program goes on without waiting for them");
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  logf("the libraries are still loading after %lld ms; the program goes on without waiting longer",
       static_cast<long long>(bound.count()));
  return false;
}

std::string LazyLibrary::describeFailure(const std::string& why) const {
  return std::string("the ") + kind_ + " " + soname_ + " cannot be used: " + why;
}

void* LazyLibrary::function(const char* name) {
  std::string error;
  void* handle = open(&error);
  if (!handle && loadRefused()) {
    // A worker the quit did not wait for: the process ends shortly, without this call.
    for (;;) ::pause();
  }
  void* function = handle ? ::dlsym(handle, name) : nullptr;
  if (!function && !refusalLogged_.exchange(true)) {
    // The call is refused and its caller takes its error path; the log says once which library
    // and why, for a caller that did not check it first.
    const std::string why = handle ? describeFailure(std::string("it has no ") + name) : describeFailure(error);
    logf("%s; its calls are refused", why.c_str());
  }
  return function;
}

}  // namespace platform
