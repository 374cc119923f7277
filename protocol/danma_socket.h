#pragma once
// TCP sockets of the danmaku links. Connects and host lookups are bounded by the setting
// "danmaku.connect_timeout_ms" and give up early when an abort flag is raised; sends never
// raise SIGPIPE, and the whole of one send is bounded by "danmaku.send_timeout_ms".

#include <atomic>
#include <cstddef>

// Result codes of the socket routines.
enum {
  DANMA_SOCKET_NO_ADDRESS = -8,  // no address given, or the host lookup failed
  DANMA_SOCKET_INVALID = -9,     // no socket, a socket option failed, or an invalid socket
  DANMA_SOCKET_REFUSED = -10,    // connection refused, failed or timed out
  DANMA_SOCKET_TIMEOUT = -11,    // a send that did not finish before its deadline
  DANMA_SOCKET_CLOSED = -35,     // the peer closed the connection
};

// Up to three flags; raising any of them abandons a connect or a read.
struct DanmaAbort {
  const std::atomic<int>* flags[3] = {nullptr, nullptr, nullptr};
  bool raised() const;
};

// A dotted IPv4 address and a port.
int danma_socket_connect_ip(const char* ip, int port, const DanmaAbort* abort = nullptr);
// A host name (or dotted address) resolved with getaddrinfo, IPv4 only.
int danma_socket_connect_host(const char* host, int port, const DanmaAbort* abort = nullptr);
// 1 readable, 0 timeout, negative on error; an interrupted wait is repeated.
int danma_socket_wait_readable(int socket, int timeoutMs);
// Waits for readability, then receives once: bytes, 0 after a timeout, DANMA_SOCKET_CLOSED when
// the peer closed, another negative value on error.
int danma_socket_recv(int socket, void* buffer, size_t length);
// Sends the whole frame before one deadline; negative on failure (DANMA_SOCKET_TIMEOUT when the
// deadline passed, DANMA_SOCKET_INVALID for a socket below 1). *sentOut (may be null) gets the
// bytes that went out, so a caller knows whether a failed frame was cut short on the wire.
long danma_socket_send(int socket, const void* frame, size_t length, size_t* sentOut = nullptr);
// As send, with a deadline of now: only what the socket takes at once goes out.
long danma_socket_send_now(int socket, const void* frame, size_t length, size_t* sentOut = nullptr);
int danma_socket_shutdown(int socket);

// A dotted IPv4 address, or a host name of letters, digits, '.' and '-'.
bool danma_is_valid_host(const char* host);
