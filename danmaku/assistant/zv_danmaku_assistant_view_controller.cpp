/*
 * Runs the live assistant screen: a chat pane and a gift pane, each under a header whose button
 * folds it, plus bar items for the show clock, the settings screen and, except on the pad idiom, a
 * gift-alert toggle. Appearing starts the shared danmu manager, whose delegate is the chat content
 * view, and disappearing stops it. The chat view reports the audience text, show start and room
 * close through this controller's delegate methods. updateViewsFrame, run on every layout pass,
 * stacks the panes in portrait and places them side by side in landscape. A one-time landscape tip
 * appears after a delay unless the device turns to landscape first.
 */
#include "danmaku/assistant/zv_danmaku_assistant_view_controller.h"

#include <cmath>
#include <cstdio>

#include "danmaku/assistant/zv_danmaku_assistant_setting_view_controller.h"
#include "danmaku/core/danmu_manager.h"
#include "danmaku/notices/zv_live_assistant_hub.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/zv_color.h"
#include "platform/dispatch/clock.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using Self = zvDanmakuAssistantViewController;

namespace {

// The tags tell foldButtonClicked which pane a fold button belongs to.
constexpr int kChatFoldTag = 0;
constexpr int kGiftFoldTag = 1;

Color hex(const char* text) { return zv::colorWithHexString(text); }

// Vertically centred in the parent, keeping its size.
void centreY(View& v, double parentHeight) {
  Rect f = v.frame();
  v.setFrame(Rect(f.x(), (parentHeight - f.height()) / 2, f.width(), f.height()));
}

// The button is left unsized; each caller sizes and places it.
std::shared_ptr<Button> headerButton(const std::string& title, double fontSize, const char* color) {
  auto b = Button::make();
  b->setTitle(title);
  b->setTitleFont(Font::system(fontSize));
  b->setTitleColor(hex(color));
  return b;
}

}  // namespace

// Stops both timers and removes the orientation observer that initTimer may have added.
Self::~zvDanmakuAssistantViewController() {
  showTimeTimer.invalidate();
  releaseTimer();
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
}

// Used where this controller must be handed on as a shared pointer, e.g. as the chat view's
// delegate.
std::shared_ptr<Self> Self::self() { return std::static_pointer_cast<Self>(shared_from_this()); }

void Self::click(const char* event) { ZVClickLog::addClickObject(kClickPage, event, enterTime); }

// ---- life cycle ----

void Self::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  initViews();
  initTimer();
}

void Self::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  enterTime = zv::currentTimestamp();
  // Keeps the screen awake while visible; viewWillDisappear lets it sleep again.
  Application::shared().setIdleTimerDisabled(true);
  ZVDanmuManager::sharedInstance()->start();
  // Re-reads the stored assistant settings, so changes saved on the settings screen apply when
  // this screen shows again.
  danmakuContentView->reloadDanmakuAsssitSettingModel();
  if (alertWhenReceiveingGiftButton)
    alertWhenReceiveingGiftButton->setSelected(!danmakuContentView->isAlertWhenReceiveingGift());
}

void Self::viewWillLayoutSubviews() { updateViewsFrame(); }

void Self::viewWillDisappear(bool animated) {
  ZVBaseViewController::viewWillDisappear(animated);
  Application::shared().setIdleTimerDisabled(false);
  ZVDanmuManager::sharedInstance()->stop();
  // Leaving the screen turns the device back to portrait.
  Device::current().setOrientation(Orientation::Portrait);
}

// ---- views ----

void Self::initViews() {
  // The two pane containers exist before the builders below add to them. The chat content view is
  // linked to the gift views last, since initGiftViews is what creates them.
  view()->setBackgroundColor(hex("#EEEEEE"));
  danmakuView = std::make_shared<View>();
  giftView = std::make_shared<View>();
  view()->addSubview(danmakuView);
  view()->addSubview(giftView);
  initToolbarViews();
  initDanmakuViews();
  initHorizontalSeparatorView();
  initGiftViews();
  danmakuContentView->giftView = giftContentView;
  danmakuContentView->greatGiftView = greatGiftContentView;
}

