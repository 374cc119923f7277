/*
 * Builds the live screen the tests drive and the fixture around it. LiveTestScreen lays out its
 * own preview, controls, chat area and buttons, hands each to the base controller's fields, and
 * keeps an attached start-live reminder in step with the stream's state and the screen's lifetime.
 * LiveFixture installs a fake WiFi probe and starts the simulated peers before each test, shows
 * each screen in a fresh navigation controller over one root, and tears down in the reverse order.
 * Its helpers turn the main run loop until a condition holds and read what the streamer sees and
 * what the peers received.
 */
#include "tests/live/live_fixture.h"

#include <algorithm>

#include "danmaku/core/danmu_manager.h"
#include "engine/capture/ag_preview_host_view.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/screen_registry.h"
#include "live/live_screens.h"
#include "platform/ui/navigation_controller.h"

namespace livetest {

using namespace platform::ui;

// The base loadView runs first; every view made here is then assigned to a base-class field
// (previewView, controlView, danmuView and the rest), which is how the base controller finds them.
void LiveTestScreen::loadView() {
  zvRecordViewController::loadView();
  auto* root = view();
  const Rect b = root->bounds();
  preview = std::make_shared<View>(b);
  preview->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  // The preview is added before the controls, so the controls draw over it; both follow the root's
  // size.
  root->addSubview(preview);
  previewView = preview;

  controls = std::make_shared<View>(b);
  controls->setBackgroundColor(Color::clear());
  controls->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  root->addSubview(controls);
  controlView = controls;

  // The chat area reaches up to y 100 while expanded and keeps 200 points of height folded.
  area = std::make_shared<View>(Rect(0, 100, b.width() * 0.7, b.height() - 160));
  area->setBackgroundColor(Color::clear());
  controls->addSubview(area);
  danmuView = area;
  using A = LayoutAttribute;
  // With bounds 800 high, top 100 and bottom 740 give the area 640 points, so the fixed 200-point
  // height, at the lower priority, is the one that gives way; the high-priority top can in turn
  // yield when the area is folded.
  auto top = LayoutConstraint::equal(area, A::Top, controls, 100);
  top->setPriority(layout_priority::kDefaultHigh);
  auto height = LayoutConstraint::fixed(area, A::Height, 200);
  height->setPriority(layout_priority::kDefaultLow);
  controls->addConstraints({LayoutConstraint::equal(area, A::Left, controls, 0),
                            LayoutConstraint::fixed(area, A::Width, b.width() * 0.7), top, height,
                            LayoutConstraint::equal(area, A::Bottom, controls, -60)});
  // Only the top and height constraints go to the base class's fields; the left, width and bottom
  // ones are held only by the controls view.
  chatViewTopContraint = top;
  chatViewHeightContraint = height;
  chat = std::make_shared<ZVChatView>(Rect(0, 0, area->bounds().width(), area->bounds().height()));
  chat->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  area->addSubview(chat);
  chatView = chat;

  // shared_from_this needs the screen to be owned by a shared_ptr already, which present and the
  // screen registry provide.
  auto self = std::static_pointer_cast<LiveTestScreen>(shared_from_this());
  // Each button is added to the controls view with a white title on a 40% black background;
  // callers overwrite what they need.
  auto button = [&](Rect frame, const std::string& title) {
    auto b = Button::make(frame);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBackgroundColor(Color(0, 0, 0, 0.4));
    controls->addSubview(b);
    return b;
  };
  back = button(Rect(10, 24, 44, 32), "返回");
  back->addTarget<LiveTestScreen>(self, TouchUpInside, [](LiveTestScreen& s, Control& c) { s.backClick(&c); });
  btnBack = back;
  // The picture is the button, as on the camera screens.
  live = button(Rect(b.width() - 110, b.height() - 52, 100, 40), "");
  live->setBackgroundColor(Color::clear());
  live->setBackgroundImage(Image::named("开始直播"));
  live->addTarget<LiveTestScreen>(self, TouchUpInside, [](LiveTestScreen& s, Control& c) { s.liveClick(&c); });
  btnLive = live;
  danmu = button(Rect(10, b.height() - 52, 44, 40), "");
  danmu->setBackgroundImage(Image::named("弹幕"));
  danmu->addTarget<LiveTestScreen>(self, TouchUpInside, [](LiveTestScreen& s, Control& c) { s.danmuClose(&c); });
  danmuBtn = danmu;
  expand = button(Rect(64, b.height() - 52, 90, 40), "收起弹幕");
  expand->addTarget<LiveTestScreen>(self, TouchUpInside, [](LiveTestScreen& s, Control& c) { s.danmuExpand(&c); });
  expandDanmuBtn = expand;
  expandImage = std::make_shared<ImageView>(Image::named("收起"));
  expandImage->setFrame(Rect(160, b.height() - 46, 28, 28));
  controls->addSubview(expandImage);
  expandBgImage = expandImage;

  // Hidden here, and not given an action until viewDidLoad, where it becomes the reminder's
  // btnNotice and its tap goes to the reminder.
  notice = button(Rect(b.width() - 110, 60, 100, 32), "开播提醒");
  notice->setHidden(true);

  speed = std::make_shared<Label>(Rect(b.width() - 110, 28, 100, 20));
  speed->setTextColor(Color::white());
  controls->addSubview(speed);
  labSpeed = speed;
  audience = std::make_shared<Label>(Rect(64, 28, 100, 20));
  audience->setTextColor(Color::white());
  controls->addSubview(audience);
  personNumLab = audience;
}

// Runs after loadView, so the notice button already exists; the reminder holds the screen and
// answers its alerts through it as the alert delegate.
void LiveTestScreen::viewDidLoad() {
  zvRecordViewController::viewDidLoad();
  auto self = std::static_pointer_cast<LiveTestScreen>(shared_from_this());
  reminder = std::make_shared<ZVStartLiveReminder>(self);
  reminder->btnNotice = notice;
  reminder->alertDelegate = std::static_pointer_cast<ui::AlertViewDelegate>(self);
  notice->addTarget<LiveTestScreen>(self, TouchUpInside,
                                    [](LiveTestScreen& s, Control& c) { s.reminder->onNoticeBtnClick(&c); });
}

// The base class handles the change first; a connection starts the reminder's delayed adjust, and
// a disconnection or error withdraws the reminder.
void LiveTestScreen::streamStateDidChange(unsigned long state, int32_t info, bool keep,
                                          const std::optional<std::string>& content) {
  zvRecordViewController::streamStateDidChange(state, info, keep, content);
  if (state == KRStreamStateConnected) reminder->startDelayAdjust();
  if (state == KRStreamStateDisconnected || state == KRStreamStateError) reminder->withdraw();
}

// Ending the recorder's timer also drops any pending delayed adjust of the reminder.
void LiveTestScreen::endCountRecorderTime() {
  zvRecordViewController::endCountRecorderTime();
  reminder->cancelDelayAdjust();
}

// Leaving the screen cancels the reminder's delayed adjust as well, after the base class's own
// handling.
void LiveTestScreen::viewWillDisappear(bool animated) {
  zvRecordViewController::viewWillDisappear(animated);
  reminder->cancelDelayAdjust();
}

// The probe is set before the peers start and before any screen exists; a failed peer start ends
// SetUp at the assertion, leaving the rest undone.
void LiveFixture::SetUp() {
  probe = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
  platform::net::Reachability::setProbe(probe);
  std::string error;
  ASSERT_TRUE(peers.start(&error)) << error;
  ZVDanmuManager::resetForTests();
  ZVClickLog::initClickDataWhenAppDidFinishLaunching();
  platform::services::PhotoLibrary::shared().resetForTests();
  root = std::make_shared<ZVBaseViewController>();
  h.show(root);
}

// Recorders on every screen in the navigation stack are disconnected before the broadcast is
// released and the toasts and alerts go.
void LiveFixture::TearDown() {
  ZVDanmuManager::sharedInstance()->stop();
  if (nav) {
    for (auto& vc : nav->viewControllers())
      if (auto screen = std::dynamic_pointer_cast<BaseRecordViewController>(vc))
        if (screen->zvRecorderManager) screen->zvRecorderManager->disconnect();
  }
  // A broadcast a failed test left under way ends with it.
  BaseRecordViewController::releaseBroadcastInProgress();
  ZVToast::dismissAllForTests();
  AlertView::dismissAllForTests();
  nav.reset();
  root.reset();
  // A zero-length turn of the main loop runs work queued by the releases above before the danmaku
  // manager is reset and the peers stop.
  platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
  ZVDanmuManager::resetForTests();
  peers.stop();
  platform::net::Reachability::setProbe(nullptr);
  platform::services::PhotoLibrary::shared().resetForTests();
}

// The video parameters and portrait flag are set before the caller's hook, so the hook may
// override either; the hook runs before the view loads.
std::shared_ptr<LiveTestScreen> LiveFixture::present(const std::function<void(LiveTestScreen&)>& set) {
  auto screen = std::make_shared<LiveTestScreen>();
  // Small pictures keep the encoder cheap under the sanitizers.
  screen->mZvVideoParam = ZVVideoParam::make(300, 240, 320, 15, 1.0f);
  screen->setIsPortrait(true);
  if (set) set(*screen);
  showInNavigation(screen);
  return screen;
}

// Null when the registry does not produce a BaseRecordViewController under that name; without a
// parameter the picture defaults to 320 by 180 at 15 frames.
std::shared_ptr<BaseRecordViewController> LiveFixture::presentLandscape(std::shared_ptr<ZVVideoParam> param) {
  registerLiveScreens();
  // No first-use tips over the controls.
  ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);
  auto screen = std::dynamic_pointer_cast<BaseRecordViewController>(
      ZVScreenRegistry::shared().make("zvLandscapeRecordViewController"));
  if (!screen) return nullptr;
  screen->mZvVideoParam = param ? std::move(param) : ZVVideoParam::make(300, 320, 180, 15, 1.0f);
  showInNavigation(screen);
  return screen;
}

