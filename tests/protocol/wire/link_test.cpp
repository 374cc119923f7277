// The library's table against the danmaku server peer over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/settings.h"
#include "platform/base/log.h"
#include "protocol/danma_client.h"
#include "protocol/danma_queue.h"
#include "protocol/danma_settings.h"
#include "protocol/danma_socket.h"
#include "protocol/danma_util.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/support/stopped_process.h"

using namespace std::chrono_literals;
using sim::DanmakuFault;
using sim::DanmakuLink;

namespace {

struct Delivered {
  int code;
  std::string text;
};

// Everything the callback received.
class Inbox {
 public:
  void add(int code, const std::string& text) {
    std::lock_guard lock(mutex_);
    items_.push_back({code, text});
    changed_.notify_all();
  }
  std::vector<Delivered> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  // Waits for a message of the code whose text starts with `prefix`.
  bool waitFor(int code, const std::string& prefix, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return countLocked(code, prefix) > 0; });
  }
  int count(int code, const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return countLocked(code, prefix);
  }

 private:
  int countLocked(int code, const std::string& prefix) {
    int n = 0;
    for (auto& item : items_) n += (item.code == code && item.text.rfind(prefix, 0) == 0) ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivered> items_;
};

Inbox& inbox() {
  static Inbox box;
  return box;
}

const DanmaFunctionTable* table() { return _DanmaUtil::sharedUtil(); }

int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

bool contains(const std::vector<std::string>& texts, const std::string& prefix) {
  for (auto& t : texts)
    if (t.rfind(prefix, 0) == 0) return true;
  return false;
}

class DanmakuLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    patch({});
    ASSERT_TRUE(server.start({}));
    inbox().clear();
    table()->danma_set_callback([](int code, const std::string& text) { inbox().add(code, text); });
    ASSERT_EQ(table()->danma_init("anchor", "0123456789abcdef0123456789abcdef", 12, "A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90",
                                  3, 0, 120),
              0);
  }
  void TearDown() override {
    EXPECT_EQ(table()->danma_disconnect(), 0);
    table()->danma_set_callback(nullptr);
    server.stop();
    platform::Settings::resetForTests();
  }
  static void patch(const platform::Json& danmaku) {
    platform::Json p = {{"danmaku", {{"keepalive_interval_seconds", 30}, {"connect_timeout_ms", 2000}}}};
    if (danmaku.is_object()) p["danmaku"].update(danmaku);
    platform::Settings::patchForTests(p);
  }
  void connect() {
    ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
    waitLoggedIn();
  }
  // Both links' login answers are in, and the server counts both clients in: it writes the
  // answer before it counts, so a line pushed on the answer alone could go to nobody.
  void waitLoggedIn() {
    ASSERT_TRUE(inbox().waitFor(100, "type@=loginres/"));
    ASSERT_TRUE(inbox().waitFor(101, "type@=loginres/"));
    ASSERT_TRUE(server.waitFor(
        [&] { return server.loggedInClients(DanmakuLink::Main) == 1 && server.loggedInClients(DanmakuLink::Group) == 1; },
        5s));
  }

  // Requests of the server's link that start with `prefix`.
  int receivedCount(DanmakuLink link, const std::string& prefix) const {
    int n = 0;
    for (auto& t : server.received(link)) n += t.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  sim::DanmakuServer server;
};

}  // namespace

TEST_F(DanmakuLinks, LoginsAndHandOverInBothAddressForms) {
  for (bool hostName : {false, true}) {
    SCOPED_TRACE(hostName ? "host name" : "dotted address");
    server.setGroupHostNameForm(hostName);
    connect();
    ASSERT_TRUE(server.waitFor(
        [&] { return contains(server.received(DanmakuLink::Group), "type@=joingroup/rid@=12/gid@=1/"); }, 5s));
    auto logins = server.logins();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_TRUE(logins[0].accepted) << logins[0].reason;
    EXPECT_EQ(logins[0].link, DanmakuLink::Main);
    EXPECT_EQ(logins[0].roomid, "12");
    EXPECT_EQ(logins[0].ct, "3");
    EXPECT_EQ(logins[0].aver, "120");
    EXPECT_TRUE(logins[1].accepted) << logins[1].reason;
    EXPECT_EQ(logins[1].link, DanmakuLink::Group);
    EXPECT_EQ(logins[1].username, "anchor");
    EXPECT_TRUE(server.problems().empty());
    // The server list and the group assignment never reach the app.
    EXPECT_EQ(inbox().count(100, "type@=msgrepeaterlist"), 0);
    EXPECT_EQ(inbox().count(100, "type@=setmsggroup"), 0);
    table()->danma_disconnect();
    server.clearRecords();
    inbox().clear();
  }
}

