#pragma once
// A shared library opened at its first use rather than when the program starts: it and the
// libraries it pulls in stay unmapped, and their relocations undone, until something calls it.
// Each function the program calls is defined in the program with the library's own declaration
// (ZV_LAZY_FUNCTION) and goes to the library's function, looked up on its first call.
//
// What needs a library checks it (check()) before it starts, so that a missing or broken one
// refuses that action with its name instead of ending the program at the first call. Once the
// process is ending (endLoading()), no library is loaded for the first time: a load would run
// its constructors while the program's static objects go.

#include <chrono>
#include <mutex>
#include <span>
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
  // library or the function is missing (what checks the library first never gets there). Once
  // the process is ending, a first load asked from another thread than the ending one waits for
  // the end instead.
  void* function(const char* name);
  // Opens the library and looks up each of `names`: false, with describeFailure's text in
  // *error, when the library does not open (or the process is ending) or one of them is missing.
  bool check(std::span<const char* const> names, std::string* error = nullptr);
  // "the <kind> <soname> cannot be used: <why>", for callers that can go on without it.
  std::string describeFailure(const std::string& why) const;

  // The process is ending: from now on no lazy library is loaded for the first time but from the
  // calling thread, and the loads under way are waited for, `bound` at most. True when none is
  // under way any more.
  static bool endLoading(std::chrono::milliseconds bound);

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
