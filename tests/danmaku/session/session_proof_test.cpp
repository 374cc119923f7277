// A server that answers the client's keep-alives for a while and then falls silent proves
// nothing: its main link ends on the idle deadline its last answer set, which may lie past the
// proof point, so the session must outlast that deadline before it counts. Each case ends in
// growing pauses, as a dead room should. (The third answer's case runs on its own, beside the
// pauses at the ceiling, to keep each executable short.)
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;

TEST_P(SessionEndsAfterAGoodStart, SilentAfterItsAnswersEndsInGrowingPauses) { playCase(); }

INSTANTIATE_TEST_SUITE_P(
    SilentAfterAnswers, SessionEndsAfterAGoodStart,
    ::testing::Values(EndCase{"FirstAnswer", {3, DanmakuFault::SilentOpen, 1}, {}, 0.6},
                      EndCase{"SecondAnswer", {3, DanmakuFault::SilentOpen, 2}, {}, 0.6}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
