// A session that ends after a good start, in real time at a short keep-alive: whichever link
// ends and however, the end counts as a failure (a keep-alive answer or a login proves nothing),
// six in a row begin a pause, each pause is longer than the last and ends in a new login whose
// lines arrive. Here the main link and silence; the group link in session_end_group_test.
// (Sessions that last are in session_proof_late_test.)
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;

TEST_P(SessionEndsAfterAGoodStart, EndsInGrowingPausesThatEndInANewLoginWithLines) { playCase(); }

// Lines on the link before its fault, so that the chat after a pause is seen.
INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndsAfterAGoodStart,
    ::testing::Values(
        EndCase{"MainHugeLength", {3, DanmakuFault::LengthHuge, true}, {}},
        EndCase{"LoginAnsweredThenSilenceOnBoth", {3, DanmakuFault::SilentOpen, false}, {0, DanmakuFault::SilentOpen, false}},
        EndCase{"SilenceOnTheMainLinkOnly", {3, DanmakuFault::SilentOpen, true}, {}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
