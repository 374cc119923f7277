#include "engine/recorder/push_socket_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

int psw_port_of_url(const std::string& url) {
  static const std::string scheme = "rtmp://";
  if (url.compare(0, scheme.size(), scheme) != 0) return -1;
  const size_t hostStart = scheme.size();
  const size_t hostEnd = url.find('/', hostStart);
  std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  size_t colon = host.rfind(':');
  // "[::1]:1935": the port follows the bracket.
  if (colon != std::string::npos && host.find(']') != std::string::npos && colon < host.find(']'))
    colon = std::string::npos;
  if (colon == std::string::npos) return 1935;
  const std::string digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int port = std::atoi(digits.c_str());
  return port > 0 && port <= 65535 ? port : -1;
}

std::set<int> psw_sockets_to_port(int port) {
  std::set<int> found;
  if (port <= 0) return found;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return found;
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (!end || *end || fd < 0 || fd == own) continue;
    int type = 0;
    socklen_t len = sizeof(type);
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
    sockaddr_storage peer{};
    len = sizeof(peer);
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    int peerPort = -1;
    if (peer.ss_family == AF_INET) peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6) peerPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    if (peerPort == port) found.insert(static_cast<int>(fd));
  }
  closedir(dir);
  return found;
}

void psw_attach(PushSocketWatch* w, int fd, int64_t nowMs) {
  *w = PushSocketWatch{};
  w->fd = fd;
  w->progressMs = w->checkedMs = nowMs;
}

namespace {

// The server is asked to acknowledge this many times a second at the real rate, within bounds.
constexpr double kAnswersPerSecond = 8;
constexpr uint32_t kMinWindow = 256, kMaxWindow = 1 << 20;
// How often the real rate is measured, and the growths of the server's bytes after the first
// ask before its answers are the sign. After its publish answer a server sends nothing unasked,
// and a server may stop within the first second of a push: its first answer counts.
constexpr int64_t kRateMs = 2000, kFirstRateMs = 1000;
constexpr int kAnswersTrusted = 1;
// Our own chunk stream for the ask: one the push's protocol code never uses, so its compressed
// headers on its own streams stay right whatever we send.
constexpr uint8_t kAskChunkStream = 10;

}  // namespace

