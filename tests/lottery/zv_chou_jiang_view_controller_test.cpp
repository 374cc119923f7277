/*
 * Tests the lottery run screen against the simulated platform, driving time with h.step and
 * setWall and reading its labels, alerts, HUDs and the simulator's request counts. The fixture
 * stores a lottery record in preferences, registers that lottery with the simulator once, and
 * pushes the set-up screen and then the run screen, so going back lands where the app would land.
 * The tests cover the countdown and join-count texts, polling of getLotteryStatus, where each
 * failure leads, the three-notice limit kept in preferences, drawing winners newest first, the
 * bounds on the winners list, on shown names and on log lines, and timers ending with the screen.
 */
#include "lottery/zv_chou_jiang_view_controller.h"

#include "foundation/ui/choujiang_progress_view.h"
#include "lottery/lottery_record.h"
#include "lottery/zv_chou_jiang_set_view_controller.h"
#include "foundation/ui/zv_color.h"
#include "lottery_fixture.h"
#include "platform/base/log.h"

namespace {

using namespace platform::ui;
using platform::Json;

// Adds helpers that open, reopen and read the run screen. lotteryId_ decides whether open
// registers a new lottery with the simulator.
class RunScreenTest : public LotteryTest {
 protected:
  // Stores an accepted lottery ending `secondsLeft` from now and opens the run screen over the
  // set-up screen, as the set-up screen does.
  std::shared_ptr<zvChouJiangViewController> open(int64_t secondsLeft, const Json& edits = Json::object()) {
    // The record starts from the defaults at the current wall time. End and start are stored as
    // strings of wall seconds, and the start is one hour back.
    Json record = zvlottery::defaultRecord(static_cast<double>(wall()));
    record["endTime"] = std::to_string(wall() + secondsLeft);
    record["startTime"] = std::to_string(wall() - 3600);
    // The edits are merged last, so they override the default fields and the two times set above.
    record.update(edits);
    ZVPreferences::setObject(record, key(ZVPreferenceKeys::kChoujiangSet));
    // Only the first open in a test registers a lottery. Tests that loop clear lotteryId_ so that
    // each pass gets a fresh lottery with the pool just set.
    if (lotteryId_.empty()) {
      lotteryId_ = sim_->addLottery("anchor", Json{{"is_repeat", platform::boolValue(platform::member(record, "canRepeat"))}});
      ZVPreferences::setObject(Json(lotteryId_), key(ZVPreferenceKeys::kChoujiangTimestamp));
      // Three notices left, so the run screen's button first reads "发送公告(3)".
      ZVPreferences::setObject(Json(3), key(ZVPreferenceKeys::kChoujiangMsgSendTimes));
    }
    // With only the hub on the stack, the set-up screen goes under the run screen. The tests that
    // expect "back one" to reach set-up rely on this.
    if (nav_->viewControllers().size() == 1) push<zvChouJiangSetViewController>("zvChouJiangSetViewController");
    return push<zvChouJiangViewController>("zvChouJiangViewController");
  }
  // Pops only the run screen, settles so the old instance is torn down, then pushes a new one. The
  // new one reloads its state from preferences and the simulator while the set-up screen stays
  // below it.
  std::shared_ptr<zvChouJiangViewController> reopen() {
    nav_->popViewController(false);
    h.settle();
    return push<zvChouJiangViewController>("zvChouJiangViewController");
  }
  static std::string timeLine(zvChouJiangViewController& s) { return s.footerView->timeLab->text(); }
  // True once the progress spinner is gone and a positive join count has arrived. False if waitFor
  // gives up first.
  bool ready(zvChouJiangViewController& s) {
    return waitFor([&] { return !s.view()->viewWithTag(zv::kProgressSpinnerTag) && s.choujiangJoinNum > 0; });
  }
  // Reads the texts of the Label subviews of the footer's scroll view in subview order and skips
  // views of any other kind.
  std::vector<std::string> listed(zvChouJiangViewController& s) {
    std::vector<std::string> out;
    for (auto& v : s.footerView->scrollView->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get())) out.push_back(l->text());
    return out;
  }
  std::string lotteryId_;
};

