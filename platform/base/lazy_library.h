#pragma once
// A shared library opened at its first use rather than when the program starts: it and the
// libraries it pulls in stay unmapped, and their relocations undone, until something calls it.
// Each function the program calls is defined in the program with the library's own declaration
// (ZV_LAZY_FUNCTION), enlisted with its library as the program starts, and goes to the library's
// function.
//
// Opening the library looks up every enlisted function: a library that lacks one does not open,
// and says which. A function is called only once its library opened and passed that look-up:
// until then, and for good when it fails, the call is refused and answers its failure value (a
// null pointer, -1, nothing; see lazyRefusal), so what calls in takes its error path and the
// program goes on. What needs a library opens it (open() or check()) before it starts, so that a
// missing or broken one refuses that action with its name and reason. While the first screen is drawn (holdLoads()), a first load asked from another
// thread waits for it; once the process is ending (endLoading()), no library is loaded for the
// first time: a load would run its constructors while the program's static objects go.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>

namespace platform {

class LazyLibrary {
 public:
  // `soname` as the loader looks it up; `kind` names it in messages ("media library");
  // `startUp`, when given, runs once as the library opens, after its functions are looked up
  // (its global set-up): a load under way until it returns, waited for as the process ends.
  constexpr LazyLibrary(const char* soname, const char* kind, void (*startUp)() = nullptr)
      : soname_(soname), kind_(kind), startUp_(startUp) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // A function of the library the program calls (ZV_LAZY_FUNCTION defines one per function).
  class Function {
   public:
    constexpr Function(LazyLibrary& library, const char* name) : library_(&library), name_(name) {}
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;
    // Joins the functions its library looks up when it opens; as the program starts.
    bool enlist();
    // The library's function, opened at the first call; null when the library cannot be used
    // (see LazyLibrary::function): the call is refused.
    void* address() {
      void* known = address_.load(std::memory_order_acquire);
      return known ? known : resolve();
    }

   private:
    friend class LazyLibrary;
    void* resolve();
    LazyLibrary* library_;
    const char* name_;
    std::atomic<void*> address_{nullptr};
    Function* next_ = nullptr;
  };

  const char* soname() const { return soname_; }
  // The library, opened once and never closed (what was looked up in it is kept for the
  // process's life), with every enlisted function looked up: its handle, or null with the
  // loader's reason, or the first function it lacks, in *error.
  void* open(std::string* error = nullptr);
  // The library's function `name`, or null when the library or the function is missing: logged
  // once per library with its name and why (what checks the library first knows already). Once
  // the process is ending, a first load asked from another thread than the ending one waits for
  // the end instead.
  void* function(const char* name);
  // Opens the library and looks up each of `names`: false, with describeFailure's text in
  // *error, when the library does not open (or the process is ending) or one of them is missing.
  bool check(std::span<const char* const> names, std::string* error = nullptr);
  // Opens each of `libraries`: false, with describeFailure's text for the first that does not
  // open, in *error.
  static bool openAll(std::span<LazyLibrary> libraries, std::string* error);
  // "the <kind> <soname> cannot be used: <why>", for callers that can go on without it.
  std::string describeFailure(const std::string& why) const;

  // The process is ending: from now on no lazy library is loaded for the first time but from the
  // calling thread, and the loads under way are waited for, `bound` at most. True when none is
  // under way any more.
  static bool endLoading(std::chrono::milliseconds bound);

  // The first screen is being drawn on the calling thread: until releaseLoads(), or `bound` at
  // most, a first load asked from another thread waits, so that what workers start meanwhile (a
  // request at launch) loads nothing beside what the screen itself needs.
  static void holdLoads(std::chrono::milliseconds bound);
  static void releaseLoads();

  // Opens every library with a function enlisted, then runs each of `more` (loads of the
  // program's own), on a thread of its own, and waits for them `bound` at most: the program
  // loads all it will ever load before its first screen, so that no load runs later beside the
  // main thread (a load holds the loader's lock, which a thread start or a library's first
  // thread-local access on the main thread then waits for). A library that does not open is
  // refused as at a first call, and said once. False when the bound ended the wait (the loads
  // go on), or `giveUp`, asked every 50 ms, answered true (a quit that came meanwhile).
  static bool loadAll(std::chrono::milliseconds bound, std::span<const std::function<void()>> more = {},
                      const std::function<bool()>& giveUp = {});

 private:
  const char* soname_;
  const char* kind_;
  void (*startUp_)();
  std::mutex mutex_;
  void* handle_ = nullptr;
  Function* functions_ = nullptr;  // enlisted
  const char* lacking_ = nullptr;  // the enlisted function the library does not have
  LazyLibrary* nextEnlisted_ = nullptr;  // the libraries with enlisted functions, for loadAll
  std::atomic<bool> refusalLogged_{false};
};

// What a refused call answers, by its result: C's usual failure values. A library whose callers
// read another failure value defines its functions with ZV_LAZY_FUNCTION_REFUSING.
template <typename Result>
Result lazyRefusal() {
  if constexpr (std::is_void_v<Result>)
    return;
  else if constexpr (std::is_pointer_v<Result>)
    return nullptr;
  else if constexpr (std::is_integral_v<Result> && std::is_signed_v<Result>)
    return Result(-1);
  else
    return Result{};
}

}  // namespace platform

#define ZV_LAZY_STRINGIFY(x) #x
#define ZV_LAZY_TEXT(x) ZV_LAZY_STRINGIFY(x)

// Defines the C function `name` to call the one of that name in `library` (a LazyLibrary), and
// enlists it with the library; a refused call answers lazyRefusal<result>(). `name` is expanded
// before it is turned into text: a library may name a function by a macro.
#define ZV_LAZY_FUNCTION(library, result, name, params, args) \
  ZV_LAZY_FUNCTION_REFUSING(library, result, name, params, args, ::platform::lazyRefusal<result>())

// The same, a refused call answering `refusal` (empty for a function without result).
#define ZV_LAZY_FUNCTION_REFUSING(library, result, name, params, args, refusal) \
  ZV_LAZY_ENLIST(library, name)                                                    \
  extern "C" result name params {                                                  \
    void* address = zv_lazy_##name.address();                                       \
    if (!address) return refusal;                                                   \
    return reinterpret_cast<result(*) params>(address) args;                        \
  }

// Enlists the function `name` of `library` as zv_lazy_<name>, for a definition written by hand
// (a variadic one) that calls zv_lazy_<name>.address().
#define ZV_LAZY_ENLIST(library, name)                                                               \
  static ::platform::LazyLibrary::Function zv_lazy_##name{(library), ZV_LAZY_TEXT(name)}; \
  [[maybe_unused]] static const bool zv_lazy_enlisted_##name = zv_lazy_##name.enlist();