// Builds a 30-point pill (corner radius 15, half its height) that is 20 points wider than its
// title. Touch-down tints the border pink, and toolbarButtonClicked sets it back to white. Both
// actions hold the controller weakly.
std::shared_ptr<Button> Self::makeToolbarButton(const std::string& title, const std::string& selectedTitle) {
  auto b = Button::make();
  b->setTitle(title);
  if (!selectedTitle.empty()) b->setTitle(selectedTitle, control_state::Selected);
  b->setTitleFont(Font::system(12));
  b->setTitleColor(Color::white());
  b->setTitleColor(hex("#EDB8B6"), control_state::Highlighted);
  b->sizeToFit();
  b->setFrame(Rect(0, 0, b->frame().width() + 20, 30));
  b->setBorderWidth(1);
  b->setBorderColor(Color::white());
  b->setCornerRadius(15);
  b->setClipsToBounds(true);
  std::weak_ptr<ViewController> weak = weak_from_this();
  b->addAction(TouchDown, [weak](Control& c) {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->toolbarButtonHighlighted(static_cast<Button&>(c));
  });
  b->addAction(TouchUpInside, [weak](Control& c) {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->toolbarButtonClicked(static_cast<Button&>(c));
  });
  return b;
}

void Self::initToolbarViews() {
  // The right items are rebuilt in order: clock label, settings button, then the gift-alert toggle
  // except on the pad idiom, where the settings screen also hides the gift rows.
  auto& items = navigationItem().rightBarButtonItems;
  items.clear();
  navigationItem().rightBarButtonItem = nullptr;
  showTimeLabel = std::make_shared<Label>();
  showTimeLabel->setFont(Font::system(12));
  showTimeLabel->setTextColor(Color::white());
  showTimeLabel->setText(kEmptyShowTime);
  showTimeLabel->sizeToFit();
  showTimeBarButtonItem = BarButtonItem::withCustomView(showTimeLabel);
  // The bar item's width follows the label; updateShowTimeLabelWithText keeps the two in step.
  showTimeBarButtonItem->width = showTimeLabel->frame().width();
  items.push_back(showTimeBarButtonItem);
  gotoDanmakuSettingViewButton = makeToolbarButton("设置显示", "");
  items.push_back(BarButtonItem::withCustomView(gotoDanmakuSettingViewButton));
  if (Device::current().idiom() != Idiom::Pad) {
    alertWhenReceiveingGiftButton = makeToolbarButton("礼物提醒:开", "礼物提醒:关");
    items.push_back(BarButtonItem::withCustomView(alertWhenReceiveingGiftButton));
  }
}

void Self::initHeaderView(View& header) {
  // The chat header is recognised by identity, so danmakuHeaderView must be set before this runs.
  // Subviews are added in a fixed order (title, fold button, line), and initDanmakuViews and
  // initGiftViews rely on that order by index.
  const bool chat = &header == danmakuHeaderView.get();
  const double h = kHeaderHeight;
  auto title = std::make_shared<Label>();
  title->setText(chat ? "弹幕" : "礼物");
  title->setFont(Font::system(14));
  title->setTextColor(hex("#333333"));
  title->sizeToFit();
  title->setFrame(Rect(10, 0, title->frame().width(), title->frame().height()));
  centreY(*title, h);
  header.addSubview(title);

  auto fold = headerButton("收起", 14, "#DA5851");
  fold->setTitle(std::string("展开"), control_state::Selected);
  fold->setTitleColor(hex("#B8362F"), control_state::Highlighted);
  fold->setTag(chat ? kChatFoldTag : kGiftFoldTag);
  fold->sizeToFit();
  // The fold button sits 10 points from the right edge and stays there as the header widens,
  // through its flexible left margin.
  fold->setFrame(Rect(header.bounds().width() - 10 - fold->frame().width(), 0, fold->frame().width(), h));
  fold->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  std::weak_ptr<ViewController> weak = weak_from_this();
  fold->addAction(TouchUpInside, [weak](Control& c) {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->foldButtonClicked(static_cast<Button&>(c));
  });
  header.addSubview(fold);

  auto line = std::make_shared<View>(Rect(0, h - 1, header.bounds().width(), 1));
  line->setBackgroundColor(hex("#DDDDDD"));
  line->setAutoresizingMask(autoresizing::FlexibleWidth);
  header.addSubview(line);
}

