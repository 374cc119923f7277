#include "platform/base/death_calls.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

// Whether this build was compiled with a sanitizer whose runtime keeps a call to make at its
// report's end. Each compiler says so its own way; a plain build has no such runtime and never
// asks the dynamic loader for one.
#if defined(__has_feature)
#define ZV_HAS_FEATURE(name) __has_feature(name)
#else
#define ZV_HAS_FEATURE(name) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ZV_HAS_FEATURE(address_sanitizer) || \
    ZV_HAS_FEATURE(thread_sanitizer) || ZV_HAS_FEATURE(memory_sanitizer) ||                        \
    ZV_HAS_FEATURE(undefined_behavior_sanitizer)
constexpr bool kSanitizerRuntime = true;
#else
constexpr bool kSanitizerRuntime = false;
#endif
#undef ZV_HAS_FEATURE

std::array<std::atomic<void (*)()>, 8> calls{};

void makeDeathCalls() {
  for (auto& call : calls)
    if (auto c = call.load()) c();
}

using SetDeathCallback = void (*)(void (*)());

// The setter of every loaded runtime: the address and the undefined-behaviour sanitizers each
// have their own (a plain build has none, and asks the loader nothing).
std::vector<SetDeathCallback> runtimeSetters() {
  std::vector<SetDeathCallback> found;
  if (!kSanitizerRuntime) return found;
  // The loader runs this walk's callback holding its own lock: a call into the loader from
  // there (an open, a look-up, a close) waits for the lock a concurrent open holds while that
  // open waits for this one. Only the objects' names are taken inside; they are opened after.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
        return 0;
      },
      &names);
  for (const std::string& name : names) {
    // An object closed since the walk is not opened again; the program itself has no name.
    void* object = ::dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!object) {
      ::dlerror();
      continue;
    }
    if (auto set = reinterpret_cast<SetDeathCallback>(::dlsym(object, "__sanitizer_set_death_callback")))
      if (std::find(found.begin(), found.end(), set) == found.end()) found.push_back(set);
    ::dlclose(object);
  }
  return found;
}

}  // namespace

bool addDeathCall(void (*call)()) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto setters = runtimeSetters();
  if (setters.empty()) return false;
  bool kept = std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.load() == call; });
  for (auto& slot : calls)
    if (!kept && !slot.load()) {
      slot.store(call);
      kept = true;
    }
  // Set again at every addition: a runtime that has loaded since gets it too.
  for (auto set : setters) set(makeDeathCalls);
  return kept;
}

}  // namespace platform
