#pragma once
// A shared library the process has not loaded and can open, for tests of what runs beside a
// first load: each open of it maps it (and what it needs) anew, which takes the dynamic loader's
// locks the way a library's first load at run time does.

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace testsupport {

// The first of `names` (sonames) that is not loaded and opens; empty when none is.
inline std::string unloadedLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (void* loaded = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
      ::dlclose(loaded);
      continue;
    }
    if (void* opened = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
      ::dlclose(opened);
      return name;
    }
    ::dlerror();
  }
  return "";
}

}  // namespace testsupport
