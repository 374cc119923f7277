// A main server that is slow but alive keeps its session: every third keep-alive answered an
// interval and a half late neither ends the main link nor keeps the session from being proved.
// And after an outage the chat says it is back with the first chat that flows again, not when
// the session is proved, and a session that then fails, before its proof or after it, shows the
// failure notice again: the newest notice never says "back" over a dead chat.
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

int keepAlivesReceived(const sim::DanmakuServer& server) {
  int n = 0;
  for (const auto& text : server.received(DanmakuLink::Main)) n += text.rfind("type@=keeplive/", 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(RealTimeSession, EveryThirdKeepAliveAnsweredAnIntervalAndAHalfLateKeepsTheSession) {
  // Long enough that the answers' lateness stays well inside what the link tolerates (two
  // intervals) on a loaded machine.
  constexpr double kInterval = 2.0;
  patch({{"danmaku", {{"keepalive_interval_seconds", kInterval}}}});
  servers_[0]->setLateKeepAliveAnswers(3, std::chrono::milliseconds(std::lround(1.5 * kInterval * 1000)));
  manager_->start();
  ASSERT_TRUE(until([&] { return manager_->sessionState() == ZVDanmuSessionState::Proved; }, 60s))
      << "state: " << zvDanmuSessionStateName(manager_->sessionState());
  // Two more late answers after the proof, and the passes after them.
  const int proved = keepAlivesReceived(*servers_[0]);
  ASSERT_TRUE(until([&] { return keepAlivesReceived(*servers_[0]) >= proved + 6; }, 60s));
  EXPECT_EQ(ManagerFixture::logins(*servers_[0], DanmakuLink::Main), 1);
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 0);
  EXPECT_EQ(delegate_->count("connectionLasted"), 1);
  EXPECT_EQ(manager_->sessionState(), ZVDanmuSessionState::Proved);
}

TEST_F(RealTimeSession, TheBackLineComesWithTheFirstChatAfterAnOutageAndOnceForIt) {
  // Long enough that the first session is still unproved when it is cut, however loaded the
  // machine (its proof point comes over ten seconds after its login).
  patch({{"danmaku", {{"keepalive_interval_seconds", 3.0}, {"relogin_backoff_seconds", 0.2},
                      {"relogin_backoff_max_seconds", 5}}}});
  // A viewer's room group, so chat reaches the client on the group link.
  servers_[0]->setLoginAnswer(10001, 1, 1);
  servers_[0]->setLoginRefusal(61);
  manager_->start();
  ASSERT_TRUE(untilCalls("connectToServerFailure", 3));
  servers_[0]->setLoginRefusal(0);
  auto bothIn = [&] {
    return servers_[0]->loggedInClients(DanmakuLink::Main) == 1 && servers_[0]->loggedInClients(DanmakuLink::Group) == 1;
  };
  ASSERT_TRUE(until(bothIn, 30s));
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", "回来了"}, {"uid", "9"}, {"nn", "观众"}}), 1);
  ASSERT_TRUE(untilCalls("socketDanmuDidRead", 1));
  // Told at the latest with that line (or with the keep-alive answer before it), long before the
  // session can be proved.
  const int back = delegate_->find("chatBack()");
  ASSERT_GE(back, 0);
  EXPECT_LT(back, delegate_->find("socketDanmuDidRead"));
  EXPECT_EQ(delegate_->count("connectionLasted"), 0);
  // The broadcast's chat was never up before: it is connected, not back.
  using N = ZVDanmuConnectionNotice;
  EXPECT_EQ(chatNotices(), (std::vector<std::string>{N::kFailureText, N::kSuccessText}));

  // That session fails before its proof: the chat is down again, and says so; its return comes
  // with the next session's first flow (a keep-alive answer at the latest). That one lasts.
  const int failures = delegate_->count("connectToServerFailure");
  servers_[0]->closeClients(DanmakuLink::Group);
  ASSERT_TRUE(untilCalls("connectToServerFailure", failures + 1));
  EXPECT_EQ(chatNotices(), (std::vector<std::string>{N::kFailureText, N::kSuccessText, N::kFailureText}));
  ASSERT_TRUE(until([&] { return manager_->sessionState() == ZVDanmuSessionState::Proved; }, 60s));
  EXPECT_EQ(delegate_->count("chatBack"), 2);
  EXPECT_EQ(chatNotices(), (std::vector<std::string>{N::kFailureText, N::kSuccessText, N::kFailureText, N::kBackText}));

  // A failure after the proof begins a new outage with its own notice.
  servers_[0]->closeClients(DanmakuLink::Main);
  ASSERT_TRUE(untilCalls("connectToServerFailure", failures + 2));
  EXPECT_EQ(chatNotices(), (std::vector<std::string>{N::kFailureText, N::kSuccessText, N::kFailureText, N::kBackText,
                                                     N::kFailureText}));
}

}  // namespace
