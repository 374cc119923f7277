// A server silent after its third keep-alive answer proves nothing (see session_proof_test);
// sessions that last are proved, and their ends never add up to a pause; and pauses at their
// ceiling keep their random spread, so that the clients of one room cut by one outage do not
// all come back at the same moment.
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;
using sim::DanmakuLink;
using namespace std::chrono_literals;

TEST_P(SessionEndsAfterAGoodStart, SilentAfterItsAnswersEndsInGrowingPauses) { playCase(); }

INSTANTIATE_TEST_SUITE_P(SilentAfterAnswers, SessionEndsAfterAGoodStart,
                         ::testing::Values(EndCase{"ThirdAnswer", {3, DanmakuFault::SilentOpen, 3}, {}, 0.6}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(RealTimeSession, PausesAtTheCeilingKeepTheirSpread) {
  // Every group link fails at once; the pauses reach their ceiling at the third.
  patch({{"danmaku", {{"keepalive_interval_seconds", kKeepAlive}, {"relogin_backoff_seconds", 0.1},
                      {"relogin_backoff_max_seconds", 0.2}}}});
  servers_[0]->setGroupAddress("127.0.0.1", closedPort());
  manager_->start();
  ASSERT_TRUE(until([&] { return pauses().size() >= 12; }, 60s)) << "pauses begun: " << pauses().size();
  auto lengths = pauses();
  std::vector<double> atCeiling(lengths.begin() + 2, lengths.end());
  for (double pause : atCeiling) {
    EXPECT_GE(pause, 0.2);
    EXPECT_LE(pause, 0.25);
  }
  EXPECT_GT(*std::max_element(atCeiling.begin(), atCeiling.end()), *std::min_element(atCeiling.begin(), atCeiling.end()))
      << "ten pauses at the ceiling all alike";
}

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