TEST_F(DanmakuLinks, KeepAliveOnBothLinks) {
  // Long enough that a busy machine's delays stay well inside the main link's bounds.
  patch({{"keepalive_interval_seconds", 0.25}});
  connect();
  table()->danma_send_stream_status({{"uid", 7}, {"rid", "12"}, {"ps", "2"}, {"vbw", "850"}, {"did", "d"}});
  ASSERT_TRUE(server.waitFor([&] { return contains(server.received(DanmakuLink::Main), "type@=ssr/"); }, 5s));
  EXPECT_TRUE(server.waitFor(
      [&] {
        for (auto& t : server.received(DanmakuLink::Main))
          if (t.find("type@=keeplive/") == 0 && t.find("/vbw@=850/") != std::string::npos) return true;
        return false;
      },
      5s));
  EXPECT_TRUE(server.waitFor([&] { return contains(server.received(DanmakuLink::Group), "type@=mrkl/"); }, 5s));
  EXPECT_TRUE(inbox().waitFor(100, "type@=keeplive/"));
  EXPECT_GT(inbox().count(100, "type@=keeplive/tick@="), 0);
  for (auto& item : inbox().items())
    if (item.text.rfind("type@=keeplive/", 0) == 0) {
      EXPECT_NE(item.text.find("/uc@=1280/"), std::string::npos) << item.text;
    }
  // A keep-alive answer on the group link, then a room line behind it on the same link: once
  // the line is in, the answer has been read and kept inside.
  ASSERT_EQ(server.push(DanmakuLink::Group, "type@=keeplive/tick@=1/"), 1);
  ASSERT_EQ(server.pushMessage(DanmakuLink::Group, "spbc", {{"sn", "after"}}), 1);
  ASSERT_TRUE(inbox().waitFor(101, "type@=spbc/sn@=after/"));
  EXPECT_EQ(inbox().count(101, "type@=keeplive"), 0) << "the group link's keeplive stays inside";
  EXPECT_EQ(inbox().count(100, "type@=error"), 0);
  EXPECT_EQ(inbox().count(101, "type@=error"), 0);
  EXPECT_TRUE(server.problems().empty()) << server.problems().front();
}

TEST_F(DanmakuLinks, ChatAndRoomRequestsAndTheirAnswers) {
  connect();
  EXPECT_EQ(table()->danma_send_chat("a/b@c"), 0);
  ASSERT_TRUE(inbox().waitFor(100, "type@=chatmessage/rescode@=0/content@=a@Sb@Ac/"));
  EXPECT_TRUE(contains(server.received(DanmakuLink::Main), "type@=chatmessage/receiver@=0/content@=a@Sb@Ac/scope@=/col@=0/"));
  table()->danma_set_admin("42", 4);
  EXPECT_TRUE(inbox().waitFor(101, "type@=setadminres/rescode@=0/group@=4/userid@=42/"));
  table()->danma_query_rank_list(2);
  EXPECT_TRUE(inbox().waitFor(100, "type@=ranklist/"));
  table()->danma_report_chat("9", "m1");
  EXPECT_TRUE(inbox().waitFor(100, "type@=chatmsgrep/"));
  table()->danma_block_user("42", "1", "3600");
  EXPECT_TRUE(inbox().waitFor(101, "type@=blackres/"));
  table()->danma_request_online_gift();
  EXPECT_TRUE(inbox().waitFor(100, "type@=resog/uid@=10001/"));
  table()->danma_send_gift_query("g1");
  table()->danma_send_chat_cmt("paid");
  EXPECT_TRUE(server.waitFor(
      [&] { return contains(server.received(DanmakuLink::Main), "type@=chatmessage/receiver@=0/content@=paid/scope@=/cmt@=3/"); },
      5s));
  EXPECT_TRUE(contains(server.received(DanmakuLink::Main), "type@=sgq/gfid@=g1/num@=1/"));
  table()->danma_send_stream_status({{"uid", "7"}, {"rid", "12"}, {"ps", "1"}});
  ASSERT_TRUE(server.waitFor([&] { return contains(server.received(DanmakuLink::Main), "type@=ssr/uid@=7/rid@=12/"); }, 5s));
  EXPECT_TRUE(server.problems().empty()) << server.problems().front();

  server.setChatRescode("290");
  table()->danma_send_chat("again");
  EXPECT_TRUE(inbox().waitFor(100, "type@=chatmessage/rescode@=290/"));
}

TEST_F(DanmakuLinks, RequestsWithoutClientOrLoginSendNothing) {
  EXPECT_EQ(table()->danma_send_chat("x"), -1);
  EXPECT_EQ(table()->danma_query_rank_list(2), -1);
  EXPECT_EQ(table()->danma_set_admin("1", 4), -1);
  EXPECT_EQ(table()->danma_report_chat("1", "2"), -1);
  EXPECT_EQ(table()->danma_block_user("1", "1", "1"), -1);
  EXPECT_EQ(table()->danma_request_online_gift(), -1);
  EXPECT_EQ(table()->danma_send_gift_query("g"), -1);
  EXPECT_EQ(table()->danma_send_chat_cmt("x"), -1);
  EXPECT_EQ(table()->danma_send_stream_status({}), -1);
  EXPECT_EQ(table()->danma_reconnect("127.0.0.1", server.mainPort()), -1);

  server.setSilent(true);
  ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
  EXPECT_EQ(table()->danma_send_chat("before login"), 0);
  // The login goes out; the chat asked for before its answer does not. The server has read
  // everything the client wrote once it has seen the link close (waited for only after it has
  // the link: before its accept, no link is open either).
  ASSERT_TRUE(server.waitFor([&] { return contains(server.received(DanmakuLink::Main), "type@=loginreq"); }, 10s));
  EXPECT_EQ(table()->danma_disconnect(), 0);
  ASSERT_TRUE(server.waitFor([&] { return server.connections(DanmakuLink::Main) == 0; }, 10s));
  EXPECT_FALSE(contains(server.received(DanmakuLink::Main), "type@=chatmessage"));
}

