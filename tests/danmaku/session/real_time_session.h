#pragma once
// Sessions against the simulator's danmaku server in real time at a short keep-alive: what a
// link does after each login, and the reading of the manager's log that tells pauses, proofs
// and the chat after a pause.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmu_connection_notice.h"
#include "tests/danmaku/core/manager_fixture.h"

// Empty when the chat's connection lines take turns as a person should see them, else what is
// wrong: one success line, the broadcast's first line or the return after the failures before
// it (its chat was never up); then a failure line and a return in turn, each later return the
// back line.
inline std::string turnsBroken(const std::vector<std::string>& lines) {
  using N = ZVDanmuConnectionNotice;
  bool up = false, down = false;  // the success line was shown; the last line is a failure line
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string at = " (line " + std::to_string(i) + ")";
    if (line == N::kFailureText) {
      if (down) return "a second failure line in an outage" + at;
      down = true;
    } else if (line == N::kSuccessText) {
      if (up) return "a second success line" + at;
      if (i > 0 && !down) return "a success line that is no return" + at;
      up = true, down = false;
    } else if (line == N::kBackText) {
      if (!up) return "a back line although the chat was never up" + at;
      if (!down) return "a back line without an outage" + at;
      down = false;
    }
  }
  return {};
}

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
  int lastIndexOf(const std::vector<std::string>& log, const std::string& text) const {
    for (int i = static_cast<int>(log.size()) - 1; i >= 0; --i)
      if (log[i].find(text) != std::string::npos) return i;
    return -1;
  }
  // The log line of the first proved session with no main keep-alive answer between its proof
  // point and its end, or -1.
  int provedWithoutALaterAnswer() const {
    auto log = logLines();
    for (int proved = find(log, "-> proved"); proved >= 0; proved = find(log, "-> proved", proved + 1)) {
      int point = -1;
      for (int i = proved - 1; i >= 0 && point < 0; --i)
        if (log[i].find("ZVDanmuManager session at its proof point") != std::string::npos) point = i;
      int end = find(log, "ZVDanmuManager session: proved ->", proved);
      int answer = find(log, "ZVDanmuManager message keeplive on link 100", point);
      if (point < 0 || answer < 0 || (end >= 0 && answer > end)) return proved;
    }
    return -1;
  }
  int countOf(const std::string& text) const {
    auto log = logLines();
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // After the n-th pause's end (from 1, counted from the log line `from` on): a new main login,
  // and after it a chat line.
  bool pauseEndedInLoginWithLines(int n, int from = 0) const {
    auto log = logLines();
    int at = from - 1;
    for (int i = 0; i < n; ++i)
      if ((at = find(log, "ZVDanmuManager pause over", at + 1)) < 0) return false;
    int login = find(log, "[sim.danmaku] main login of anchor: accepted", at);
    return login >= 0 && find(log, "ZVDanmuManager socketDanmuDidRead", login) >= 0;
  }
  // The connection lines the chat shows for the calls the delegate has had so far.
  std::vector<std::string> chatNotices() const { return delegate_->chatRows(false); }
  // The lengths of the pauses begun so far (from the log line `from` on), as logged.
  std::vector<double> pauses(int from = 0) const {
    std::vector<double> out;
    auto log = logLines();
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < log.size(); ++i) {
      const std::string& line = log[i];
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
    // Pauses of 2, 4 s (plus up to a quarter): the first is well beyond what any of these
    // sessions carries chat before its end (about a keep-alive interval, more on a loaded
    // machine), so none counts as a session that a server ended on a schedule.
    patch({{"danmaku", {{"keepalive_interval_seconds", c.keepAlive}, {"relogin_backoff_seconds", 2.0},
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
    // A main server silent after its n-th keep-alive answer: that answer comes before the proof
    // point, so the session proves nothing. But the client's keep-alives go out an interval
    // after the last one's pass, and a client held back long enough on a loaded machine sends
    // the n-th so late that it is answered past the proof point: that session lasts by the rule,
    // and its proof starts a new round. Such a session must show a main keep-alive answer after
    // its proof point; the pauses are judged from the last proved session on.
    const bool silentAfterAnswers = c.main.fault == sim::DanmakuFault::SilentOpen && c.main.atKeepAlive > 0;
    auto judgedFrom = [&] { return silentAfterAnswers ? lastIndexOf(logLines(), "-> proved") + 1 : 0; };
    manager_->start();
    int from = 0;
    for (int n = 1; n <= 2; ++n)
      ASSERT_TRUE(until([&] { return pauseEndedInLoginWithLines(n, from = judgedFrom()); }, 90s))
          << "pause " << n << " never ended in a login with chat lines; pauses begun: " << pauses().size()
          << ", over: " << countOf("ZVDanmuManager pause over") << ", sessions proved: " << countOf("-> proved");
    auto lengths = pauses(from);
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_GT(lengths[1], lengths[0]);
    if (silentAfterAnswers) {
      // The proved session's answer may still be on its way to the log.
      EXPECT_TRUE(until([&] { return provedWithoutALaterAnswer() < 0; }, 10s))
          << "a session proved although its main server's last answer came before its proof point (log line "
          << provedWithoutALaterAnswer() << ")";
    } else {
      EXPECT_EQ(countOf("-> proved"), 0) << "no session lasted";
    }
    // Each proved session, and no other, tells that the chat is back for good.
    EXPECT_TRUE(until([&] { return delegate_->count("connectionLasted") == countOf("-> proved"); }, 10s))
        << "back for good told " << delegate_->count("connectionLasted") << " times, sessions proved: "
        << countOf("-> proved");
    // One failure call per failed attempt, never more: the attempts are the main logins. The
    // chat shows a failure notice when it goes down and the line that it is back when it flows
    // again, each once until the other.
    EXPECT_LE(delegate_->count("connectToServerFailure"),
              ManagerFixture::logins(*servers_[0], sim::DanmakuLink::Main));
    auto notices = chatNotices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(turnsBroken(notices), "");
    EXPECT_LE(static_cast<int>(notices.size()), 2 * delegate_->count("connectToServerFailure") + 1);
  }
};

// A server that ends every session on a schedule while it carries chat: the group link closed
// cleanly a set time after each of its logins, the room's chat flowing on it all along.
struct ScheduleCase {
  const char* name;
  double keepAlive;
  double closeAfterIntervals;    // the close, in keep-alive intervals after each group login
  double sinceProofPoint = NAN;  // or this many seconds after the session's proof point instead
  int closes = 2;
};

// Each such end begins a new round, whether the session was proved before it or not: the next
// login follows at once, no pause is longer than the first step, and at least 90 % of the lines
// that reached the client are shown. The run begins after a first pause, whose round one more dead session would end in a
// longer one.
class ServerEndsSessionsOnASchedule : public RealTimeSession, public ::testing::WithParamInterface<ScheduleCase> {
 protected:
  static constexpr double kFirstPause = 1.0;

  void playSchedule() {
    using namespace std::chrono_literals;
    using sim::DanmakuLink;
    const ScheduleCase& c = GetParam();
    patch({{"danmaku", {{"keepalive_interval_seconds", c.keepAlive}, {"relogin_backoff_seconds", kFirstPause},
                        {"relogin_backoff_max_seconds", 30}}}});
    auto& server = *servers_[0];
    server.setLoginAnswer(10001, 1, 1);  // a viewer's room group: chat on the group link
    server.setLoginRefusal(61);
    manager_->start();
    ASSERT_TRUE(until([&] { return !pauses().empty(); }, 30s)) << "six refused logins never began a pause";
    server.setLoginRefusal(0);
    const double closeAfter = std::isnan(c.sinceProofPoint) ? c.closeAfterIntervals * c.keepAlive
                                                            : ZVDanmuManager::proofSeconds() + c.sinceProofPoint;
    server.setAfterLoginFault(DanmakuLink::Group, 0, sim::DanmakuFault::Close);
    server.setAfterLoginFaultDelay(DanmakuLink::Group, std::chrono::milliseconds(std::lround(closeAfter * 1000)));
    ASSERT_TRUE(until([&] { return server.loggedInClients(DanmakuLink::Group) == 1; }, 60s));
    const size_t pausesBefore = pauses().size();
    const int groupLogins = ManagerFixture::logins(server, DanmakuLink::Group);

    // The audience: a line every 50 ms for as long as the sessions last.
    // Lines pushed while no group link is logged in (a re-login, slower on a loaded machine) reach
    // no one; the others must arrive, and a pause would show as missing ones.
    std::atomic<bool> done{false};
    std::atomic<int> pushed{0}, written{0};
    std::thread audience([&] {
      while (!done.load()) {
        const int n = pushed.load() + 1;
        written += server.pushMessage(DanmakuLink::Group, "chatmsg",
                                      {{"txt", "第" + std::to_string(n) + "句"}, {"uid", "9"}, {"nn", "观众"}});
        pushed.store(n);
        std::this_thread::sleep_for(50ms);
      }
    });
    const bool closed = until([&] { return ManagerFixture::logins(server, DanmakuLink::Group) >= groupLogins + c.closes; },
                              std::chrono::seconds(std::lround(c.closes * (closeAfter + 4 * kFirstPause) + 60)));
    done.store(true);
    audience.join();
    ASSERT_TRUE(closed) << "group logins after " << c.closes << " closes: "
                        << ManagerFixture::logins(server, DanmakuLink::Group) - groupLogins;
    const int sent = written.load();
    auto shown = [&] { return delegate_->count("socketDanmuDidRead"); };
    until([&] { return shown() * 10 >= sent * 9; }, 10s);
    EXPECT_GE(shown() * 10, sent * 9) << shown() << " of " << sent << " lines written to the client shown ("
                                      << pushed.load() << " pushed)";
    auto lengths = pauses();
    for (size_t i = pausesBefore; i < lengths.size(); ++i)
      EXPECT_LE(lengths[i], kFirstPause * 1.25 + 1e-3) << "pause " << i << " is longer than the first step";
  }
};

// The same with the real chat view as the manager's delegate: what the person sees.
class ChatViewSession : public RealTimeSession {
 protected:
  using N = ZVDanmuConnectionNotice;

  void SetUp() override {
    RealTimeSession::SetUp();
    view_ = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 400));
    manager_->setDelegate(view_);
  }
  void TearDown() override {
    RealTimeSession::TearDown();
    view_.reset();
  }
  // The chat's rows that tell the connection's state (connected, an outage, a return), in order.
  std::vector<std::string> outageRows() const {
    std::vector<std::string> rows;
    for (const auto& m : view_->arrayDanmuModel)
      if (m->type == 0 && (m->content == N::kFailureText || m->content == N::kBackText || m->content == N::kSuccessText))
        rows.push_back(m->content);
    return rows;
  }
  int rowsOf(const std::string& text) const {
    auto rows = outageRows();
    return static_cast<int>(std::count(rows.begin(), rows.end(), text));
  }
  bool chatShows(const std::string& text) const {
    for (const auto& m : view_->arrayDanmuModel)
      if (m->type == 2 && m->content == text) return true;
    return false;
  }
  // `outages` failure lines and `returns` returns, taking turns from a failure on: the first
  // return is the success line (the broadcast's chat was never up before it), the others back
  // lines.
  static std::vector<std::string> turns(int outages, int returns) {
    std::vector<std::string> rows;
    for (int i = 0; i < outages + returns; ++i)
      rows.push_back(i % 2 == 0 ? N::kFailureText : i == 1 ? N::kSuccessText : N::kBackText);
    return rows;
  }

  std::shared_ptr<ZVChatView> view_;
};
