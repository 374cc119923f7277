// The chat's connection lines through the whole path, from a link the simulator ends to the rows
// of the real chat view: three rounds of an outage and a return, whichever link ends (the main
// link, the group link or both), before the session lasted or after it. Each outage shows its
// failure line once and each return its back line once, in turn.
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

enum class Ends { Main, Group, Both };

struct RoundsCase {
  const char* name;
  Ends ends;
  bool afterLasting;  // the session ends after it was proved, else long before its proof point
};

class ChatNoticeRounds : public ChatViewSession, public ::testing::WithParamInterface<RoundsCase> {
 protected:
  // A login after the `after`-th group login has both links in.
  bool newSessionUp(int after) const {
    return ManagerFixture::logins(*servers_[0], DanmakuLink::Group) > after &&
           manager_->sessionState() == ZVDanmuSessionState::Unproved;
  }
  // A chat line on the group link, waited for in the chat (written once the server has the
  // client in its room group: its join may still be on the way).
  void say(const std::string& line) {
    ASSERT_TRUE(until([&] {
      return servers_[0]->pushMessage(DanmakuLink::Group, "chatmsg", {{"txt", line}, {"uid", "9"}, {"nn", "观众"}}) >= 1;
    }, 30s));
    ASSERT_TRUE(until([&] { return chatShows(line); }, 30s)) << line;
  }
};

TEST_P(ChatNoticeRounds, EachOutageShowsItsFailureAndEachReturnItsBackLineOnce) {
  const RoundsCase& c = GetParam();
  // An unproved session is cut over ten seconds before its proof point; a lasting one is
  // proved within a few seconds.
  patch({{"danmaku", {{"keepalive_interval_seconds", c.afterLasting ? 0.3 : 4.0}, {"relogin_backoff_seconds", 0.2},
                      {"relogin_backoff_max_seconds", 1}}}});
  servers_[0]->setLoginAnswer(10001, 1, 1);  // a viewer's room group: chat on the group link
  servers_[0]->setLoginRefusal(61);          // the first outage
  manager_->start();
  ASSERT_TRUE(until([&] { return rowsOf(N::kFailureText) == 1; }, 30s));
  servers_[0]->setLoginRefusal(0);
  int groupLogins = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(until([&] { return newSessionUp(groupLogins); }, 30s));
    say("第" + std::to_string(round) + "轮");
    EXPECT_EQ(outageRows(), turns(round, round)) << "the back line comes with the first chat after the outage";
    if (c.afterLasting)
      ASSERT_TRUE(until([&] { return manager_->sessionState() == ZVDanmuSessionState::Proved; }, 60s));
    else
      ASSERT_EQ(manager_->sessionState(), ZVDanmuSessionState::Unproved);
    groupLogins = ManagerFixture::logins(*servers_[0], DanmakuLink::Group);
    if (c.ends != Ends::Group) servers_[0]->closeClients(DanmakuLink::Main);
    if (c.ends != Ends::Main) servers_[0]->closeClients(DanmakuLink::Group);
    ASSERT_TRUE(until([&] { return rowsOf(N::kFailureText) == round + 1; }, 30s))
        << "no failure line after the back line: " << outageRows().size() << " rows";
  }
  // The last outage's return: one back line and nothing more.
  ASSERT_TRUE(until([&] { return newSessionUp(groupLogins); }, 30s));
  say("最后");
  settle();
  EXPECT_EQ(outageRows(), turns(4, 4));
}

INSTANTIATE_TEST_SUITE_P(, ChatNoticeRounds,
                         ::testing::Values(RoundsCase{"MainBeforeLasting", Ends::Main, false},
                                           RoundsCase{"GroupBeforeLasting", Ends::Group, false},
                                           RoundsCase{"BothBeforeLasting", Ends::Both, false},
                                           RoundsCase{"MainAfterLasting", Ends::Main, true},
                                           RoundsCase{"GroupAfterLasting", Ends::Group, true},
                                           RoundsCase{"BothAfterLasting", Ends::Both, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

// A stop while no server can be reached ends the outage in the chat too: the next start's login
// is said, and its session's end is a new outage with its own failure line.
TEST_F(ChatViewSession, AStopInAnOutageWithNoServerReachedEndsItAndTheNextStartBeginsAfresh) {
  useServerPorts({closedPort()});
  manager_->start();
  ASSERT_TRUE(until([&] { return rowsOf(N::kFailureText) == 1; }, 30s));
  manager_->stop();
  ASSERT_TRUE(until([&] { return !view_->arrayDanmuModel.empty() && view_->arrayDanmuModel.back()->content == "弹幕连接关闭"; }, 30s));
  useServers({0});
  manager_->start();
  ASSERT_TRUE(until([&] { return servers_[0]->loggedInClients(DanmakuLink::Group) == 1; }, 30s));
  ASSERT_TRUE(until([&] { return !view_->arrayDanmuModel.empty() && view_->arrayDanmuModel.back()->content == N::kSuccessText; }, 30s));
  servers_[0]->closeClients(DanmakuLink::Group);
  ASSERT_TRUE(until([&] { return rowsOf(N::kFailureText) == 2; }, 30s)) << "the new start's outage said nothing";
}

}  // namespace
