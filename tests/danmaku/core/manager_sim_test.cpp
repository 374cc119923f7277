// The danmaku manager against the simulator: the re-login policy over three server pairs, the
// back-off after six errors in virtual time, start and stop in every order, refused and hanging
// servers, the room check of "rss", what the requests put on the wire, and every delivered
// type reaching its callback.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>

#include "protocol/danma_settings.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace {

using sim::DanmakuAccept;
using sim::DanmakuLink;
using namespace std::chrono_literals;

TEST_F(ManagerFixture, ErrorsWalkTheListAskForTheRoomAgainAndBackOffAfterTheSixth) {
  startAndLogIn(0);
  EXPECT_EQ(roomRequests(), 1);
  EXPECT_EQ(delegate_->find("danmuOtherError(\"正在连接弹幕服务器...\")"), 0);
  // From now on every server refuses logins with an error, so each re-login is the next error.
  for (auto& server : servers_) server->setLoginRefusal(61);
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "error", {{"code", "1"}}), 1);

  ASSERT_TRUE(untilCalls("connectToServerFailure", 6));
  settle();
  // Servers 1 and 2, then the room again and 0, 1, 2; the sixth error re-logs in nowhere.
  EXPECT_EQ(reloginPorts(), (std::vector<int>{port(1), port(2), port(0), port(1), port(2)}));
  EXPECT_EQ(roomRequests(), 2);
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 6);

  // The back-off runs in virtual time: nothing before it ends (10 s and up to a quarter more),
  // the room and server 0 after. The pause closed the last attempt, so its end logs in afresh
  // rather than again.
  const int atServer0 = logins(*servers_[0], DanmakuLink::Main, false);
  platform::dispatch::RunLoop::main().runFor(9900ms);
  settle();
  EXPECT_EQ(roomRequests(), 2);
  EXPECT_EQ(logins(*servers_[0], DanmakuLink::Main, false), atServer0);
  platform::dispatch::RunLoop::main().runFor(2600ms);
  ASSERT_TRUE(until([&] { return logins(*servers_[0], DanmakuLink::Main, false) > atServer0; }, 5s));
  EXPECT_EQ(roomRequests(), 3);
  const auto ports = reloginPorts();
  EXPECT_EQ(std::count(ports.begin(), ports.end(), port(0)), 1) << "the login after the pause was a re-login";
  ASSERT_TRUE(untilCalls("connectToServerFailure", 7));

  // A new start counts from zero: its first error re-logs in at once, without a back-off.
  manager_->stop();
  ASSERT_TRUE(untilCalls("connectServerDisconnect()", 1));
  size_t before = reloginPorts().size();
  int rounds = logCount("ZVDanmuManager 6 errors in a row");
  manager_->start();
  ASSERT_TRUE(until([&] { return reloginPorts().size() > before; }, 5s));
  EXPECT_EQ(reloginPorts()[before], port(1));
  EXPECT_EQ(logCount("ZVDanmuManager 6 errors in a row"), rounds);

  // A server that takes logins again ends the rounds.
  for (auto& server : servers_) server->setLoginRefusal(0);
  ASSERT_TRUE(untilCalls("connectToServerSuccess", 2));
}

