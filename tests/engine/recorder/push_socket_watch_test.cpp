// The push's stall watch on a real loopback connection, in virtual time: a peer that reads
// (answering the acknowledgement window or not) is never taken as stalled, and a peer whose
// reader stops while its kernel keeps acknowledging is, within the bound, at a rate so low that
// its kernel would take the stream for minutes.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/recorder/push_socket_watch.h"

namespace {

// A loopback peer that reads until told to stop; when answering, it sends a byte back for
// every `window` bytes it read, as a server honouring the acknowledgement window does.
struct Peer {
  int listener = -1, conn = -1, client = -1;
  std::atomic<bool> reading{true};
  std::atomic<uint64_t> read{0};
  std::thread thread;

  explicit Peer(bool answers, uint32_t window) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    conn = accept(listener, nullptr, nullptr);
    thread = std::thread([this, answers, window] {
      char buf[4096];
      uint64_t sinceAnswer = 0;
      while (reading.load()) {
        const ssize_t n = recv(conn, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return;
        if (n < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        sinceAnswer += static_cast<uint64_t>(n);
        if (answers && sinceAnswer >= window) {
          sinceAnswer = 0;
          (void)send(conn, "a", 1, MSG_NOSIGNAL);
        }
        read += static_cast<uint64_t>(n);
      }
    });
  }
  ~Peer() {
    reading = false;
    if (thread.joinable()) thread.join();
    for (int fd : {client, conn, listener})
      if (fd >= 0) close(fd);
  }
};

// Waits (in real time, bounded) until `what` holds.
template <class F>
bool waitUntil(F what) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!what()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int unsent(int fd) {
  int n = -1;
  return ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

TEST(PushSocketWatch, AReaderIsNeverStalledAndAStoppedOneThatAnsweredIsNoticedWithinTheBound) {
  constexpr int64_t kStallMs = 3000, kStepMs = 100;
  constexpr int kChunk = 500;  // 5 kB a second in small segments: a still picture
  struct Case {
    const char* name;
    bool answers;
    int64_t stopAtMs;  // -1: reads to the end
  } const cases[] = {
      {"a reader that never answers", false, -1},
      {"a reader that answers", true, -1},
      {"an answering reader that stops", true, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t window = 256;
    Peer peer(c.answers, window);
    ASSERT_GE(peer.conn, 0);
    PushSocketWatch w;
    psw_attach(&w, peer.client, 0);
    ASSERT_EQ(psw_window_due(&w, 0), window);  // the smallest window before any measure
    ASSERT_TRUE(psw_ask_window(&w, window));
    const char data[kChunk] = {};
    int64_t stalledAtMs = -1;
    uint64_t sent = 16;
    for (int64_t now = kStepMs; now <= 12000 && stalledAtMs < 0; now += kStepMs) {
      if (now == c.stopAtMs) peer.reading = false;
      ASSERT_EQ(send(peer.client, data, sizeof data, MSG_NOSIGNAL), kChunk);
      sent += kChunk;
      // Each step sees the peer as it is: what it read (an answer goes out before the count
      // moves, and on loopback is here once sent), or its kernel's acknowledgement.
      if (peer.reading.load()) {
        ASSERT_TRUE(waitUntil([&] { return peer.read.load() == sent; }));
      }
      ASSERT_TRUE(waitUntil([&] { return unsent(peer.client) == 0; }));
      if (psw_stalled(&w, now, kStallMs)) stalledAtMs = now;
    }
    if (c.stopAtMs < 0) {
      EXPECT_EQ(stalledAtMs, -1);
    } else {
      EXPECT_GE(stalledAtMs, c.stopAtMs + kStallMs);
      EXPECT_LE(stalledAtMs, c.stopAtMs + kStallMs + 2000);
    }
  }
}

}  // namespace