// A previously presented navigation controller is dismissed first, so each present replaces the
// earlier screen and nav always names the current one for TearDown.
void LiveFixture::showInNavigation(const std::shared_ptr<BaseRecordViewController>& screen) {
  if (root->presentedViewController()) {
    root->dismissViewController(false);
    h.settle();
  }
  nav = zvNavigationViewController::make(screen);
  root->presentViewController(nav, false);
  h.settle();
}

bool LiveFixture::waitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
  auto& loop = platform::dispatch::RunLoop::main();
  const auto realEnd = std::chrono::steady_clock::now() + bound;
  // The run loop waits for work in flight only so long (its own bound in real time) before it
  // moves the clock on, so the virtual bound may pass while a peer's answer is still on its way
  // on a loaded machine. The wait then goes on with the clock held until the bound has passed in
  // real time as well: answers and engine reports still come in, and no further timer fires.
  bool ok = loop.runUntil(done, bound);
  while (!ok && std::chrono::steady_clock::now() < realEnd) ok = loop.runUntil(done, std::chrono::milliseconds(0));
  // The harness settles whether or not the condition held, so the caller's next check comes after
  // it.
  h.settle();
  return ok;
}

// Live means connected, the start time recorded, and no progress spinner left on the screen's
// view.
bool LiveFixture::isLive(LiveTestScreen& screen) const {
  return screen.streamState == KRStreamStateConnected && screen.timeStartRecorder != 0 && !hudUp(screen);
}

