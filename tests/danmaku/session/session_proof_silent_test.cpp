// A server that answers four keep-alives and then falls silent proves nothing either: past the
// proof point its last answer is older than a keep-alive interval, and its main link ends at the
// keep-alive pass that finds two in a row unanswered. It ends in growing pauses, with one
// failure notice for the whole outage.
#include "tests/danmaku/session/real_time_session.h"

namespace {

TEST_P(SessionEndsAfterAGoodStart, SilentAfterItsAnswersEndsInGrowingPauses) { playCase(); }

INSTANTIATE_TEST_SUITE_P(SilentAfterAnswers, SessionEndsAfterAGoodStart,
                         ::testing::Values(EndCase{"FourthAnswer", {3, sim::DanmakuFault::SilentOpen, 4}, {}, 0.6}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
