#include "engine/recorder/push_socket_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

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
    // The right edge of the peer's window (acknowledged bytes plus the room it offers) moves
    // as its application reads. Once the reader stops, its kernel still acknowledges into its
    // buffer while the window closes, and the edge only creeps (buffer accounting, the window's
    // scale): the peer takes data when the edge moved by at least half of what it acknowledged
    // since it last did, and by more than one unit of the window's scale. Kernels without the
    // window field give the acknowledged bytes alone.
    const bool hasWindow = len >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof(info.tcpi_snd_wnd);
    const uint64_t acked = info.tcpi_bytes_acked;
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
