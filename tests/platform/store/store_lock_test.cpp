// The stores' file lock, waited for across a stop of the process.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/store/preferences_store.h"
#include "platform/store/store_file.h"
#include "tests/platform/store/temp_dir.h"
#include "tests/support/stopped_process.h"

namespace platform {
namespace {

using testing::TempDir;

// A write's wait for the lock another holds, bounded at 2 s, in virtual time: the process stopped
// 3 s in the wait takes the lock once it is let go (a stop is no holder that kept it); a lock
// never let go is given up after the bound (4 steps of 500 ms).
TEST(StoreLockTest, AWaitForTheLockCountsNoTimeTheProcessWasStopped) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  testsupport::SteppedRunTime time;
  {
    auto held = store::StoreLock::acquire(path);
    ASSERT_TRUE(held);
    const auto taken = time.acrossAStop([&] { return store::StoreLock::acquire(path, 2.0).has_value(); },
                                        [&] { held.reset(); }, 3000);
    ASSERT_TRUE(taken.has_value()) << "the wait never ended";
    EXPECT_TRUE(*taken) << "given up after a stop of the process";
  }
  auto held = store::StoreLock::acquire(path);
  ASSERT_TRUE(held);
  std::string why;
  bool taken = true;
  const auto steps = time.stepsUntilItGivesUp([&] { taken = store::StoreLock::acquire(path, 2.0, &why).has_value(); },
                                              500, 10);
  ASSERT_TRUE(steps.has_value()) << "not given up at its bound";
  EXPECT_FALSE(taken);
  EXPECT_NE(why.find("another process holds"), std::string::npos) << why;
  EXPECT_GE(*steps, 4);
  EXPECT_LE(*steps, 5);
}

// A flush of a store whose write waits for the lock another holds, bounded at 2 s, in virtual
// time: the process stopped 3 s in the flush still sees the write through once the lock is let go.
TEST(StoreLockTest, AFlushCountsNoTimeTheProcessWasStopped) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  PreferencesStore store(path);
  testsupport::SteppedRunTime time;
  auto held = store::StoreLock::acquire(path);
  ASSERT_TRUE(held);
  store.setAndSynchronize("LASTUSERNAME", "streamer");
  const auto flushed = time.acrossAStop([&] { return store.flush(2.0); }, [&] { held.reset(); }, 3000);
  ASSERT_TRUE(flushed.has_value()) << "the flush never ended";
  EXPECT_TRUE(*flushed) << "given up after a stop of the process";
  EXPECT_EQ(PreferencesStore(path).get("LASTUSERNAME"), "streamer");
}

}  // namespace
}  // namespace platform