void Self::initDanmakuViews() {
  // The 320 width lasts until updateDanmakuViews sizes the header. Controls with flexible left
  // margins keep their distance from the right edge as the header grows.
  danmakuHeaderView = std::make_shared<View>(Rect(0, 0, 320, kHeaderHeight));
  danmakuView->addSubview(danmakuHeaderView);
  initHeaderView(*danmakuHeaderView);
  // Index 1 is the fold button, by initHeaderView's order.
  View* fold = danmakuHeaderView->subviews()[1].get();
  std::weak_ptr<ViewController> weak = weak_from_this();

  autoScrollingDanmakuButton = headerButton("开始滚屏", 14, "#DA5851");
  autoScrollingDanmakuButton->setTitle(std::string("关闭滚屏"), control_state::Selected);
  autoScrollingDanmakuButton->setImage(Image::named("开始滚屏"));
  autoScrollingDanmakuButton->setImage(Image::named("关闭滚屏"), control_state::Selected);
  autoScrollingDanmakuButton->setTitleColor(hex("#B8362F"), control_state::Highlighted);
  autoScrollingDanmakuButton->setImageEdgeInsets({0, -6, 0, 6});
  autoScrollingDanmakuButton->sizeToFit();
  double w = autoScrollingDanmakuButton->frame().width();
  // Placed 18 points left of the fold button, at the full header height.
  autoScrollingDanmakuButton->setFrame(Rect(fold->frame().x() - 18 - w, 0, w, kHeaderHeight));
  autoScrollingDanmakuButton->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  autoScrollingDanmakuButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->autoScrollingDanmakuButtonClicked();
  });
  danmakuHeaderView->addSubview(autoScrollingDanmakuButton);

  // The label's frame, and the icon's, are set by updateDanmakuViews on each layout pass.
  audienceLabel = std::make_shared<Label>();
  audienceLabel->setFont(Font::system(14));
  audienceLabel->setTextColor(hex("#DA5851"));
  audienceLabel->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  danmakuHeaderView->addSubview(audienceLabel);
  popularityIconView_ = std::make_shared<ImageView>(Image::named("人气值"));
  popularityIconView_->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  danmakuHeaderView->addSubview(popularityIconView_);

  initDanmakuContentView();
  // The button starts in step with the content view's own auto-scroll flag.
  autoScrollingDanmakuButton->setSelected(danmakuContentView->isAutoScrolling);
}

void Self::initDanmakuContentView() {
  danmakuContentView = std::make_shared<zvDanmakuView>(Rect{});
  danmakuContentView->danmuDelegate = std::static_pointer_cast<ZVChatViewDelegate>(self());
  danmakuContentView->ownerViewController = weak_from_this();
  initTableViewStyle(*danmakuContentView->tableView);
  danmakuContentView->separatorInset = {0, 9, 0, 9};
  danmakuView->addSubview(danmakuContentView);
  // The shared manager's delegate becomes this chat content view, set anew each time this view
  // loads.
  ZVDanmuManager::sharedInstance()->setDelegate(danmakuContentView);
}

void Self::initHorizontalSeparatorView() {
  // The separator stands at the middle of the longer screen side and spans the shorter side,
  // forming the landscape split. For example, a 375 by 812 screen puts it at x 406, 375 points
  // tall. updateViewsFrame shows it only in landscape.
  Size s = Screen::main().portraitSize();
  double longer = std::max(s.width, s.height), shorter = std::min(s.width, s.height);
  horizontalSeparatorView = std::make_shared<View>(Rect(longer / 2, 0, 1, shorter));
  horizontalSeparatorView->setBackgroundColor(hex("#DDDDDD"));
  view()->addSubview(horizontalSeparatorView);
}

void Self::initGiftViews() {
  giftHeaderView = std::make_shared<View>(Rect(0, 0, 320, kHeaderHeight));
  giftView->addSubview(giftHeaderView);
  initHeaderView(*giftHeaderView);
  // Index 0 is the title label; the rank button sits 8 points to its right.
  View* title = giftHeaderView->subviews()[0].get();
  rankButton = headerButton("本场排行", 12, "#999999");
  rankButton->sizeToFit();
  rankButton->setFrame(Rect(title->frame().maxX() + 8, 0, rankButton->frame().width(), rankButton->frame().height()));
  centreY(*rankButton, kHeaderHeight);
  std::weak_ptr<ViewController> weak = weak_from_this();
  rankButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->rankButtonClicked();
  });
  giftHeaderView->addSubview(rankButton);

  giftContentView = std::make_shared<zvGiftView>(Rect{});
  giftContentView->ownerViewController = weak_from_this();
  giftView->addSubview(giftContentView);
  initTableViewStyle(*giftContentView->tableView);
  giftContentView->separatorInset = {0, 9, 0, 9};
  // The great-gift list lies over the top of the gift list, and updateGiftViews gives it the
  // height of its content.
  greatGiftContentView = std::make_shared<zvGreatGiftView>(Rect{});
  giftView->addSubview(greatGiftContentView);
  initTableViewStyle(*greatGiftContentView->tableView);
  greatGiftContentView->separatorInset = {0, 9, 0, 9};
}

