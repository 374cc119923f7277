#pragma once
// Whether the machine can reach the network, and how: no default route means not reachable;
// a default route over a modem (wwan*, wwp*, ppp*, rmnet*) means cellular; any other counts
// as Wi-Fi. The probe reads the kernel's routing tables; tests install a fake and drive it.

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
  // Nothing when the state cannot be read.
  virtual std::optional<ReachabilityStatus> probe() = 0;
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
  int probes() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ReachabilityStatus> status_;
  int probes_ = 0;
};

class Reachability {
 public:
  // The process probe (the system's until one is installed; nullptr restores it).
  static std::shared_ptr<ReachabilityProbe> probe();
  static void setProbe(std::shared_ptr<ReachabilityProbe> probe);
  static std::optional<ReachabilityStatus> current() { return probe()->probe(); }
};

// Probes on a queue every `interval` and reports each change of status (a state that cannot
// be read counts as not reachable). The first probe, made by start(), is reported too.
class ReachabilityWatcher : public std::enable_shared_from_this<ReachabilityWatcher> {
 public:
  using Callback = std::function<void(ReachabilityStatus)>;
  static std::shared_ptr<ReachabilityWatcher> create(dispatch::Queue queue, dispatch::Nanos interval,
                                                     Callback onChange);
  ~ReachabilityWatcher();

  void start();
  void stop();
  // Probes now (on the calling thread) and reports a change.
  void poll();
  std::optional<ReachabilityStatus> status() const;

 private:
  ReachabilityWatcher(dispatch::Queue queue, dispatch::Nanos interval, Callback onChange);

  const dispatch::Queue queue_;
  const dispatch::Nanos interval_;
  const Callback onChange_;
  mutable std::mutex mutex_;
  std::optional<ReachabilityStatus> last_;
  std::shared_ptr<dispatch::TimerSource> timer_;
};

}  // namespace platform::net