TEST_F(ManagerFixture, ADeadGroupEntryBacksOffWithGrowingPausesInsteadOfLoggingInOverAndOver) {
  // Every main login works, every group link fails at once: six sessions, then a pause.
  const int dead = closedPort();
  for (auto& server : servers_) server->setGroupAddress("127.0.0.1", dead);
  auto mainLogins = [&] {
    int n = 0;
    for (auto& server : servers_) n += logins(*server, DanmakuLink::Main);
    return n;
  };
  auto rounds = [&] { return logCount("ZVDanmuManager 6 errors in a row"); };
  manager_->start();
  ASSERT_TRUE(until([&] { return rounds() == 1; }));
  settle();
  EXPECT_EQ(mainLogins(), 6);
  EXPECT_EQ(roomRequests(), 2);
  EXPECT_EQ(delegate_->count("connectToServerSuccess"), 0);

  // Pauses of 10 s, then 20 s, each with up to a quarter more, in virtual time.
  struct Pause {
    std::chrono::milliseconds quiet, due;
  } pauses[] = {{9900ms, 2600ms}, {19900ms, 5100ms}, {39900ms, 10100ms}};
  for (const auto& pause : pauses) {
    SCOPED_TRACE(pause.quiet.count());
    int before = mainLogins(), round = rounds();
    platform::dispatch::RunLoop::main().runFor(pause.quiet);
    settle();
    EXPECT_EQ(mainLogins(), before);
    platform::dispatch::RunLoop::main().runFor(pause.due);
    ASSERT_TRUE(until([&] { return rounds() == round + 1; }));
    settle();
    // After a pause, one walk over the room's three servers.
    EXPECT_EQ(mainLogins(), before + 3);
  }

  // Both links up past the main link's deadlines and the margin, with the main link heard from
  // within an interval, prove a session good, and the pauses start again from 10 s.
  for (auto& server : servers_) server->resetGroupAddress();
  platform::dispatch::RunLoop::main().runFor(100000ms);
  ASSERT_TRUE(untilCalls("connectToServerSuccess", 1));
  ASSERT_TRUE(until([&] {
    for (auto& s : servers_)
      if (s->loggedInClients(DanmakuLink::Group) == 1) return true;
    return false;
  }));
  settle();
  // The proof point; the main link answers past it; then the deadline that stood at the point
  // (at most the silence bound) and its margin have passed with both links up.
  auto ms = [](double seconds) { return std::chrono::milliseconds(std::lround(seconds * 1000)); };
  platform::dispatch::RunLoop::main().runFor(ms(ZVDanmuManager::proofSeconds()) + 100ms);
  settle();
  ASSERT_TRUE(until([&] { return logCount("ZVDanmuManager session at its proof point") == 1; }));
  int read = delegate_->count("socketDanmuDidRead");
  for (auto& server : servers_) server->pushMessage(DanmakuLink::Main, "chatmsg", {{"txt", "在"}, {"uid", "9"}});
  ASSERT_TRUE(until([&] { return delegate_->count("socketDanmuDidRead") > read; }));
  platform::dispatch::RunLoop::main().runFor(
      ms(static_cast<double>(danma_main_idle_limit_ns()) / 1e9 + ZVDanmuManager::proofMarginSeconds()) + 100ms);
  settle();
  ASSERT_TRUE(until([&] { return manager_->sessionState() == ZVDanmuSessionState::Proved; }));
  for (auto& server : servers_) server->setGroupAddress("127.0.0.1", dead);
  for (auto& server : servers_) server->closeClients(DanmakuLink::Main);
  ASSERT_TRUE(until([&] { return rounds() == 5; }));
  double pause = 0;
  for (const auto& line : logLines()) {
    auto at = line.find("asking for the room again in ");
    if (at != std::string::npos) pause = std::stod(line.substr(at + 29));
  }
  EXPECT_GE(pause, 10.0);
  EXPECT_LE(pause, 12.5);
}

