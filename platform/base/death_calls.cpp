#include "platform/base/death_calls.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::array<std::atomic<void (*)()>, 8> calls{};

void makeDeathCalls() {
  for (auto& call : calls)
    if (auto c = call.load()) c();
}

using SetDeathCallback = void (*)(void (*)());

// The setter of every loaded runtime: the address and the undefined-behaviour sanitizers each
// have their own (a plain build has none).
std::vector<SetDeathCallback> runtimeSetters() {
  std::vector<SetDeathCallback> found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& setters = *static_cast<std::vector<SetDeathCallback>*>(data);
        void* object = ::dlopen(info->dlpi_name && *info->dlpi_name ? info->dlpi_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
        if (!object) return 0;
        if (auto set = reinterpret_cast<SetDeathCallback>(::dlsym(object, "__sanitizer_set_death_callback")))
          if (std::find(setters.begin(), setters.end(), set) == setters.end()) setters.push_back(set);
        ::dlclose(object);
        return 0;
      },
      &found);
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