bool psw_stalled(PushSocketWatch* w, int64_t nowMs, int64_t stallMs) {
  if (w->fd < 0) return false;
  if (nowMs - w->checkedMs >= 100) {
    w->checkedMs = nowMs;
    tcp_info info{};
    socklen_t len = sizeof(info);
    int unacked = 0;
    if (getsockopt(w->fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || ioctl(w->fd, SIOCOUTQ, &unacked) != 0) {
      w->fd = -1;  // no longer a socket we can read: stop watching rather than guess
      return false;
    }
    const uint64_t acked = info.tcpi_bytes_acked;
    const uint64_t received = info.tcpi_bytes_received;
    bool answered = false;
    if (received != w->received) {
      w->received = received;
      answered = w->askedWindow != 0;
      if (answered) {
        if (!w->answers && ++w->answerCount >= kAnswersTrusted) w->answers = true;
      }
    }
    if (w->answers) {
      // The server answers once it read a window past its last answer. Data waits for it when
      // we wrote more than twice the window since (and a margin for an ask of ours), counting
      // what still sits in our own socket: its kernel acknowledges what it buffers, so a server
      // that stops with its buffer full (or nearly) leaves the rest in ours, where the
      // acknowledged bytes never grow past the mark. Data also waits as long as our socket holds
      // any: a reading server's kernel takes it within moments, a stopped one's never, or only
      // by the few bytes its buffer accounting frees now and then.
      const uint64_t sent = acked + static_cast<uint64_t>(unacked);
      if (answered) w->sentAtAnswer = sent;
      const bool owed = sent > w->sentAtAnswer + 2 * uint64_t{w->askedWindow} + 64;
      if (answered || (!owed && unacked == 0)) w->progressMs = nowMs;
      return nowMs - w->progressMs >= stallMs;
    }
    // The right edge of the peer's window (acknowledged bytes plus the room it offers) moves
    // as its application reads. Once the reader stops, its kernel still acknowledges into its
    // buffer while the window closes, and the edge only creeps (buffer accounting, the window's
    // scale): the peer takes data when the edge moved by at least half of what it acknowledged
    // since it last did, and by more than one unit of the window's scale. Kernels without the
    // window field give the acknowledged bytes alone.
    const bool hasWindow = len >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof(info.tcpi_snd_wnd);
    const uint64_t edge = acked + (hasWindow ? info.tcpi_snd_wnd : 0);
    const uint64_t unit = hasWindow ? uint64_t{1} << info.tcpi_snd_wscale : 0;
    const uint64_t moved = edge > w->edge ? edge - w->edge : 0;
    const uint64_t took = acked > w->acked ? acked - w->acked : 0;
    const bool reading = moved > unit && 2 * moved >= took;
    // Nothing sent since the peer last made room: nothing waits for it.
    const bool nothingWaits = unacked == 0 && took == 0;
    if (reading || nothingWaits) {
      w->edge = edge;
      w->acked = acked;
      w->progressMs = nowMs;
    }
  }
  return nowMs - w->progressMs >= stallMs;
}

uint32_t psw_window_due(PushSocketWatch* w, int64_t nowMs) {
  if (w->fd < 0) return 0;
  // Before the first measure (a second in) the smallest window: the real rate may be far below
  // the nominal one (a still picture), and the answers must flow from the start.
  double rate = 0;
  const int64_t every = w->rateMeasures == 0 ? kFirstRateMs : kRateMs;
  if (w->rateMs == 0 || nowMs - w->rateMs >= every) {
    // The rate at which the push writes, not the one its peer's kernel acknowledges at: a stopped
    // server's kernel still takes the stream into its buffer, by bursts as it frees room.
    tcp_info info{};
    socklen_t len = sizeof(info);
    int unacked = 0;
    if (getsockopt(w->fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || ioctl(w->fd, SIOCOUTQ, &unacked) != 0) return 0;
    const uint64_t sent = info.tcpi_bytes_acked + static_cast<uint64_t>(unacked);
    if (w->rateMs != 0) {
      rate = double(sent - w->rateSent) * 1000.0 / double(nowMs - w->rateMs);
      ++w->rateMeasures;
    }
    w->rateSent = sent;
    w->rateMs = nowMs;
  } else if (w->askedWindow != 0) {
    return 0;
  }
  const auto window = static_cast<uint32_t>(std::clamp(rate / kAnswersPerSecond, double(kMinWindow), double(kMaxWindow)));
  // Asked again only when the rate moved by half or more: the answers stay a handful a second.
  if (w->askedWindow != 0 && window < 2 * w->askedWindow && 2 * window > w->askedWindow) return 0;
  return window;
}

PswAsk psw_ask_window(PushSocketWatch* w, uint32_t window) {
  if (w->fd < 0) return PswAsk::NotSent;
  // One chunk with a full header: chunk stream, time 0, length 4, type 5 (window
  // acknowledgement size), message stream 0 (little-endian), then the window (big-endian).
  const uint8_t message[16] = {kAskChunkStream, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0,
                               uint8_t(window >> 24), uint8_t(window >> 16), uint8_t(window >> 8), uint8_t(window)};
  // Only into a send buffer with room: the message goes whole or not at all.
  pollfd p{w->fd, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return PswAsk::NotSent;
  size_t sent = 0;
  for (int tries = 0; sent < sizeof(message) && tries < 50; ++tries) {
    const ssize_t n = send(w->fd, message + sent, sizeof(message) - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (sent == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      break;
    } else {
      poll(&p, 1, 20);  // a part went: the rest must follow before anything else does
    }
  }
  if (sent == 0) return PswAsk::NotSent;
  if (sent < sizeof(message)) return PswAsk::Broken;
  if (w->askedWindow == 0) {
    tcp_info info{};
    socklen_t len = sizeof(info);
    // Only what the server sends from now on answers.
    if (getsockopt(w->fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0) w->received = info.tcpi_bytes_received;
  }
  w->askedWindow = window;
  return PswAsk::Sent;
}

int psw_hold(const PushSocketWatch* w) { return w->fd < 0 ? -1 : fcntl(w->fd, F_DUPFD_CLOEXEC, 0); }

void psw_close_held(int fd, int64_t boundMs) {
  if (fd < 0) return;
  if (shutdown(fd, SHUT_WR) == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    char drop[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = recv(fd, drop, sizeof drop, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
  }
  close(fd);
}