// False at once when the live button cannot be tapped.
bool LiveFixture::goLive(LiveTestScreen& screen) {
  if (!h.tap(screen.live.get())) return false;
  // The engine's start (a GL context, the encoders, the push's connect) under the sanitizers on a
  // loaded machine, behind the teardown of a broadcast just ended: a minute bounds it.
  return waitFor([&] { return isLive(screen); }, std::chrono::seconds(60));
}

// The count before the stop lets a screen that already shows a summary be stopped again: with one
// before, the wait is for two. False when the tap or the 关闭 button fails; the toast wait's result
// is ignored.
bool LiveFixture::stopByButton(LiveTestScreen& screen) {
  const int before = summaries(screen);
  // The camera screens' success toast covers the screen for its 1.5 s.
  waitFor([&] { return toastText(*screen.view()).empty(); });
  if (!h.tap(screen.live.get())) return false;
  if (!h.pressAlertButton("关闭")) return false;
  return waitFor([&] { return summaries(screen) > before; });
}

// False when the screen has no preview host view; otherwise more than five frames must have been
// drawn.
bool LiveFixture::waitForPicture(BaseRecordViewController& screen) {
  auto* host = dynamic_cast<AGPreviewHostView*>(screen.view()->findKindOf("AGPreviewHostView"));
  return host && waitFor([host] { return host->glView()->framesDrawn() > 5; });
}