void Self::initTableViewStyle(TableView& table) {
  table.setBackgroundColor(Color::white());
  table.separatorColor = hex("#DDDDDD");
}

// ---- layout ----

void Self::updateViewsFrame() {
  const double W = view()->bounds().width(), H = view()->bounds().height();
  const Orientation o = Application::shared().statusBarOrientation();
  const double header = kHeaderHeight;
  // Portrait stacks chat (height c) above gifts (height g), and an open pane takes all that a
  // folded pane leaves beyond its header. With H 600 and a 40-point header: both open gives 300
  // and 300, gifts folded gives 560 and 40, chat folded gives 40 and 560, and both folded gives 40
  // and 40.
  if (o == Orientation::Portrait || o == Orientation::PortraitUpsideDown) {
    horizontalSeparatorView->setHidden(true);
    double c = H / 2, g = H - H / 2;
    if (!isDanmakuViewFolded && isGiftViewFolded) {
      c = H - header;
      g = header;
    } else if (isDanmakuViewFolded && !isGiftViewFolded) {
      c = header;
      g = H - header;
    } else if (isDanmakuViewFolded && isGiftViewFolded) {
      c = g = header;
    }
    danmakuView->setFrame(Rect(0, 0, W, c));
    giftView->setFrame(Rect(0, c, W, g));
  } else {
    horizontalSeparatorView->setHidden(false);
    // Landscape gives each pane half the width, and a folded pane shrinks to its header height.
    danmakuView->setFrame(Rect(0, 0, W / 2, isDanmakuViewFolded ? header : H));
    giftView->setFrame(Rect(W / 2, 0, W / 2, isGiftViewFolded ? header : H));
  }
  danmakuContentView->setHidden(isDanmakuViewFolded);
  giftContentView->setHidden(isGiftViewFolded);
  updateDanmakuViews();
  updateGiftViews();
}

void Self::updateDanmakuViews() {
  Rect area = danmakuView->bounds();
  danmakuHeaderView->setFrame(Rect(0, 0, area.width(), kHeaderHeight));
  danmakuContentView->setFrame(Rect(0, kHeaderHeight, area.width(), area.height() - kHeaderHeight));
  // The audience text and its icon stand left of the auto-scroll button.
  audienceLabel->sizeToFit();
  Rect a = autoScrollingDanmakuButton->frame();
  Rect l = audienceLabel->frame();
  // The label sits 18 points left of the auto-scroll button, and the icon 6 points left of the
  // label, both centred in the header.
  audienceLabel->setFrame(Rect(a.x() - 18 - l.width(), (kHeaderHeight - l.height()) / 2, l.width(), l.height()));
  Size s = popularityIconView_->sizeThatFits({});
  popularityIconView_->setFrame(
      Rect(audienceLabel->frame().x() - 6 - s.width, (kHeaderHeight - s.height) / 2, s.width, s.height));
  // While auto-scrolling with messages present, the table is laid out first, so
  // scrollToTableBottom works from its new size.
  if (!danmakuContentView->arrayChat.empty() && danmakuContentView->isAutoScrolling) {
    danmakuContentView->tableView->layoutIfNeeded();
    danmakuContentView->scrollToTableBottom();
  }
}

void Self::updateGiftViews() {
  Rect area = giftView->bounds();
  giftHeaderView->setFrame(Rect(0, 0, area.width(), kHeaderHeight));
  giftContentView->setFrame(Rect(0, kHeaderHeight, area.width(), area.height() - kHeaderHeight));
  // The great-gift list is as tall as its content, so it covers only as many top rows of the gift
  // list as it has.
  greatGiftContentView->setFrame(
      Rect(0, kHeaderHeight, area.width(), greatGiftContentView->tableView->contentSize().height));
}

