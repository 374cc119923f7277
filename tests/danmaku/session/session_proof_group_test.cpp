// The group link closed around the session's proof point, on every login: just before it, just
// after it while the proof still waits for the main link's deadline, and seven intervals after
// the login, just after the session was proved. Whether proved or not, a session that carried
// the room's chat up to its close is no dead one: its end begins a new round.
#include "tests/danmaku/session/real_time_session.h"

namespace {

TEST_P(ServerEndsSessionsOnASchedule, GroupClosedAroundTheProofPointLogsInAgainAtOnce) { playSchedule(); }

INSTANTIATE_TEST_SUITE_P(GroupClosed, ServerEndsSessionsOnASchedule,
                         ::testing::Values(ScheduleCase{"JustBeforeTheProofPoint", 0.6, 0, -0.2, 3},
                                           ScheduleCase{"JustAfterTheProofPoint", 0.6, 0, 0.2, 3},
                                           ScheduleCase{"SevenIntervals", 2.0, 7, NAN, 2}),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

}  // namespace