// Checks the texts built by the two static formatters, with no screen or simulator needed.
TEST_F(RunScreenTest, TimeLineTexts) {
  struct Case {
    int64_t value;
    bool countdown;
    const char* text;
    size_t coloured;  // leading characters in EC6941
  } cases[] = {
      {5, true, "00分05秒", 2},       {754, true, "12分34秒", 2},   {3725, true, "02分05秒", 2},
      {9999, false, "9999人", 4},     {10000, false, "1.0万人", 4}, {1, false, "1人", 1},
      {0, false, "   人", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AttributedText t = c.countdown ? zvChouJiangViewController::countdownText(c.value)
                                   : zvChouJiangViewController::joinText(c.value);
    EXPECT_EQ(t.plainText(), c.text);
    ASSERT_FALSE(t.runs().empty());
    // A zero in coloured means the first run must not carry the highlight colour at all.
    if (c.coloured) {
      EXPECT_EQ(t.runs()[0].color, zv::colorWithHexString("EC6941"));
      // characterCount counts characters, not bytes, so the four coloured characters of "1.0万"
      // match.
      EXPECT_EQ(characterCount(t.runs()[0].text), c.coloured);
    } else {
      EXPECT_NE(t.runs()[0].color, zv::colorWithHexString("EC6941"));
    }
  }
}

TEST_F(RunScreenTest, CountsDownToTheFirstPollAndFollowsTheClock) {
  auto s = open(5);
  EXPECT_TRUE(hasText("抽取幸运观众"));
  EXPECT_EQ(s->footerView->titleLab->text(), "开奖倒计时:");
  EXPECT_EQ(timeLine(*s), "00分05秒");
  EXPECT_EQ(s->footerView->choujiangBtn->currentTitle(), "发送公告(3)");
  for (const char* line : {"参与条件", "起始", "结束", "赠送晶豆超过", "赠送金贝超过", "重复抽奖        口令私信", "设置", "100", "0.1"}) {
    EXPECT_TRUE(hasText(line)) << line;
  }
  // The row after the title rows holds the footer, 225 high before any winner is listed.
  EXPECT_EQ(s->tableView->rectForRow({0, static_cast<int>(s->titleArray.size())}).height(), 225);
  h.snapshot("lottery_run_countdown");
  for (const char* expected : {"00分04秒", "00分03秒", "00分02秒", "00分01秒"}) {
    h.step(1);
    EXPECT_EQ(timeLine(*s), expected);
  }
  // No status poll is made while the countdown runs.
  EXPECT_EQ(count("getLotteryStatus"), 0u);
  // The fifth second reaches zero: the title switches to the join count and the first poll goes
  // out.
  h.step(1);
  EXPECT_EQ(s->footerView->titleLab->text(), "参与人数");
  ASSERT_TRUE(ready(*s));
  EXPECT_EQ(count("getLotteryStatus"), 1u);
  EXPECT_EQ(timeLine(*s), "5人");
  EXPECT_EQ(s->footerView->choujiangBtn->currentTitle(), "开始/继续抽取");
  EXPECT_EQ(s->footerView->msgLab->text(), "本期中奖名单");
  // Once a count has arrived, 30 more seconds bring no further poll.
  h.step(30);  // polling is over
  EXPECT_EQ(count("getLotteryStatus"), 1u);
}

TEST_F(RunScreenTest, TimeWithoutTicksCounts) {
  auto s = open(754);
  EXPECT_EQ(timeLine(*s), "12分34秒");
  // The wall clock jumps (a sleep); the next tick shows what is really left.
  setWall(wall() + 700);
  // 754 − 700 = 54 seconds left, and one more tick makes 53.
  h.step(1);
  EXPECT_EQ(timeLine(*s), "00分53秒");
  // Time spent on the history screen counts too, on the way back.
  s->rightButton->simulateTap();
  h.step(1);
  // The history button stays disabled while the history screen is on top and is enabled again on
  // return.
  EXPECT_FALSE(s->rightButton->isEnabled());
  EXPECT_TRUE(nav_->topViewController()->isKindOf("zvChouJiangHistoryViewController"));
  setWall(wall() + 30);
  nav_->popViewController(false);
  h.settle();
  EXPECT_TRUE(s->rightButton->isEnabled());
  // 53 − 1 step − 30 on the wall = 22, shown on return with no tick in between.
  EXPECT_EQ(timeLine(*s), "00分22秒");
  // Notices tell the room the seconds left by the clock.
  s->choujiangClick();
  ASSERT_TRUE(h.pressAlertButton("发送"));
  ASSERT_TRUE(waitForRequests("sendNotice", 1));
  // The notice carries the same 22 seconds the screen shows.
  EXPECT_EQ(sim_->requestsFor("applivecompanion/sendNotice")[0].param("countdown"), "22");
}

TEST_F(RunScreenTest, BusyPoolStopsAfterEightyPollsAndReturnsToTheHub) {
  // A times value of −1 makes every status request fail with 150012.
  sim_->setFault("applivecompanion/getLotteryStatus", zvsim::ApiFault{.error = 150012, .msg = "人数统计中", .times = -1});
  // The lottery ended a minute ago, so polling starts at once with no countdown.
  auto s = open(-60);
  ASSERT_TRUE(waitForRequests("getLotteryStatus", 1));
  h.settle();
  // Until the platform has counted, the line shows no number and the spinner covers the screen.
  EXPECT_EQ(s->footerView->titleLab->text(), "参与人数");
  EXPECT_EQ(timeLine(*s), "   人");
  auto* spinner = dynamic_cast<zv::ProgressHud*>(s->view()->viewWithTag(zv::kProgressSpinnerTag));
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->labelText(), "人数统计中...");
  h.snapshot("lottery_run_counting");
  // Polls come 10 seconds apart. Polls 2 to 80 each arrive with no alert before them.
  for (size_t i = 2; i <= 80; ++i) {
    EXPECT_FALSE(h.alert()) << i;
    h.step(10);
    ASSERT_TRUE(waitForRequests("getLotteryStatus", i)) << i;
  }
  // After the eightieth failure the fault's message is shown, the spinner is removed and no 81st
  // poll follows.
  ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }));
  EXPECT_EQ(h.alert()->message(), "人数统计中");
  EXPECT_FALSE(s->view()->viewWithTag(zv::kProgressSpinnerTag));
  h.step(100);
  EXPECT_EQ(count("getLotteryStatus"), 80u);
  ASSERT_TRUE(h.pressAlertButton("确定"));
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), hub_.get());
}