TEST_F(DanmakuLinks, FacadeLifecycle) {
  EXPECT_EQ(table()->danma_version(), "2.2.0");
  EXPECT_EQ(table()->danma_disconnect(), 0) << "disconnect without connect";
  EXPECT_EQ(table()->danma_init("other", "pw", 13, "dev", 3, 0, 120), 0) << "init again before connect";
  EXPECT_EQ(table()->danma_connect("", server.mainPort()), -1);
  EXPECT_EQ(_DanmaUtil::context()->client, nullptr);
  ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
  EXPECT_TRUE(inbox().waitFor(100, "type@=loginres/"));
  EXPECT_EQ(server.logins().at(0).username, "other");
  EXPECT_EQ(table()->danma_init("x", "y", 1, "d", 3, 0, 120), -1);
  EXPECT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), -1);
  EXPECT_EQ(table()->danma_disconnect(), 0);
  EXPECT_EQ(table()->danma_init("anchor", "pw", 12, "dev", 3, 0, 120), 0);
  EXPECT_EQ(table()->danma_sign_query("my_room?", {{"aid", "x"}}, nullptr, 1).rfind("my_room?aid=x&auth=", 0), 0u);
}

TEST_F(DanmakuLinks, FailedConnectDeliversNothing) {
  EXPECT_EQ(table()->danma_connect("127.0.0.1", closedPort()), -1);
  // Once the disconnect has returned nothing of that client can be delivered any more.
  EXPECT_EQ(table()->danma_disconnect(), 0);
  EXPECT_TRUE(inbox().items().empty());
  ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0) << "a fresh start after the disconnect";
  EXPECT_TRUE(inbox().waitFor(100, "type@=loginres/"));
}

TEST_F(DanmakuLinks, FailedReloginReportsConnectError) {
  connect();
  EXPECT_EQ(table()->danma_reconnect("127.0.0.1", closedPort()), -1);
  EXPECT_TRUE(inbox().waitFor(100, "type@=error/code@=5002/"));
  EXPECT_EQ(table()->danma_reconnect("127.0.0.1", server.mainPort()), 0);
  EXPECT_TRUE(inbox().waitFor(101, "type@=loginres/")) << "re-login to a shorter address text works";
}

TEST_F(DanmakuLinks, WhatEachLinkForwards) {
  connect();
  inbox().clear();
  // The anchor (room group 5) reads chat on the main link; the group link drops it.
  server.pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", "dropped"}});
  server.pushMessage(DanmakuLink::Group, "unknownkind", {{"x", "1"}});
  server.pushMessage(DanmakuLink::Group, "dgb", {{"gfid", "1"}, {"hits", 3}});
  ASSERT_TRUE(inbox().waitFor(101, "type@=dgb/"));
  server.pushMessage(DanmakuLink::Main, "dgb", {{"gfid", "1"}});  // a group-only type on the main link
  server.pushMessage(DanmakuLink::Main, "chatmsgextra", {{"txt", "longer type"}});
  server.pushMessage(DanmakuLink::Main, "adminnotify", {{"rg", 1}});
  ASSERT_TRUE(inbox().waitFor(100, "type@=adminnotify/rg@=1/"));
  // After the notice the user is no manager any more: the group chat now comes through.
  server.pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", "kept"}});
  ASSERT_TRUE(inbox().waitFor(101, "type@=chatmsg/txt@=kept/"));
  // Order holds within a link; the two links interleave freely.
  std::vector<std::string> mainSeen, groupSeen;
  // The answer to the first keep-alive (sent right after the login) may come at any point.
  for (auto& item : inbox().items())
    if (item.text.rfind("type@=keeplive/", 0) != 0) (item.code == 100 ? mainSeen : groupSeen).push_back(item.text);
  EXPECT_EQ(mainSeen, (std::vector<std::string>{"type@=chatmsgextra/txt@=longer type/", "type@=adminnotify/rg@=1/"}));
  EXPECT_EQ(groupSeen, (std::vector<std::string>{"type@=dgb/gfid@=1/hits@=3/", "type@=chatmsg/txt@=kept/"}));
}

class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
      {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
      }
      if (previous_) previous_(level, line);
    });
  }
  ~LogCapture() { platform::setLogSink(previous_); }
  bool has(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  platform::LogSink previous_;
};

TEST_F(DanmakuLinks, FaultScripts) {
  struct Case {
    DanmakuLink link;
    DanmakuFault fault;
    bool linkDies;
    const char* delivered;  // what must arrive (null: nothing from the fault itself)
    const char* logged = nullptr;  // what the link's end says
  } cases[] = {
      {DanmakuLink::Main, DanmakuFault::LengthSeven, true, nullptr, "main link ended: unreadable stream: a frame length of 7, outside 8..1048576"},
      {DanmakuLink::Group, DanmakuFault::LengthSeven, true, nullptr},
      {DanmakuLink::Main, DanmakuFault::Oversized, true, nullptr, "main link ended: unreadable stream: a frame length of 2097"},
      {DanmakuLink::Group, DanmakuFault::Oversized, true, nullptr, "group link ended: unreadable stream: a frame length of 2097"},
      {DanmakuLink::Main, DanmakuFault::LengthEight, false, nullptr},
      {DanmakuLink::Main, DanmakuFault::LengthNine, false, nullptr},
      {DanmakuLink::Main, DanmakuFault::LengthHuge, true, nullptr, "a frame length of 2147483632, outside 8..1048576"},
      {DanmakuLink::Group, DanmakuFault::LengthHuge, true, nullptr},
      {DanmakuLink::Main, DanmakuFault::SplitShortPauses, false, "type@=chatmsg/txt@=fault/"},
      {DanmakuLink::Main, DanmakuFault::SplitLongPauses, false, "type@=chatmsg/txt@=fault/"},
      {DanmakuLink::Main, DanmakuFault::MissingNul, false, "type@=chatmsg/txt@=fault/"},
      {DanmakuLink::Main, DanmakuFault::PayloadEndsInType, false, nullptr},
      {DanmakuLink::Group, DanmakuFault::PayloadEndsInType, false, nullptr},
      {DanmakuLink::Main, DanmakuFault::CloseMidFrame, true, nullptr},
      {DanmakuLink::Group, DanmakuFault::CloseMidFrame, true, nullptr},
  };
  for (const auto& c : cases) {
    int code = c.link == DanmakuLink::Main ? 100 : 101;
    SCOPED_TRACE(std::to_string(code) + " fault " + std::to_string(static_cast<int>(c.fault)));
    connect();
    inbox().clear();
    LogCapture log;
    ASSERT_EQ(server.injectFault(c.link, c.fault), 1)
        << server.connections(c.link) << " connections, problems: " << server.problems().size();
    if (c.delivered) {
      EXPECT_TRUE(inbox().waitFor(code, c.delivered));
    }
    if (c.linkDies) {
      EXPECT_TRUE(inbox().waitFor(code, "type@=error/code@=443/"));
      if (c.logged) {
        EXPECT_TRUE(log.has(c.logged)) << c.logged;
      }
    } else {
      // The link goes on: a following message arrives and nothing was reported.
      server.pushMessage(c.link, "rss", {{"rid", "12"}, {"ss", 0}});
      EXPECT_TRUE(inbox().waitFor(code, "type@=rss/rid@=12/"));
      EXPECT_EQ(inbox().count(code, "type@=error"), 0);
      for (auto& item : inbox().items()) EXPECT_EQ(item.text.find("probe"), std::string::npos) << item.text;
    }
    EXPECT_EQ(table()->danma_disconnect(), 0);
    // The next case counts the server's connections: it must have seen these close.
    EXPECT_TRUE(server.waitFor(
        [&] { return server.connections(DanmakuLink::Main) + server.connections(DanmakuLink::Group) == 0; }, 5s));
    server.clearRecords();
  }
}