TEST_F(ManagerFixture, ChatComesBackAfterThePlatformWasStoppedAndStarted) {
  startAndLogIn(0);
  // The platform goes away: its API answers nothing usable and every danmaku server is down.
  api_->setFault("my_room", zvsim::ApiFault{.status = 503, .times = -1});
  std::vector<std::pair<int, int>> ports;
  for (auto& server : servers_) {
    ports.emplace_back(server->mainPort(), server->groupPort());
    server->stop();
  }
  ASSERT_TRUE(until([&] { return logCount("ZVDanmuManager 6 errors in a row") == 1; }));
  settle();
  EXPECT_EQ(delegate_->count("danmuOtherError(\"请求弹幕连接数据错误，请稍候重试！\")"), 1) << "shown once";
  // A re-login while the servers went down one by one may have met one not yet stopped: the
  // login after the pause is counted from here.
  const int logins = delegate_->count("connectToServerSuccess");

  // It comes back on the same ports; the next round after the pause logs in again.
  api_->clearFaults();
  for (size_t i = 0; i < 3; ++i) {
    sim::DanmakuServerOptions options;
    options.mainPort = ports[i].first;
    options.groupPort = ports[i].second;
    ASSERT_TRUE(servers_[i]->start(options));
  }
  platform::dispatch::RunLoop::main().runFor(12600ms);
  ASSERT_TRUE(untilCalls("connectToServerSuccess", logins + 1));
  for (auto& server : servers_) server->pushMessage(DanmakuLink::Main, "chatmsg", {{"txt", "恢复"}, {"uid", "9"}});
  EXPECT_TRUE(untilCalls("socketDanmuDidRead(\"恢复\"", 1));
}

TEST_F(ManagerFixture, AReportAnswersFromTheSessionItsSendWillMeet) {
  startAndLogIn(0);
  // The work queue is busy, so the stop's disconnect is still waiting when the reports are made.
  std::promise<void> release;
  std::shared_future<void> busy = release.get_future().share();
  manager_->workQueue()->execute([busy] { busy.wait(); });
  // Made before the stop: it goes out before the stop's disconnect.
  EXPECT_TRUE(manager_->reportIllDanmu(std::string("9"), std::string("before")));
  manager_->stop();
  // Made after it: nothing can carry it.
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("9"), std::string("after")));
  release.set_value();
  ASSERT_TRUE(servers_[0]->waitFor([&] { return requests(*servers_[0], "chatmsgrep").size() == 1; }, 10s));
  settle();
  auto reports = requests(*servers_[0], "chatmsgrep");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(field(reports[0], "chatmsgid"), "before");
}

TEST_F(ManagerFixture, AnEmptyServerListReportsTheErrorAndLogsInNowhere) {
  useServers({});
  manager_->start();
  ASSERT_TRUE(untilCalls("danmuOtherError(\"请求弹幕连接数据错误，请稍候重试！\")", 1));
  settle();
  EXPECT_EQ(delegate_->texts(), (std::vector<std::string>{"danmuOtherError(\"正在连接弹幕服务器...\")",
                                                           "danmuOtherError(\"请求弹幕连接数据错误，请稍候重试！\")"}));
  for (auto& server : servers_) EXPECT_TRUE(server->logins().empty());
  // Both notices come on the main thread.
  for (const auto& call : delegate_->calls()) EXPECT_TRUE(call.onMain) << call.text;
}

TEST_F(ManagerFixture, StopBeforeTheListArrivesKeepsTheShowTimeButLogsInNowhere) {
  api_->setFault("my_room", zvsim::ApiFault{.delayMs = 300});
  manager_->start();
  manager_->stop();
  ASSERT_TRUE(untilCalls("endShowingShowTime()", 1));
  settle();
  EXPECT_EQ(logCount("danmu is stop"), 1);
  for (auto& server : servers_) EXPECT_TRUE(server->logins().empty());
  EXPECT_EQ(delegate_->count("connectServerDisconnect"), 0);
}

TEST_F(ManagerFixture, NoMessageFromBeforeStopReachesTheDelegateAfterIt) {
  startAndLogIn(0);
  servers_[0]->pushBurst(DanmakuLink::Main, "type@=chatmsg/txt@=burst/uid@=9/", 80);
  ASSERT_TRUE(untilCalls("socketDanmuDidRead(\"burst\"", 1));
  manager_->stop();
  int seen = delegate_->count("socketDanmuDidRead");
  ASSERT_TRUE(untilCalls("connectServerDisconnect()", 1));
  settle();
  EXPECT_EQ(delegate_->count("socketDanmuDidRead"), seen);
}