// ---- actions ----

void Self::toolbarButtonHighlighted(Button& sender) { sender.setBorderColor(hex("#EDB8B6")); }

void Self::toolbarButtonClicked(Button& sender) {
  sender.setBorderColor(Color::white());
  if (&sender == alertWhenReceiveingGiftButton.get()) {
    click("l_danmu_notifypresent");
    // Selected means the alert is off, so the chat view gets the inverse of the new state.
    sender.setSelected(!sender.isSelected());
    danmakuContentView->setIsAlertWhenReceiveingGift(!sender.isSelected());
  } else if (&sender == gotoDanmakuSettingViewButton.get()) {
    click("l_danmu_set");
    // The settings screen is wrapped in a navigation controller so it can push its detail pickers
    // and dismiss through that controller.
    presentViewController(zvNavigationViewController::make(std::make_shared<zvDanmakuAssistantSettingViewController>()),
                          true);
  }
}

void Self::rankButtonClicked() {
  click("l_danmu_rank");
  auto* nav = navigationController();
  if (!nav) return;
  // The hub pushes the presents page onto this very stack: walk a copy, and ask one hub only.
  const auto stack = nav->viewControllers();
  // The first controller that both reports the live assistant kind and is a ZVLiveAssistantHub
  // gets toPresent; if none matches, nothing happens.
  for (const auto& vc : stack)
    if (vc->isKindOf("zvLiveAssistantViewController"))
      if (auto* hub = dynamic_cast<ZVLiveAssistantHub*>(vc.get())) {
        hub->toPresent();
        return;
      }
}

void Self::foldButtonClicked(Button& sender) {
  if (sender.tag() == kChatFoldTag) {
    click("l_danmu_folddanmu");
    isDanmakuViewFolded = !isDanmakuViewFolded;
    // While the pane is folded, the selected state shows the expand title; the relayout below then
    // resizes both panes.
    sender.setSelected(isDanmakuViewFolded);
  } else {
    click("l_danmu_foldpresent");
    isGiftViewFolded = !isGiftViewFolded;
    sender.setSelected(isGiftViewFolded);
  }
  updateViewsFrame();
}

void Self::autoScrollingDanmakuButtonClicked() {
  click("l_danmu_autoscroll");
  danmakuContentView->isAutoScrolling = !danmakuContentView->isAutoScrolling;
  autoScrollingDanmakuButton->setSelected(danmakuContentView->isAutoScrolling);
}

// ---- what the chat pane passes on ----

void Self::setPersonNum(const std::string& text, int64_t) {
  // The label is resized and placed by the next layout pass, through updateDanmakuViews.
  audienceLabel->setText(text);
  view()->setNeedsLayout();
}

// Shows the clock at once, then refreshes it every kShowTimeTickSeconds. Any earlier timer is
// invalidated first, so repeated starts leave only one timer, and the timer block holds the
// controller weakly.
void Self::startShowingShowTime(const ZVNumber& start) {
  showTime = start;
  updateShowTime();
  showTimeTimer.invalidate();
  std::weak_ptr<ViewController> weak = weak_from_this();
  showTimeTimer = platform::dispatch::RunLoop::main().scheduleTimer(
      std::chrono::duration<double>(kShowTimeTickSeconds), true, shared_from_this(), [weak] {
        if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->updateShowTime();
      });
}

void Self::endShowingShowTime() {
  // showTime is cleared only when a timer was running; the label reads 00:00 either way.
  if (showTimeTimer.isValid()) {
    showTimeTimer.invalidate();
    showTime.reset();
  }
  updateShowTimeLabelWithTextInMainThread("00:00");
}

// A closed room stops the clock.
void Self::danmuNoticationCloseRoom(int64_t, const std::string&) { endShowingShowTime(); }

// ---- clock ----

