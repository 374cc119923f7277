#pragma once
// A shared library opened at its first use rather than when the program starts: it and the
// libraries it pulls in stay unmapped, and their relocations undone, until something calls it.
// Each function the program calls is defined in the program with the library's own declaration
// (ZV_LAZY_FUNCTION) and goes to the library's function, looked up on its first call.

#include <mutex>
#include <string>

namespace platform {

class LazyLibrary {
 public:
  // `soname` as the loader looks it up; `kind` names it in messages ("media library").
  constexpr LazyLibrary(const char* soname, const char* kind) : soname_(soname), kind_(kind) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  const char* soname() const { return soname_; }
  // The library, opened once and never closed (what was looked up in it is kept for the
  // process's life): its handle, or null with the loader's reason in *error.
  void* open(std::string* error = nullptr);
  // The library's function `name`; ends the program with a message naming the library when the
  // library or the function is missing.
  void* function(const char* name);
  // "the <kind> <soname> cannot be used: <why>", for callers that can go on without it.
  std::string describeFailure(const std::string& why) const;

 private:
  const char* soname_;
  const char* kind_;
  std::mutex mutex_;
  void* handle_ = nullptr;
};

}  // namespace platform

#define ZV_LAZY_STRINGIFY(x) #x
#define ZV_LAZY_TEXT(x) ZV_LAZY_STRINGIFY(x)

// Defines the C function `name` to call the one of that name in `library` (a LazyLibrary).
// `name` is expanded before it is turned into text: a library may name a function by a macro.
#define ZV_LAZY_FUNCTION(library, result, name, params, args)                                     \
  extern "C" result name params {                                                                \
    static const auto real = reinterpret_cast<result(*) params>((library).function(ZV_LAZY_TEXT(name))); \
    return real args;                                                                            \
  }
