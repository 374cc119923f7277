// The engine's warm-up, as a screen starts it, beside a thread that loads libraries as a camera's
// first start does: both go on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/settings.h"
#include "platform/ui/web_engine_helpers.h"
#include "platform/ui/web_view_engine.h"
#include "tests/support/loader/unloaded_library.h"

namespace {

using namespace std::chrono_literals;

[[noreturn]] void endWith(int code, const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  ::_exit(code);
}

// In a process of its own (the warm-up opens the engine once a process): the warm-up opens the
// engine's module and readies its ends with the process while the other thread opens and closes
// a library without pause. The warm-up must end and the loads go on throughout; a stop of
// either for good ends the process with the counts instead of a hang.
void warmUpBesideLoads() {
  platform::Settings::patchForTests({{"web", {{"warm_up", true}}}});
  // The camera's library first, as its first start loads it.
  const std::string library = testsupport::unloadedLibrary({"libv4l2.so.0", "libz.so.1", "libbz2.so.1.0", "liblzma.so.5"});
  if (library.empty()) endWith(3, "no library to open that the process has not loaded");
  std::atomic<bool> warmed{false};
  std::atomic<long> loads{0};
  std::thread loader([&] {
    while (!warmed) {
      void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) endWith(3, library + " does not open: " + ::dlerror());
      ::dlclose(handle);
      ++loads;
    }
  });
  const auto started = std::chrono::steady_clock::now();
  platform::ui::web::warmUp();
  // Loads that stop for this long have stopped for good; the warm-up itself gets longer (the
  // engine's libraries are many), but not without end.
  constexpr auto kStopped = 20s, kWarmUpBound = 180s;
  long lastLoads = -1;
  auto since = started;
  while (platform::ui::web::warmUpsUnderWay() > 0) {
    std::this_thread::sleep_for(10ms);
    const auto now = std::chrono::steady_clock::now();
    if (loads != lastLoads) {
      lastLoads = loads;
      since = now;
    }
    if (now - since > kStopped || now - started > kWarmUpBound)
      endWith(2, "the warm-up " + std::string(now - since > kStopped ? "and the loads stopped" : "did not end") +
                     " (" + library + " opened " + std::to_string(loads.load()) + " times)");
  }
  warmed = true;
  loader.join();
  // The engine's helper processes end here, not with the test's output still open; its close
  // is waited for a bounded time.
  std::atomic<bool> closed{false};
  std::thread([&closed] {
    platform::ui::web::shutdown();
    closed = true;
  }).detach();
  for (int i = 0; i < 600 && (!closed || platform::ui::web::helpers::any()); ++i) std::this_thread::sleep_for(50ms);
  platform::ui::web::helpers::killAll();
  std::fprintf(stderr, "warmed up beside %ld loads\n", loads.load());
  std::fflush(stderr);
  ::_exit(0);
}

TEST(WebWarmUpTest, TheWarmUpAndLibraryLoadsGoOnTogether) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A few processes: each meets the loads at another moment of its warm-up.
  for (int round = 0; round < 3; ++round)
    EXPECT_EXIT(warmUpBesideLoads(), ::testing::ExitedWithCode(0), "warmed up beside") << "round " << round;
}

}  // namespace
