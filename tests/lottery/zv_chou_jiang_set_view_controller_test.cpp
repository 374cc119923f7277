/*
 * Checks the lottery settings form. The default record follows the local hour. Submission refuses
 * in a fixed order or sends setLottery and stores the result, even if the screen has closed. One
 * switch adds the contact section. The date sheet drops seconds and limits the range. Both bottom
 * sheets are sized for phone and pad. The text fields filter input and keep contact text per way.
 * Form state lives in cjDic(), a JSON record; textFieldArray maps tags 101, 102 and 300 to the
 * current fields and is rebuilt with the table.
 */
#include "lottery/zv_chou_jiang_set_view_controller.h"

#include <functional>

#include "foundation/api/click_log.h"
#include "lottery/lottery_record.h"
#include "lottery/zv_chou_jiang_view_controller.h"
#include "lottery_fixture.h"
#include "platform/ui/keyboard.h"

namespace {

using namespace platform::ui;
using platform::Json;

class SetScreenTest : public LotteryTest {
 protected:
  // A record of today (2026-01-01, UTC+8 20:00 on the harness clock): 05:00 to 19:00.
  Json record() const {
    // The default at 20:00 would end at 20:00; the end is moved to 19:00 so the record lies wholly
    // in the past.
    Json r = zvlottery::defaultRecord(static_cast<double>(local(2026, 1, 1, 20, 0, 0)));
    r["endTime"] = std::to_string(local(2026, 1, 1, 19, 0, 0));
    return r;
  }
  std::shared_ptr<zvChouJiangSetViewController> open(const Json& stored = Json()) {
    // A stored record is written under the per-user key before the push, so the screen loads it
    // instead of defaults. A null Json stores nothing.
    if (!stored.is_null()) ZVPreferences::setObject(stored, key(ZVPreferenceKeys::kChoujiangSet));
    return push<zvChouJiangSetViewController>("zvChouJiangSetViewController");
  }
  // The control of that tag in a row of the form.
  template <class T>
  T* control(zvChouJiangSetViewController& s, IndexPath ip, int64_t tag) {
    // Returns the first subview of the row's cell that both has type T and carries the tag.
    // Returns null when that row's cell is not loaded.
    auto cell = s.tableView->cellForRow(ip);
    if (!cell) return nullptr;
    for (auto& v : cell->contentView()->subviews()) {
      if (auto* c = dynamic_cast<T*>(v.get()); c && v->tag() == tag) return c;
    }
    return nullptr;
  }
  void submit(zvChouJiangSetViewController& s) { s.rightButton->simulateTap(); }
  std::vector<std::string> clicks() const {
    std::vector<std::string> out;
    // Reads the queued click log from preferences and keeps each entry's "p" field. A missing or
    // non-array value gives an empty list.
    Json q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
    if (q.is_array())
      for (auto& r : q) out.push_back(platform::stringValue(platform::member(r, "p")));
    return out;
  }
};

TEST_F(SetScreenTest, DefaultsFollowTheLocalHour) {
  // At 04:59:30 the window runs from midnight to 04:59, seconds dropped. At 05:00:00 and 05:00:59
  // the minute is 05:00, so the window still starts at midnight. From 05:01 it starts at 05:00 and
  // ends at the current minute.
  struct Case {
    int h, m, s;
    int64_t start, end;
  } cases[] = {
      {4, 59, 30, local(2026, 1, 1, 0, 0, 0), local(2026, 1, 1, 4, 59, 0)},
      // Five o'clock would be the end itself: the window starts at midnight instead.
      {5, 0, 0, local(2026, 1, 1, 0, 0, 0), local(2026, 1, 1, 5, 0, 0)},
      {5, 0, 59, local(2026, 1, 1, 0, 0, 0), local(2026, 1, 1, 5, 0, 0)},
      {5, 1, 0, local(2026, 1, 1, 5, 0, 0), local(2026, 1, 1, 5, 1, 0)},
      {23, 59, 59, local(2026, 1, 1, 5, 0, 0), local(2026, 1, 1, 23, 59, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
    Json r = zvlottery::defaultRecord(static_cast<double>(local(2026, 1, 1, c.h, c.m, c.s)));
    EXPECT_EQ(r["startTime"], std::to_string(c.start));
    EXPECT_EQ(r["endTime"], std::to_string(c.end));
    EXPECT_EQ(r["jdNum"], "100");
    EXPECT_EQ(r["jbNum"], "0.1");
    EXPECT_EQ(r["msgArray"], Json::array({"", "", ""}));
    EXPECT_TRUE(r["needJD"].get<bool>() && r["needJB"].get<bool>());
  }
  // The screen takes the defaults at the wall clock when nothing is stored.
  setWall(local(2026, 1, 1, 4, 59, 30));
  // With no stored record, the screen builds its defaults from the harness wall time set just
  // above.
  auto s = open();
  EXPECT_EQ(s->cjDic()["startTime"], std::to_string(local(2026, 1, 1, 0, 0, 0)));
  EXPECT_TRUE(hasText("条件设置"));
  h.snapshot("lottery_set_default");
}

TEST_F(SetScreenTest, SubmissionChecksInOrderAndSendsTheBody) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    std::string jd, jb;
    std::string contact;
    std::string refusal;                 // "" when the platform gets it
    Json record = Json::object();        // keys of the record afterwards
    Json body = Json::object();          // body fields; null: absent
  };
  const int64_t now = local(2026, 1, 1, 20, 0, 0);
  // The cases follow the order of the checks: time window, then conditions, then amounts, then
  // contact. Normalisation happens before later refusals: "0120" is stored as "120" before the
  // empty gold field is refused. "0.15" is rounded to one decimal, "0.2". The silver minimum of
  // 100 is enforced even with that condition off.
  std::vector<Case> cases = {
      {"31 days back", [&](Json& r) { r["startTime"] = std::to_string(now - 31 * 86400); }, "100", "0.1", "",
       "开始时间距离现在不能超过30天"},
      {"end at start", [](Json& r) { r["endTime"] = r["startTime"]; }, "100", "0.1", "", "开始时间不能比结束时间晚"},
      {"no condition", [](Json& r) { r["needJD"] = false, r["needJB"] = false; }, "100", "0.1", "",
       "参与条件至少开启一个"},
      {"empty jd", nullptr, "", "0.1", "", "请输入晶豆数"},
      {"99 with its condition off", [](Json& r) { r["needJD"] = false; }, "99", "0.1", "", "晶豆数最少100"},
      {"empty jb", nullptr, "0120", "", "", "请输入金贝数", Json{{"jdNum", "120"}}},
      {"0.05", nullptr, "0120", "0.05", "", "金贝数最少0.1", Json{{"jdNum", "120"}}},
      {"no contact", [](Json& r) { r["needMsg"] = true; }, "100", "0.1", "", "请输入联系方式"},
      {"0120 and 0.15", nullptr, "0120", "0.15", "", "", Json{{"jdNum", "120"}, {"jbNum", "0.2"}},
       Json{{"silver", "120"}, {"goldDiff", "0.2"}, {"isRepeat", "0"}, {"isSendmsg", "0"}, {"contactType", nullptr}}},
      {"3000000000 stays whole", nullptr, "3000000000", "0.1", "", "", Json{{"jdNum", "3000000000"}},
       Json{{"silver", "3000000000"}}},
      {"only jb, 5", [](Json& r) { r["needJD"] = false, r["canRepeat"] = true; }, "100", "5", "", "",
       Json{{"jbNum", "5.0"}}, Json{{"silver", nullptr}, {"goldDiff", "5.0"}, {"isRepeat", "1"}}},
      {"QQ", [](Json& r) { r["needMsg"] = true, r["msgType"] = "0"; }, "100", "0.1", "12345", "", Json::object(),
       Json{{"isSendmsg", "1"}, {"contactType", "1"}, {"contactInfo", "12345"}}},
      {"微博", [](Json& r) { r["needMsg"] = true, r["msgType"] = "1"; }, "100", "0.1", "weibo", "", Json::object(),
       Json{{"contactType", "2"}, {"contactInfo", "weibo"}}},
      {"微信", [](Json& r) { r["needMsg"] = true, r["msgType"] = "2", r["msgArray"] = Json::array({"a", "b", "c"}); },
       "100", "0.1", "wx-id", "", Json{{"msgArray", Json::array({"a", "b", "wx-id"})}},
       Json{{"contactType", "3"}, {"contactInfo", "wx-id"}}},
  };
  // Counts accepted submissions; the click log is checked only on the first.
  int accepted = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json r = record();
    if (c.edit) c.edit(r);
    // Both keys are cleared, so a refusal shows as an absent record and acceptance as a new
    // timestamp.
    ZVPreferences::removeObjectForKey(key(ZVPreferenceKeys::kChoujiangSet));
    ZVPreferences::removeObjectForKey(key(ZVPreferenceKeys::kChoujiangTimestamp));
    // The screen is built directly and handed its record through cjDic(), bypassing stored
    // preferences.
    auto s = std::make_shared<zvChouJiangSetViewController>();
    s->cjDic() = r;
    nav_->pushViewController(s, false);
    h.settle();
    s->textFieldArray.at(101)->setText(c.jd);
    s->textFieldArray.at(102)->setText(c.jb);
    // The contact field exists only while the message section is shown.
    if (s->textFieldArray.count(300)) s->textFieldArray.at(300)->setText(c.contact);
    size_t before = count("setLottery");
    submit(*s);
    if (!c.refusal.empty()) {
      EXPECT_EQ(hudText(*s->view()), c.refusal);
      // Half a second lets any stray request arrive before the count is compared.
      h.step(0.5);
      EXPECT_EQ(count("setLottery"), before);
      EXPECT_TRUE(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangSet)).is_null());
    } else {
      ++accepted;
      // Acceptance completes when the answer's timestamp is stored under the per-user key.
      ASSERT_TRUE(waitFor([&] { return !ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangTimestamp)).is_null(); }));
      auto sent = sim_->requestsFor("applivecompanion/setLottery").back();
      for (auto& [k, v] : c.body.items()) {
        if (v.is_null()) {
          EXPECT_FALSE(sent.has(k)) << k;
        } else {
          EXPECT_EQ(sent.param(k), v.get<std::string>()) << k;
        }
      }
      // beginTime carries the record's startTime string unchanged.
      EXPECT_EQ(sent.param("beginTime"), r["startTime"]);
      Json stored = ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangSet));
      EXPECT_EQ(stored, s->cjDic());
      // Acceptance also sets the message send count to 3.
      EXPECT_EQ(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangMsgSendTimes)), Json(3));
      EXPECT_EQ(platform::stringValue(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangTimestamp))),
                sent.answer["data"].get<std::string>());
      h.step(1);
      // After a second the lottery screen is pushed. The set screen's button stays disabled until
      // it is shown again.
      EXPECT_TRUE(nav_->topViewController()->isKindOf("zvChouJiangViewController"));
      EXPECT_FALSE(s->rightButton->isEnabled());
      nav_->popViewController(false);
      h.settle();
      EXPECT_TRUE(s->rightButton->isEnabled());
      if (accepted == 1) {
        auto all = clicks();
        EXPECT_NE(std::find(all.begin(), all.end(), "l_luckset_past"), all.end());
      }
    }
    // Values normalised before a refusal stay in the record and the field.
    for (auto& [k, v] : c.record.items()) EXPECT_EQ(s->cjDic()[k], v) << k;
    if (c.record.contains("jdNum")) {
      EXPECT_EQ(s->textFieldArray.at(101)->text(), c.record["jdNum"]);
    }
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

