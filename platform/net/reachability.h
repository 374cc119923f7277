#pragma once
// Whether the machine can reach the network, and how: no default route means not reachable;
// a default route over a modem (wwan*, wwp*, ppp*, rmnet*) means cellular; any other counts
// as Wi-Fi. The probe reads the kernel's routing tables; tests install a fake and drive it.
// Reading the tables can stall (a busy machine, a slow /proc), so the main thread never
// probes: it gets the last known status while a probe runs on a queue of its own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer_source.h"

namespace platform::net {

enum class ReachabilityStatus { NotReachable = 0, Cellular = 1, WiFi = 2 };

const char* reachabilityName(ReachabilityStatus status);

class ReachabilityProbe {
 public:
  virtual ~ReachabilityProbe() = default;
  // Nothing when the state cannot be read. May block; never called on the main thread
  // unless answersAtOnce().
  virtual std::optional<ReachabilityStatus> probe() = 0;
  // A probe that answers from memory may be asked on any thread.
  virtual bool answersAtOnce() const { return false; }
};

class SystemReachabilityProbe final : public ReachabilityProbe {
 public:
  // The tables and the interface folder can be replaced to test the reading.
  explicit SystemReachabilityProbe(std::string ipv4Routes = "/proc/net/route",
                                   std::string ipv6Routes = "/proc/net/ipv6_route",
                                   std::string interfaces = "/sys/class/net");
  std::optional<ReachabilityStatus> probe() override;

  static bool isCellularInterface(const std::string& name);

 private:
  std::string ipv4Routes_, ipv6Routes_, interfaces_;
};

class FakeReachabilityProbe final : public ReachabilityProbe {
 public:
  explicit FakeReachabilityProbe(std::optional<ReachabilityStatus> status = ReachabilityStatus::WiFi)
      : status_(status) {}
  void set(std::optional<ReachabilityStatus> status);
  std::optional<ReachabilityStatus> probe() override;
  bool answersAtOnce() const override { return true; }
  int probes() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ReachabilityStatus> status_;
  int probes_ = 0;
};

class Reachability {
 public:
  // The process probe (the system's until one is installed; nullptr restores it). A new probe
  // forgets the last known status.
  static std::shared_ptr<ReachabilityProbe> probe();
  static void setProbe(std::shared_ptr<ReachabilityProbe> probe);
  // Off the main thread: probes now. On the main thread: the last known status (nothing
  // before the first probe has ended) without waiting, and a fresh probe is started on the
  // probe queue for the next ask.
  static std::optional<ReachabilityStatus> current();
  // Probes on the calling thread and keeps the answer as the last known status.
  static std::optional<ReachabilityStatus> refresh();
  static std::optional<ReachabilityStatus> lastKnown();
  // The serial queue the probes of the process run on.
  static dispatch::Queue probeQueue();
};

// Probes on the probe queue every `interval` and reports each change of status on `queue`
// (a state that cannot be read counts as not reachable), in order. The first probe, made by
// start(), is reported too.
class ReachabilityWatcher : public std::enable_shared_from_this<ReachabilityWatcher> {
 public:
  using Callback = std::function<void(ReachabilityStatus)>;
  static std::shared_ptr<ReachabilityWatcher> create(dispatch::Queue queue, dispatch::Nanos interval,
                                                     Callback onChange);
  ~ReachabilityWatcher();

  void start();
  void stop();
  // Probes now on the probe queue and reports a change on the report queue (also when stopped).
  void poll();
  // The last status reported.
  std::optional<ReachabilityStatus> status() const;

 private:
  ReachabilityWatcher(dispatch::Queue queue, dispatch::Nanos interval, Callback onChange);
  void probeNow();

  const dispatch::Queue queue_;
  const dispatch::Nanos interval_;
  const Callback onChange_;
  mutable std::mutex mutex_;
  std::optional<ReachabilityStatus> last_;
  uint64_t stops_ = 0;  // a report of a probe begun before the last stop is dropped
  std::shared_ptr<dispatch::TimerSource> timer_;
};

}  // namespace platform::net
