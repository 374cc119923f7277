/*
 * Runs one lottery round from the stored settings. It reads the settings record and the
 * notices-left count from preferences, shows the conditions and time window as fixed-height table
 * rows, and puts a shared footer view in one extra last row. While the end time lies ahead, a
 * repeating timer redraws the count-down and the footer button sends notices. Once the end time
 * passes, a second timer polls the pool state; a non-zero participant count leads to a
 * winners-list request whose valid answer stops the polling, and from then on the button draws a
 * winner into a result view. Timer and request callbacks hold the controller weakly, so they do
 * nothing once it is gone.
 */
#include "lottery/zv_chou_jiang_view_controller.h"

#include <cstdio>

#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "lottery/lottery_record.h"
#include "lottery/zv_chou_jiang_history_view_controller.h"
#include "platform/base/log.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::Json;
using namespace ZVLotterySetupKey;

namespace {

// Page name passed with each click event, together with the time the screen was entered.
constexpr const char* kPage = "ioslive_luck";
constexpr const char* kNoticeText = "发送一条含有参与条件的截止公告到直播间，提醒观众尽快参与。";

Color hex(const char* c) { return zv::colorWithHexString(c); }
double screenWidth() { return Screen::main().bounds().width(); }

// A winner's name as the platform sent it: a viewer's nickname, shown on one bounded line.
std::string winnerName(const std::string& name) { return zv::received::bounded(name, zv::received::Field::Name); }

// Builds one 14pt label; rows stack several of these on top of each other, each with its own right
// edge and alignment.
std::shared_ptr<Label> rowLabel(Rect frame, const std::string& text, const char* color, TextAlignment align) {
  auto l = std::make_shared<Label>(frame);
  l->setText(text);
  l->setFont(Font::system(14));
  l->setTextColor(hex(color));
  l->setTextAlignment(align);
  return l;
}

// Title of the notice button with the count left, e.g. n = 3 gives "发送公告(3)".
std::string noticeTitle(int64_t n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "发送公告(%lld)", static_cast<long long>(n));
  return buf;
}

}  // namespace

// Both timers are stopped so neither keeps firing; their blocks only hold a weak pointer, so they
// cannot keep the controller alive.
zvChouJiangViewController::~zvChouJiangViewController() {
  if (timer) timer->invalidate();
  if (requestTimer) requestTimer->invalidate();
}

void zvChouJiangViewController::click(const char* event) { ZVClickLog::addClickObject(kPage, event, enterTime); }

// The value stored under the timestamp key serves as the lottery id in every request this screen
// sends.
std::string zvChouJiangViewController::lotteryId() const {
  return platform::stringValue(ZVPreferences::objectForKey(zvlottery::storeKey(ZVPreferenceKeys::kChoujiangTimestamp)));
}

// Derived from the clock, not from ticks counted: an end of 1000 with now at 940 gives 60, and any
// time past the end gives zero or less.
int64_t zvChouJiangViewController::secondsLeft() const {
  return zvlottery::seconds(cjDic, kEndTime) - zvlottery::nowSeconds();
}

void zvChouJiangViewController::loadView() {
  ViewController::loadView();
  tableView = std::make_shared<TableView>(view()->bounds(), TableStyle::Plain);
  tableView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  tableView->setBackgroundColor(hex("eeeeee"));
  view()->addSubview(tableView);
}

void zvChouJiangViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("抽取幸运观众");
  rightButton->setImage(Image::named("历史"));
  rightButton->setContentHorizontalAlignment(HorizontalAlignment::Right);
  // A missing or non-object stored value is replaced by an empty object.
  Json stored = ZVPreferences::objectForKey(zvlottery::storeKey(ZVPreferenceKeys::kChoujiangSet));
  cjDic = stored.is_object() ? stored : Json::object();
  // Set before the table is built, because fillFooter chooses between count-down mode and
  // participant mode from it.
  deltaTime = secondsLeft();
  msgSendTimes =
      platform::intValue(ZVPreferences::objectForKey(zvlottery::storeKey(ZVPreferenceKeys::kChoujiangMsgSendTimes)));
  auto self = selfAs<zvChouJiangViewController>();
  tableView->setDataSource(std::static_pointer_cast<TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(self));
  tableView->allowsSelection = false;
  auto empty = std::make_shared<View>(Rect());
  empty->setBackgroundColor(Color::clear());
  tableView->setTableFooterView(empty);
  initTableData();
  tableView->reloadData();
  // If the end time has already passed, for example when the screen is reopened late, polling
  // starts at once and no count-down timer is made.
  if (deltaTime < 1) {
    startPoll();
  } else {
    std::weak_ptr<zvChouJiangViewController> weak = self;
    timer = runtime::scheduleTimer(kCountdownSeconds, true, [weak] {
      if (auto s = weak.lock()) s->timeCount();
    });
  }
}

void zvChouJiangViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  enterTime = zv::currentTimestamp();
  // rightBtnPressed disables the history button so it cannot be pushed twice; the button is
  // enabled again only when this screen shows again.
  rightButton->setEnabled(true);
  // Time spent on another screen or asleep counts too.
  if (timer) timeCount();
}

// titleArray and titleDetailArray are kept parallel: three fixed rows, then up to two threshold
// rows, then one flags row. Times use a "date/time" form that cellForRow splits at the slash.
void zvChouJiangViewController::initTableData() {
  auto when = [&](const char* key) { return zv::getTime(platform::member(cjDic, key), "yyyy-MM-dd/HH:mm"); };
  titleArray = {"参与条件", "起始", "结束"};
  titleDetailArray = {"", when(kStartTime), when(kEndTime)};
  if (zvlottery::flag(cjDic, kNeedJD)) {
    titleArray.push_back("赠送晶豆超过");
    titleDetailArray.push_back(zvlottery::text(cjDic, kJDNum));
  }
  if (zvlottery::flag(cjDic, kNeedJB)) {
    titleArray.push_back("赠送金贝超过");
    titleDetailArray.push_back(zvlottery::text(cjDic, kJBNum));
  }
  // This row must stay last, since cellForRow puts the two flag icons on row count − 1.
  titleArray.push_back("");
  titleDetailArray.push_back("重复抽奖        口令私信");
}

// ---- texts ----

AttributedText zvChouJiangViewController::countdownText(int64_t s) {
  // Minutes are taken mod 60, so hours are not shown: 3725 seconds is 62 minutes, which gives
  // "02分05秒".
  char mm[8], ss[8];
  std::snprintf(mm, sizeof mm, "%02lld", static_cast<long long>((s / 60) % 60));
  std::snprintf(ss, sizeof ss, "%02lld", static_cast<long long>(s % 60));
  AttributedText t;
  t.alignment = TextAlignment::Center;
  Font f = Font::system(18);
  t.appendText(mm, f, hex("EC6941"));
  t.appendText("分", f, hex("666666"));
  t.appendText(ss, f, hex("EC6941"));
  t.appendText("秒", f, hex("666666"));
  return t;
}

AttributedText zvChouJiangViewController::joinText(int64_t n) {
  AttributedText t;
  t.alignment = TextAlignment::Center;
  Font f = Font::system(18);
  // Zero shows as a blank count. Each poll resets the count to zero, so the count is blank until a
  // non-zero answer comes.
  if (n == 0) {
    t.appendText("   人", f, hex("666666"));
    return t;
  }
  char buf[64];
  if (n < 10000) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  } else {
    // From 10000 up the count is given in 万 with one decimal, e.g. 12345 gives "1.2万".
    std::snprintf(buf, sizeof buf, "%.1f万", static_cast<double>(n) / 10000.0);
  }
  t.appendText(buf, f, hex("EC6941"));
  t.appendText("人", f, hex("666666"));
  return t;
}

