/*
 * Lays out the live assistant hub: three large entries for presents, the danmaku assistant and the
 * lucky audience draw, plus a small lottery history button, all placed by hand in
 * viewWillLayoutSubviews. viewDidLoad wires every button and asks for the user's room. roomAnswer
 * stores a parsed room in the session store, and showRoom enables and colours the two live-only
 * entries by whether the room is live. A failed or unparseable answer shows the fail view, whose
 * retry asks again. Each entry tap logs a click stamped with the time the screen last appeared,
 * then pushes its screen by class.
 */
#include "setup/zv_live_assistant_view_controller.h"

#include <cstdio>

#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view_engine.h"
#include "setup/setup_request.h"

using namespace platform::ui;

namespace {

// This one text serves as the state line of both live-only entries while the room is not live.
constexpr const char* kNotLive = "当前PC直播还未开启，开启直播后进入";
// Entries are 96 points high, 15 from the sides and 12 apart.
constexpr double kMargin = 15, kEntryHeight = 96, kGap = 12;

// A large entry: its picture left, its name and state line right.
void addEntry(View& root, const std::shared_ptr<Button>& button, const std::shared_ptr<ImageView>& image,
              const std::string& name, const std::shared_ptr<Label>& line) {
  root.addSubview(button);
  image->setContentMode(ContentMode::ScaleAspectFit);
  image->setUserInteractionEnabled(false);
  button->addSubview(image);
  auto caption = std::make_shared<Label>();
  caption->setText(name);
  caption->setFont(Font::boldSystem(18));
  caption->setTextColor(Color::white());
  caption->setUserInteractionEnabled(false);
  // Tag 1 lets placeEntry find the caption again without a field for it.
  caption->setTag(1);
  button->addSubview(caption);
  // The presents entry passes no line, so it gets only the picture and the name.
  if (line) {
    line->setFont(Font::system(12));
    line->setTextColor(Color::white());
    line->setNumberOfLines(2);
    line->setUserInteractionEnabled(false);
    button->addSubview(line);
  }
}

void placeEntry(Button& button, ImageView& image, Label* line, Rect frame) {
  button.setFrame(frame);
  // The picture is 56 points square and centred in height: in a 96-high entry it starts at (96 -
  // 56) / 2 = 20.
  image.setFrame(Rect(16, (frame.height() - 56) / 2, 56, 56));
  if (auto* caption = button.viewWithTag(1)) caption->setFrame(Rect(88, 18, frame.width() - 100, 24));
  // Caption and line both start at x 88, right of the picture, and stop 12 points short of the
  // entry's right edge.
  if (line) line->setFrame(Rect(88, 46, frame.width() - 100, 34));
}

}  // namespace

std::string zvLiveAssistantViewController::luckyText(int64_t online) {
  char text[160];
  // A count below one, including a missing count passed in as 0, gets the text without a number.
  if (online < 1) return "直播进行中，来抽取您的幸运观众吧";
  // Up to 9999 the count is shown whole, for example 532.
  if (online <= 9999) {
    std::snprintf(text, sizeof text, "直播中，已有%lld名观众参与互动，来抽取您的幸运观众吧",
                  static_cast<long long>(online));
  } else {
    // From 10000 up, the count is shown in units of ten thousand with one decimal: 12345 gives
    // 1.2345, printed as 1.2.
    std::snprintf(text, sizeof text, "直播中，已有%.1f万名观众参与互动，来抽取您的幸运观众吧",
                  static_cast<double>(online) / 10000.0);
  }
  return text;
}

