#include "platform/base/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

void* LazyLibrary::open(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!handle_) {
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_ && error) {
      const char* why = ::dlerror();
      *error = why ? why : "it does not open";
    }
  }
  return handle_;
}

std::string LazyLibrary::describeFailure(const std::string& why) const {
  return std::string("the ") + kind_ + " " + soname_ + " cannot be used: " + why;
}

void* LazyLibrary::function(const char* name) {
  std::string error;
  void* handle = open(&error);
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