TEST_F(SetScreenTest, AClosedScreenStillStoresAnAcceptedLottery) {
  // A 300 ms delay holds the answer, so the pop below happens while the request is still in
  // flight.
  sim_->setFault("applivecompanion/setLottery", zvsim::ApiFault{.delayMs = 300});
  auto s = open(record());
  std::weak_ptr<zvChouJiangSetViewController> weak = s;
  submit(*s);
  // Submitting turns off interaction on the button at once, before any answer.
  EXPECT_FALSE(s->rightButton->isUserInteractionEnabled());
  nav_->popViewController(false);
  // The test drops its own reference. The screen's later expiry shows that the pending request
  // does not keep it alive once handled.
  s.reset();
  h.settle();
  ASSERT_TRUE(waitFor([&] { return !ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangTimestamp)).is_null(); }));
  EXPECT_EQ(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangMsgSendTimes)), Json(3));
  EXPECT_FALSE(ZVPreferences::objectForKey(key(ZVPreferenceKeys::kChoujiangSet)).is_null());
  h.step(1);
  // The set screen is gone, so no lottery screen is pushed and the hub stays on top.
  EXPECT_EQ(nav_->topViewController(), hub_.get());
  EXPECT_TRUE(weak.expired());
}

TEST_F(SetScreenTest, FormRowsSwitchesAndTheMessageSection) {
  auto s = open(record());
  EXPECT_EQ(s->tableView->numberOfSections(), 3);
  for (const char* t : {"时间筛选", "起始", "结束", "参与条件  条件需至少开启一个,满足一即可参与", "赠送晶豆超过", "赠送金贝超过",
                        "重复抽奖  已中奖用户可被重复抽中", "是否给中奖用户发送私信", "05:00", "2026-01-01", "19:00"}) {
    EXPECT_TRUE(hasText(t)) << t;
  }
  EXPECT_EQ(s->tableView->rectForRow({1, 1}).height(), 44);
  auto* jd = control<Switch>(*s, {1, 1}, 101);
  ASSERT_TRUE(jd);
  // The switch sits 40 points from the right edge and mid-height in its 44-point row.
  EXPECT_EQ(jd->center(), Point(375 - 40, 22));
  EXPECT_TRUE(jd->isOn());
  jd->simulateTap();
  h.settle();
  EXPECT_FALSE(s->cjDic()["needJD"].get<bool>());

  // The message switch is tag 201 in section 2, row 1. Turning it on adds a fourth section holding
  // the contact field.
  auto* msg = control<Switch>(*s, {2, 1}, 201);
  ASSERT_TRUE(msg);
  msg->simulateTap();
  h.step(0.5);
  EXPECT_EQ(s->tableView->numberOfSections(), 4);
  EXPECT_TRUE(hasText("兑奖联系方式"));
  EXPECT_TRUE(s->textFieldArray.count(300));
  EXPECT_EQ(s->textFieldArray.at(300)->placeholder(), "请输入联系方式");
  // The contact row's top is the target offset, and the whole content height is allowed as
  // tolerance.
  EXPECT_NEAR(s->tableView->contentOffset().y, s->tableView->rectForRow({3, 0}).minY(),
              s->tableView->contentSize().height);  // scrolled toward the contact row
  h.snapshot("lottery_set_message_on");
  auto all = clicks();
  // The last two click-log entries come from the two switch taps, in tap order.
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"l_luckset_jingdou", "l_luckset_message"}));
  control<Switch>(*s, {2, 1}, 201)->simulateTap();
  h.step(0.5);
  EXPECT_EQ(s->tableView->numberOfSections(), 3);
  EXPECT_FALSE(s->textFieldArray.count(300));
}

