// A session that ends after a good start, in real time at a short keep-alive: whichever link
// ends and however, the end counts as a failure (a keep-alive answer or a login proves nothing),
// six in a row begin a pause, each pause is longer than the last and ends in a new login whose
// lines arrive; and a session that lasts is proved, after which its end starts a new round.
#include <algorithm>

#include "tests/danmaku/core/manager_fixture.h"

namespace {

using sim::DanmakuFault;
using sim::DanmakuLink;
using namespace std::chrono_literals;

// What a link does right after each of its logins: lines, then the fault (at once, or at its
// first keep-alive).
struct LinkPlan {
  int lines = -1;  // below 0: nothing happens on this link
  DanmakuFault fault = DanmakuFault::Close;
  bool atKeepAlive = false;
};

struct EndCase {
  const char* name;
  LinkPlan main;
  LinkPlan group;
};

class RealTimeSession : public ManagerFixture {
 protected:
  static constexpr double kKeepAlive = 0.3;

  void SetUp() override {
    realTime_ = true;
    ManagerFixture::SetUp();
    // Pauses of 0.2, 0.4, 0.8 s (plus up to a quarter).
    patch({{"danmaku", {{"keepalive_interval_seconds", kKeepAlive}, {"relogin_backoff_seconds", 0.2},
                        {"relogin_backoff_max_seconds", 5}}}});
    useServers({0});
  }

  // The index of the first log line from `from` on that contains `text`, or -1.
  int find(const std::vector<std::string>& log, const std::string& text, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i)
      if (log[i].find(text) != std::string::npos) return i;
    return -1;
  }
  int countOf(const std::string& text) const {
    auto log = logLines();
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // After the n-th pause's end (from 1): a new main login, and after it a chat line.
  bool pauseEndedInLoginWithLines(int n) const {
    auto log = logLines();
    int at = -1;
    for (int i = 0; i < n; ++i)
      if ((at = find(log, "ZVDanmuManager pause over", at + 1)) < 0) return false;
    int login = find(log, "[sim.danmaku] main login of anchor: accepted", at);
    return login >= 0 && find(log, "ZVDanmuManager socketDanmuDidRead", login) >= 0;
  }
  // The lengths of the pauses begun so far, as logged.
  std::vector<double> pauses() const {
    std::vector<double> out;
    for (const auto& line : logLines()) {
      auto at = line.find("asking for the room again in ");
      if (line.rfind("ZVDanmuManager 6 errors in a row", 0) == 0 && at != std::string::npos)
        out.push_back(std::stod(line.substr(at + 29)));
    }
    return out;
  }
};

class SessionEndsAfterAGoodStart : public RealTimeSession, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndsAfterAGoodStart, EndsInGrowingPausesThatEndInANewLoginWithLines) {
  const EndCase& c = GetParam();
  // Chat reaches the client on the group link only for a viewer's room group.
  if (c.group.lines > 0) servers_[0]->setLoginAnswer(10001, 1, 1);
  if (c.main.lines >= 0) servers_[0]->setAfterLoginFault(DanmakuLink::Main, c.main.lines, c.main.fault, c.main.atKeepAlive);
  if (c.group.lines >= 0)
    servers_[0]->setAfterLoginFault(DanmakuLink::Group, c.group.lines, c.group.fault, c.group.atKeepAlive);
  manager_->start();
  for (int n = 1; n <= 2; ++n)
    ASSERT_TRUE(until([&] { return pauseEndedInLoginWithLines(n); }, 60s))
        << "pause " << n << " never ended in a login with chat lines; pauses begun: " << pauses().size()
        << ", over: " << countOf("ZVDanmuManager pause over") << ", sessions proved: " << countOf("-> proved");
  auto lengths = pauses();
  ASSERT_GE(lengths.size(), 2u);
  EXPECT_GT(lengths[1], lengths[0]);
  EXPECT_EQ(countOf("-> proved"), 0) << "no session lasted";
  EXPECT_EQ(delegate_->count("connectionLasted"), 0) << "the chat is not back for good";
}

// Lines on the link before its fault, so that the chat after a pause is seen.
INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndsAfterAGoodStart,
    ::testing::Values(
        EndCase{"GroupLengthSeven", {}, {3, DanmakuFault::LengthSeven, true}},
        EndCase{"GroupOversized", {}, {3, DanmakuFault::Oversized, true}},
        EndCase{"GroupPlainClose", {}, {3, DanmakuFault::Close, true}},
        EndCase{"MainHugeLength", {3, DanmakuFault::LengthHuge, true}, {}},
        EndCase{"LoginAnsweredThenSilenceOnBoth", {3, DanmakuFault::SilentOpen, false}, {0, DanmakuFault::SilentOpen, false}},
        EndCase{"SilenceOnTheMainLinkOnly", {3, DanmakuFault::SilentOpen, true}, {}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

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