TEST_F(ManagerFixture, ShowTimeFollowsTheRoomOfEachServerList) {
  api_->setRoomField("anchor", "show_status", 1);
  api_->setRoomField("anchor", "show_time", 1767268000);
  startAndLogIn(0);
  ASSERT_TRUE(untilCalls("startShowingShowTime(1767268000)", 1));
  manager_->stop();
  api_->setRoomField("anchor", "show_time", nullptr);
  startAndLogIn(0);
  ASSERT_TRUE(untilCalls("endShowingShowTime()", 1));
  for (const auto& call : delegate_->calls()) {
    if (call.text.find("ShowTime") != std::string::npos) {
      EXPECT_TRUE(call.onMain) << call.text;
    }
  }
}

TEST_F(ManagerFixture, StopWithoutStartTellsTheDelegateNothing) {
  manager_->stop();
  settle();
  EXPECT_TRUE(delegate_->texts().empty());
}

TEST_F(ManagerFixture, StopAndStartNeverWaitForAHangingReloginAndTheNewStartLogsIn) {
  auto& hanging = extraServer(DanmakuAccept::Hang);
  useServerPorts({port(0), hanging.mainPort()});
  startAndLogIn(0);
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "error", {{"code", "443"}}), 1);
  ASSERT_TRUE(until([&] { return reloginPorts() == std::vector<int>{hanging.mainPort()}; }));

  // The re-login hangs until the hanging port lets go (its connect bound is 20 s): stop and
  // start return at once, and the stop's disconnect waits behind the re-login.
  useServers({1});
  manager_->stop();
  manager_->start();
  platform::dispatch::RunLoop::main().runFor(0ms);
  EXPECT_EQ(delegate_->count("connectServerDisconnect"), 0);
  EXPECT_EQ(delegate_->count("danmuOtherError"), 1);
  hanging.releaseHangingConnects();

  ASSERT_TRUE(untilCalls("connectToServerSuccess", 2));
  auto texts = delegate_->texts();
  int disconnect = delegate_->find("connectServerDisconnect()");
  int connecting = delegate_->find("danmuOtherError", 1);
  ASSERT_GE(disconnect, 0);
  EXPECT_LT(disconnect, connecting);
  // Nothing of the stopped session reached the delegate after the stop (its failed re-login).
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 1);
  EXPECT_EQ(logins(*servers_[1], DanmakuLink::Main), 1);
}

TEST_F(ManagerFixture, ARefusedFirstConnectCountsAsAnErrorAndTheNextServerLogsIn) {
  auto& refusing = extraServer(DanmakuAccept::Refuse);
  useServerPorts({refusing.mainPort(), port(1)});
  manager_->start();
  ASSERT_TRUE(untilCalls("connectToServerSuccess", 1));
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 1);
  EXPECT_LT(delegate_->find("connectToServerFailure"), delegate_->find("connectToServerSuccess"));
  EXPECT_EQ(logins(*servers_[1], DanmakuLink::Main), 1);
  // A first login again, so the library delivers.
  EXPECT_TRUE(reloginPorts().empty());
  ASSERT_EQ(servers_[1]->pushMessage(DanmakuLink::Main, "keeplive", {{"uc", 77}}), 1);
  ASSERT_TRUE(untilCalls("socketKeepLive(\"77\")", 1));
}

