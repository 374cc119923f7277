#include "platform/base/lazy_library.h"

#include <dlfcn.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// The first loads under way, and whether the process is ending (by which thread).
struct Loads {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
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

}  // namespace

void* LazyLibrary::open(std::string* error) {
  std::lock_guard lock(mutex_);
  if (handle_) return handle_;
  auto& all = loads();
  {
    std::lock_guard counting(all.mutex);
    if (all.ended && std::this_thread::get_id() != all.endingThread) {
      if (error) *error = kEnding;
      return nullptr;
    }
    ++all.running;
  }
  handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (!handle_ && error) {
    const char* why = ::dlerror();
    *error = why ? why : "it does not open";
  }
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

bool LazyLibrary::endLoading(std::chrono::milliseconds bound) {
  auto& all = loads();
  std::unique_lock lock(all.mutex);
  all.ended = true;
  all.endingThread = std::this_thread::get_id();
  return all.idle.wait_for(lock, bound, [&] { return all.running == 0; });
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
  if (!function) {
    // The program was built against this library: without it the call cannot be made, so it
    // says which library is missing instead of failing somewhere inside.
    const std::string why = handle ? describeFailure(std::string("it has no ") + name) : describeFailure(error);
    std::fprintf(stderr, "zvlive: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(127);
  }
  return function;
}

}  // namespace platform
