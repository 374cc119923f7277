// A server silent after its third keep-alive answer proves nothing (see session_proof_test);
// and pauses at their ceiling keep their random spread, so that the clients of one room cut by
// one outage do not all come back at the same moment. (Sessions that last are in
// session_lasted_test.)
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;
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

}  // namespace