TEST_F(RunScreenTest, AWinnersAnswerOfAnOddShapeOnTheLastPollStillEndsTheSpinner) {
  sim_->setLotteryPool("anchor", {"甲"});
  // The first 79 polls fail and the eightieth succeeds, which leads to a winners request whose
  // answer is an object instead of a list.
  sim_->setFault("applivecompanion/getLotteryStatus", zvsim::ApiFault{.error = 150012, .msg = "人数统计中", .times = 79});
  sim_->setFault("applivecompanion/getLotteryUserList", zvsim::ApiFault{.data = Json{{"odd", 1}}, .times = -1});
  auto s = open(-60);
  ASSERT_TRUE(waitForRequests("getLotteryStatus", 1));
  for (size_t i = 2; i <= 80; ++i) {
    h.step(10);
    ASSERT_TRUE(waitForRequests("getLotteryStatus", i)) << i;
  }
  ASSERT_TRUE(waitForRequests("getLotteryUserList", 1));
  // The spinner must still go away, and polling must not resume.
  EXPECT_TRUE(waitFor([&] { return !s->view()->viewWithTag(zv::kProgressSpinnerTag); }));
  h.step(100);
  EXPECT_EQ(count("getLotteryStatus"), 80u);
  EXPECT_FALSE(s->view()->viewWithTag(zv::kProgressSpinnerTag));
}

// Error 150011 goes back one screen to set-up. Any other error code, and a stopped simulator, go
// back to the hub.
TEST_F(RunScreenTest, StatusFailuresGoBackOneOrToTheHub) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;
    bool toHub;
  } cases[] = {
      {"150011", [&] { sim_->setFault("applivecompanion/getLotteryStatus", zvsim::ApiFault{.error = 150011, .msg = "抽奖已失效"}); },
       "抽奖已失效", false},
      {"other code", [&] { sim_->setFault("applivecompanion/getLotteryStatus", zvsim::ApiFault{.error = 500, .msg = "服务繁忙"}); },
       "服务繁忙", true},
      {"network", [&] { sim_->stop(); }, "网络请求错误，请检查网络设置", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto s = open(-1);
    ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }));
    EXPECT_EQ(h.alert()->message(), c.message);
    ASSERT_TRUE(h.pressAlertButton("确定"));
    h.step(1);
    if (c.toHub) {
      EXPECT_EQ(nav_->topViewController(), hub_.get());
    } else {
      EXPECT_TRUE(nav_->topViewController()->isKindOf("zvChouJiangSetViewController"));
    }
    // Resets the stack and the faults so the next case starts from the hub.
    nav_->popToViewController(hub_.get(), false);
    h.settle();
    sim_->clearFaults();
  }
}

