// The danmaku manager against servers that misbehave after a good start: a stream that breaks
// after a few lines backs off like any failed session (the minute's logins counted in virtual
// time), one failed attempt counts once however it fails, a refused login and an oversized
// frame say why in the log, a report is claimed only when it went on the wire, and a pause closes
// the attempt it ends, so a group link that outlived its main link shows no chat under the
// failure notice.
#include <cmath>
#include <thread>

#include "danmaku/core/danmu_connection_notice.h"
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

TEST_F(ManagerFixture, AReportDuringAPauseIsNeverClaimed) {
  // Every group link fails: six sessions, then a pause, which closes the last main link too.
  const int dead = closedPort();
  for (auto& server : servers_) server->setGroupAddress("127.0.0.1", dead);
  // A pause far beyond every wait's bound: no wait steps virtual time to its end.
  patch({{"danmaku", {{"relogin_backoff_seconds", 120}}}});
  manager_->start();
  ASSERT_TRUE(until([&] { return logCount("ZVDanmuManager 6 errors in a row") == 1; }));
  settle();
  auto mainLinks = [&] {
    int n = 0;
    for (auto& server : servers_) n += server->loggedInClients(DanmakuLink::Main);
    return n;
  };
  ASSERT_TRUE(servers_[0]->waitFor([&] { return mainLinks() == 0; }, 10s)) << "a main link outlived the pause's start";
  // Nothing carries a report, and none is claimed.
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("9"), std::string("lost")));
  EXPECT_FALSE(manager_->isLoggedIn());
  settle();
  for (auto& server : servers_) EXPECT_EQ(requests(*server, "chatmsgrep").size(), 0u);
}

// A session whose main link ends while its group link still delivers, six times in a row: the
// pause that follows closes the last attempt, group link included, so no chat is shown under
// the failure notice however long the pause; its end logs in afresh, and the first line after
// it comes with the back line.
class LingeringGroupLink : public ManagerFixture, public ::testing::WithParamInterface<double> {
 protected:
  // The chat lines shown after a failure line with no line since that says the chat is up.
  std::vector<std::string> shownUnderAFailure() const {
    std::vector<std::string> under;
    bool down = false;
    for (const auto& row : delegate_->chatRows(true)) {
      if (row == ZVDanmuConnectionNotice::kFailureText) down = true;
      else if (row == ZVDanmuConnectionNotice::kBackText || row == ZVDanmuConnectionNotice::kSuccessText) down = false;
      else if (down && row.rfind("chat:", 0) == 0) under.push_back(row.substr(5));
    }
    return under;
  }
  // A line on the group link, waited for among the delegate's calls.
  void say(sim::DanmakuServer& server, const std::string& text) {
    ASSERT_EQ(server.pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", text}, {"uid", "9"}, {"nn", "观众"}}), 1);
    ASSERT_TRUE(untilCalls("socketDanmuDidRead(\"" + text + "\"", 1)) << text;
  }
};

TEST_P(LingeringGroupLink, ThePauseClosesTheGroupLinkAndNoChatShowsUnderTheFailureNotice) {
  const double pause = GetParam();
  auto ms = [](double seconds) { return std::chrono::milliseconds(std::lround(seconds * 1000)); };
  patch({{"danmaku", {{"relogin_backoff_seconds", pause}, {"relogin_backoff_max_seconds", 300}}}});
  useServers({0});
  auto& server = *servers_[0];
  server.setLoginAnswer(10001, 1, 1);  // a viewer: chat on the group link
  manager_->start();
  for (int session = 1; session <= 6; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    ASSERT_TRUE(until([&] {
      return logins(server, DanmakuLink::Main) == session && logins(server, DanmakuLink::Group) == session &&
             server.loggedInClients(DanmakuLink::Group) == 1;
    }));
    say(server, "第" + std::to_string(session) + "场");
    server.closeClients(DanmakuLink::Main);
  }
  // From the sixth failure on, waits are in real time only: run, the main loop would step
  // virtual time to the pause's end.
  ASSERT_TRUE(server.waitFor([&] { return logCount("ZVDanmuManager 6 errors in a row") == 1; }, 10s));
  settle();
  // The group link goes with the pause's start.
  EXPECT_TRUE(server.waitFor([&] { return server.loggedInClients(DanmakuLink::Group) == 0; }, 10s))
      << "the last session's group link outlived the pause's start";
  EXPECT_EQ(server.loggedInClients(DanmakuLink::Main), 0);
  // The audience goes on talking all through the pause: no line reaches the client.
  const int rooms = roomRequests();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(server.pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", "暂停中" + std::to_string(i)}, {"uid", "9"}}), 0);
    platform::dispatch::RunLoop::main().runFor(ms(pause * 0.095));
  }
  settle();
  EXPECT_EQ(roomRequests(), rooms) << "the pause ended early";
  EXPECT_EQ(shownUnderAFailure(), std::vector<std::string>{});
  // Its end: the room, a login, and the first line after it comes with the back line.
  platform::dispatch::RunLoop::main().runFor(ms(pause * 0.35));
  ASSERT_TRUE(until([&] {
    return logins(server, DanmakuLink::Group) == 7 && server.loggedInClients(DanmakuLink::Group) == 1;
  }));
  say(server, "回来了");
  settle();
  EXPECT_EQ(shownUnderAFailure(), std::vector<std::string>{});
  const auto shown = delegate_->chatRows(true);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], ZVDanmuConnectionNotice::kBackText);
  EXPECT_EQ(shown.back(), "chat:回来了");
}

INSTANTIATE_TEST_SUITE_P(Pauses, LingeringGroupLink, ::testing::Values(3.0, 45.0), [](const auto& info) {
  return "Of" + std::to_string(std::lround(info.param)) + "Seconds";
});

}  // namespace
