// A server that answers the client's keep-alives for a while and then falls silent proves
// nothing: its main link ends on the idle deadline its last answer set, which may lie past the
// proof point, so the session must outlast that deadline before it counts. Each case ends in
// growing pauses, as a dead room should, and every session whose chat flowed before it fell
// silent shows the failure notice again after its back line. (The third answer's case runs on
// its own, beside the pauses at the ceiling, to keep each executable short.)
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;
using namespace std::chrono_literals;

TEST_P(SessionEndsAfterAGoodStart, SilentAfterItsAnswersEndsInGrowingPauses) { playCase(); }

INSTANTIATE_TEST_SUITE_P(
    SilentAfterAnswers, SessionEndsAfterAGoodStart,
    ::testing::Values(EndCase{"FirstAnswer", {3, DanmakuFault::SilentOpen, 1}, {}, 0.6},
                      EndCase{"SecondAnswer", {3, DanmakuFault::SilentOpen, 2}, {}, 0.6}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(RealTimeSession, ASessionThatFallsSilentAfterOneAnswerAtEveryLoginShowsTheFailureAgainAfterEachBackLine) {
  // Every login: lines, one keep-alive answered (the chat flows again), then silence until the
  // main link's deadline ends the session long before its proof.
  servers_[0]->setAfterLoginFault(sim::DanmakuLink::Main, 3, sim::DanmakuFault::SilentOpen, 1);
  manager_->start();
  ASSERT_TRUE(until([&] { return delegate_->count("chatBack") >= 3; }, 60s))
      << "back lines: " << delegate_->count("chatBack");
  const int failures = delegate_->count("connectToServerFailure");
  ASSERT_TRUE(untilCalls("connectToServerFailure", failures + 1)) << "the third flowing session never ended";
  auto notices = chatNotices();
  ASSERT_GE(notices.size(), 6u);
  // Each outage shows its failure, each return its back line.
  EXPECT_EQ(turnsBroken(notices), "");
  EXPECT_EQ(countOf("-> proved"), 0);
  EXPECT_EQ(delegate_->count("connectionLasted"), 0);
}

}  // namespace
