// The danmaku manager against servers that misbehave after a good start: a stream that breaks
// after a few lines backs off like any failed session (the minute's logins counted in virtual
// time), one failed attempt counts once however it fails, a refused login and an oversized
// frame say why in the log, and a report is claimed only when it went on the wire.
#include <thread>

#include "danmaku/core/danmu_manager_handover.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace {

using sim::DanmakuFault;
using sim::DanmakuLink;
using namespace std::chrono_literals;

class StreamThatBreaks : public ManagerFixture, public ::testing::WithParamInterface<DanmakuFault> {
 protected:
  int mainLogins() const {
    int n = 0;
    for (const auto& server : servers_) n += logins(*server, DanmakuLink::Main);
    return n;
  }
  int pausesBegun() const { return logCount("ZVDanmuManager 6 errors in a row"); }
  int pausesOver() const { return logCount("ZVDanmuManager pause over"); }
  // The chat lines the delegate got, as their texts.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& text : delegate_->texts())
      if (text.rfind("socketDanmuDidRead(\"", 0) == 0) out.push_back(text.substr(20, text.find('"', 20) - 20));
    return out;
  }
};

TEST_P(StreamThatBreaks, AfterEveryLoginBacksOffToTwelveLoginsAMinuteAndEveryLineArrives) {
  // Every login is answered, then five lines, then a frame the client cannot read.
  for (auto& server : servers_) server->setAfterLoginFault(5, GetParam());
  const auto start = clock_->now();
  manager_->start();
  // A pause runs when as many have begun as have ended, plus one. Virtual time moves only while
  // one runs (to its end), so the minute is the manager's own and the logins are real ones.
  int counted = 0;
  for (;;) {
    // A round is six real sessions (connect, login, five lines, the bad frame): seconds on a loaded
    // machine, so the fixture's whole wait (its bound stays below the virtual timers a round has
    // running, the API's among them, which an idle wait would otherwise step to).
    ASSERT_TRUE(until([&] { return pausesBegun() == pausesOver() + 1; })) << "a round never ended in a pause";
    settle();
    int over = pausesOver();
    counted = mainLogins();
    ASSERT_TRUE(until([&] { return pausesOver() > over; }, 400s));
    if (clock_->now() - start >= 60s) break;
  }
  EXPECT_LE(counted, 12);
  EXPECT_GE(counted, 9) << "the rounds after the first pause walk the list";
  // Every login's five lines arrived whole and in order, before its link's end was acted on
  // (each server counts its own lines).
  auto got = lines();
  ASSERT_GE(got.size(), static_cast<size_t>(counted * 5));
  for (int login = 0; login < counted; ++login) {
    int first = std::stoi(got[login * 5].substr(3));
    EXPECT_EQ(first % 5, 1) << "login " << login;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(got[login * 5 + i], "第" + std::to_string(first + i) + "句") << "login " << login;
  }
  if (GetParam() == DanmakuFault::Oversized) {
    EXPECT_GE(logCount("[danma] main link ended: unreadable stream: a frame length of 2097"), 1);
  }
  EXPECT_GE(logCount("ZVDanmuManager error code 443 on the main link"), 6);
}

INSTANTIATE_TEST_SUITE_P(BadFrames, StreamThatBreaks,
                         ::testing::Values(DanmakuFault::LengthSeven, DanmakuFault::LengthHuge, DanmakuFault::Oversized));

TEST_F(ManagerFixture, OneFailedAttemptCountsOnceHoweverItFails) {
  // Server 0's stream breaks after its lines; the second entry refuses the connect (the library
  // queues its own error for it too); server 1 refuses the login with a code.
  servers_[0]->setAfterLoginFault(5, DanmakuFault::LengthSeven);
  servers_[1]->setLoginRefusal(61);
  sim::DanmakuServer& refusing = extraServer(sim::DanmakuAccept::Refuse);
  useServerPorts({port(0), refusing.mainPort(), port(1)});
  manager_->start();
  ASSERT_TRUE(until([&] { return logCount("ZVDanmuManager 6 errors in a row") == 1; }));
  settle();
  EXPECT_EQ(reloginPorts(), (std::vector<int>{refusing.mainPort(), port(1), port(0), refusing.mainPort(), port(1)}));
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 6);
  EXPECT_EQ(roomRequests(), 2);
  // The refusal says why.
  EXPECT_EQ(logCount("ZVDanmuManager error code 61 on the main link"), 2);
}

TEST_F(ManagerFixture, AReportDuringAPauseIsClaimedOnlyWhileItsMainLinkCarriesIt) {
  // Every group link fails: six sessions, then a pause with the last main link still up.
  const int dead = closedPort();
  for (auto& server : servers_) server->setGroupAddress("127.0.0.1", dead);
  manager_->start();
  ASSERT_TRUE(until([&] { return logCount("ZVDanmuManager 6 errors in a row") == 1; }));
  settle();
  sim::DanmakuServer* live = nullptr;
  for (auto& server : servers_)
    if (server->loggedInClients(DanmakuLink::Main) == 1) live = server.get();
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(manager_->reportIllDanmu(std::string("9"), std::string("carried")));
  ASSERT_TRUE(live->waitFor([&] { return requests(*live, "chatmsgrep").size() == 1; }, 10s));

  // The main link dies during the pause: nothing carries a report any more, and none is claimed.
  int ended = logCount("[danma] main link ended");
  live->closeClients(DanmakuLink::Main);
  ASSERT_TRUE(until([&] { return logCount("[danma] main link ended") > ended; }));
  settle();
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("9"), std::string("lost")));
  EXPECT_FALSE(manager_->isLoggedIn());
  settle();
  EXPECT_EQ(requests(*live, "chatmsgrep").size(), 1u);
}

}  // namespace