// ---- table ----

choujiangFooterView& zvChouJiangViewController::footer() {
  // Made once and reused in both modes; its button always goes to choujiangClick, which chooses
  // what to do from deltaTime.
  if (!footerView) {
    footerView = std::make_shared<choujiangFooterView>(Rect());
    footerView->choujiangBtn->addTarget<zvChouJiangViewController>(
        selfAs<zvChouJiangViewController>(), TouchUpInside,
        [](zvChouJiangViewController& vc, Control&) { vc.choujiangClick(); });
  }
  return *footerView;
}

// One row past the data rows holds the footer.
int zvChouJiangViewController::numberOfRows(TableView&, int) { return static_cast<int>(titleArray.size()) + 1; }

std::optional<double> zvChouJiangViewController::heightForRow(TableView&, IndexPath ip) {
  if (ip.row < static_cast<int>(titleArray.size())) return 44.0;
  auto& f = footer();
  // The footer row's height follows the footer's own layout: the bottom of msgLab when there are
  // no winners, else the bottom of the winners scroll view.
  return luckPersonArray.empty() ? f.msgLab->frame().maxY() : f.scrollView->frame().maxY();
}

void zvChouJiangViewController::fillFooter() {
  auto& f = footer();
  if (deltaTime >= 1) {
    f.titleLab->setText("开奖倒计时:");
    f.timeLab->setAttributedText(countdownText(deltaTime));
    f.choujiangBtn->setTitle(noticeTitle(msgSendTimes));
    f.msgLab->setText(kNoticeText);
    f.msgLab->setTextAlignment(TextAlignment::Left);
  } else {
    f.titleLab->setText("参与人数");
    f.timeLab->setAttributedText(joinText(choujiangJoinNum));
    f.choujiangBtn->setTitle(std::string("开始/继续抽取"));
    f.msgLab->setText("本期中奖名单");
    f.msgLab->setTextAlignment(TextAlignment::Center);
    f.refreshZhongjiangList(luckPersonArray);
  }
}

TableViewCellPtr zvChouJiangViewController::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell("cell");
  if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, "cell");
  // Reused cells still carry the previous row's views. The subview list is copied first because
  // removing views changes it.
  for (auto sub : std::vector<ViewPtr>(cell->contentView()->subviews())) sub->removeFromSuperview();
  double w = screenWidth();
  View& content = *cell->contentView();
  int rows = static_cast<int>(titleArray.size());
  if (ip.row >= rows) {
    // The footer is filled before the height is read, so its frame matches the current mode.
    fillFooter();
    double h = *heightForRow(table, ip);
    footer().setFrame(Rect(0, 0, w, h));
    content.addSubview(footerView);
    return cell;
  }
  size_t i = static_cast<size_t>(ip.row);
  content.addSubview(rowLabel(Rect(12, 0, w, 44), titleArray[i], ip.row == 0 ? "333333" : "999999", TextAlignment::Left));
  const std::string& value = titleDetailArray[i];
  // Rows 1 and 2 hold "date/time". The time label's right edge is at w − 24 and the date's at w −
  // 80, so the date sits left of the time. Without a slash the whole value becomes the date and
  // the time is empty.
  if (ip.row == 1 || ip.row == 2) {
    size_t slash = value.find('/');
    std::string date = value.substr(0, slash), time = slash == std::string::npos ? "" : value.substr(slash + 1);
    content.addSubview(rowLabel(Rect(12, 0, w - 24, 44), time, "333333", TextAlignment::Right));
    content.addSubview(rowLabel(Rect(12, 0, w - 80, 44), date, "333333", TextAlignment::Right));
  } else {
    content.addSubview(rowLabel(Rect(12, 0, w - 24, 44), value, "333333", TextAlignment::Right));
  }
  // The "设置" button goes back through toSet.
  if (ip.row == 0) {
    auto set = Button::make(Rect(w - 72, 0, 60, 44));
    set->setTitle(std::string("设置"));
    set->setTitleColor(hex("2b94ff"));
    set->setTitleFont(Font::system(14));
    set->setContentHorizontalAlignment(HorizontalAlignment::Right);
    set->addTarget<zvChouJiangViewController>(selfAs<zvChouJiangViewController>(), TouchUpInside,
                                              [](zvChouJiangViewController& vc, Control&) { vc.toSet(); });
    content.addSubview(set);
  }
  if (ip.row == rows - 1) {
    // The icons show the on or off image per flag and sit over the words of the fixed "重复抽奖 口令私信"
    // text.
    for (auto [x, key] : {std::pair{w - 180, kCanRepeat}, std::pair{w - 90, kNeedMsg}}) {
      auto icon = std::make_shared<ImageView>(Image::named(zvlottery::flag(cjDic, key) ? "开启" : "关闭"));
      icon->setFrame(Rect(x, 13, 18, 18));
      content.addSubview(icon);
    }
  }
  return cell;
}