TEST_F(DanmakuLinks, ServerCloseIsReportedOnceAndReloginRecovers) {
  connect();
  inbox().clear();
  server.closeClients(DanmakuLink::Main);
  ASSERT_TRUE(inbox().waitFor(100, "type@=error/code@=443/"));
  ASSERT_EQ(table()->danma_reconnect("127.0.0.1", server.mainPort()), 0);
  waitLoggedIn();
  // A line on each link after the re-login: what its own closes reported is in by then.
  ASSERT_EQ(server.pushMessage(DanmakuLink::Main, "rss", {{"rid", "12"}}), 1);
  ASSERT_EQ(server.pushMessage(DanmakuLink::Group, "spbc", {{"sn", "after"}}), 1);
  ASSERT_TRUE(inbox().waitFor(100, "type@=rss/"));
  ASSERT_TRUE(inbox().waitFor(101, "type@=spbc/sn@=after/"));
  // The closes made by the re-login itself are not reported.
  EXPECT_EQ(inbox().count(100, "type@=error"), 1);
  EXPECT_EQ(inbox().count(101, "type@=error"), 0);
}

TEST_F(DanmakuLinks, SilentServerTripsTheLoginWatchdogOnce) {
  patch({{"keepalive_interval_seconds", 0.15}});
  server.setSilent(true);
  ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
  ASSERT_TRUE(inbox().waitFor(100, "type@=error/code@=444/"));
  // Four more keep-alive passes, each of which would have queued its report before it counted
  // itself, and an empty queue: every report they made has been delivered.
  DanmaClient* client = _DanmaUtil::context()->client;
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(server.waitFor(
      [&] { return client->keepalivePasses.load() >= 5 && danma_queue_count(&client->queue) == 0; }, 20s));
  EXPECT_EQ(inbox().count(100, "type@=error/code@=444/"), 1);
}

TEST_F(DanmakuLinks, EveryReloginRestartsTheKeepAliveCadence) {
  // A re-login late in the cadence: its first keep-alive still comes a whole interval after it,
  // not at the old cadence's next pass.
  constexpr auto kInterval = 500ms;
  patch({{"keepalive_interval_seconds", 0.5}});
  auto keepAlives = [&] {
    auto texts = server.received(DanmakuLink::Main);
    return std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("type@=keeplive/", 0) == 0; });
  };
  connect();
  ASSERT_TRUE(server.waitFor([&] { return keepAlives() >= 1; }, 10s));
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + kInterval * 6 / 10);
  const auto before = keepAlives();
  const auto relogin = std::chrono::steady_clock::now();
  ASSERT_EQ(table()->danma_reconnect("127.0.0.1", server.mainPort()), 0);
  ASSERT_TRUE(server.waitFor([&] { return keepAlives() > before; }, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - relogin, kInterval);
}

// Room lines numbered from 0, pushed one frame each on the group link.
void pushNumberedLines(sim::DanmakuServer& server, int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(server.push(DanmakuLink::Group, "type@=dgb/gfid@=1/n@=" + std::to_string(i) + "/"), 1);
}

std::vector<int> numbersOf(const std::vector<Delivered>& items) {
  std::vector<int> numbers;
  for (auto& item : items) {
    auto at = item.text.find("/n@=");
    if (item.text.rfind("type@=dgb/", 0) == 0 && at != std::string::npos) numbers.push_back(std::stoi(item.text.substr(at + 4)));
  }
  return numbers;
}