void zvLiveAssistantViewController::loadView() {
  ZVBaseViewController::loadView();
  View& root = *view();
  presentBtn = Button::make();
  danmuAssistBtn = Button::make();
  luckyBtn = Button::make();
  historyBtn = Button::make();
  presentImg = std::make_shared<ImageView>(Image::named("我的礼物"));
  danmuAssistImg = std::make_shared<ImageView>(Image::named("弹幕助手置灰"));
  luckyImg = std::make_shared<ImageView>(Image::named("幸运观众置灰"));
  danmuAssistLab = std::make_shared<Label>();
  luckyLab = std::make_shared<Label>();
  addEntry(root, presentBtn, presentImg, "我的礼物", nullptr);
  addEntry(root, danmuAssistBtn, danmuAssistImg, "弹幕助手", danmuAssistLab);
  addEntry(root, luckyBtn, luckyImg, "幸运观众", luckyLab);
  historyBtn->setTitle(std::string("抽奖历史"));
  historyBtn->setTitleFont(Font::system(14));
  historyBtn->setTitleColor(Color::white());
  root.addSubview(historyBtn);
  // Until the room answers, the entries wait in grey.
  danmuAssistBtn->setBackgroundColor(zv::colorWithHexString("cccccc"));
  luckyBtn->setBackgroundColor(zv::colorWithHexString("cccccc"));
  // The presents entry works whether or not the room is live, so it is blue from the start.
  presentBtn->setBackgroundColor(zv::colorWithHexString("5baef5"));
}

void zvLiveAssistantViewController::viewWillLayoutSubviews() {
  ZVBaseViewController::viewWillLayoutSubviews();
  const double w = view()->bounds().width();
  const double entryWidth = w - 2 * kMargin;
  // The entries start at y 15, 123 and 231; the history button is 90 wide, set against the right
  // margin at y 231 + 96 + 12 = 339.
  double y = kMargin;
  placeEntry(*presentBtn, *presentImg, nullptr, Rect(kMargin, y, entryWidth, kEntryHeight));
  y += kEntryHeight + kGap;
  placeEntry(*danmuAssistBtn, *danmuAssistImg, danmuAssistLab.get(), Rect(kMargin, y, entryWidth, kEntryHeight));
  y += kEntryHeight + kGap;
  placeEntry(*luckyBtn, *luckyImg, luckyLab.get(), Rect(kMargin, y, entryWidth, kEntryHeight));
  historyBtn->setFrame(Rect(w - kMargin - 90, y + kEntryHeight + kGap, 90, 32));
}

void zvLiveAssistantViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("直播助手");
  using Self = zvLiveAssistantViewController;
  auto self = selfAs<Self>();
  // Each button is paired with the member it runs; the loop gives all four the same rounded
  // corners and binds each member through its pointer.
  const std::pair<Button*, void (Self::*)()> entries[] = {{presentBtn.get(), &Self::toPresent},
                                                          {danmuAssistBtn.get(), &Self::toDanmuAssist},
                                                          {luckyBtn.get(), &Self::toChouJiang},
                                                          {historyBtn.get(), &Self::toHistory}};
  for (const auto& [button, action] : entries) {
    button->setCornerRadius(6.0);
    button->setClipsToBounds(true);
    button->addTarget<Self>(self, TouchUpInside, [action](Self& s, Control&) { (s.*action)(); });
  }
  // The lucky entry, its picture and line, and the history button start hidden.
  luckyBtn->setHidden(true);
  luckyImg->setHidden(true);
  historyBtn->setHidden(true);
  luckyLab->setHidden(true);
  loadRoomInfo();
}

void zvLiveAssistantViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  // enterTime stamps every click logged until the screen next appears.
  enterTime = zv::currentTimestamp();
}

void zvLiveAssistantViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  // The presents page is one tap away: its web engine and a page of it are made now, in the
  // background. Not before the screen is up: the engine's start, beside the screen's first
  // drawing, made the screen's first opening several times slower.
  platform::ui::web::warmUp();
}

void zvLiveAssistantViewController::loadRoomInfo() {
  std::weak_ptr<zvLiveAssistantViewController> weak = selfAs<zvLiveAssistantViewController>();
  zvsetup::askForMyRoom(*view(), [weak](bool success, const std::string& message, const ZVAPIData& data) {
    // A callback that arrives after the screen is gone does nothing.
    if (auto s = weak.lock()) s->roomAnswer(success, message, data);
  });
}