// ---- count-down and poll ----

void zvChouJiangViewController::timeCount() {
  // The count-down follows the clock, so time during which no tick came counts too.
  deltaTime = secondsLeft();
  // At the end time the count-down stops, the table reloads so the footer turns to participant
  // mode, and polling begins.
  if (deltaTime < 1) {
    if (timer) timer->invalidate();
    timer = nullptr;
    tableView->reloadData();
    startPoll();
  } else if (footerView) {
    footerView->timeLab->setAttributedText(countdownText(deltaTime));
  }
}

void zvChouJiangViewController::startPoll() {
  // Stopping first means a repeated call never leaves two poll timers running.
  stopPoll();
  std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
  requestTimer = runtime::scheduleTimer(kPollSeconds, true, [weak] {
    if (auto s = weak.lock()) s->requestTimeCount();
  });
  // The first poll goes out at once instead of waiting one interval.
  requestTimeCount();
}

void zvChouJiangViewController::stopPoll() {
  if (requestTimer) requestTimer->invalidate();
  requestTimer = nullptr;
}

void zvChouJiangViewController::requestTimeCount() {
  ++lunxunCount;
  // Count and winners are cleared on each poll, so the footer shows nothing stale while an answer
  // is pending.
  choujiangJoinNum = 0;
  luckPersonArray.clear();
  // Beyond the poll limit no request is sent.
  if (lunxunCount > kMaxPolls) return;
  // The 80th poll is the last: its answers end the loop as any other answer would.
  if (lunxunCount == kMaxPolls) stopPoll();
  zv::showProgress(*view(), true, "人数统计中...");
  std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
  ZVAPIService::getLotteryPoolState(zvlottery::sessionToken(), lotteryId(),
                                    [weak](bool ok, const std::string& msg, const ZVAPIData& data) {
                                      if (auto s = weak.lock()) s->statusAnswered(ok, msg, data);
                                    });
}

void zvChouJiangViewController::statusAnswered(bool ok, const std::string& msg, const ZVAPIData& data) {
  if (ok) {
    // The participant count is the answer's JSON read as an integer; an answer without JSON counts
    // as 0.
    int64_t count = data.json() ? platform::intValue(*data.json()) : 0;
    // The spinner stays up through the winners request; winnersAnswered hides it and stops
    // polling.
    if (count != 0) {
      choujiangJoinNum = count;
      std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
      ZVAPIService::getLotteryLuckList(zvlottery::sessionToken(), lotteryId(),
                                       [weak](bool ok, const std::string& msg, const ZVAPIData& data) {
                                         if (auto s = weak.lock()) s->winnersAnswered(ok, msg, data);
                                       });
      return;
    }
    zv::showProgress(*view(), false);
    stopPoll();
    // With popRoot false, confirming the alert goes back one screen, to the settings.
    return stopLunxunWithMsg("满足抽奖条件的人数为0，请重新设置抽奖条件", false);
  }
  std::optional<int> code = zvErrorCode(data);
  // Error 150012 before the limit is skipped silently and the next tick polls again. Any other
  // failure goes to the hub, except 150011 before the limit: 150011 at poll 5 goes back one
  // screen, while 150011 at the limit goes to the hub.
  if (lunxunCount < kMaxPolls && code == 150012) return;
  zv::showProgress(*view(), false);
  stopPoll();
  stopLunxunWithMsg(msg, lunxunCount >= kMaxPolls || code != 150011);
}