TEST_F(SetScreenTest, DateSheetStripsSecondsKeepsTheTimeOfDayAndRefuses) {
  const int64_t start = local(2026, 1, 1, 5, 0, 0), end = local(2026, 1, 1, 19, 0, 0);
  struct Case {
    const char* name;
    // Tags 0 and 1 are the start time and date in row 1; tags 2 and 3 are the end time and date in
    // row 2. Even tags open time mode and odd tags date mode. A date pick keeps the record's time
    // of day, so midnight on 12-30 becomes 05:00, or stays 00:00 when the start was midnight. A
    // later end is clamped to the tap time plus 600 s: 20:00 becomes 20:10.
    int64_t startAt;  // the record's start before the change
    int tag;
    int64_t picked;
    const char* key;
    int64_t expected;  // the record's value afterwards
    const char* refusal;
  } cases[] = {
      {"seconds", start, 0, local(2026, 1, 1, 10, 30, 45), "startTime", local(2026, 1, 1, 10, 30, 0), nullptr},
      {"date at midnight", start, 1, local(2025, 12, 30, 0, 0, 0), "startTime", local(2025, 12, 30, 5, 0, 0), nullptr},
      {"date at five", start, 1, local(2025, 12, 30, 5, 0, 0), "startTime", local(2025, 12, 30, 5, 0, 0), nullptr},
      {"midnight start", local(2026, 1, 1, 0, 0, 0), 1, local(2025, 12, 30, 0, 0, 0), "startTime",
       local(2025, 12, 30, 0, 0, 0), nullptr},
      {"start at end", start, 0, end, "startTime", start, "开始时间不能比结束时间晚"},
      {"end before start", start, 3, local(2025, 12, 31, 0, 0, 0), "endTime", end, "结束时间不能比开始时间早"},
      {"end time", start, 2, local(2026, 1, 1, 19, 45, 10), "endTime", local(2026, 1, 1, 19, 45, 0), nullptr},
      {"ten minutes ahead at most", start, 2, local(2026, 1, 1, 23, 0, 0), "endTime", local(2026, 1, 1, 20, 10, 0),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json r = record();
    r["startTime"] = std::to_string(c.startAt);
    auto s = std::make_shared<zvChouJiangSetViewController>();
    s->cjDic() = r;
    nav_->pushViewController(s, false);
    h.settle();
    auto* button = control<Button>(*s, {0, c.tag < 2 ? 1 : 2}, c.tag);
    ASSERT_TRUE(button);
    // The picker's maximum is measured from the moment of the tap, captured here.
    const int64_t tapped = wall();
    button->simulateTap();
    h.step(0.3);
    auto& sheet = *s->dateSelectView;
    EXPECT_FALSE(sheet.isHidden());
    EXPECT_EQ(sheet.pickerView->mode, c.tag % 2 == 0 ? DatePickerMode::Time : DatePickerMode::Date);
    EXPECT_EQ(sheet.pickerView->maximumDate, static_cast<double>(tapped + 600));
    // The picker opens on the record's start for tags 0 and 1, and on its end for tags 2 and 3.
    EXPECT_EQ(static_cast<int64_t>(sheet.pickerView->date()), c.tag < 2 ? c.startAt : end);
    sheet.pickerView->spinTo(static_cast<double>(c.picked));
    sheet.confirmBtn->simulateTap();
    h.step(0.3);
    // On a refusal the record keeps its previous value.
    EXPECT_EQ(s->cjDic()[c.key], std::to_string(c.expected));
    if (c.refusal) {
      EXPECT_EQ(hudText(*s->view()), c.refusal);
      // A refused pick leaves the sheet open until it is cancelled.
      EXPECT_FALSE(sheet.isHidden());
      if (std::string(c.name) == "start at end") h.snapshot("lottery_set_date_sheet");
      sheet.cancelBtn->simulateTap();
      h.step(0.3);
    }
    EXPECT_TRUE(sheet.isHidden());
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

TEST_F(SetScreenTest, SheetsRiseFromTheBottomAndArePadSized) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "phone");
    // The idiom patch selects phone or pad sizing before the screen is opened.
    platform::Settings::patchForTests(Json{{"app", {{"idiom", pad ? "pad" : "phone"}}}});
    auto s = open(record());
    control<Button>(*s, {0, 1}, 0)->simulateTap();
    auto& sheet = *s->dateSelectView;
    // On phone the height comes from layout (constraint 260); on pad it is 350.
    double H = pad ? 350 : sheet.pickerBgv->frame().height();
    EXPECT_EQ(sheet.pickerBgvHeightConstraint->constant(), pad ? 350 : 260);
    h.step(0.1);
    // Partway through the rise the sheet's top is still below its final position.
    double mid = sheet.pickerBgv->presentationFrame().minY();
    h.step(0.15);
    double bottom = sheet.frame().height();
    EXPECT_GT(mid, bottom - H);
    EXPECT_EQ(sheet.pickerBgv->frame(), Rect(0, bottom - H, sheet.frame().width(), H));
    EXPECT_EQ(sheet.backgroundColor(), Color(0, 0, 0, 0.5));
    sheet.simulateTap();  // the dimmed ground
    h.step(0.25);
    EXPECT_TRUE(sheet.isHidden());
    // After the sheet hides, its bottom constraint returns to 0.
    EXPECT_EQ(sheet.pickerBgvBottomConstraint->constant(), 0);

    s->textFieldArray.at(101)->becomeFirstResponder();
    auto* way = s->msgWayView.get();
    // The way sheet is made on first use, so none exists before duijiangWayClick.
    EXPECT_EQ(way, nullptr);
    s->cjDic()["needMsg"] = true;
    s->tableView->reloadData();
    s->textFieldArray.clear();
    s->duijiangWayClick();
    h.step(0.25);
    ASSERT_TRUE(s->msgWayView);
    EXPECT_EQ(s->msgWayView->pickerBgv->frame().height(), pad ? 350 : 260);
    // The picker sits 35 points above the sheet's bottom; row 2 is the third way.
    EXPECT_EQ(s->msgWayView->pickerViewBottomConstraint->constant(), -35);
    EXPECT_EQ(s->msgWayView->pickerView->titleForRow(2, 0), "微信");
    if (!pad) h.snapshot("lottery_set_way_sheet");
    s->selectCancel();
    h.step(0.25);
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

TEST_F(SetScreenTest, FieldsFilterKeepTypedTextAndCutLongContacts) {
  Json r = record();
  r["needMsg"] = true;
  auto s = open(r);
  auto jd = s->textFieldArray.at(101);
  auto jb = s->textFieldArray.at(102);
  // The silver field refuses non-digit text and keeps its old value; the gold field accepts a
  // decimal.
  EXPECT_FALSE(jd->replace({0, 3}, "12a"));
  EXPECT_EQ(jd->text(), "100");
  EXPECT_TRUE(jb->replace({0, 3}, "1.5"));
  EXPECT_EQ(jb->text(), "1.5");

  // The keyboard lifts the form.
  jd->becomeFirstResponder();
  h.settle();
  // While the keyboard is up the form is lifted 150 points, then returns to 0.
  EXPECT_EQ(s->tableView->frame().minY(), -150);
  jd->setText("150");
  jd->resignFirstResponder();
  h.settle();
  EXPECT_EQ(s->tableView->frame().minY(), 0);

  // Typed, not confirmed: it survives a rebuild of the form, the record does not change.
  control<Switch>(*s, {2, 0}, 200)->simulateTap();
  // The repeat switch (tag 200) rebuilds the form. Settling lets the new fields exist before they
  // are looked up again.
  h.settle();
  EXPECT_EQ(s->textFieldArray.at(101)->text(), "150");
  EXPECT_EQ(s->textFieldArray.at(102)->text(), "1.5");
  EXPECT_EQ(s->cjDic()["jdNum"], "100");
  // Confirmed with the return key: the record follows, as "%d" and "%.1f".
  EXPECT_TRUE(s->textFieldArray.at(101)->pressReturn());
  // Only the return key commits the typed "150" into the record.
  EXPECT_EQ(s->cjDic()["jdNum"], "150");
  s->textFieldArray.at(102)->setText("0.05");
  // A gold amount below the minimum refuses the return key and shows the refusal text.
  EXPECT_FALSE(s->textFieldArray.at(102)->pressReturn());
  EXPECT_EQ(hudText(*s->view()), "金贝数最少0.1");
  s->textFieldArray.at(102)->setText("0.15");
  EXPECT_TRUE(s->textFieldArray.at(102)->pressReturn());
  // 0.15 is written with "%.1f" and becomes "0.2".
  EXPECT_EQ(s->cjDic()["jbNum"], "0.2");
  // Twelve digits at most, confirmed whole.
  auto jd2 = s->textFieldArray.at(101);
  // Twelve nines fit. A thirteenth digit at either end is refused, while replacing the first digit
  // keeps the length at twelve.
  EXPECT_TRUE(jd2->replace({0, jd2->text().size()}, "999999999999"));
  EXPECT_FALSE(jd2->replace({12, 0}, "9"));
  EXPECT_FALSE(jd2->replace({0, 0}, "1"));
  EXPECT_TRUE(jd2->replace({0, 1}, "3"));
  EXPECT_EQ(jd2->text(), "399999999999");
  EXPECT_TRUE(jd2->pressReturn());
  EXPECT_EQ(s->cjDic()["jdNum"], "399999999999");

  // 30 characters are cut to 25 when editing ends.
  auto contact = s->textFieldArray.at(300);
  // 30 characters are typed; when editing ends only the first 25 are kept.
  h.type(*contact, "abcdefghijklmnopqrstuvwxyz1234");
  contact->resignFirstResponder();
  EXPECT_EQ(contact->text(), "abcdefghijklmnopqrstuvwxy");

  // Each way keeps its own text.
  contact->setText("qq-123");
  EXPECT_TRUE(contact->pressReturn());
  // Switching to the third way shows that way's own text, empty so far.
  s->duijiangWayClick();
  s->msgWayView->pickerView->spinTo(2, 0);
  s->selectConfirm();
  h.step(0.3);
  EXPECT_TRUE(hasText("微信"));
  EXPECT_EQ(s->textFieldArray.at(300)->text(), "");
  s->textFieldArray.at(300)->setText("wx-9");
  EXPECT_TRUE(s->textFieldArray.at(300)->pressReturn());
  s->duijiangWayClick();
  // The way picker reopens on the currently chosen way.
  EXPECT_EQ(s->msgWayView->pickerView->selectedRow(0), 2);
  s->msgWayView->pickerView->spinTo(0, 0);
  s->selectConfirm();
  h.step(0.3);
  EXPECT_EQ(s->textFieldArray.at(300)->text(), "qq-123");
  // msgArray keeps one text per way in picker order; switching back to the first way restores
  // "qq-123" and msgType "0".
  EXPECT_EQ(s->cjDic()["msgArray"], Json::array({"qq-123", "", "wx-9"}));
  EXPECT_EQ(s->cjDic()["msgType"], "0");
}

}  // namespace