void zvLiveAssistantViewController::roomAnswer(bool success, const std::string& message, const ZVAPIData& data) {
  // The spinner is turned off on every answer, whatever askForMyRoom showed.
  zv::showProgress(*view(), false);
  // A success whose payload does not parse as a room is handled as a failure.
  auto room = success ? data.model<ZVRoomModel>() : nullptr;
  if (!room) {
    zv::showFailView(*view(), true, std::static_pointer_cast<zv::ZVFailViewDelegate>(selfAs<zvLiveAssistantViewController>()));
    // In that case the parse error text is shown, since the request itself succeeded and carries
    // no failure message.
    zv::showTextHUD(*view(), success ? std::string(kZVParseErrorText) : message);
    return;
  }
  zvRoomModel = room;
  // The room also goes to the session store, where other screens such as room info read it.
  ZVSessionStore::sharedInstance().setZvRoomModel(room);
  showRoom(*room);
}

void zvLiveAssistantViewController::showRoom(const ZVRoomModel& room) {
  // The room is live only when show_status is present and equals 1; a missing status counts as not
  // live.
  const bool live = room.show_status && room.show_status->intValue() == 1;
  if (live) {
    danmuAssistLab->setText("直播进行中，进入看弹幕与观众互动吧");
    // A missing online count is passed as 0, which gives the text without a number.
    luckyLab->setText(luckyText(room.online ? room.online->longLongValue() : 0));
  } else {
    danmuAssistLab->setText(kNotLive);
    luckyLab->setText(kNotLive);
  }
  // When not live, the two entries stay visible but ignore taps and turn grey.
  danmuAssistBtn->setUserInteractionEnabled(live);
  luckyBtn->setUserInteractionEnabled(live);
  danmuAssistBtn->setBackgroundColor(zv::colorWithHexString(live ? "52c168" : "cccccc"));
  luckyBtn->setBackgroundColor(zv::colorWithHexString(live ? "fe9137" : "cccccc"));
  presentBtn->setBackgroundColor(zv::colorWithHexString("5baef5"));
  danmuAssistImg->setImage(Image::named(live ? "弹幕助手" : "弹幕助手置灰"));
  luckyImg->setImage(Image::named(live ? "幸运观众" : "幸运观众置灰"));
  presentImg->setImage(Image::named("我的礼物"));
  historyBtn->setBackgroundColor(zv::colorWithHexString("f8bc3b").withAlpha(0.8));
  historyBtn->setImage(Image::named("历史"));
}

// This is the fail view's retry: it hides the view and asks for the room again.
void zvLiveAssistantViewController::reqAagin(Button*) {
  zv::showFailView(*view(), false, nullptr);
  loadRoomInfo();
}

void zvLiveAssistantViewController::click(const char* event) {
  ZVClickLog::addClickObject(kPage, event, enterTime);
}

void zvLiveAssistantViewController::toPresent() {
  click("l_assist_present");
  pushControllerClass(kPresentScreen, true);
}

void zvLiveAssistantViewController::toDanmuAssist() {
  click("l_assist_danmu");
  pushControllerClass(kDanmakuAssistantScreen, true);
}

void zvLiveAssistantViewController::toChouJiang() {
  click("l_assist_luck");
  auto user = ZVSessionStore::sharedInstance().userModel();
  // The stored lottery key is per user: the prefix followed by the signed-in user's uid, or the
  // prefix alone when no user is on record.
  const std::string key = std::string("CHOUJIANG_TIMESTAMP") + (user ? user->uid.value_or("") : "");
  auto* nav = navigationController();
  if (!nav) return;
  // With no record under that key, only the lottery set-up screen is pushed.
  if (ZVPreferences::objectForKey(key).is_null()) {
    pushControllerClass(kLotterySetScreen, true);
    return;
  }
  // The run screen of the lottery on record, with its set-up screen beneath it, in one step.
  auto& registry = ZVScreenRegistry::shared();
  auto setScreen = registry.make(kLotterySetScreen);
  auto runScreen = registry.make(kLotteryRunScreen);
  // If either screen name is not registered, nothing is pushed and an error is logged.
  if (!setScreen || !runScreen) {
    platform::logLine(platform::LogLevel::Error, "assistant hub: the lottery screens are not registered");
    return;
  }
  // Both screens are added in one animated change, so going back from the run screen lands on
  // set-up, then on this hub.
  auto stack = nav->viewControllers();
  stack.push_back(setScreen);
  stack.push_back(runScreen);
  nav->setViewControllers(stack, true);
}

void zvLiveAssistantViewController::toHistory() {
  click("l_assist_luckhistory");
  pushControllerClass(kLotteryHistoryScreen, true);
}
