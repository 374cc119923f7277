// Sessions that carry a chat line right after their login and then lose a link (at once, or at
// its first keep-alive), login after login: each one's line is chat that came back, and each
// one's end a new outage, whichever link ends and whether or not the other had logged in yet.
// The real chat view shows a back line and a failure line for every such session, in turn (the
// broadcast's first return says it is connected when its chat was never up before).
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

struct AtLoginCase {
  const char* name;
  DanmakuLink link;
  int atKeepAlive;  // 0: right after the line
};

class ChatNoticeAtLogin : public ChatViewSession, public ::testing::WithParamInterface<AtLoginCase> {};

TEST_P(ChatNoticeAtLogin, EverySessionThatCarriesChatShowsItsReturnAndItsEnd) {
  const AtLoginCase& c = GetParam();
  patch({{"danmaku", {{"keepalive_interval_seconds", 0.3}, {"relogin_backoff_seconds", 0.2},
                      {"relogin_backoff_max_seconds", 1}}}});
  servers_[0]->setLoginAnswer(10001, 1, 1);  // chat reaches the client on either link
  servers_[0]->setAfterLoginFault(c.link, 1, sim::DanmakuFault::Close, c.atKeepAlive);
  manager_->start();
  ASSERT_TRUE(until([&] { return rowsOf(N::kBackText) >= 3 && rowsOf(N::kFailureText) >= 4; }, 60s))
      << rowsOf(N::kFailureText) << " failure and " << rowsOf(N::kBackText) << " back lines; lines shown: "
      << logCount("ZVDanmuManager socketDanmuDidRead");
  manager_->stop();
  settle();
  // The first session may end before or after its group link's login: "connected" comes first
  // or with the first return.
  EXPECT_EQ(turnsBroken(outageRows()), "");
  EXPECT_EQ(rowsOf(N::kSuccessText), 1);
}

INSTANTIATE_TEST_SUITE_P(, ChatNoticeAtLogin,
                         ::testing::Values(AtLoginCase{"MainEndsAfterItsFirstLine", DanmakuLink::Main, 0},
                                           AtLoginCase{"GroupEndsAfterItsFirstLine", DanmakuLink::Group, 0},
                                           AtLoginCase{"MainEndsAtItsFirstKeepAlive", DanmakuLink::Main, 1},
                                           AtLoginCase{"GroupEndsAtItsFirstKeepAlive", DanmakuLink::Group, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
