/*
 * Finds the default routes in the kernel's IPv4 and IPv6 routing tables and keeps the one with the
 * lowest metric whose link is not down. Its interface name then decides cellular or Wi-Fi. A
 * process-wide State holds the installed probe and the last stored answer. probeAndKeep numbers
 * each probe, so only the newest one that finishes, from the probe still installed, is kept. On
 * the main thread, current() queues a probe on the serial probe queue and returns the stored
 * answer. Watchers poll through that same queue and post each change to their own report queue.
 */
#include "platform/net/reachability.h"

#include <fstream>
#include <sstream>

namespace platform::net {
namespace {

constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;

struct Route {
  std::string interface;
  unsigned metric;
};

// Reads hex digits in either case. Any other character makes the whole result 0, and so does an
// empty string: "1f" gives 31, "0x1" gives 0 because of the x.
unsigned parseHex(const std::string& text) {
  unsigned value = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return 0;
    value = value << 4 | static_cast<unsigned>(d);
  }
  return value;
}

std::optional<std::string> readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace

const char* reachabilityName(ReachabilityStatus status) {
  switch (status) {
    case ReachabilityStatus::NotReachable:
      return "not reachable";
    case ReachabilityStatus::Cellular:
      return "cellular";
    case ReachabilityStatus::WiFi:
      return "wifi";
  }
  return "?";
}

SystemReachabilityProbe::SystemReachabilityProbe(std::string ipv4Routes, std::string ipv6Routes,
                                                 std::string interfaces)
    : ipv4Routes_(std::move(ipv4Routes)), ipv6Routes_(std::move(ipv6Routes)), interfaces_(std::move(interfaces)) {}

// Matched by prefix and case-sensitive: "rmnet_data0" counts as cellular, while "WWAN0" and "eth0"
// do not.
bool SystemReachabilityProbe::isCellularInterface(const std::string& name) {
  for (const char* prefix : {"wwan", "wwp", "ppp", "rmnet"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::optional<ReachabilityStatus> SystemReachabilityProbe::probe() {
  std::vector<Route> defaults;
  bool readAny = false;
  {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::ifstream in(ipv4Routes_);
    if (in) {
      readAny = true;
      std::string line;
      // The IPv4 table opens with a column header and the IPv6 table has none, so the IPv6 loop
      // reads from its first line.
      std::getline(in, line);  // header
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, mask;
        unsigned flags = 0, refcnt = 0, use = 0, metric = 0;
        if (!(fields >> iface >> dest >> gateway >> std::hex >> flags >> std::dec >> refcnt >> use >> metric >> mask)) continue;
        // Destination and mask are compared as the hex text the table prints. The route must be up
        // and must not be a reject route.
        if (dest == "00000000" && mask == "00000000" && (flags & kRouteUp) && !(flags & kRouteReject)) {
          defaults.push_back({iface, metric});
        }
      }
    }
  }
  {
    // dest prefix src srcprefix nexthop metric refcnt use flags iface
    std::ifstream in(ipv6Routes_);
    if (in) {
      readAny = true;
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dest, prefix, src, srcPrefix, nexthop, metricHex, refcnt, use, flagsHex, iface;
        if (!(fields >> dest >> prefix >> src >> srcPrefix >> nexthop >> metricHex >> refcnt >> use >> flagsHex >> iface)) continue;
        unsigned flags = parseHex(flagsHex);
        // ::/0 is a destination of 32 zero digits with prefix length "00". Routes on "lo" are left
        // out, and flags that parseHex cannot read give 0, which fails the up test.
        if (dest == std::string(32, '0') && prefix == "00" && iface != "lo" && (flags & kRouteUp) &&
            !(flags & kRouteReject)) {
          defaults.push_back({iface, parseHex(metricHex)});
        }
      }
    }
  }
  // Nothing only when neither table opened; tables that open but hold no default route give
  // NotReachable.
  if (!readAny) return std::nullopt;
  const Route* best = nullptr;
  for (const auto& route : defaults) {
    // A link the kernel reports down carries nothing, route or not.
    auto state = readFirstLine(interfaces_ + "/" + route.interface + "/operstate");
    // Only an operstate of exactly "down" drops a route; a missing file or a state such as
    // "unknown" keeps it.
    if (state && *state == "down") continue;
    // Strictly lower wins, so on a tie the first found (IPv4 before IPv6) stays: wlan0 at 600
    // beats wwan0 at 700, giving WiFi.
    if (!best || route.metric < best->metric) best = &route;
  }
  if (!best) return ReachabilityStatus::NotReachable;
  return isCellularInterface(best->interface) ? ReachabilityStatus::Cellular : ReachabilityStatus::WiFi;
}

void FakeReachabilityProbe::set(std::optional<ReachabilityStatus> status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

std::optional<ReachabilityStatus> FakeReachabilityProbe::probe() {
  std::lock_guard lock(mutex_);
  ++probes_;
  return status_;
}

int FakeReachabilityProbe::probes() const {
  std::lock_guard lock(mutex_);
  return probes_;
}

namespace {

// The installed probe and what the last probe of it answered. A probe that ends after a newer
// one (or after the probe was replaced) does not overwrite its answer.
struct State {
  std::mutex mutex;
  std::shared_ptr<ReachabilityProbe> probe = std::make_shared<SystemReachabilityProbe>();
  std::optional<ReachabilityStatus> known;
  uint64_t started = 0, stored = 0;
  bool refreshQueued = false;
};

State& state() {
  // Allocated once and never destroyed, so it stays usable during static destruction.
  static auto* s = new State();
  return *s;
}

std::optional<ReachabilityStatus> probeAndKeep(const std::shared_ptr<ReachabilityProbe>& probe) {
  auto& s = state();
  uint64_t number;
  {
    std::lock_guard lock(s.mutex);
    number = ++s.started;
  }
  auto status = probe->probe();
  std::lock_guard lock(s.mutex);
  // Kept only if this probe is still installed and no later-numbered probe has stored. If probe 3
  // ends after probe 4 stored, 3's answer is returned but not kept.
  if (s.probe == probe && number > s.stored) {
    s.stored = number;
    s.known = status;
  }
  return status;
}

}  // namespace

std::shared_ptr<ReachabilityProbe> Reachability::probe() {
  std::lock_guard lock(state().mutex);
  return state().probe;
}

void Reachability::setProbe(std::shared_ptr<ReachabilityProbe> p) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.probe = p ? std::move(p) : std::make_shared<SystemReachabilityProbe>();
  s.known.reset();
  // Marks every probe begun so far as already stored, so one still running cannot write its
  // answer, even if the same object was installed again.
  s.stored = s.started;
}

dispatch::Queue Reachability::probeQueue() {
  static auto* queue = new dispatch::Queue(dispatch::Queue::serial("net.reachability"));
  return *queue;
}

std::optional<ReachabilityStatus> Reachability::refresh() { return probeAndKeep(probe()); }

std::optional<ReachabilityStatus> Reachability::lastKnown() {
  std::lock_guard lock(state().mutex);
  return state().known;
}

std::optional<ReachabilityStatus> Reachability::current() {
  auto p = probe();
  if (!dispatch::isMainThread() || p->answersAtOnce()) return probeAndKeep(p);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.refreshQueued) {
    s.refreshQueued = true;
    probeQueue().async([] {
      {
        std::lock_guard lock(state().mutex);
        // Cleared before the probe runs, so an ask arriving during a slow probe queues another one
        // instead of relying on a read already under way.
        state().refreshQueued = false;
      }
      refresh();
    });
  }
  return s.known;
}

std::shared_ptr<ReachabilityWatcher> ReachabilityWatcher::create(dispatch::Queue queue, dispatch::Nanos interval,
                                                                 Callback onChange) {
  // Uses new rather than make_shared because the constructor is private.
  return std::shared_ptr<ReachabilityWatcher>(new ReachabilityWatcher(std::move(queue), interval, std::move(onChange)));
}

ReachabilityWatcher::ReachabilityWatcher(dispatch::Queue queue, dispatch::Nanos interval, Callback onChange)
    : queue_(queue ? std::move(queue) : dispatch::mainQueue()), interval_(interval), onChange_(std::move(onChange)) {}

ReachabilityWatcher::~ReachabilityWatcher() {
  if (timer_) timer_->cancel();
}

void ReachabilityWatcher::start() {
  std::lock_guard lock(mutex_);
  if (timer_) return;
  timer_ = dispatch::TimerSource::create(Reachability::probeQueue());
  std::weak_ptr<ReachabilityWatcher> weak = weak_from_this();
  timer_->setHandler([weak] {
    if (auto self = weak.lock()) self->probeNow();
  });
  timer_->setTimer(dispatch::Nanos::zero(), interval_);
  timer_->resume();
}

void ReachabilityWatcher::stop() {
  std::shared_ptr<dispatch::TimerSource> timer;
  {
    std::lock_guard lock(mutex_);
    // Bumping the count disowns every probe already begun. The timer is taken out under the lock
    // and cancelled once the lock is released.
    ++stops_;
    timer.swap(timer_);
  }
  if (timer) timer->cancel();
}

void ReachabilityWatcher::poll() {
  std::weak_ptr<ReachabilityWatcher> weak = weak_from_this();
  Reachability::probeQueue().async([weak] {
    if (auto self = weak.lock()) self->probeNow();
  });
}

void ReachabilityWatcher::probeNow() {
  uint64_t stops;
  {
    std::lock_guard lock(mutex_);
    stops = stops_;
  }
  // An unreadable state is reported as NotReachable, so watchers only ever see the three states.
  ReachabilityStatus now = Reachability::refresh().value_or(ReachabilityStatus::NotReachable);
  // Compared and reported on the report queue, in the order of the probes. A probe begun
  // before the watcher stopped is dropped: whoever stopped it may be gone by then.
  std::weak_ptr<ReachabilityWatcher> weak = weak_from_this();
  queue_.async([weak, now, stops] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      // Dropped if a stop came after this probe began, or if it repeats the last report. A poll
      // after stop() reads the new count and still reports.
      if (self->stops_ != stops || (self->last_ && *self->last_ == now)) return;
      self->last_ = now;
    }
    // Called with the lock released, so the callback may call status() without deadlocking on the
    // non-recursive mutex.
    if (self->onChange_) self->onChange_(now);
  });
}

std::optional<ReachabilityStatus> ReachabilityWatcher::status() const {
  std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace platform::net