std::string Self::textForShowTimeNumber(const ZVNumber& start) {
  // The divisions treat the difference as seconds: h is whole hours, r the seconds left within the
  // hour, and m its minutes. For example, 3725 seconds gives h 1, r 125, m 2 and "01:02".
  // Zero-padding applies to hours up to 9, and to r up to 599, which means minutes up to 9; hours
  // past 99 print in full.
  const double elapsed = platform::dispatch::wallNow() - start.doubleValue();
  // A start in the future (clocks apart) would give negative hours and minutes.
  if (elapsed < 0) return "00:00";
  const int h = static_cast<int>(std::trunc(elapsed / 3600));
  const int r = static_cast<int>(std::trunc(elapsed - h * 3600.0));
  const int m = r / 60;
  char text[32];
  std::snprintf(text, sizeof text, h <= 9 ? "0%d" : "%d", h);
  std::string out = text;
  std::snprintf(text, sizeof text, r <= 599 ? ":0%d" : ":%d", m);
  return out + text;
}

void Self::updateShowTime() {
  // Nothing is shown while no start is set.
  if (showTime) updateShowTimeLabelWithTextInMainThread(textForShowTimeNumber(*showTime));
}

void Self::updateShowTimeLabelWithTextInMainThread(const std::string& text) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The label change is posted to the main queue whatever thread calls this, with the controller
  // held weakly.
  ZVDispatchQueue::executeOnMainQueue([weak, text] {
    if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->updateShowTimeLabelWithText(text);
  });
}

void Self::updateShowTimeLabelWithText(const std::string& text) {
  // An unchanged text skips the resize and the bar relayout that every tick would otherwise cause.
  if (showTimeLabel->text() == text) return;
  showTimeLabel->setText(text);
  showTimeLabel->sizeToFit();
  // The bar item takes the label's new width, and the navigation bar lays out again to fit it.
  showTimeBarButtonItem->width = showTimeLabel->frame().width();
  if (auto* nav = navigationController()) nav->navigationBar()->setNeedsLayout();
}

// ---- landscape tip ----

void Self::initTimer() {
  // Once initTipView has set this preference, no observer or timer is made, so a tip once shown is
  // never scheduled again.
  if (ZVPreferences::boolForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip)) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::NotificationCenter::defaultCenter().addObserver(
      std::static_pointer_cast<ViewController>(shared_from_this()), kDeviceOrientationDidChangeNotification,
      [weak](const platform::Notification&) {
        if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->deviceOrientationDidChange();
      });
  // The timer first fires on a global queue after kLandscapeTipDelaySeconds and repeats at that
  // interval. Each fire hops to the main queue before calling timerEvent.
  landscapeTipGCDTimer = std::make_shared<GCDTimer>(*ZVDispatchQueue::globalQueue());
  landscapeTipGCDTimer->eventTimeIntervalWithSecsDelaySecs(
      [weak] {
        ZVDispatchQueue::executeOnMainQueue([weak] {
          if (auto s = std::static_pointer_cast<Self>(weak.lock())) s->timerEvent();
        });
      },
      static_cast<float>(kLandscapeTipDelaySeconds), static_cast<float>(kLandscapeTipDelaySeconds));
  landscapeTipGCDTimer->start();
}

void Self::timerEvent() {
  // A fire already on its way when the timer was cancelled shows nothing.
  if (!landscapeTipGCDTimer) return;
  // Releasing the timer first stops further repeats, so the tip view is added once.
  releaseTimer();
  initTipView();
}

void Self::releaseTimer() {
  // Resetting the pointer is what makes a late fire stop at timerEvent's check.
  if (landscapeTipGCDTimer) landscapeTipGCDTimer->destroy();
  landscapeTipGCDTimer.reset();
}

void Self::initTipView() {
  // The preference is recorded only when the tip shows. Turning to landscape first cancels the tip
  // without recording it, so the tip is scheduled again on the next load.
  ZVPreferences::setBool(true, ZVPreferenceKeys::kDanmakuViewLandscapeTip);
  tipView = zvDanmakuLandscapeTipView::loadFromNib();
  // The tip fills the view and follows its size through rotation.
  tipView->setFrame(view()->bounds());
  tipView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  view()->addSubview(tipView);
}

void Self::deviceOrientationDidChange() {
  Orientation o = Device::current().orientation();
  // Only landscape counts. The timer and the observer are removed, and a tip already on screen is
  // taken away.
  if (o != Orientation::LandscapeLeft && o != Orientation::LandscapeRight) return;
  releaseTimer();
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this),
                                                               kDeviceOrientationDidChangeNotification);
  if (tipView) {
    tipView->removeFromSuperview();
    tipView.reset();
  }
}
