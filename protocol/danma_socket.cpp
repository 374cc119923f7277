/*
 * TCP helpers for the danmaku links over POSIX sockets. A connect resolves a host on a detached
 * thread when it is no IPv4 literal, then connects without blocking; both steps run under one
 * run-time deadline and are polled in 20 ms slices, so a raised DanmaAbort flag ends the wait, and
 * the descriptor is returned in blocking mode. Sends use non-blocking writes and poll for room
 * under a single deadline per frame. Receives wait at most half a second for data, and shutdown
 * ends both directions while the descriptor stays open.
 */
#include "protocol/danma_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/base/log.h"
#include "platform/base/run_clock.h"
#include "protocol/danma_settings.h"

namespace {

constexpr int kSliceMs = 20;

int connectTimeoutMs() { return danma_setting_ms("danmaku.connect_timeout_ms", 3000); }

// Non-blocking connect, waited for in short slices so an abort flag is seen quickly. The bound,
// as every bound of the link's, counts only the time the thread could run.
int connectAddress(const sockaddr_in& address, const DanmaAbort* abort, platform::RunDeadline& deadline) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    platform::logf("[danma] socket(): %s", strerror(errno));
    return DANMA_SOCKET_INVALID;
  }
  int one = 1;
  // Small frames go out at once instead of waiting to be combined.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // EINPROGRESS means the handshake goes on in the background and is awaited below.
  if (rc != 0 && errno != EINPROGRESS) {
    close(fd);
    return DANMA_SOCKET_REFUSED;
  }
  while (rc != 0) {
    if (abort && abort->raised()) {
      close(fd);
      return DANMA_SOCKET_REFUSED;
    }
    const int64_t left = deadline.nextWaitMs();
    if (left <= 0) {
      close(fd);
      return DANMA_SOCKET_REFUSED;
    }
    pollfd p{fd, POLLOUT, 0};
    int n = poll(&p, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return DANMA_SOCKET_REFUSED;
    }
    if (n == 0) continue;
    int error = 0;
    socklen_t len = sizeof error;
    // Writability only says the attempt finished; SO_ERROR tells whether it succeeded.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      close(fd);
      return DANMA_SOCKET_REFUSED;
    }
    rc = 0;
  }
  // Back to blocking mode; the send path passes MSG_DONTWAIT per call instead.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The lookup runs on its own thread, which owns its state, so a stuck resolver costs the
// caller no more than the connect timeout.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ok = false;
  in_addr address{};
};

bool lookupHost(const char* host, const DanmaAbort* abort, platform::RunDeadline& deadline, in_addr* out) {
  // Shared so the state outlives this call when it gives up first; the thread copies the name for
  // the same reason.
  auto lookup = std::make_shared<Lookup>();
  std::string name(host);
  try {
    std::thread([lookup, name] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* result = nullptr;
      bool ok = getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result;
      in_addr address{};
      if (ok) address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
      if (result) freeaddrinfo(result);
      std::lock_guard lock(lookup->mutex);
      lookup->ok = ok;
      lookup->address = address;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (...) {
    return false;
  }
  std::unique_lock lock(lookup->mutex);
  while (!lookup->finished) {
    // Leaving here abandons the thread, which later writes only into its own shared Lookup.
    if (abort && abort->raised()) return false;
    if (deadline.passed()) return false;
    lookup->done.wait_for(lock, std::chrono::milliseconds(kSliceMs));
  }
  *out = lookup->address;
  return lookup->ok;
}

bool validPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

bool DanmaAbort::raised() const {
  for (auto* flag : flags)
    if (flag && flag->load(std::memory_order_acquire)) return true;
  return false;
}

bool danma_is_valid_host(const char* host) {
  if (!host || !*host) return false;
  in_addr probe{};
  // A dotted IPv4 literal is accepted as it is. Otherwise only letters, digits, "." and "-" are
  // allowed, under 64 characters and not starting with "-" or ".", so "my_host" is refused for its
  // underscore.
  if (inet_pton(AF_INET, host, &probe) == 1) return true;
  size_t n = 0;
  for (const char* p = host; *p; ++p, ++n) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-';
    if (!ok) return false;
  }
  return n < 64 && host[0] != '-' && host[0] != '.';
}

int danma_socket_connect_ip(const char* ip, int port, const DanmaAbort* abort) {
  if (!ip || !*ip || !validPort(port)) return DANMA_SOCKET_NO_ADDRESS;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip, &address.sin_addr) != 1) return DANMA_SOCKET_NO_ADDRESS;
  platform::RunDeadline deadline{std::chrono::milliseconds(connectTimeoutMs())};
  return connectAddress(address, abort, deadline);
}