// With an empty pool the poll raises an alert. Cancelling it keeps the run screen on top.
TEST_F(RunScreenTest, AnEmptyPoolStopsAndTheDrawButtonFindsNobody) {
  sim_->setLotteryPool("anchor", {});
  auto s = open(-1);
  ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }));
  EXPECT_EQ(h.alert()->message(), "满足抽奖条件的人数为0，请重新设置抽奖条件");
  ASSERT_TRUE(h.pressAlertButton("取消"));
  h.settle();
  EXPECT_EQ(nav_->topViewController(), s.get());
  s->footerView->choujiangBtn->simulateTap();
  h.settle();
  ASSERT_TRUE(h.alert());
  // The draw button checks the empty count itself, sends no startLottery, and leads back to
  // set-up.
  EXPECT_EQ(h.alert()->message(), "参与人数为0，请重新设置条件");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  h.step(1);
  EXPECT_TRUE(nav_->topViewController()->isKindOf("zvChouJiangSetViewController"));
  EXPECT_EQ(count("startLottery"), 0u);
}

TEST_F(RunScreenTest, ThreeNoticesAtMostAcrossAReopen) {
  auto s = open(600);
  for (int left : {2, 1, 0}) {
    s->footerView->choujiangBtn->simulateTap();
    h.settle();
    ASSERT_TRUE(h.alert());
    EXPECT_EQ(h.alert()->message(), "确认发送公告?");
    ASSERT_TRUE(h.pressAlertButton("发送"));
    // Each send lowers both the button's number and the stored count: 3, then 2, 1 and 0.
    ASSERT_TRUE(waitFor([&] { return s->footerView->choujiangBtn->currentTitle() == "发送公告(" + std::to_string(left) + ")"; }));
    EXPECT_EQ(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangMsgSendTimes)), Json(left));
  }
  auto notice = sim_->requestsFor("applivecompanion/sendNotice").front();
  // Silver, gold and setTime come from the stored record's defaults and the registered lottery id.
  EXPECT_EQ(notice.param("silver"), "100");
  EXPECT_EQ(notice.param("gold"), "0.1");
  EXPECT_EQ(notice.param("setTime"), lotteryId_);
  s = reopen();
  // A reopened screen reads the stored count of 0. Tapping it then shows a HUD instead of the
  // confirm alert.
  EXPECT_EQ(s->footerView->choujiangBtn->currentTitle(), "发送公告(0)");
  s->footerView->choujiangBtn->simulateTap();
  h.settle();
  EXPECT_FALSE(h.alert());
  EXPECT_EQ(hudText(*s->view()), "单次抽奖只能发送3次公告");
  EXPECT_EQ(count("sendNotice"), 3u);
  // The platform holds the same limit.
  ZVPreferences::setObject(Json(1), key(ZVPreferenceKeys::kChoujiangMsgSendTimes));
  s->footerView->choujiangBtn->simulateTap();
  ASSERT_TRUE(h.pressAlertButton("发送"));
  ASSERT_TRUE(waitFor([&] { return hudText(*s->view()) == std::optional<std::string>("单次抽奖只能发送3次公告") && count("sendNotice") == 4; }));
  EXPECT_EQ(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangMsgSendTimes)), Json(1));
}