TEST_F(DanmakuLinks, BurstsBeyondTheQueueBoundArriveWholeAndInOrder) {
  for (int count : {150, 1000}) {
    SCOPED_TRACE(count);
    // The first line waits in the callback until the queue is at its bound, so the reader
    // meets a full queue; the largest count seen there shows the memory stays bounded.
    std::atomic<int> seen{0};
    std::atomic<int> largest{0};
    table()->danma_set_callback([&](int code, const std::string& text) {
      if (text.rfind("type@=dgb/", 0) == 0) {
        DanmaMessageQueue* queue = &_DanmaUtil::context()->client->queue;
        if (seen++ == 0) {
          auto until = std::chrono::steady_clock::now() + 10s;
          while (danma_queue_count(queue) < queue->limit && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        }
        largest.store(std::max(largest.load(), danma_queue_count(queue)));
      }
      inbox().add(code, text);
    });
    connect();
    pushNumberedLines(server, count);
    ASSERT_TRUE(inbox().waitFor(101, "type@=dgb/gfid@=1/n@=" + std::to_string(count - 1) + "/", 30s));
    std::vector<int> numbers = numbersOf(inbox().items());
    std::vector<int> expected(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(largest.load(), _DanmaUtil::context()->client->queue.limit);
    EXPECT_EQ(inbox().count(101, "type@=error"), 0);
    EXPECT_EQ(table()->danma_disconnect(), 0);
    inbox().clear();
  }
}

TEST_F(DanmakuLinks, ACallbackThatHoldsTheDispatcherKeepsTheReaderWaitingPastTheQueueWaitAndNothingIsLost) {
  patch({{"queue_wait_seconds", 0.3}});
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<int> lines{0};
  table()->danma_set_callback([&](int code, const std::string& text) {
    if (text.rfind("type@=dgb/", 0) == 0 && lines++ == 0) std::lock_guard wait(gate);
    inbox().add(code, text);
  });
  LogCapture log;
  connect();
  std::thread pusher([&] {
    for (int i = 0; i < 400; ++i)
      if (server.push(DanmakuLink::Group, "type@=dgb/gfid@=1/n@=" + std::to_string(i) + "/") != 1) break;
  });
  // The queue wait ran out while the app held its delivery: the reader goes on waiting and the
  // link stays.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!log.has("[danma] group link waits for room") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(log.has("[danma] group link waits for room"));
  EXPECT_EQ(server.connections(DanmakuLink::Group), 1);
  hold.unlock();
  pusher.join();
  ASSERT_TRUE(inbox().waitFor(101, "type@=dgb/gfid@=1/n@=399/", 30s));
  std::vector<int> numbers = numbersOf(inbox().items());
  std::vector<int> expected(400);
  for (int i = 0; i < 400; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(inbox().count(101, "type@=error"), 0);
  EXPECT_FALSE(log.has("group link ended"));
  EXPECT_EQ(table()->danma_disconnect(), 0);
}

TEST_F(DanmakuLinks, ReloginsAvoidTheGroupEntryThatJustFailed) {
  // Two entries, one dead, in both orders: logins within one second draw the same place, so in
  // one of the orders they draw the dead entry, and a login that met it must not meet it again.
  const int dead = closedPort();
  for (bool deadFirst : {true, false}) {
    SCOPED_TRACE(deadFirst ? "dead entry first" : "dead entry second");
    server.setGroupAddress("127.0.0.1", deadFirst ? dead : server.groupPort());
    server.addGroupEntry("127.0.0.1", deadFirst ? server.groupPort() : dead);
    ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
    int failedInARow = 0;
    int worst = 0;
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(inbox().waitFor(100, "type@=loginres/"));
      // The group link's outcome: its login answer or its connect error.
      auto until = std::chrono::steady_clock::now() + 20s;
      while (inbox().count(101, "type@=loginres/") + inbox().count(101, "type@=error/code@=50003/") == 0 &&
             std::chrono::steady_clock::now() < until)
        inbox().waitFor(101, "type@=", 20ms);
      bool failed = inbox().count(101, "type@=error/code@=50003/") > 0;
      ASSERT_TRUE(failed || inbox().count(101, "type@=loginres/") > 0);
      failedInARow = failed ? failedInARow + 1 : 0;
      worst = std::max(worst, failedInARow);
      inbox().clear();
      ASSERT_EQ(table()->danma_reconnect("127.0.0.1", server.mainPort()), 0);
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(table()->danma_disconnect(), 0);
    server.resetGroupAddress();
    inbox().clear();
  }
}

TEST_F(DanmakuLinks, UnusableGroupAddresses) {
  struct Case {
    std::string host;
    int port;
  } cases[] = {{"127.0.0.1", closedPort()}, {"bad host!", 1000}, {"127.0.0.1", 0},
               {"127.0.0.1", 70000},        {"a/b", 1000},       {"", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    server.setGroupAddress(c.host, c.port);
    ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
    EXPECT_TRUE(inbox().waitFor(100, "type@=loginres/"));
    EXPECT_TRUE(inbox().waitFor(101, "type@=error/code@=50003/"));
    EXPECT_EQ(server.connections(DanmakuLink::Group), 0);
    table()->danma_disconnect();
    inbox().clear();
  }
  server.resetGroupAddress();
  server.setServerListMissing(true);
  ASSERT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), 0);
  EXPECT_TRUE(inbox().waitFor(101, "type@=error/code@=50003/"));
}

TEST_F(DanmakuLinks, DisconnectWhileTheCallbackLogsInAgain) {
  std::atomic<int> relogins{0};
  std::atomic<bool> inCallback{false};
  int port = server.mainPort();
  table()->danma_set_callback([&](int code, const std::string& text) {
    inbox().add(code, text);
    if (text.rfind("type@=error/", 0) == 0) {
      inCallback = true;
      std::this_thread::sleep_for(50ms);
      table()->danma_reconnect("127.0.0.1", port);
      ++relogins;
    }
  });
  for (int round = 0; round < 5; ++round) {
    connect();
    inCallback = false;
    server.closeClients(DanmakuLink::Main);
    ASSERT_TRUE(server.waitFor([&] { return inCallback.load(); }, 5s));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(table()->danma_disconnect(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(_DanmaUtil::context()->client, nullptr);
    EXPECT_EQ(table()->danma_send_chat("x"), -1);
    inbox().clear();
  }
  EXPECT_GE(relogins.load(), 5);
}

TEST_F(DanmakuLinks, ReplacedCallbackTakesOverFromTheNextMessage) {
  connect();
  Inbox second;
  table()->danma_set_callback([&](int code, const std::string& text) { second.add(code, text); });
  server.pushMessage(DanmakuLink::Group, "spbc", {{"sn", "new"}});
  EXPECT_TRUE(second.waitFor(101, "type@=spbc/sn@=new/"));
  EXPECT_EQ(inbox().count(101, "type@=spbc"), 0);
  table()->danma_set_callback([](int code, const std::string& text) { inbox().add(code, text); });
}

TEST_F(DanmakuLinks, DisconnectCutsShortAReloginThatHangsInConnect) {
  patch({{"connect_timeout_ms", 30000}});
  std::atomic<bool> inCallback{false};
  table()->danma_set_callback([&](int code, const std::string& text) {
    inbox().add(code, text);
    if (text.rfind("type@=error/", 0) == 0 && !inCallback.exchange(true))
      table()->danma_reconnect("10.255.255.1", 9);  // an address that never answers (or no route)
  });
  connect();
  server.closeClients(DanmakuLink::Main);
  ASSERT_TRUE(server.waitFor([&] { return inCallback.load(); }, 5s));
  std::this_thread::sleep_for(100ms);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(table()->danma_disconnect(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s) << "well before the connect timeout";
  EXPECT_EQ(_DanmaUtil::context()->client, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Frozen servers, slow readers and the order of connect and disconnect

namespace {

// Log lines while it lives.

// A loopback peer with a small receive buffer that takes what arrives a byte at a time, so the
// sender's window opens a few bytes at a time.
class TricklePeer {
 public:
  TricklePeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int small = 1;  // the system rounds it up to its minimum
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      char byte;
      while (!stop_ && recv(fd, &byte, 1, 0) == 1) std::this_thread::sleep_for(200us);
      close(fd);
    });
  }
  ~TricklePeer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int connectWithSmallSendBuffer(int port) {
  int fd = danma_socket_connect_ip("127.0.0.1", port);
  int small = 1;
  if (fd > 0) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  return fd;
}

}  // namespace

TEST_F(DanmakuLinks, AFrozenMainServerEndsItsLink) {
  patch({{"keepalive_interval_seconds", 0.2}});
  connect();
  // The server neither reads nor sends from now on; without the bound the link waited for ever.
  ASSERT_EQ(server.injectFault(DanmakuLink::Main, DanmakuFault::SilentOpen), 1);
  EXPECT_TRUE(inbox().waitFor(100, "type@=error/code@=443/", 5s));
  EXPECT_EQ(server.connections(DanmakuLink::Main), 1) << "the socket stayed open";
  EXPECT_EQ(server.push(DanmakuLink::Main, "type@=rss/rid@=12/ss@=1/"), 0) << "a silent connection sends nothing";
}

TEST_F(DanmakuLinks, AMainServerThatStopsAnsweringLosesItsLinkThoughTheGroupLinkChats) {
  // Long enough that the room's chat, every 50 ms, keeps the silence bound of three intervals
  // off even on a loaded machine: the unanswered keep-alives end the link.
  patch({{"keepalive_interval_seconds", 1.0}});
  connect();
  LogCapture log;
  const auto silentFrom = std::chrono::steady_clock::now();
  ASSERT_EQ(server.injectFault(DanmakuLink::Main, DanmakuFault::SilentOpen), 1);
  std::atomic<bool> stop{false};
  std::thread chat([&] {
    while (!stop) {
      server.pushMessage(DanmakuLink::Group, "spbc", {{"sn", "still here"}});
      std::this_thread::sleep_for(50ms);
    }
  });
  const bool ended = inbox().waitFor(100, "type@=error/code@=443/", 20s);
  stop = true;
  chat.join();
  ASSERT_TRUE(ended);
  // Two keep-alives sent into the silence, and the pass after them ends it.
  EXPECT_GE(std::chrono::steady_clock::now() - silentFrom, 2s);
  EXPECT_TRUE(log.has("[danma] main link ended: 2 keep-alives in a row unanswered"));
  EXPECT_EQ(inbox().count(101, "type@=error/code@=443/"), 0) << "the group link lives on";
}

TEST_F(DanmakuLinks, KeepAliveAnswersLateByAnIntervalAndAHalfKeepTheMainLink) {
  // Long enough that a loaded machine's delays stay well inside the two intervals an answer may
  // take.
  patch({{"keepalive_interval_seconds", 2.0}});
  server.setLateKeepAliveAnswers(2, 3000ms);
  connect();
  // Two late answers and the passes after them.
  ASSERT_TRUE(server.waitFor([&] { return receivedCount(DanmakuLink::Main, "type@=keeplive/") >= 6; }, 30s));
  EXPECT_EQ(inbox().count(100, "type@=error/"), 0);
  EXPECT_EQ(danma_links_up(danma_generation()), true);
  int mainLogins = 0;
  for (auto& login : server.logins()) mainLogins += login.link == DanmakuLink::Main ? 1 : 0;
  EXPECT_EQ(mainLogins, 1);
}

TEST_F(DanmakuLinks, AQuietGroupLinkOutlivesManyKeepAliveIntervals) {
  // The group server answers no keep-alive and the room says nothing.
  patch({{"keepalive_interval_seconds", 0.1}});
  connect();
  ASSERT_TRUE(server.waitFor([&] { return receivedCount(DanmakuLink::Group, "type@=mrkl/") >= 12; }, 30s));
  // (A slow login may trip the one-time login watchdog, "444/", which ends nothing. The main
  // link's bounds run in real time, so on a loaded machine the main link may end meanwhile; that
  // is not what this case judges.)
  EXPECT_EQ(inbox().count(101, "type@=error/code@=443/"), 0);
  EXPECT_EQ(inbox().count(101, "type@=keeplive"), 0);
  EXPECT_EQ(danma_group_state(_DanmaUtil::context()->client), 2);
  int groupLogins = 0;
  for (auto& login : server.logins()) groupLogins += login.link == DanmakuLink::Group ? 1 : 0;
  EXPECT_EQ(groupLogins, 1);
}

TEST_F(DanmakuLinks, AFailedGroupKeepAliveEndsTheGroupLinkAtOnce) {
  // Long enough that the main link's bounds, which run in real time, hold on a loaded machine:
  // the case judges that the main link lives on.
  patch({{"keepalive_interval_seconds", 1.0}});
  connect();
  // The group server stops reading, so it never sees our side close; the group link has no idle
  // bound, so only the keep-alive send can tell that the link is gone.
  ASSERT_EQ(server.injectFault(DanmakuLink::Group, DanmakuFault::SilentOpen), 1);
  DanmaClient* client = _DanmaUtil::context()->client;
  {
    DanmaLock lock(&client->group.socketLock);
    ASSERT_GT(client->group.socket, 0);
    shutdown(client->group.socket, SHUT_WR);
  }
  EXPECT_TRUE(inbox().waitFor(101, "type@=error/code@=443/", 10s));
  // The main link lives on, and the group link's end was reported once.
  server.pushMessage(DanmakuLink::Main, "rss", {{"rid", "12"}, {"ss", 1}});
  ASSERT_TRUE(inbox().waitFor(100, "type@=rss/"));
  EXPECT_EQ(inbox().count(101, "type@=error/code@=443/"), 1);
  EXPECT_EQ(inbox().count(100, "type@=error/code@=443/"), 0);
}

TEST_F(DanmakuLinks, ASendToAPeerThatReadsAByteAtATimeEndsAtOneDeadline) {
  patch({{"send_timeout_ms", 300}});
  TricklePeer peer;
  int fd = connectWithSmallSendBuffer(peer.port());
  ASSERT_GT(fd, 0);
  std::vector<unsigned char> frame(256 * 1024, 'x');
  auto begin = std::chrono::steady_clock::now();
  size_t sent = 0;
  EXPECT_EQ(danma_socket_send(fd, frame.data(), frame.size(), &sent), DANMA_SOCKET_TIMEOUT);
  // Each write makes progress, so a timeout per write would go on for the whole frame (minutes).
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, frame.size());
  close(fd);
}

TEST_F(DanmakuLinks, ATrickledFrameFreesTheSocketLockAndEndsTheLink) {
  patch({{"send_timeout_ms", 300}});
  TricklePeer peer;
  DanmaContext context;
  ASSERT_EQ(danma_client_create(&context, nullptr), DANMA_OK);
  DanmaClient* client = context.client;
  danma_queue_start(&client->queue);
  client->main.socket = connectWithSmallSendBuffer(peer.port());
  ASSERT_GT(client->main.socket, 0);
  std::vector<unsigned char> frame(256 * 1024, 'x');
  auto begin = std::chrono::steady_clock::now();
  std::thread big([&] { EXPECT_EQ(danma_connection_send(&client->main, frame.data(), frame.size()), DANMA_SOCKET_TIMEOUT); });
  // Once the trickling send holds the socket lock, a second sender waits for it and then finds
  // the link ended.
  while (pthread_mutex_trylock(&client->main.socketLock.handle) == 0 && std::chrono::steady_clock::now() - begin < 5s) {
    pthread_mutex_unlock(&client->main.socketLock.handle);
    std::this_thread::yield();
  }
  unsigned char small[16] = {};
  EXPECT_LT(danma_connection_send(&client->main, small, sizeof small), 0);
  big.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ(client->main.stop.load(), 1) << "the cut frame ended the link";
  EXPECT_EQ(danma_queue_count(&client->queue), 1) << "one \"443/\" queued";
  danma_client_destroy(&context);
}

TEST_F(DanmakuLinks, OutOfRangeNumbersComeFromTheRangeTableLoggedOnceWithTheDefaultUsed) {
  struct Case {
    const char* key;
    platform::Json value;
    double expected;
    bool logged;
  } cases[] = {
      {"keepalive_interval_seconds", 1e300, 45, true}, {"keepalive_interval_seconds", -1, 45, true},
      {"keepalive_interval_seconds", 0, 45, true},     {"keepalive_interval_seconds", 0.001, 45, true},
      {"keepalive_interval_seconds", 86401, 45, true}, {"keepalive_interval_seconds", "30", 45, true},
      {"keepalive_interval_seconds", 86400, 86400, false}, {"keepalive_interval_seconds", 0.1, 0.1, false},
      {"queue_wait_seconds", 0.0001, 10, true},        {"queue_wait_seconds", 0.3, 0.3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    patch({{c.key, c.value}});
    LogCapture log;
    const std::string key = std::string("danmaku.") + c.key;
    const double fallback = c.key == std::string("queue_wait_seconds") ? 10 : 45;
    EXPECT_EQ(danma_setting_number(key.c_str(), fallback, 0, 86400), c.expected);
    EXPECT_EQ(log.has("\"" + key + "\""), c.logged);
  }
  patch({{"send_timeout_ms", -1}, {"connect_timeout_ms", 1e9}});
  {
    LogCapture log;
    // Read at every send: one line however often.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(danma_setting_ms("danmaku.send_timeout_ms", 5000), 5000);
    EXPECT_EQ(danma_setting_ms("danmaku.connect_timeout_ms", 3000), 3000);
    EXPECT_EQ(log.count("\"danmaku.send_timeout_ms\""), 1);
    EXPECT_EQ(log.count("\"danmaku.connect_timeout_ms\""), 1);
  }
  patch({{"connect_timeout_ms", 0.2}});
  EXPECT_EQ(danma_setting_ms("danmaku.connect_timeout_ms", 3000), 3000);

  // The client runs on the default: it logs in and its links stay up.
  patch({{"keepalive_interval_seconds", 0.001}});
  LogCapture log;
  connect();
  EXPECT_TRUE(log.has("\"danmaku.keepalive_interval_seconds\" is out of range"));
}

TEST_F(DanmakuLinks, ConnectNeverStartsItsDispatcherAfterADisconnectBegan) {
  DanmaContext* context = _DanmaUtil::context();
  std::mutex mutex;
  std::condition_variable changed;
  bool disconnectBegun = false;
  std::thread disconnecter;
  context->lifecycleHook = [&](const char* point) {
    std::string p = point;
    if (p == "connect.loggedIn") {
      // The links are up; a disconnect begins on another thread before the dispatcher starts.
      disconnecter = std::thread([] { table()->danma_disconnect(); });
      std::unique_lock lock(mutex);
      EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return disconnectBegun; }));
    } else if (p == "disconnect.begun") {
      std::lock_guard lock(mutex);
      disconnectBegun = true;
      changed.notify_all();
    }
  };
  EXPECT_EQ(table()->danma_connect("127.0.0.1", server.mainPort()), -1);
  disconnecter.join();
  EXPECT_EQ(context->client, nullptr);
  EXPECT_FALSE(context->dispatcher.running);
  EXPECT_TRUE(server.waitFor([&] { return server.connections(DanmakuLink::Main) == 0; }, 5s));
  EXPECT_TRUE(inbox().items().empty());

  // A connect while a disconnect runs makes no client at all.
  int during = 0;
  context->lifecycleHook = [&](const char* point) {
    if (std::string(point) == "disconnect.begun") during = table()->danma_connect("127.0.0.1", server.mainPort());
  };
  EXPECT_EQ(table()->danma_disconnect(), 0);
  EXPECT_EQ(during, -1);
  EXPECT_EQ(context->client, nullptr);
  context->lifecycleHook = nullptr;
  connect();
}

// The link's waits for a peer that takes nothing, each bounded at 2 s, in virtual time: the
// process stopped 3 s in the wait goes on once the peer takes again (a stop is no peer that took
// too long); a peer that stays away has the wait given up after its bound (4 steps of 500 ms).
// The peers: the server of a send that has stopped reading, the dispatcher of a full message
// queue that has stopped taking messages.
TEST_F(DanmakuLinks, ItsWaitsCountNoTimeTheProcessWasStopped) {
  patch({{"send_timeout_ms", 2000}});
  // A wait and what lets its peer take again, over the state both work on.
  struct StoppedPeer {
    std::function<bool()> wait;  // whether it went through
    std::function<void()> release;
    std::shared_ptr<void> state;
  };
  struct Case {
    const char* name;
    std::function<StoppedPeer()> make;
  } cases[] = {
      {"a frame sent to a server that stopped reading",
       [] {
         auto fds = std::shared_ptr<int[]>(new int[2]{-1, -1}, [](int* f) {
           close(f[0]);
           close(f[1]);
           delete[] f;
         });
         EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.get()), 0);
         const std::vector<char> junk(4096, '.');
         while (send(fds[0], junk.data(), junk.size(), MSG_DONTWAIT) > 0) {
         }
         auto frame = std::make_shared<std::vector<unsigned char>>(1000, 'x');
         return StoppedPeer{
             [fds, frame] {
               return danma_socket_send(fds[0], frame->data(), frame->size()) == static_cast<long>(frame->size());
             },
             [fds] {
               char chunk[65536];
               while (recv(fds[1], chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
               }
             },
             fds};
       }},
      {"a message for a full queue whose dispatcher stopped taking",
       [] {
         auto queue = std::shared_ptr<DanmaMessageQueue>(new DanmaMessageQueue, [](DanmaMessageQueue* q) {
           danma_queue_destroy(q);
           delete q;
         });
         danma_queue_init(queue.get());
         danma_queue_start(queue.get());
         while (danma_queue_push_bounded(queue.get(), 100, "type@=chatmsg/", 14) == 0) {
         }
         return StoppedPeer{
             [queue] { return danma_queue_push_waiting(queue.get(), 100, "type@=chatmsg/", 14, 2000000000, nullptr) == 0; },
             [queue] {
               DanmaMessage* taken = nullptr;
               if (danma_queue_pop(queue.get(), &taken, nullptr) == 0) danma_queue_release(queue.get(), taken);
             },
             queue};
       }},
  };
  testsupport::SteppedRunTime time;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      StoppedPeer peer = c.make();
      const auto went = time.acrossAStop(peer.wait, peer.release, 3000);
      ASSERT_TRUE(went.has_value()) << "the wait never ended";
      EXPECT_TRUE(*went) << "given up after a stop of the process";
    }
    StoppedPeer peer = c.make();
    bool went = true;
    const auto steps = time.stepsUntilItGivesUp([&] { went = peer.wait(); }, 500, 10);
    ASSERT_TRUE(steps.has_value()) << "not given up at its bound";
    EXPECT_FALSE(went);
    EXPECT_GE(*steps, 4);
    EXPECT_LE(*steps, 5);
  }
}
