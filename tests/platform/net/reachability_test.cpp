/*
 * Tests SystemReachabilityProbe against route tables written to a temporary directory in the
 * layout of the Linux /proc route files and interface operstate. It also tests ReachabilityWatcher
 * with a fake probe and a stalling probe. The probe maps the lowest-metric default route's
 * interface and link state to a status, and returns nullopt when the tables cannot be read. The
 * watcher probes off the main thread, reports the first status and each change on the given queue,
 * and Reachability::current holds the last status reported. Each watcher test sets a global probe
 * and resets the run loop (and clock) once its watcher is stopped.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

class RouteTables {
 public:
  RouteTables() {
    // The pid and a per-process counter keep apart the directories of parallel test processes and
    // of successive instances.
    dir_ = std::filesystem::temp_directory_path() / ("zvroutes-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_ / "net");
  }
  ~RouteTables() { std::filesystem::remove_all(dir_); }
  void ipv4(const std::string& rows) {
    // The IPv4 table gets its column header line ahead of the given rows.
    std::ofstream(dir_ / "route") << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" << rows;
  }
  void ipv6(const std::string& rows) { std::ofstream(dir_ / "ipv6_route") << rows; }
  void link(const std::string& iface, const std::string& state) {
    std::filesystem::create_directories(dir_ / "net" / iface);
    std::ofstream(dir_ / "net" / iface / "operstate") << state << "\n";
  }
  SystemReachabilityProbe probe() const {
    return SystemReachabilityProbe((dir_ / "route").string(), (dir_ / "ipv6_route").string(), (dir_ / "net").string());
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

std::string v4(const std::string& iface, const std::string& dest, const std::string& flags, int metric,
               const std::string& mask) {
  // Builds one tab-separated route row with a fixed gateway and zero counters; destination, flags
  // and mask are given as hex strings, the metric as a decimal number.
  return iface + "\t" + dest + "\t0101A8C0\t" + flags + "\t0\t0\t" + std::to_string(metric) + "\t" + mask + "\t0\t0\t0\n";
}

TEST(ReachabilityTest, ReadsTheDefaultRouteAndItsInterface) {
  const std::string lan = v4("eth0", "0001A8C0", "0001", 0, "00FFFFFF");
  struct Case {
    const char* name;
    std::string rows;
    std::optional<ReachabilityStatus> want;
  };
  // Destination and mask 00000000 make a default route, and the interface name picks the kind:
  // eth0 reports WiFi, while wwan0 and ppp0 report Cellular. Of two defaults, wlan0 at metric 600
  // beats wwan0 at 700. Readable but unusable rows give NotReachable, not nullopt.
  const Case cases[] = {
      {"no default route", lan, ReachabilityStatus::NotReachable},
      {"wired default", lan + v4("eth0", "00000000", "0003", 100, "00000000"), ReachabilityStatus::WiFi},
      {"modem default", v4("wwan0", "00000000", "0003", 0, "00000000"), ReachabilityStatus::Cellular},
      {"ppp default", v4("ppp0", "00000000", "0001", 0, "00000000"), ReachabilityStatus::Cellular},
      {"lowest metric wins", v4("wwan0", "00000000", "0003", 700, "00000000") + v4("wlan0", "00000000", "0003", 600, "00000000"),
       ReachabilityStatus::WiFi},
      {"route not up", v4("eth0", "00000000", "0000", 0, "00000000"), ReachabilityStatus::NotReachable},
      {"garbage rows", "nonsense\n\t\t\n", ReachabilityStatus::NotReachable},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so no table carries over to the next.
    RouteTables tables;
    tables.ipv4(c.rows);
    EXPECT_EQ(tables.probe().probe(), c.want) << c.name;
  }
}

TEST(ReachabilityTest, LinkDownAndIpv6Defaults) {
  RouteTables tables;
  tables.ipv4(v4("wlan0", "00000000", "0003", 0, "00000000"));
  // A default route over an interface whose operstate is down counts as NotReachable.
  tables.link("wlan0", "down");
  EXPECT_EQ(tables.probe().probe(), ReachabilityStatus::NotReachable);
  // An IPv6 default over a modem; the loopback reject route does not count.
  tables.ipv6(std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 " + std::string(32, '0') +
              " ffffffff 00000001 00000000 00200200       lo\n" + std::string(32, '0') + " 00 " +
              std::string(32, '0') + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wwp0s20u4\n");
  // Cellular comes from the wwp0s20u4 IPv6 default, since the IPv4 wlan0 route is still down.
  EXPECT_EQ(tables.probe().probe(), ReachabilityStatus::Cellular);
}

TEST(ReachabilityTest, UnreadableTablesGiveNothing) {
  SystemReachabilityProbe probe("/nonexistent/route", "/nonexistent/ipv6", "/nonexistent");
  EXPECT_EQ(probe.probe(), std::nullopt);
  // Default construction reads the machine's own tables, so this check needs a readable host.
  EXPECT_TRUE(SystemReachabilityProbe().probe().has_value()) << "this machine's tables are readable";
}

TEST(ReachabilityWatcherTest, ReportsTheFirstStatusAndEachChangeInVirtualTime) {
  dispatch::RunLoop::resetForTests();
  // A ManualClock makes runFor advance virtual time, so the 2 s interval is stepped through
  // without waiting.
  auto clock = std::make_shared<dispatch::ManualClock>();
  dispatch::setClock(clock);
  auto fake = std::make_shared<FakeReachabilityProbe>(ReachabilityStatus::WiFi);
  Reachability::setProbe(fake);
  std::vector<ReachabilityStatus> seen;
  auto watcher = ReachabilityWatcher::create(dispatch::mainQueue(), 2s, [&](ReachabilityStatus s) { seen.push_back(s); });
  watcher->start();
  // runFor(0s) runs the first probe and its report at once.
  dispatch::RunLoop::main().runFor(0s);
  EXPECT_EQ(seen, std::vector<ReachabilityStatus>{ReachabilityStatus::WiFi});
  fake->set(ReachabilityStatus::Cellular);
  dispatch::RunLoop::main().runFor(1s);
  EXPECT_EQ(seen.size(), 1u) << "not probed again before the interval";
  dispatch::RunLoop::main().runFor(1s);
  EXPECT_EQ(seen.back(), ReachabilityStatus::Cellular);
  // A probe with no answer is reported as NotReachable.
  fake->set(std::nullopt);
  dispatch::RunLoop::main().runFor(2s);
  EXPECT_EQ(seen.back(), ReachabilityStatus::NotReachable);
  size_t before = seen.size();
  dispatch::RunLoop::main().runFor(10s);
  EXPECT_EQ(seen.size(), before) << "no report without a change";
  // After stop no periodic probes run, so the WiFi change stays unseen.
  watcher->stop();
  fake->set(ReachabilityStatus::WiFi);
  dispatch::RunLoop::main().runFor(10s);
  EXPECT_EQ(seen.size(), before);
  // poll asks for one probe even when stopped, and WiFi is reported because it differs from the
  // last status.
  watcher->poll();
  EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return seen.back() == ReachabilityStatus::WiFi; }, 10s))
      << "an asked probe reports also when stopped";
  // Clears the probe, run loop and clock so that later tests see none of this test's state.
  Reachability::setProbe(nullptr);
  dispatch::RunLoop::resetForTests();
  dispatch::setClock(nullptr);
}

// Reading the tables stalls, as it can on a busy machine: until released (or a bound long past
// what the test needs) it answers nothing.
class StallingProbe final : public ReachabilityProbe {
 public:
  // Records each entry and whether it ran on the main thread, then blocks until release or 15 s
  // and answers Cellular either way.
  std::optional<ReachabilityStatus> probe() override {
    std::unique_lock lock(mutex_);
    ++entered_;
    if (dispatch::isMainThread()) onMain_ = true;
    changed_.notify_all();
    // The wait releases the mutex, so waitEntered and release can proceed while the probe blocks.
    changed_.wait_for(lock, 15s, [&] { return released_; });
    return ReachabilityStatus::Cellular;
  }
  bool waitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return entered_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool ranOnMain() {
    std::lock_guard lock(mutex_);
    return onMain_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false, onMain_ = false;
};

TEST(ReachabilityWatcherTest, TheMainThreadNeverWaitsForAStalledProbe) {
  dispatch::RunLoop::resetForTests();
  auto stalling = std::make_shared<StallingProbe>();
  Reachability::setProbe(stalling);
  std::vector<ReachabilityStatus> seen;
  // Starts true and is ANDed with each report's thread, so a single report off the main thread
  // makes it false.
  bool reportedOnMain = true;
  auto watcher = ReachabilityWatcher::create(dispatch::mainQueue(), 60s, [&](ReachabilityStatus s) {
    reportedOnMain = reportedOnMain && dispatch::isMainThread();
    seen.push_back(s);
  });
  watcher->start();
  // start returns without waiting for the first probe; nothing has been reported yet, so current
  // is nullopt.
  EXPECT_EQ(Reachability::current(), std::nullopt) << "nothing known yet, and no wait for a probe";
  ASSERT_TRUE(stalling->waitEntered());
  bool ran = false;
  // A task queued while the probe stalls must still run, which shows the probe is not running on
  // the main queue.
  dispatch::mainQueue().async([&] { ran = true; });
  EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return ran; }, 10s)) << "the main queue goes on";
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Reachability::current(), std::nullopt);

  stalling->release();
  ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !seen.empty(); }, 10s));
  EXPECT_EQ(seen, std::vector<ReachabilityStatus>{ReachabilityStatus::Cellular});
  EXPECT_TRUE(reportedOnMain);
  // current keeps the last status reported.
  EXPECT_EQ(Reachability::current(), ReachabilityStatus::Cellular) << "the last known status";
  EXPECT_FALSE(stalling->ranOnMain());
  watcher->stop();
  Reachability::probeQueue().sync([] {});  // the asks' own probes end before the probe goes
  Reachability::setProbe(nullptr);
  dispatch::RunLoop::resetForTests();
}

}  // namespace
}  // namespace platform::net
