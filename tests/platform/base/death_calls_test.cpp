#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/death_calls.h"
#include "tests/support/loader/unloaded_library.h"

namespace {

using namespace std::chrono_literals;

void noCall() {}

// Death calls added on one thread while another opens and closes a library: both go on. The
// loader holds its lock while it walks the loaded objects for the adding thread, and an open
// holds another while it waits for that one; a walk that called the loader back would close the
// cycle and both would stop for good. A watchdog ends the process with the counts rather than
// leave the run hanging.
TEST(DeathCallsTest, AddingGoesOnBesideAThreadOpeningAndClosingALibrary) {
  const std::string library =
      testsupport::unloadedLibrary({"libz.so.1", "libbz2.so.1.0", "liblzma.so.5", "libzstd.so.1"});
  ASSERT_FALSE(library.empty()) << "no library to open that the program has not loaded";
  constexpr long kRounds = 100;
  std::atomic<long> added{0}, opened{0};
  std::atomic<bool> done{false};
  std::string openError;

  std::mutex mutex;
  std::condition_variable finished;
  std::thread watchdog([&] {
    // A loop that stops for this long has stopped for good; a loaded machine still runs each
    // thread many times a second.
    constexpr auto kStopped = 20s;
    long lastAdded = -1, lastOpened = -1;
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, 100ms, [&] { return done.load(); })) {
      const long a = added.load(), o = opened.load();
      const auto now = std::chrono::steady_clock::now();
      if (a != lastAdded && o != lastOpened) {
        lastAdded = a;
        lastOpened = o;
        since = now;
      } else if (now - since > kStopped) {
        std::fprintf(stderr,
                     "FAILED: a loop stopped for %lld s (death calls added %ld times, %s opened %ld times): the "
                     "loader's locks are held in a cycle\n",
                     static_cast<long long>(kStopped.count()), a, library.c_str(), o);
        std::fflush(stderr);
        ::_exit(1);
      }
    }
  });

  auto bothDone = [&] {
    if (added.load() >= kRounds && opened.load() >= kRounds) {
      std::lock_guard lock(mutex);
      done = true;
      finished.notify_all();
    }
  };
  // Neither loop runs more than a few rounds ahead of the other: the loader's lock is no fair
  // one, and an opener in a tight loop took it again and again while the adder's walk waited its
  // turn for seconds (no cycle, but no progress the watchdog could tell from one).
  constexpr long kLead = 8;
  std::thread adder([&] {
    while (!done) {
      if (added.load() >= opened.load() + kLead) {
        std::this_thread::yield();
        continue;
      }
      platform::addDeathCall(noCall);
      ++added;
      bothDone();
    }
  });
  std::thread opener([&] {
    while (!done) {
      if (opened.load() >= added.load() + kLead) {
        std::this_thread::yield();
        continue;
      }
      void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = ::dlerror();
        openError = why ? why : "it does not open";
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
        break;
      }
      ::dlclose(handle);
      ++opened;
      bothDone();
    }
  });
  adder.join();
  opener.join();
  watchdog.join();
  EXPECT_EQ(openError, "");
  EXPECT_GE(added.load(), kRounds);
  EXPECT_GE(opened.load(), kRounds);
}

}  // namespace
