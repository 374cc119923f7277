// The push's stall watch on a real loopback connection, in virtual time: a peer that reads
// (answering the acknowledgement window or not) is never taken as stalled, and a peer whose
// reader stops while its kernel keeps acknowledging is, within the bound, at a rate so low that
// its kernel would take the stream for minutes, as is one that stops with every buffer full.
// An ask of the acknowledgement window that goes out only in part fails the push at once.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/recorder/media_writer.h"
#include "engine/recorder/push_socket_watch.h"
#include "tests/engine/recorder/recorder_test_support.h"

// The engine's sends pass through here (this suite links with its calls to send wrapped). A
// socket with room in its buffer always takes 16 bytes whole, so a part of an ask is made here:
// the next ask sends only its first `cutAskTo` bytes, and its socket takes nothing more after.
std::atomic<int> cutAskTo{0};  // 0: the asks go as they are
std::atomic<int> cutSocket{-1};

extern "C" ssize_t __real_send(int fd, const void* buf, size_t n, int flags);
extern "C" ssize_t __wrap_send(int fd, const void* buf, size_t n, int flags) {
  if (fd == cutSocket.load()) {
    errno = EAGAIN;
    return -1;
  }
  const auto* b = static_cast<const uint8_t*>(buf);
  // An ask: 16 bytes on its own chunk stream, of the window acknowledgement size's type.
  if (const int cut = cutAskTo.exchange(0); cut > 0) {
    if (n == 16 && b[0] == 10 && b[7] == 5) {
      cutSocket = fd;
      return __real_send(fd, buf, static_cast<size_t>(cut), flags);
    }
    cutAskTo = cut;
  }
  return __real_send(fd, buf, n, flags);
}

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

// Sends to `fd` without waiting until its buffer takes no more.
void fill(int fd) {
  static const char data[4096] = {};
  while (send(fd, data, sizeof data, MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
  }
}

TEST(PushSocketWatch, AServerThatStopsWithEveryBufferFullAfterItsLastAnswerIsNoticedWithinTheBound) {
  // The server falls behind until its buffer and ours are full, reads one window and answers,
  // then stops: its kernel has acknowledged all it will ever take before that answer came.
  constexpr int64_t kStallMs = 3000, kStepMs = 100;
  const uint32_t window = 256;
  Peer peer(true, window);
  ASSERT_GE(peer.conn, 0);
  PushSocketWatch w;
  psw_attach(&w, peer.client, 0);
  ASSERT_EQ(psw_ask_window(&w, window), PswAsk::Sent);
  ASSERT_TRUE(waitUntil([&] { return peer.read.load() == 16; }));
  peer.reading = false;
  peer.thread.join();
  ASSERT_EQ(send(peer.conn, "a", 1, MSG_NOSIGNAL), 1);  // its first answer
  int64_t now = kStepMs;
  ASSERT_FALSE(psw_stalled(&w, now, kStallMs));
  ASSERT_TRUE(w.answers);
  fill(peer.client);
  char buf[window];
  ASSERT_EQ(recv(peer.conn, buf, sizeof buf, MSG_WAITALL), ssize_t{window});
  ASSERT_EQ(send(peer.conn, "a", 1, MSG_NOSIGNAL), 1);
  const int64_t answeredAtMs = now += kStepMs;
  ASSERT_FALSE(psw_stalled(&w, now, kStallMs));
  int64_t stalledAtMs = -1;
  for (now += kStepMs; now <= 12000 && stalledAtMs < 0; now += kStepMs) {
    fill(peer.client);  // the push keeps writing whatever its socket takes
    if (psw_stalled(&w, now, kStallMs)) stalledAtMs = now;
  }
  EXPECT_GE(stalledAtMs, answeredAtMs + kStallMs);
  EXPECT_LE(stalledAtMs, answeredAtMs + kStallMs + 2000);
}

TEST(PushSocketWatch, AnAskGoesWholeOrNotAtAllAndAPartOfItBreaksTheStream) {
  struct Case {
    const char* name;
    bool fullBuffer;  // the peer stopped reading and our socket takes nothing more
    int cut;          // bytes of the ask that go (0: all)
    PswAsk expected;
  } const cases[] = {
      {"room for it", false, 0, PswAsk::Sent},
      {"no room", true, 0, PswAsk::NotSent},
      {"a part goes", false, 5, PswAsk::Broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(true, 256);
    ASSERT_GE(peer.conn, 0);
    if (c.fullBuffer) {
      peer.reading = false;
      peer.thread.join();
      fill(peer.client);
    }
    PushSocketWatch w;
    psw_attach(&w, peer.client, 0);
    cutAskTo = c.cut;
    EXPECT_EQ(psw_ask_window(&w, 256), c.expected);
    EXPECT_EQ(w.askedWindow, c.expected == PswAsk::Sent ? 256u : 0u);
    cutAskTo = 0;
    cutSocket = -1;
  }
}

TEST(PushSocketWatch, APushWhoseAskWentOutInPartFailsAtOnce) {
  using namespace rectest;
  RecorderSettings settings;
  const zvtest::ElementaryStreams& streams = streams320();
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("brokenask")));
  cutAskTo = 5;  // the first ask goes with the push's first frames
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  std::atomic<bool> stop{false};
  std::thread feeder([&] { feed(streams, recorderWriter(rig.h), 0, 60000, true, 1.0, true, 40, &stop); });
  EXPECT_TRUE(rig.messages.waitForWhat(109, 15000)) << rig.messages.summary();
  EXPECT_EQ(rig.messages.count(109, kWriterErrorBroken), 1) << rig.messages.summary();
  stop = true;
  feeder.join();
  EXPECT_TRUE(finishesWithin(5000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  cutAskTo = 0;
  cutSocket = -1;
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
    ASSERT_EQ(psw_ask_window(&w, window), PswAsk::Sent);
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
