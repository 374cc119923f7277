// A session that ends after a good start, in real time at a short keep-alive: whichever link
// ends and however, the end counts as a failure (a keep-alive answer or a login proves nothing),
// six in a row begin a pause, each pause is longer than the last and ends in a new login whose
// lines arrive. Here the group link; the main link and silence in session_end_test.
// (Sessions that last are in session_proof_late_test.)
#include "tests/danmaku/session/real_time_session.h"

namespace {

using sim::DanmakuFault;

TEST_P(SessionEndsAfterAGoodStart, EndsInGrowingPausesThatEndInANewLoginWithLines) { playCase(); }

// Lines on the link before its fault, so that the chat after a pause is seen.
INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndsAfterAGoodStart,
    ::testing::Values(
        EndCase{"GroupLengthSeven", {}, {3, DanmakuFault::LengthSeven, true}},
        EndCase{"GroupOversized", {}, {3, DanmakuFault::Oversized, true}},
        EndCase{"GroupPlainClose", {}, {3, DanmakuFault::Close, true}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