void zvChouJiangViewController::winnersAnswered(bool ok, const std::string& msg, const ZVAPIData& data) {
  if (ok) {
    const Json* list = data.json();
    // Only an array made wholly of strings is taken; anything else is logged and polling goes on.
    bool names = list && list->is_array() &&
                 std::all_of(list->begin(), list->end(), [](const Json& v) { return v.is_string(); });
    if (!names) {
      platform::logf("[getLotteryUserList] ignored an answer that is not a list of names: %s",
                     list ? zv::received::logExcerpt(list->dump()).c_str() : "(none)");
      // After the last poll no later answer will hide the spinner.
      if (lunxunCount >= kMaxPolls) zv::showProgress(*view(), false);
      return;
    }
    zv::showProgress(*view(), false);
    stopPoll();
    for (const auto& n : *list) {
      // At most kMaxWinnersListed names are kept, each bounded by winnerName.
      if (luckPersonArray.size() == kMaxWinnersListed) break;
      luckPersonArray.push_back(winnerName(n.get<std::string>()));
    }
    if (list->size() > kMaxWinnersListed)
      platform::logf("[getLotteryUserList] %zu winners, the first %zu listed", list->size(), kMaxWinnersListed);
    tableView->reloadData();
    return;
  }
  // Failed list requests are ignored until the poll limit, after which the error is shown.
  if (lunxunCount < kMaxPolls) return;
  zv::showProgress(*view(), false);
  stopPoll();
  zv::showTextHUD(*view(), msg);
}

void zvChouJiangViewController::stopLunxunWithMsg(const std::string& message, bool popRoot) {
  std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
  // Only the "确定" button acts. popRoot goes to the hub through backBtnPressed, otherwise the
  // screen pops one level.
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "", message, std::string("取消"), nullptr, std::string("确定"),
      [weak, popRoot] {
        auto s = weak.lock();
        if (!s) return;
        if (popRoot) {
          s->backBtnPressed(nullptr);
        } else if (auto* nav = s->navigationController()) {
          nav->popViewController(true);
        }
      },
      this);
}

// ---- actions ----

void zvChouJiangViewController::choujiangClick() {
  // Before the end time the button sends notices. The count is re-read because sendNotice stores
  // it in preferences after each successful send.
  if (deltaTime >= 1) {
    click("l_luck_sendnotice");
    msgSendTimes =
        platform::intValue(ZVPreferences::objectForKey(zvlottery::storeKey(ZVPreferenceKeys::kChoujiangMsgSendTimes)));
    // With no notices left, nothing is sent and only a toast appears.
    if (msgSendTimes < 1) return zv::showTextHUD(*view(), "单次抽奖只能发送3次公告");
    std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
    ZVCompatibleAlertController::showAlertViewWithTitle(
        "", "确认发送公告?", std::string("取消"), nullptr, std::string("发送"),
        [weak] {
          if (auto s = weak.lock()) s->sendNotice();
        },
        this);
    return;
  }
  click("l_luck_start");
  // Zero participants, which is also the case while a poll is pending, leads to an alert instead
  // of a draw.
  if (choujiangJoinNum == 0) return stopLunxunWithMsg("参与人数为0，请重新设置条件", false);
  zv::showChoujiangProgress(*view(), true);
  std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
  ZVAPIService::chouJiang(zvlottery::sessionToken(), lotteryId(),
                          [weak](bool ok, const std::string& msg, const ZVAPIData& data) {
                            auto s = weak.lock();
                            if (!s) return;
                            zv::showChoujiangProgress(*s->view(), false);
                            if (!ok) return zv::showTextHUD(*s->view(), msg);
                            if (!data.isString()) {
                              platform::logf("[startLottery] ignored an answer that is not a name: %s",
                                             data.json() ? zv::received::logExcerpt(data.json()->dump()).c_str()
                                                         : "(none)");
                              return;
                            }
                            const std::string name = winnerName(data.string());
                            // The newest winner goes first; once the list exceeds
                            // kMaxWinnersListed, the oldest name is dropped.
                            s->luckPersonArray.insert(s->luckPersonArray.begin(), name);
                            if (s->luckPersonArray.size() > kMaxWinnersListed) s->luckPersonArray.pop_back();
                            s->tableView->reloadData();
                            s->showResult(name);
                          });
}

