// A server that closes the group link five keep-alive intervals after every login, before any
// session can be proved, while the room's chat flows on it: each end begins a new round, so the
// chat misses no more than a re-login each time.
#include "tests/danmaku/session/real_time_session.h"

namespace {

TEST_P(ServerEndsSessionsOnASchedule, GroupClosedBeforeEveryProofKeepsTheChat) { playSchedule(); }

INSTANTIATE_TEST_SUITE_P(GroupClosed, ServerEndsSessionsOnASchedule,
                         ::testing::Values(ScheduleCase{"FiveIntervals", 2.0, 5, NAN, 2}),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

}  // namespace
