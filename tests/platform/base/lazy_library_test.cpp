#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/base/lazy_library.h"

namespace {

using platform::LazyLibrary;
using namespace std::chrono_literals;

// Two views of the compression library: one whose functions are all there, one that also calls a
// function the library lacks.
constinit LazyLibrary complete{"libz.so.1", "compression library"};
constinit LazyLibrary lacking{"libz.so.1", "compression library"};

}  // namespace

ZV_LAZY_ENLIST(complete, zlibVersion)
ZV_LAZY_ENLIST(lacking, crc32)
ZV_LAZY_ENLIST(lacking, zv_no_such_function)

namespace {

// Opening looks up every function the program calls: a library that lacks one refuses at the
// open, naming it, every time it is asked, and the process goes on; one that has them all fills
// in each function's address as it opens.
TEST(LazyLibraryTest, AFunctionTheLibraryLacksRefusesItAtTheOpen) {
  std::string error;
  EXPECT_EQ(lacking.open(&error), nullptr);
  EXPECT_EQ(error, "it has no zv_no_such_function");
  EXPECT_FALSE(LazyLibrary::openAll({&lacking, 1}, &error));
  EXPECT_EQ(error, "the compression library libz.so.1 cannot be used: it has no zv_no_such_function");
  EXPECT_FALSE(lacking.check({}, &error));

  void* handle = complete.open(&error);
  ASSERT_NE(handle, nullptr) << error;
  EXPECT_TRUE(LazyLibrary::openAll({&complete, 1}, &error)) << error;
  EXPECT_EQ(zv_lazy_zlibVersion.address(), ::dlsym(handle, "zlibVersion"));
}

// While the first screen holds the first loads, its own thread loads at once and another thread's
// first load waits for the release.
TEST(LazyLibraryTest, AHeldFirstLoadFromAnotherThreadWaitsForTheRelease) {
  constinit static LazyLibrary own{"libm.so.6", "arithmetic library"};
  constinit static LazyLibrary worker{"libdl.so.2", "loader library"};
  LazyLibrary::holdLoads(60s);
  EXPECT_NE(own.open(), nullptr);
  std::atomic<bool> released{false}, opened{false}, releasedFirst{false};
  std::thread other([&] {
    worker.open();
    releasedFirst = released.load();
    opened = true;
  });
  // The worker must not get through while held (a bounded look: it passes however slow the
  // machine is; a load that does not wait is seen here on any machine but a stalled one).
  for (int i = 0; i < 20 && !opened; ++i) std::this_thread::sleep_for(10ms);
  released = true;
  LazyLibrary::releaseLoads();
  other.join();
  EXPECT_TRUE(releasedFirst);
}

}  // namespace
