#pragma once
// Sessions against the simulator's danmaku server in real time at a short keep-alive: what a
// link does after each login, and the reading of the manager's log that tells pauses, proofs
// and the chat after a pause.
#include <algorithm>
#include <cmath>

#include "danmaku/core/danmu_connection_notice.h"
#include "tests/danmaku/core/manager_fixture.h"

// What a link does right after each of its logins: lines, then the fault (at once, at one of its
// keep-alives, or at a time from the proof point on).
struct LinkPlan {
  int lines = -1;  // below 0: nothing happens on this link
  sim::DanmakuFault fault = sim::DanmakuFault::Close;
  int atKeepAlive = 0;  // the fault at the link's n-th keep-alive (main: after its answer); 0: at once
  // The fault this many seconds after the session's proof point (from each login) instead.
  double sinceProofPoint = NAN;
};

struct EndCase {
  const char* name;
  LinkPlan main;
  LinkPlan group;
  double keepAlive = 0.3;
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
  // The connection lines the chat shows for the calls the delegate has had so far.
  std::vector<std::string> chatNotices() const {
    ZVDanmuConnectionNotice notice;
    std::vector<std::string> lines;
    for (const auto& call : delegate_->texts()) {
      const char* line = call == "connectToServerSuccess()" ? notice.onSuccess()
                         : call == "connectToServerFailure()" ? notice.onFailure()
                         : call == "chatBack()"               ? notice.onChatBack()
                         : call == "connectionLasted()"       ? notice.onLasted()
                                                              : nullptr;
      if (line) lines.emplace_back(line);
    }
    return lines;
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

// Whichever link ends and however, a session that ends before it is proved counts as a
// failure: six in a row begin a pause, each pause is longer than the last and ends in a new
// login whose lines arrive, and no session is ever proved.
class SessionEndsAfterAGoodStart : public RealTimeSession, public ::testing::WithParamInterface<EndCase> {
 protected:
  void playCase() {
    using namespace std::chrono_literals;
    const EndCase& c = GetParam();
    patch({{"danmaku", {{"keepalive_interval_seconds", c.keepAlive}, {"relogin_backoff_seconds", 0.2},
                        {"relogin_backoff_max_seconds", 5}}}});
    // Chat reaches the client on the group link only for a viewer's room group.
    if (c.group.lines > 0) servers_[0]->setLoginAnswer(10001, 1, 1);
    for (auto [link, plan] : {std::pair{sim::DanmakuLink::Main, c.main}, std::pair{sim::DanmakuLink::Group, c.group}}) {
      if (plan.lines < 0) continue;
      servers_[0]->setAfterLoginFault(link, plan.lines, plan.fault, plan.atKeepAlive);
      if (!std::isnan(plan.sinceProofPoint))
        servers_[0]->setAfterLoginFaultDelay(
            link, std::chrono::milliseconds(std::lround((ZVDanmuManager::proofSeconds() + plan.sinceProofPoint) * 1000)));
    }
    manager_->start();
    for (int n = 1; n <= 2; ++n)
      ASSERT_TRUE(until([&] { return pauseEndedInLoginWithLines(n); }, 90s))
          << "pause " << n << " never ended in a login with chat lines; pauses begun: " << pauses().size()
          << ", over: " << countOf("ZVDanmuManager pause over") << ", sessions proved: " << countOf("-> proved");
    auto lengths = pauses();
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_GT(lengths[1], lengths[0]);
    EXPECT_EQ(countOf("-> proved"), 0) << "no session lasted";
    EXPECT_EQ(delegate_->count("connectionLasted"), 0) << "the chat is not back for good";
    // One failure call per failed attempt, never more: the attempts are the main logins. The
    // chat shows one failure notice for the whole outage, and the line that chat is back at most
    // once, with the first chat that flows again.
    EXPECT_LE(delegate_->count("connectToServerFailure"),
              ManagerFixture::logins(*servers_[0], sim::DanmakuLink::Main));
    auto notices = chatNotices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), ZVDanmuConnectionNotice::kFailureText), 1);
    EXPECT_LE(std::count(notices.begin(), notices.end(), ZVDanmuConnectionNotice::kBackText), 1);
  }
};