int danma_socket_connect_host(const char* host, int port, const DanmaAbort* abort) {
  if (!danma_is_valid_host(host) || !validPort(port)) return DANMA_SOCKET_NO_ADDRESS;
  // The deadline starts before the lookup, so lookup and connect share one timeout.
  platform::RunDeadline deadline{std::chrono::milliseconds(connectTimeoutMs())};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1 && !lookupHost(host, abort, deadline, &address.sin_addr))
    return DANMA_SOCKET_NO_ADDRESS;
  return connectAddress(address, abort, deadline);
}

int danma_socket_wait_readable(int socket, int timeoutMs) {
  if (socket < 1) return DANMA_SOCKET_INVALID;
  for (;;) {
    pollfd p{socket, POLLIN, 0};
    // Returns 1 when readable, 0 on timeout and -1 on error; an interrupted poll restarts with the
    // full timeout.
    int n = poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

int danma_socket_recv(int socket, void* buffer, size_t length) {
  // Waits at most 500 ms, so 0 means no data yet rather than a closed peer, which gives
  // DANMA_SOCKET_CLOSED.
  int ready = danma_socket_wait_readable(socket, 500);
  if (ready <= 0) return ready;
  for (;;) {
    ssize_t n = recv(socket, buffer, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return DANMA_SOCKET_CLOSED;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return static_cast<int>(n);
  }
}

namespace {

// The bound counts only the time the sending thread could run (a process stopped mid-send and
// continued is no peer that took too long).
long sendWithin(int socket, const void* frame, size_t length, size_t* sentOut, std::chrono::milliseconds bound) {
  if (sentOut) *sentOut = 0;
  if (socket < 1) return DANMA_SOCKET_INVALID;
  const char* p = static_cast<const char*>(frame);
  platform::RunDeadline deadline(bound);
  size_t sent = 0;
  long rc = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT
    // keeps each write from blocking, so only the poll below waits.
    ssize_t n = send(socket, p + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      rc = -1;
      break;
    }
    const int64_t left = deadline.nextWaitMs();
    if (left <= 0) {
      rc = DANMA_SOCKET_TIMEOUT;
      break;
    }
    pollfd w{socket, POLLOUT, 0};
    // A poll that wakes early or times out just loops; the deadline check above ends the wait.
    if (poll(&w, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      rc = -1;
      break;
    }
  }
  // The count of bytes written is reported even when the send fails or times out.
  if (sentOut) *sentOut = sent;
  return rc < 0 ? rc : static_cast<long>(sent);
}

}  // namespace

long danma_socket_send(int socket, const void* frame, size_t length, size_t* sentOut) {
  // One deadline for the whole frame: a peer that opens its window a few bytes at a time must
  // not stretch the send (and the link's socket lock held around it) by a timeout per write.
  return sendWithin(socket, frame, length, sentOut,
                    std::chrono::milliseconds(danma_setting_ms("danmaku.send_timeout_ms", 5000)));
}

long danma_socket_send_now(int socket, const void* frame, size_t length, size_t* sentOut) {
  // The same loop with a zero bound, for a frame that must not wait for room in the send buffer.
  return sendWithin(socket, frame, length, sentOut, std::chrono::milliseconds(0));
}

int danma_socket_shutdown(int socket) {
  if (socket < 1) return DANMA_SOCKET_INVALID;
  // A reader blocked on this descriptor then sees recv return 0, while the number stays open until
  // it is closed.
  return shutdown(socket, SHUT_RDWR);
}