// Empty when no failure HUD is found by its tag.
std::string LiveFixture::toastText(View& view) {
  // Said over the view, or in front on its window when something covered the view then.
  View* in = view.window() ? static_cast<View*>(view.window()) : &view;
  if (auto* hud = dynamic_cast<zv::ProgressHud*>(in->viewWithTag(zv::kFailureHudTag))) return hud->detailsText();
  return "";
}

// A screen whose view is not loaded reads as having no spinner.
bool LiveFixture::hudUp(LiveTestScreen& screen) const {
  return screen.isViewLoaded() && screen.view()->viewWithTag(zv::kProgressSpinnerTag) != nullptr;
}

std::string LiveFixture::lastParam(const std::string& action, const std::string& key) const {
  auto all = peers.api().requestsFor(action);
  return all.empty() ? std::string("<none>") : all.back().param(key);
}

// An index past the requests made reads as false rather than failing.
bool LiveFixture::sentParam(const std::string& action, size_t index, const std::string& key) const {
  auto all = peers.api().requestsFor(action);
  return index < all.size() && all[index].has(key);
}

int LiveFixture::danmakuLogins() const {
  return peers.danmaku().loggedInClients(sim::DanmakuLink::Main);
}

// Exactly one login on the server and the manager's own flag must agree; two server logins read as
// false.
bool LiveFixture::danmakuLoggedIn() const {
  return danmakuLogins() == 1 && ZVDanmuManager::sharedInstance()->isLoggedIn();
}

std::string LiveFixture::danmakuLog() const {
  std::string out = "server logins " + std::to_string(danmakuLogins()) + ", manager logged in " +
                    (ZVDanmuManager::sharedInstance()->isLoggedIn() ? "yes" : "no");
  // Keeps only the log lines that mention the chat server or rooms, or that begin with "dan".
  for (const auto& line : peers.logLines())
    if (line.find("Danmu") != std::string::npos || line.find("danma") != std::string::npos ||
        line.find("room") != std::string::npos || line.find("dan") == 0)
      out += "\n  " + line;
  return out;
}

std::string LiveFixture::pushLog() const {
  std::string out;
  for (const auto& line : peers.logLines())
    if (line.find("push") != std::string::npos || line.find("stall") != std::string::npos ||
        line.find("start") != std::string::npos)
      out += line + "\n";
  return out;
}

// Counts direct subviews of either summary kind, so landscape and portrait end views both count.
int LiveFixture::summaries(BaseRecordViewController& screen) {
  int n = 0;
  for (const auto& sub : screen.view()->subviews())
    n += sub->isKindOf("RecorderEndCountView") || sub->isKindOf("ZVPortraitPlayEndView") ? 1 : 0;
  return n;
}

platform::Json LiveFixture::clickRecords() {
  platform::Json q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
  // A stored value that is not an array reads as no records.
  return q.is_array() ? q : platform::Json::array();
}

// Collects every log line, stored click record and uploaded click batch in which the stream name
// appears.
std::vector<std::string> LiveFixture::leaks() const {
  std::vector<std::string> out;
  const std::string& key = peers.streamName();
  for (const auto& line : peers.logLines())
    if (line.find(key) != std::string::npos) out.push_back("log: " + line);
  for (const auto& record : clickRecords())
    if (record.dump().find(key) != std::string::npos) out.push_back("click: " + record.dump());
  for (const auto& batch : peers.api().clickBatches())
    if (batch.dump().find(key) != std::string::npos) out.push_back("upload: " + batch.dump());
  return out;
}

}  // namespace livetest
