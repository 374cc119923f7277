#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lazy_library.h"
#include "platform/base/log.h"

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

// Functions of a library that cannot be used, as the program defines them: calls that are refused.
namespace {
constinit LazyLibrary broken{"libzv-absent.so.0", "compression library"};
}  // namespace
ZV_LAZY_FUNCTION(broken, int, zv_absent_count, (int n), (n))
ZV_LAZY_FUNCTION(broken, const char*, zv_absent_name, (void), ())
ZV_LAZY_FUNCTION(broken, unsigned, zv_absent_flags, (void), ())
ZV_LAZY_FUNCTION(broken, void, zv_absent_reset, (int* n), (n))
ZV_LAZY_FUNCTION_REFUSING(broken, long, zv_absent_offset, (void), (), -42L)

// A library nothing else in this program loads, opened by loadAll only.
namespace {
constinit LazyLibrary ahead{"libbz2.so.1.0", "compression library"};
}  // namespace
ZV_LAZY_ENLIST(ahead, BZ2_bzlibVersion)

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

// A call into a library that cannot be used is never made: it answers C's failure value for its
// result (or the one its definition gives), the program goes on, and the log names the library
// once.
TEST(LazyLibraryTest, ACallIntoALibraryThatCannotBeUsedIsRefusedWithAFailureValue) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  int n = 7;
  EXPECT_EQ(zv_absent_count(3), -1);
  EXPECT_EQ(zv_absent_name(), nullptr);
  EXPECT_EQ(zv_absent_flags(), 0u);
  zv_absent_reset(&n);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(zv_absent_offset(), -42L);
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("the compression library libzv-absent.so.0 cannot be used: "), 0u) << lines[0];
  EXPECT_NE(lines[0].find("its calls are refused"), std::string::npos) << lines[0];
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

// Before the first screen every library with a function the program calls is loaded, and what
// else the caller loads: afterwards nothing loads beside the main thread. One that cannot be used
// is said once and refused, as at a first call. (Last: the refusals are said here.)
TEST(LazyLibraryTest, LoadAllLoadsEveryLibraryAheadAndSaysWhichCannotBeUsed) {
  EXPECT_EQ(::dlopen("libbz2.so.1.0", RTLD_LAZY | RTLD_NOLOAD), nullptr) << "loaded before the test";
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  std::atomic<bool> moreRan{false};
  const std::function<void()> more[] = {[&] { moreRan = true; }};
  EXPECT_TRUE(LazyLibrary::loadAll(30s, more));
  platform::setLogSink(previous);
  void* loaded = ::dlopen("libbz2.so.1.0", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr);
  if (loaded) ::dlclose(loaded);
  EXPECT_NE(zv_lazy_BZ2_bzlibVersion.address(), nullptr);
  EXPECT_TRUE(moreRan.load());
  int lacking = 0;
  for (const auto& line : lines) lacking += line.find("libz.so.1 cannot be used: it has no zv_no_such_function") != std::string::npos;
  EXPECT_EQ(lacking, 1) << ::testing::PrintToString(lines);
}

}  // namespace