void zvChouJiangViewController::sendNotice() {
  // A threshold is sent only when its condition flag is set, else "0".
  std::string silver = zvlottery::flag(cjDic, kNeedJD) ? zvlottery::text(cjDic, kJDNum) : "0";
  std::string gold = zvlottery::flag(cjDic, kNeedJB) ? zvlottery::text(cjDic, kJBNum) : "0";
  // The seconds left when the notice goes, by the clock.
  std::string countdown = std::to_string(std::max<int64_t>(0, secondsLeft()));
  std::weak_ptr<zvChouJiangViewController> weak = selfAs<zvChouJiangViewController>();
  ZVAPIService::sendLotteryAnnounce(
      zvlottery::sessionToken(), lotteryId(), silver, gold, countdown,
      [weak](bool ok, const std::string& msg, const ZVAPIData&) {
        auto s = weak.lock();
        if (!s) return;
        if (!ok) return zv::showTextHUD(*s->view(), msg);
        // Only a successful send uses up a notice. The new count is stored, so it carries over to
        // later visits.
        s->msgSendTimes -= 1;
        ZVPreferences::setObject(Json(s->msgSendTimes), zvlottery::storeKey(ZVPreferenceKeys::kChoujiangMsgSendTimes));
        s->footer().choujiangBtn->setTitle(noticeTitle(s->msgSendTimes));
      });
}

void zvChouJiangViewController::showResult(const std::string& name) {
  if (!choujiangAlert) {
    // Loaded once at the full view size, then reused by showing it and bringing it to the front.
    choujiangAlert = loadFromNib<choujiangResultView>(Rect(Point{0, 0}, view()->bounds().size));
    view()->addSubview(choujiangAlert);
  }
  // The kouning label shows only when the private-message flag is set.
  choujiangAlert->kouningLabel->setHidden(!zvlottery::flag(cjDic, kNeedMsg));
  choujiangAlert->nameLabel->setText(name);
  choujiangAlert->setHidden(false);
  view()->bringSubviewToFront(choujiangAlert.get());
}

void zvChouJiangViewController::toSet() {
  click("l_luck_set");
  // toSet pops one screen, back to the settings.
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// Pops to the first controller in the stack of kind kHubClassName, else one screen back.
void zvChouJiangViewController::backBtnPressed(Control*) {
  auto* nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers()) {
    if (vc->isKindOf(kHubClassName)) {
      nav->popToViewController(vc.get(), true);
      return;
    }
  }
  platform::logf("[zvChouJiangViewController] no %s in the stack: back one screen", kHubClassName);
  nav->popViewController(true);
}

void zvChouJiangViewController::rightBtnPressed(Control*) {
  click("l_luck_history");
  if (auto* nav = navigationController()) {
    nav->pushViewController(std::make_shared<zvChouJiangHistoryViewController>(), true);
  }
  // Stays disabled until viewWillAppear enables it again.
  rightButton->setEnabled(false);
}