TEST_F(RunScreenTest, DrawsPutTheNewestWinnerFirstWithoutRepeats) {
  for (bool needMsg : {false, true}) {
    SCOPED_TRACE(needMsg ? "with message" : "without message");
    lotteryId_.clear();
    sim_->setLotteryPool("anchor", {"甲", "乙", "丙"});
    auto s = open(-1, Json{{"needMsg", needMsg}});
    ASSERT_TRUE(ready(*s));
    EXPECT_EQ(timeLine(*s), "3人");
    // Delaying startLottery by 200 ms keeps the progress overlay up long enough to be seen right
    // after the tap.
    sim_->setFault("applivecompanion/startLottery", zvsim::ApiFault{.delayMs = 200});
    s->footerView->choujiangBtn->simulateTap();
    auto* overlay = dynamic_cast<choujiangProgressView*>(s->view()->viewWithTag(zv::kSuccessHudTag));
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitFor([&] { return s->choujiangAlert && !s->choujiangAlert->isHidden(); }));
    EXPECT_FALSE(s->view()->viewWithTag(zv::kSuccessHudTag));
    EXPECT_EQ(s->choujiangAlert->nameLabel->text(), "甲");
    // The label under the name is shown exactly when the lottery asks for a message.
    EXPECT_EQ(s->choujiangAlert->kouningLabel->isHidden(), !needMsg);
    if (!needMsg) h.snapshot("lottery_run_result");
    s->choujiangAlert->bgvBtn->simulateTap();  // the dimmed ground
    EXPECT_TRUE(s->choujiangAlert->isHidden());
    s->footerView->choujiangBtn->simulateTap();
    ASSERT_TRUE(waitFor([&] { return !s->choujiangAlert->isHidden(); }));
    EXPECT_EQ(s->choujiangAlert->nameLabel->text(), "乙");
    // Newest first: the second draw "乙" sits ahead of "甲".
    EXPECT_EQ(s->luckPersonArray, (std::vector<std::string>{"乙", "甲"}));
    EXPECT_EQ(listed(*s), (std::vector<std::string>{"乙", "甲"}));
    // The footer row grows from 225 to 391 once two winners are listed.
    EXPECT_EQ(s->tableView->rectForRow({0, static_cast<int>(s->titleArray.size())}).height(), 391);
    s->choujiangAlert->confirmBtn->simulateTap();
    if (!needMsg) h.snapshot("lottery_run_ready");
    // Nobody is left to draw: the platform says so and the list stays.
    s->footerView->choujiangBtn->simulateTap();
    ASSERT_TRUE(waitFor([&] { return s->luckPersonArray.size() == 3; }));
    s->choujiangAlert->confirmBtn->simulateTap();
    s->footerView->choujiangBtn->simulateTap();
    ASSERT_TRUE(waitFor([&] { return hudText(*s->view()).has_value(); }));
    EXPECT_EQ(s->luckPersonArray, (std::vector<std::string>{"丙", "乙", "甲"}));
    // A reopened screen lists the winners drawn so far.
    s = reopen();
    ASSERT_TRUE(ready(*s));
    EXPECT_EQ(s->luckPersonArray.size(), 3u);
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

TEST_F(RunScreenTest, AHugeWinnersListShowsItsNewestUpToTheBound) {
  sim_->setLotteryPool("anchor", {"甲", "乙", "丙"});
  Json names = Json::array();
  // 20000 names, far more than the bound.
  for (int i = 0; i < 20000; ++i) names.push_back("观众" + std::to_string(i));
  sim_->setFault("applivecompanion/getLotteryUserList", zvsim::ApiFault{.data = names, .times = -1});
  auto s = open(-1);
  ASSERT_TRUE(ready(*s));
  ASSERT_TRUE(waitFor([&] { return !s->luckPersonArray.empty(); }));
  h.settle();
  const size_t bound = zvChouJiangViewController::kMaxWinnersListed;
  // The list keeps the first kMaxWinnersListed names in the order they were answered, "观众0" first.
  ASSERT_EQ(s->luckPersonArray.size(), bound);
  auto shown = listed(*s);
  ASSERT_EQ(shown.size(), bound);
  EXPECT_EQ(shown.front(), "观众0");
  EXPECT_EQ(shown.back(), "观众" + std::to_string(bound - 1));
  // A new winner goes first and the list keeps its bound.
  sim_->setFault("applivecompanion/startLottery", zvsim::ApiFault{.data = Json("新人")});
  s->footerView->choujiangBtn->simulateTap();
  ASSERT_TRUE(waitFor([&] { return s->luckPersonArray.front() == "新人"; }));
  EXPECT_EQ(s->luckPersonArray.size(), bound);
  // The new winner takes the front and the last name is dropped, so the back is now bound − 2.
  EXPECT_EQ(s->luckPersonArray.back(), "观众" + std::to_string(bound - 2));
}

TEST_F(RunScreenTest, WinnersNamesAreShownOnOneBoundedLine) {
  // 1 << 20 = 1048576 bytes.
  const std::string longest(1 << 20, 'x');  // within the client's answer bound
  struct Case {
    const char* name;
    std::string sent, shown;
  } cases[] = {
      {"a 1 MiB name", longest, std::string(31, 'x') + "…"},
      {"a line break draws no fake line", "甲\n系统消息: 主播已被封禁", "甲 系统消息: 主播已被封禁"},
      {"a paragraph separator", "乙\u2029丙", "乙 丙"},
      {"controls dropped", "丁\x1B[2J\u0085戊", "丁[2J 戊"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lotteryId_.clear();
    sim_->setLotteryPool("anchor", {"甲"});
    sim_->setFault("applivecompanion/getLotteryUserList", zvsim::ApiFault{.data = Json::array({c.sent}), .times = -1});
    auto s = open(-1);
    ASSERT_TRUE(ready(*s));
    ASSERT_TRUE(waitFor([&] { return !s->luckPersonArray.empty(); }));
    // The same cleaning applies to the listed names, the result alert and the stored winners
    // array.
    EXPECT_EQ(listed(*s), std::vector<std::string>{c.shown});
    sim_->setFault("applivecompanion/startLottery", zvsim::ApiFault{.data = Json(c.sent)});
    s->footerView->choujiangBtn->simulateTap();
    ASSERT_TRUE(waitFor([&] { return s->choujiangAlert && !s->choujiangAlert->isHidden(); }));
    EXPECT_EQ(s->choujiangAlert->nameLabel->text(), c.shown);
    EXPECT_EQ(s->luckPersonArray.front(), c.shown);
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

TEST_F(RunScreenTest, ARefusedAnswerIsLoggedAsABoundedExcerpt) {
  std::vector<std::string> lines;
  // Collects only the log lines that report an ignored answer, and keeps the previous sink so it
  // can be put back.
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) {
    if (line.find("ignored an answer") != std::string_view::npos) lines.emplace_back(line);
  });
  const Json odd = Json{{"odd", std::string(1 << 20, 'x') + "\nforged line"}};
  sim_->setLotteryPool("anchor", {"甲"});
  // Only the first winners request gets the odd answer. The second log line comes from the odd
  // startLottery answer below.
  sim_->setFault("applivecompanion/getLotteryUserList", zvsim::ApiFault{.data = odd, .times = 1});
  auto s = open(-1);
  ASSERT_TRUE(waitForRequests("getLotteryUserList", 1));
  ASSERT_TRUE(waitFor([&] { return !lines.empty(); }));
  h.step(10);  // the next poll gets the names
  sim_->setFault("applivecompanion/startLottery", zvsim::ApiFault{.data = odd});
  ASSERT_TRUE(ready(*s));
  s->footerView->choujiangBtn->simulateTap();
  ASSERT_TRUE(waitFor([&] { return lines.size() == 2; }));
  platform::setLogSink(previous);
  // Each excerpt stays under 400 bytes with no line break, even though the answers hold 1 MiB and
  // an embedded newline.
  for (const auto& line : lines) {
    EXPECT_LT(line.size(), 400u) << line.substr(0, 100);
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST_F(RunScreenTest, TimersEndWithTheScreenAndNavigation) {
  auto s = open(600);
  std::weak_ptr<zvChouJiangViewController> weak = s;
  // "设置" goes back to the set-up screen; back goes to the hub past it.
  ASSERT_TRUE(h.tapButton("设置"));
  h.step(1);
  EXPECT_TRUE(nav_->topViewController()->isKindOf("zvChouJiangSetViewController"));
  // A new run screen goes back on top of set-up. backBtnPressed then skips set-up and reaches the
  // hub.
  s = push<zvChouJiangViewController>("zvChouJiangViewController");
  s->backBtnPressed(nullptr);
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), hub_.get());
  s.reset();
  h.step(2);
  // Once the test's own reference is dropped, nothing else holds the controller, including any
  // timer.
  EXPECT_TRUE(weak.expired());
  // 700 s is past the 600 s end, yet no status poll is sent.
  h.step(700);  // no tick or poll of a screen that is gone
  EXPECT_EQ(count("getLotteryStatus"), 0u);
}

}  // namespace
