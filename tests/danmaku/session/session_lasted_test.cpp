// Sessions that last are proved, and their ends never add up to a pause: each is the first
// failure of a new round.
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

TEST_F(RealTimeSession, EndsOfSessionsThatLastedNeverAddUpToAPause) {
  // Six ends in a row, each of a session that lasted: each is the first failure of a new round,
  // so the next login follows at once and no pause begins.
  manager_->start();
  for (int end = 1; end <= 6; ++end) {
    ASSERT_TRUE(until([&] { return manager_->sessionState() == ZVDanmuSessionState::Proved; }, 30s)) << "end " << end;
    int logins = ManagerFixture::logins(*servers_[0], DanmakuLink::Main);
    servers_[0]->closeClients(end % 2 ? DanmakuLink::Group : DanmakuLink::Main);
    ASSERT_TRUE(until([&] { return ManagerFixture::logins(*servers_[0], DanmakuLink::Main) > logins; }, 30s));
  }
  EXPECT_GE(logCount("ZVDanmuManager session: connecting -> up, not yet proved (both links logged in)"), 6);
  // (A re-login whose group link answers later than one keep-alive interval may add a failure of
  // its own; six in a row never come together.)
  EXPECT_EQ(countOf("-> paused"), 0);
  EXPECT_GE(delegate_->count("connectToServerFailure"), 6);
  EXPECT_GE(delegate_->count("connectionLasted"), 6);
}

}  // namespace