TEST_F(ManagerFixture, OnlyTheStateOfOurRoomIsReported) {
  startAndLogIn(0);
  // The group link logs in after the main one: its messages wait for it.
  ASSERT_TRUE(until([&] { return servers_[0]->loggedInClients(DanmakuLink::Group) == 1; }));
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "rss", {{"rid", "999"}, {"rt", 0}, {"ss", 0}, {"code", 1}}), 1);
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Group, "rss", {{"rid", "999"}, {"rt", 0}, {"ss", 0}, {"code", 1}}), 1);
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "rss", {{"rid", roomId()}, {"rt", 0}, {"ss", 0}, {"code", 1}}), 1);
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Group, "rss", {{"rid", roomId()}, {"rt", 2}, {"ss", 0}, {"code", 3}}),
            1);
  // The two links are read by two threads, so one link's message says nothing of the other's;
  // each keeps its order, so once both links' last messages are in, all four were handled.
  ASSERT_TRUE(until([&] {
    return delegate_->count("socketDanmuNoticeRoomEndLive") >= 1 && delegate_->count("socketRoomNoticeRoomEndLive") >= 1;
  }));
  settle();
  EXPECT_EQ(delegate_->count("socketRoomNoticeRoomEndLive(\"" + roomId() + "\", 0, 0, 1)"), 1);
  EXPECT_EQ(delegate_->count("socketDanmuNoticeRoomEndLive(\"" + roomId() + "\", 2, 0, 3)"), 1);
  EXPECT_EQ(delegate_->count("socketRoomNoticeRoomEndLive(\"999\""), 0);
  EXPECT_EQ(delegate_->count("socketDanmuNoticeRoomEndLive(\"999\""), 0);
  EXPECT_EQ(logCount("ZVDanmuManager rss of room 999 dropped"), 2);
}

TEST_F(ManagerFixture, LoginCarriesTheVersionTheServersCheckAndNeverLogsThePasswordDigest) {
  patch({{"app", {{"short_version", "2.1"}}}});
  startAndLogIn(0);
  auto login = servers_[0]->logins().front();
  EXPECT_TRUE(login.accepted) << login.reason;
  EXPECT_EQ(login.aver, "209");
  EXPECT_EQ(login.ct, "3");
  EXPECT_EQ(login.roomid, roomId());
  EXPECT_EQ(ZVDanmuManager::loginVersion("2.5"), 250);
  EXPECT_EQ(ZVDanmuManager::loginVersion("x"), 0);
  manager_->stop();
  ASSERT_TRUE(untilCalls("connectServerDisconnect()", 1));
  for (const auto& line : logLines()) EXPECT_EQ(line.find(pwd_), std::string::npos) << line;
}

TEST_F(ManagerFixture, RequestsReachTheServerUnchanged) {
  startAndLogIn(0);
  auto& server = *servers_[0];
  manager_->setAdministrator(std::string("a@b/c"), true);
  manager_->setAdministrator(std::string("7"), false);
  manager_->setAdministrator(std::nullopt, false);
  manager_->setAdministrator(std::string(65, 'u'), false);
  EXPECT_TRUE(manager_->reportIllDanmu(std::string("u@1/2"), std::string("c/@")));
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("9"), std::nullopt));
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("9"), std::string(65, 'c')));
  manager_->getRankList(2);
  const std::string multi = "a" + [] {
    std::string s;
    for (int i = 0; i < 333; ++i) s += "中";
    return s;
  }();
  manager_->sendDanmu("@/ 不/变@");
  manager_->sendDanmu(std::string(1200, 'x'));
  manager_->sendDanmu(multi);
  ASSERT_TRUE(server.waitFor([&] { return requests(server, "chatmessage").size() == 3; }, 5000ms));

  auto admin = requests(server, "setadminreq");
  ASSERT_EQ(admin.size(), 2u);
  EXPECT_EQ(field(admin[0], "userid"), "a@b/c");
  EXPECT_EQ(field(admin[0], "group"), "1");
  EXPECT_EQ(field(admin[1], "userid"), "7");
  EXPECT_EQ(field(admin[1], "group"), "4");
  auto report = requests(server, "chatmsgrep");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(field(report[0], "suid"), "u@1/2");
  EXPECT_EQ(field(report[0], "chatmsgid"), "c/@");
  EXPECT_EQ(field(report[0], "rid"), roomId());
  auto rank = requests(server, "qrl");
  ASSERT_EQ(rank.size(), 1u);
  EXPECT_EQ(field(rank[0], "et"), "2");
  EXPECT_EQ(field(rank[0], "rid"), roomId());
  auto chat = requests(server, "chatmessage");
  EXPECT_EQ(field(chat[0], "content"), "@/ 不/变@");
  EXPECT_EQ(field(chat[1], "content"), std::string(998, 'x'));
  // 1000 bytes: the cut falls inside the last character, which goes whole.
  EXPECT_EQ(field(chat[2], "content"), multi.substr(0, 997));

  // The own line comes back through the chat answer; a refusal with its cooldown.
  ASSERT_TRUE(untilCalls("socketDanmuDidRead(\"@/ 不/变@\"", 1));
  server.setChatRescode("290");
  server.setChatCooldown(7);
  manager_->sendDanmu("again");
  ASSERT_TRUE(untilCalls("senddanmufail(\"您的发言CD还有7\")", 1));

  manager_->stop();
  settle();
  EXPECT_FALSE(manager_->reportIllDanmu(std::string("u"), std::string("c")));
}

