// The group link closed around the session's proof point: just before it, and just after it
// while the proof still waits for the main link's deadline. Neither session is proved, so both
// end in growing pauses.
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;

TEST_P(SessionEndsAfterAGoodStart, GroupClosedAroundTheProofPointEndsInGrowingPauses) { playCase(); }

INSTANTIATE_TEST_SUITE_P(
    GroupClosed, SessionEndsAfterAGoodStart,
    ::testing::Values(EndCase{"JustBeforeTheProofPoint", {}, {3, DanmakuFault::Close, 0, -0.2}, 0.6},
                      EndCase{"JustAfterTheProofPoint", {}, {3, DanmakuFault::Close, 0, 0.2}, 0.6}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