TEST_F(ManagerFixture, EveryDeliveredTypeReachesItsCallbackOnItsLink) {
  for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);
  platform::PreferencesStore::standard();
  startAndLogIn(0);
  // The errors at its end start re-logins: they are sent one at a time below.
  platform::Json script = everyTypeScriptWithoutErrors();
  ASSERT_FALSE(script.is_null());
  const platform::Json& messages = script["messages"];
  delegate_->clear();
  ASSERT_TRUE(servers_[0]->playScript(script));

  const std::string rid = roomId();
  const std::vector<std::string> expected = {
      "socketDanmuDidRead(\"主链接的一句\", \"10001\", \"avatar/10001\", \"anchor\", \"m1\", 3, false, true, 9, 0, 0, 0, 1)",
      "socketDanmuDidRead(\"主链接弹幕\", \"2001\", \"avatar/2001\", \"听风的鱼\", \"c2001\", 0, false, true, 6, 1, 1, 0, 2)",
      "socketKeepLive(\"4321\")",
      "socketDanmuHasNewUserEnter(\"夜航船\", \"2002\", 12, 0, true, 2, 2, 1)",
      "socketDanmuReceiveJiaHu(\"夜航船\", \"2002\", 0, \"avatar/2002\", 12, 2, 1)",
      "socketRoomNoticeRoomEndLive(\"" + rid + "\", 0, 1, 0)",
      "socketRoomWeekRank([{uid:\"2002\"",
      "socketWeekRankLvlUp({type:6 userName:\"听风的鱼\" suid:\"2001\" rankName:\"3\"})",
      "socketAchieveGiftTitleWithUserName(\"夜航船\", \"2002\", 2,",
      "socketUserLevelUpgradeWithUserName(\"听风的鱼\", 30)",
      "connectToServerSuccess()",
      "socketDanmuDidRead(\"12组链接的一句\", \"2002\", \"avatar/2002\", \"夜航船\", \"g1\", 0, true, true, 12, 2, 2, 1, 3)",
      "socketDanmuDidRead(\"组链接弹幕\", \"2003\", \"avatar/2003\", \"小满\", \"c2003\", 1, false, false, 3, 0, 0, 0, 4)",
      "socketUserSendGift(\"52\", \"夜航船\", \"2002\", \"avatar/2002\", 12, 0, true, 1)",
      "socketUserSendGift(\"50\", \"听风的鱼\", \"2001\", \"avatar/2001\", 6, 0, true, 2)",
      "socketDanmuHasNewUserEnter(\"听风的鱼\", \"2001\", 6, 0, true, 1, 1, 0)",
      "socketRoomHasIllegal(0, \"直播内容涉嫌违规，请注意\")",
      "socketDanmuReceiveGiftAiring(\"远山\", \"另一位主播\", \"88\", \"火箭\")",
      "socketRoomWeekRank([], [{uid:\"2001\"",
      "socketDanmuHasNewUserEnter(\"小满\", \"2003\", 3, 1, false, 0, 0, 0)",
      "socketDanmuReceiveJiaHu(\"听风的鱼\", \"2001\", 0, \"avatar/2001\", 6, 3, 1)",
      "socketDanmuNoticeRoomEndLive(\"" + rid + "\", 1, 0, 1)",
      "setAdministratorSuccessWithUserName(\"小满\", \"2003\", false)",
      "socketWeekRankLvlUp({type:6 userName:\"夜航船\" suid:\"2002\" rankName:\"1\"})",
      "socketAchieveGiftTitleWithUserName(\"听风的鱼\", \"2001\", 1,",
      "socketUserLevelUpgradeWithUserName(\"小满\", 40)",
  };
  ASSERT_TRUE(until([&] { return delegate_->find(expected.back()) >= 0; })) << testing::PrintToString(delegate_->texts());
  size_t at = 0;
  for (const auto& call : expected) {
    int found = delegate_->find(call, at);
    ASSERT_GE(found, 0) << call << "\n" << testing::PrintToString(delegate_->texts());
    at = static_cast<size_t>(found) + 1;
  }
  // Every type of both links reached the manager, also those that only reset the error count.
  for (const auto& m : messages) {
    std::string line = "ZVDanmuManager message " + m["type"].get<std::string>() + " on link " +
                       (m["link"] == "main" ? "100" : "101");
    EXPECT_GE(logCount(line), 1) << line;
  }
  // Rank lists carry their avatar addresses through the avatar rules.
  EXPECT_FALSE(delegate_->rankLists.empty());

  // The errors, one per link, each reported and followed by a new login.
  ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "error", {{"code", "9002"}}), 1);
  ASSERT_TRUE(untilCalls("connectToServerSuccess()", 2));
  ASSERT_TRUE(until([&] { return servers_[1]->loggedInClients(DanmakuLink::Group) == 1; }));
  ASSERT_EQ(servers_[1]->pushMessage(DanmakuLink::Group, "error", {{"code", "9001"}}), 1);
  ASSERT_TRUE(untilCalls("connectToServerSuccess()", 3));
  EXPECT_EQ(delegate_->count("connectToServerFailure()"), 2);
  EXPECT_GE(logCount("ZVDanmuManager message error on link 100"), 1);
  EXPECT_GE(logCount("ZVDanmuManager message error on link 101"), 1);
  // Message callbacks come off the main thread, in arrival order.
  for (const auto& call : delegate_->calls()) {
    if (call.text.rfind("socket", 0) == 0) {
      EXPECT_FALSE(call.onMain) << call.text;
    }
  }
}

TEST_F(ManagerFixture, RankAndGiftNoticeAddressesFromHostileAvatarCodes) {
  platform::PreferencesStore::standard()->set("avatar_url", platform::Value("http://img.zvlive.local/"));
  startAndLogIn(0);
  platform::Json entries = platform::Json::array(
      {platform::Json{{"uid", "1"}, {"nickname", "a"}, {"icon", "../../../etc/passwd"}},
       platform::Json{{"uid", "2"}, {"nickname", "b"}, {"icon", "x?token=1#y"}},
       platform::Json{{"uid", "3&size=big"}, {"nickname", "c"}, {"icon", ""}}});
  servers_[0]->pushMessage(DanmakuLink::Main, "ranklist", {{"list", entries}});
  ASSERT_TRUE(untilCalls("socketRoomWeekRank", 1));
  auto lists = delegate_->rankLists;
  ASSERT_EQ(lists.size(), 3u);
  ASSERT_EQ(lists[0].size(), 3u);
  EXPECT_FALSE(lists[0][0]->iconUrlSmall());
  EXPECT_EQ(lists[0][1]->iconUrlBig(), std::optional<std::string>("http://img.zvlive.local/upload/x%3Ftoken%3D1%23y_big.jpg"));
  EXPECT_EQ(lists[0][2]->iconUrlSmall(),
            std::optional<std::string>("http://img.zvlive.local/avatar.php?uid=3%26size%3Dbig&size=small"));
  platform::PreferencesStore::standard()->remove("avatar_url");
}

}  // namespace
