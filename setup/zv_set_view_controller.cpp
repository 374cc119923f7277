/*
 * Builds and drives the streamer's set-up home. viewDidLoad styles the outlets, picks the
 * recommended parameters from the network state, asks for the room, builds the camera and
 * screen-shot panels from nibs and loads the stored video parameters into the three selector
 * buttons. The panels' buttons route to the mode, orientation, record and notification handlers,
 * which flip member flags and then call setupViewsForVideoParam to redraw those buttons. The
 * picker popup is built lazily and held only weakly; its rows come from the rowTitles_ snapshot
 * taken on open, and selectConfirm writes the chosen row to preferences and to the current
 * parameter. liveStart hands that parameter and the camera flags to a screen made from the
 * registry, and signOut clears the session and pops the navigation stack.
 */
#include "setup/zv_set_view_controller.h"

#include <algorithm>
#include <cstdio>

#include "engine/capture/kr_capture_manager.h"
#include "engine/recorder/recorder_utils.h"
#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/api/network_monitor.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "live/base_record_view_controller.h"
#include "platform/base/log.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/attributed_text.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "setup/setup_request.h"
#include "platform/ui/pattern_color.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"
#include "setup/zv_apply_room_info_view_controller.h"
#include "setup/zv_live_assistant_view_controller.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Bitrate, frame rate and portrait bitrate are stored as decimal strings, width and height as
// numbers and the scale as a double, matching what initSelectBtn and selectConfirm write.
constexpr const char* kBpsKey = "select_video_bps";
constexpr const char* kWidthKey = "select_video_w";
constexpr const char* kHeightKey = "select_video_h";
constexpr const char* kFpsKey = "select_video_fps";
constexpr const char* kScaleKey = "SCREEN_VIDEO_RATE";
constexpr const char* kPortraitBpsKey = "select_video_bps_portrait_camera";
// Only the presence of this key is checked: once set, the guide overlay is never built again.
constexpr const char* kGuideKey = "SetViewControllerIn";
// Appended to a picker row whose value equals the recommended parameter, so "1200" becomes
// "1200(推荐)".
constexpr const char* kRecommended = "(推荐)";

Color hex(const char* text) { return zv::colorWithHexString(text); }

// A key counts as stored whenever its value is not null, whatever type that value has.
bool stored(const char* key) { return !ZVPreferences::objectForKey(key).is_null(); }
std::string storedText(const char* key) { return platform::stringValue(ZVPreferences::objectForKey(key)); }
int storedInt(const char* key) { return static_cast<int>(platform::intValue(ZVPreferences::objectForKey(key))); }
// Turns preset and stored strings such as "25" into integers so they can be compared with, or
// written into, the integer fields of a video parameter.
int toInt(const std::string& text) { return static_cast<int>(platform::intValue(std::string_view(text))); }

std::string decimal(int64_t n) { return std::to_string(n); }

}  // namespace

// The function-local static is built on the first call; because a reference is returned, assigning
// to it changes the source that every later writeFreeSpaceLine reads.
std::function<int64_t()>& zvSetViewController::freeDiskSizeSource() {
  static std::function<int64_t()> source = [] { return x_utils_getFreeDiskSize(); };
  return source;
}

std::string zvSetViewController::diskSizeText(int64_t freeBytes) {
  // A size that cannot be read would otherwise show as an enormous unsigned count.
  if (freeBytes < 0) return "未知";
  // Any non-negative count, zero included, goes to the recorder kit's formatter unchanged.
  return KRRecorderKitInfo::fileSizeToString(static_cast<uint64_t>(freeBytes));
}

// Created on the first call and reused afterwards; viewDidAppear is its only caller here.
std::shared_ptr<ZVPersonCenterDataController> zvSetViewController::dataController() {
  if (!dataController_) dataController_ = ZVPersonCenterDataController::make();
  return dataController_;
}

// ---- loading ----

void zvSetViewController::viewDidLoad() {
  // The defaults of the pickers and the guide's mark, stored as the screen is built: one write.
  platform::PreferencesStore::Batch screenWrites(platform::PreferencesStore::standard());
  ZVBaseViewController::viewDidLoad();
  showNavigationBar = false;
  roomTitleBgBtn->setBackgroundColor(hex("#be4741"));
  roomTitleBgBtn->setCornerRadius(4);
  roomTitleBgBtn->setClipsToBounds(true);
  cameraLiveLine->setBackgroundColor(hex("#b04741"));
  liveStartBtn->setCornerRadius(6);
  liveStartBtn->setClipsToBounds(true);
  liveStartBtn->setBackgroundColor(hex("#00aaee"));
  liveAssistantButton->setImage(Image::named("直播助手pressed"), control_state::Highlighted);

  // Order matters: initCameraView must build both panels and initSelectBtn must set both video
  // parameters before the simulated taps below, which show and hide the panels and dereference
  // currentVideoParam and currentPortraitVideoParam.
  initBestParam();
  loadRoomInfo();
  initView();
  initCameraView();
  initSelectBtn();
  // Simulated taps set the starting state: camera tab selected, both panels in landscape, and
  // allDanmuBtn checked. Because notyBtnClick also writes its tag to preferences, every load
  // resets that stored choice.
  cameraBtnClick(cameraLiveBtn.get());
  portraitBtnClick(cameraLiveView->landscapeBtn.get());
  portraitBtnClick(screenShotView->landscapeBtn.get());
  notyBtnClick(screenShotView->allDanmuBtn.get());
  // initGuideView runs last, after every other subview has been added, so the guide lies on top of
  // the whole screen.
  if (!stored(kGuideKey)) {
    initGuideView();
    ZVPreferences::setObject(Json("in"), kGuideKey);
  }
}

void zvSetViewController::initView() {
  upBgv->setBackgroundColor(hex("#DA5851"));
  userIgv->setCornerRadius(34);
  userIgv->setBorderWidth(2);
  userIgv->setBorderColor(hex("#f7dad9"));
  userIgv->setClipsToBounds(true);
  // The three caption labels under the selector buttons share one grey.
  for (auto* label : {bpsLab.get(), sizeLab.get(), fpsLab.get()}) label->setTextColor(hex("#999999"));
  line->setBackgroundColor(hex("#666666"));
  line2->setBackgroundColor(hex("#666666"));
  downBgv->setBackgroundColor(patternColor(Image::named("直播底图")));
  middleView->setBackgroundColor(Color::clear());
  middleHeaderView->setBackgroundColor(Color::clear());
  middleContainerView->setBackgroundColor(Color(0, 0, 0, 0.3));
  bottomView->setBackgroundColor(Color(0, 0, 0, 0.3));
  for (auto* tab : {cameraLiveBtn.get(), screenShotBtn.get()}) {
    tab->setBackgroundImage(Image::named("点击"), control_state::Selected);
    tab->setTitleColor(hex("#ffffff"), control_state::Selected);
    // Both tabs start hidden; viewDidLoad still selects the camera tab through cameraBtnClick, so
    // the rest of the screen follows camera mode.
    tab->setHidden(true);
  }
  cameraLiveLine->setHidden(true);
  loadAvatar();
}

// Runs from initView and again from each viewWillAppear, so a changed avatar shows when the user
// comes back; with no user, no avatar or a non-remote URL it leaves the image as it is.
void zvSetViewController::loadAvatar() {
  auto user = ZVSessionStore::sharedInstance().userModel();
  if (!user || !user->avatar) return;
  const std::string url = platform::stringValue(platform::member(*user->avatar, "middle"));
  if (RemoteImageLoader::isRemoteURL(url)) RemoteImageLoader::shared().loadInto(userIgv, url, userIgv->image());
}

void zvSetViewController::initCameraView() {
  using Self = zvSetViewController;
  auto self = selfAs<Self>();
  // Binds a button's touch-up event to a member handler. The member pointer is captured by value,
  // and the control is cast back to Button, which holds because only buttons are wired here.
  auto wire = [&](Button& button, void (Self::*action)(Button*)) {
    button.addTarget<Self>(self, TouchUpInside, [action](Self& s, Control& c) { (s.*action)(static_cast<Button*>(&c)); });
  };
  const Rect container = middleContainerView->bounds();
  // Each panel starts with the container's current bounds and is then pinned to its edges, so it
  // follows later changes to the container's height.
  cameraLiveView = loadFromNib<cameraSelectView>(container);
  cameraLiveView->setBackgroundColor(Color::clear());
  cameraLiveView->setClipsToBounds(true);
  middleContainerView->addSubview(cameraLiveView);
  pinEdges(cameraLiveView, middleContainerView);
  wire(*cameraLiveView->recordBtn, &Self::recordBtnClick);
  // Portrait and landscape share one handler, which tells them apart by comparing pointers.
  wire(*cameraLiveView->portraitBtn, &Self::portraitBtnClick);
  wire(*cameraLiveView->landscapeBtn, &Self::portraitBtnClick);

  screenShotView = loadFromNib<ScreenShotSelectView>(container);
  screenShotView->setBackgroundColor(Color::clear());
  screenShotView->setClipsToBounds(true);
  middleContainerView->addSubview(screenShotView);
  pinEdges(screenShotView, middleContainerView);
  wire(*screenShotView->shotRecordBtn, &Self::recordBtnClick);
  for (auto* mode : {screenShotView->allDanmuBtn.get(), screenShotView->presentBtn.get(), screenShotView->noDanmuBtn.get()})
    wire(*mode, &Self::notyBtnClick);
  wire(*screenShotView->portraitBtn, &Self::portraitBtnClick);
  wire(*screenShotView->landscapeBtn, &Self::portraitBtnClick);
  // Called after both panels exist, so the free-space text reaches lab1 and lab2.
  writeFreeSpaceLine();
  // Both panels stay hidden until cameraBtnClick shows one of them.
  cameraLiveView->setHidden(true);
  screenShotView->setHidden(true);
}

void zvSetViewController::writeFreeSpaceLine() {
  // Read again on every call, so each viewWillAppear shows the current free space; -1 gives "未知".
  diskSize = diskSizeText(freeDiskSizeSource()());
  // Without the camera panel the line falls back to a 12-point system font; each panel is
  // null-checked, so the method is safe to call before initCameraView.
  const Font font = cameraLiveView ? cameraLiveView->lab1->font() : Font::system(12);
  AttributedText text;
  text.appendText("直播时，开启录像（手机当前剩余空间:", font, Color::white());
  text.appendText(diskSize, font, hex("#da5851"));
  text.appendText("）", font, Color::white());
  if (cameraLiveView) cameraLiveView->lab1->setAttributedText(text);
  if (screenShotView) screenShotView->lab2->setAttributedText(text);
}

void zvSetViewController::initSelectBtn() {
  // Starts from the default parameter; each stored preference below overrides its field, and each
  // missing one adds its default to the batch written at the end.
  currentVideoParam = ZVVideoParam::initWithDefault();
  auto& p = *currentVideoParam;
  // The first show stores the default of every parameter not chosen yet: one write of the
  // preferences (one fsync) for all of them, not one each while the screen waits to show.
  std::vector<std::pair<const char*, Json>> defaults;
  if (stored(kBpsKey)) {
    const std::string bps = storedText(kBpsKey);
    p.mbps = toInt(bps);
    // The button shows the stored text as it is, while mbps holds its integer value.
    setSelectText(*bpsBtn, bps);
  } else {
    defaults.emplace_back(kBpsKey, Json(decimal(p.mbps)));
    setSelectText(*bpsBtn, decimal(p.mbps));
  }
  // Width and height count only as a pair: when just one of them is stored, the default size is
  // used and both keys are written.
  if (stored(kWidthKey) && stored(kHeightKey)) {
    p.mSize = ZVVideoSize::initWithWidth(storedInt(kWidthKey), storedInt(kHeightKey));
    setSelectText(*sizeBtn, storedText(kWidthKey) + "x" + storedText(kHeightKey));
  } else {
    defaults.emplace_back(kWidthKey, Json(p.mSize->width));
    defaults.emplace_back(kHeightKey, Json(p.mSize->height));
    setSelectText(*sizeBtn, decimal(p.mSize->width) + "x" + decimal(p.mSize->height));
  }
  if (stored(kFpsKey)) {
    const std::string fps = storedText(kFpsKey);
    p.mfps = toInt(fps);
    setSelectText(*fpsBtn, fps);
  } else {
    defaults.emplace_back(kFpsKey, Json(decimal(p.mfps)));
    setSelectText(*fpsBtn, decimal(p.mfps));
  }
  // The scale has no button; it only travels inside currentVideoParam.
  if (stored(kScaleKey)) {
    p.mScale = static_cast<float>(platform::doubleValue(ZVPreferences::objectForKey(kScaleKey)));
  } else {
    defaults.emplace_back(kScaleKey, Json(static_cast<double>(p.mScale)));
  }
  // The portrait camera keeps its own parameter, and only its bitrate can be chosen or stored.
  currentPortraitVideoParam = ZVVideoParamPresets::sharedInstance().mPortraitCameraParam;
  if (stored(kPortraitBpsKey)) {
    currentPortraitVideoParam->mbps = storedInt(kPortraitBpsKey);
  } else {
    defaults.emplace_back(kPortraitBpsKey, Json(decimal(currentPortraitVideoParam->mbps)));
  }
  // When every key is already stored, nothing is written; otherwise all the defaults go out with a
  // single synchronize.
  if (defaults.empty()) return;
  auto store = platform::PreferencesStore::standard();
  for (auto& [key, value] : defaults) store->set(key, std::move(value));
  store->synchronize();
}

void zvSetViewController::initBestParam() {
  auto& presets = ZVVideoParamPresets::sharedInstance();
  // A network status of 0 selects the cellular preset and any other value the Wi-Fi preset.
  // rowTitles reads the result each time the wheel opens, so the recommended marks follow the
  // network.
  bestVideoParam = ZVNetworkMonitor::sharedInstance().mNetworkStatus() == 0 ? presets.mCellularBestParam
                                                                            : presets.mWifiBestParam;
}

void zvSetViewController::initGuideView() {
  // Covers the whole view through pinEdges and is never removed here.
  guideView = loadFromNib<zvSetGuideView>(view()->bounds());
  view()->addSubview(guideView);
  pinEdges(guideView, view()->shared_from_this());
}

// ---- room ----

void zvSetViewController::loadRoomInfo() {
  // A weak capture means a screen closed before the answer arrives is neither kept alive nor
  // called back.
  std::weak_ptr<zvSetViewController> weak = selfAs<zvSetViewController>();
  zvsetup::askForMyRoom(*view(), [weak](bool success, const std::string& message, const ZVAPIData& data) {
    if (auto s = weak.lock()) s->roomAnswer(success, message, data);
  });
}

void zvSetViewController::roomAnswer(bool success, const std::string& message, const ZVAPIData& data) {
  // Hides the progress indicator on every outcome before the answer is handled.
  zv::showProgress(*view(), false);
  // There are three outcomes: a parsed room, a failure with error code 102, or anything else,
  // which gets a text HUD.
  auto room = success ? data.model<ZVRoomModel>() : nullptr;
  if (room) {
    zvRoomModel = room;
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
    // The session's gift list is cleared to null when the room carries no gifts.
    ZVSessionStore::sharedInstance().setGiftList(room->gift ? &*room->gift : nullptr);
    if (room->gift) {
      // Only the icons of the gifts listed first, those the live screen shows soon: a list of
      // thousands would hold the downloads (and the picture cache) for pictures nobody sees.
      size_t preloaded = 0;
      for (const auto& gift : *room->gift) {
        // Only gifts with a remote icon URL count toward the limit: null entries and non-remote
        // URLs are skipped without using up any of the 16 places.
        if (preloaded == kGiftIconsPreloaded) break;
        if (!gift) continue;
        const std::string url = gift->mobile_icon_v2();
        if (!RemoteImageLoader::isRemoteURL(url)) continue;
        ++preloaded;
        // A throw-away view whose load leaves the icon in the picture cache for the gift views.
        auto holder = std::make_shared<ImageView>(Rect(0, 0, 17, 17));
        RemoteImageLoader::shared().loadInto(holder, url, nullptr, {},
                                             [holder](ImagePtr, RemoteImageSource, const std::string&) {});
      }
    }
    showRoomHeader();
    return;
  }
  // Both alert styles end in signOut(false). On 9.0 and later the alert controller's action calls
  // it directly; older systems reach it through alertViewClickedButton as the alert's delegate.
  if (!success && zvErrorCode(data).value_or(0) == 102) {
    const std::string title = "房间未激活，请先去网站激活";
    if (Device::current().systemVersionNumber() >= 9.0) {
      auto alert = AlertController::make(title, "");
      std::weak_ptr<zvSetViewController> weak = selfAs<zvSetViewController>();
      alert->addAction(AlertAction{"确定", AlertActionStyle::Cancel, [weak](const AlertAction&) {
                                     if (auto s = weak.lock()) s->signOut(false);
                                   }});
      presentViewController(alert, true);
    } else {
      auto alert = AlertView::make(title, "", std::string("确定"), {});
      alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(selfAs<zvSetViewController>()));
      alert->show();
    }
    return;
  }
  // A successful answer that does not parse into a room shows the parse-error text; a failure
  // shows the server's message, decoded as a broadcast field.
  zv::showTextHUD(*view(), success ? std::string(kZVParseErrorText)
                                   : zv::received::decoded(message, zv::received::Field::Broadcast).str());
}

// Any button of the older alert signs out and pops this screen.
void zvSetViewController::alertViewClickedButton(AlertView&, int) { signOut(false); }

void zvSetViewController::showRoomHeader() {
  // Requires zvRoomModel to be set, which roomAnswer does just before calling this.
  const ZVRoomModel& room = *zvRoomModel;
  zv::setReceivedText(*roomTitleLab, zvShown(room.room_name));
  zv::setReceivedText(*userNameLab, zvShown(room.nickname));
  roomNumLab->setText("房间号: " + zvShown(room.room_id, zv::received::Field::Name).str());
  weightLab->setText("体重: " + zvShown(room.owner_weight).str());
  const int64_t fans = room.fans ? room.fans->longLongValue() : 0;
  char text[64];
  // Above 9999 the count is shown in units of ten thousand with one decimal, so 12345 shows as
  // "关注数: 1.2万"; 9999 and below are printed whole, and a missing count shows 0.
  if (fans > 9999) {
    std::snprintf(text, sizeof text, "关注数: %.1f万", static_cast<double>(fans) / 10000.0);
  } else {
    std::snprintf(text, sizeof text, "关注数: %lld", static_cast<long long>(fans));
  }
  onlineLab->setText(text);
}

// ---- appearing ----

void zvSetViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  // The click log sends this timestamp with every event from this screen, so each appearance
  // starts a new visit.
  enterTime = zv::currentTimestamp();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  // Free space is read again because it can change while other screens are open, for example after
  // a recording.
  writeFreeSpaceLine();
  // The hub replaces the session's room and the title editor edits that one: follow it.
  if (auto room = ZVSessionStore::sharedInstance().zvRoomModel()) zvRoomModel = room;
  // With no room in either place, the title is cleared.
  zv::setReceivedText(*roomTitleLab, zvRoomModel ? zvShown(zvRoomModel->room_name) : zv::received::Text());
  loadAvatar();
}

void zvSetViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  // The answer is ignored; the call runs only for what the data controller does with the refreshed
  // user.
  dataController()->refreshUserInfo([](bool, const std::string&, const ZVAPIData&) {});
}

// ---- mode ----

void zvSetViewController::cameraBtnClick(Button* sender) {
  // Any sender other than cameraLiveBtn is treated as the screen-shot tab.
  Button* other = sender == cameraLiveBtn.get() ? screenShotBtn.get() : cameraLiveBtn.get();
  sender->setSelected(true);
  other->setSelected(false);
  if (sender == cameraLiveBtn.get()) {
    isScreenCut = false;
    // Camera mode points the picker at the size kind, which the block at the end uses if the popup
    // is already open.
    setVideoParamType = kKindSize;
    sender->setTitleColor(hex("#ffffff"));
    screenShotView->setHidden(true);
    cameraLiveView->setHidden(false);
    // screenShotNotSupportedView is hidden only on systems 9.0 and later.
    if (Device::current().systemVersionNumber() >= 9.0) screenShotNotSupportedView->setHidden(true);
    // The container takes whatever height the screen leaves after the header, bottom bar and
    // middle header, but never less than 158. For example, 667 − 200 − 100 − 50 gives 317.
    const double free = Screen::main().bounds().height() - upBgvHeightConstraint->constant() -
                        bottomViewHeightConstraint->constant() - middleHeaderViewHeightConstraint->constant();
    middleContainerViewHeightConstraint->setConstant(std::max(158.0, free));
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
  }
  setupViewsForVideoParam();
  // An open popup is given the new kind's rows at once, so it never shows titles of the old kind.
  if (auto sheet = popup()) {
    rowTitles_ = rowTitles(setVideoParamType);
    sheet->pickerView->reloadAllComponents();
  }
}

// ---- settings ----

void zvSetViewController::setSelectText(Button& button, const std::string& title) { button.setTitle(title); }

void zvSetViewController::setupViewsForVideoParam() {
  // In portrait camera mode only the bitrate can be changed; size and frame rate are shown as
  // fixed values, and their buttons are disabled.
  sizeBtn->setEnabled(!isCameraPortrait);
  fpsBtn->setEnabled(!isCameraPortrait);
  if (isCameraPortrait) {
    setSelectText(*sizeBtn, "368x640");
    setSelectText(*bpsBtn, decimal(currentPortraitVideoParam->mbps));
    setSelectText(*fpsBtn, "25");
  } else {
    setSelectText(*bpsBtn, decimal(currentVideoParam->mbps));
    setSelectText(*fpsBtn, decimal(currentVideoParam->mfps));
    const auto& size = currentVideoParam->mSize;
    // A missing size shows as "0x0" rather than dereferencing null.
    setSelectText(*sizeBtn, size ? decimal(size->width) + "x" + decimal(size->height) : std::string("0x0"));
  }
}

void zvSetViewController::portraitBtnClick(Button* sender) {
  // Any button not in the camera panel is treated as belonging to the screen-shot panel.
  const bool camera = sender == cameraLiveView->portraitBtn.get() || sender == cameraLiveView->landscapeBtn.get();
  Button& portrait = camera ? *cameraLiveView->portraitBtn : *screenShotView->portraitBtn;
  Button& landscape = camera ? *cameraLiveView->landscapeBtn : *screenShotView->landscapeBtn;
  Label& portraitTitle = camera ? *cameraLiveView->portraitTitleLab : *screenShotView->portraitTitleLab;
  Label& landscapeTitle = camera ? *cameraLiveView->landscapeTitleLab : *screenShotView->landscapeTitleLab;
  const bool toPortrait = sender == &portrait;
  (camera ? isCameraPortrait : isScreenPortrait) = toPortrait;
  portraitTitle.setTextColor(hex(toPortrait ? "#da5851" : "#999999"));
  landscapeTitle.setTextColor(hex(toPortrait ? "#999999" : "#da5851"));
  portrait.setImage(Image::named(toPortrait ? "竖屏直播pressed" : "竖屏直播"));
  landscape.setImage(Image::named(toPortrait ? "横屏直播" : "横屏直播pressed"));
  portrait.setBackgroundColor(toPortrait ? Color(0, 0, 0, 0.5) : Color::clear());
  landscape.setBackgroundColor(toPortrait ? Color::clear() : Color(0, 0, 0, 0.5));
  setupViewsForVideoParam();
}

void zvSetViewController::recordBtnClick(Button* sender) {
  // Logged on every tap, before the flag is flipped.
  click("l_home_syncrecord");
  // The sender decides which flag toggles. Only isCameraRecord reaches liveStart, as the screen's
  // isSaveDisk.
  bool& flag = sender == cameraLiveView->recordBtn.get() ? isCameraRecord : isScreenRecord;
  flag = !flag;
  sender->setImage(Image::named(flag ? "勾选" : "未勾选"));
}

void zvSetViewController::notyBtnClick(Button* sender) {
  // Behaves like a radio group: all three are unchecked, then the sender is checked.
  for (auto* mode : {screenShotView->allDanmuBtn.get(), screenShotView->presentBtn.get(), screenShotView->noDanmuBtn.get()})
    mode->setImage(Image::named("未勾选"));
  sender->setImage(Image::named("勾选"));
  // The button's tag is the stored value, written as a decimal string under
  // BACKGROUNDRECEIVEDANMUTAG on every tap.
  notyMsgIndex = static_cast<int>(sender->tag());
  ZVPreferences::setObject(Json(decimal(notyMsgIndex)), "BACKGROUNDRECEIVEDANMUTAG");
}

void zvSetViewController::networkChange(unsigned status) {
  ZVBaseViewController::networkChange(status);
  // Only bestVideoParam changes here; an open wheel keeps its old marks until it is opened again.
  initBestParam();
}

// ---- pickers ----

void zvSetViewController::bpsBtnClick(Control*) {
  // In portrait camera mode the bitrate button opens the portrait bitrate list and its own
  // preference key.
  setVideoParamType = isCameraPortrait ? kKindPortraitBitrate : kKindBitrate;
  initPicker();
}

void zvSetViewController::sizeBtnClick(Control*) {
  setVideoParamType = kKindSize;
  initPicker();
}

void zvSetViewController::fpsBtnClick(Control*) {
  setVideoParamType = kKindFps;
  initPicker();
}

void zvSetViewController::initPicker() {
  // The popup is built once and then reused; because only the view tree holds it, it is rebuilt
  // whenever the weak pointer has expired.
  auto sheet = popup();
  if (!sheet) {
    using Self = zvSetViewController;
    auto self = selfAs<Self>();
    sheet = loadFromNib<recordSelectView>(view()->bounds());
    sheet->setBackgroundColor(Color(0, 0, 0, 0.5));
    // A tap on the dimmed background closes the popup without saving, just like cancel.
    sheet->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.pickerBgvClick(&c); });
    sheet->cancelBtn->setTitleColor(hex("#666666"));
    sheet->cancelBtn->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.selectCancel(&c); });
    sheet->confirmBtn->setTitleColor(hex("#da5851"));
    sheet->confirmBtn->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.selectConfirm(&c); });
    sheet->pickerView->setDataSource(std::static_pointer_cast<PickerDataSource>(self));
    sheet->pickerView->setPickerDelegate(std::static_pointer_cast<PickerDelegate>(self));
    sheet->setHidden(true);
    view()->addSubview(sheet);
    pinEdges(sheet, view()->shared_from_this());
    recordSelectView_ = sheet;
  }
  // rowTitles_ must be filled before reloadAllComponents, since titleForRow reads only that
  // snapshot.
  selectIndex = 0;
  rowTitles_ = rowTitles(setVideoParamType);
  sheet->pickerView->reloadAllComponents();
  const int row = storedRow();
  sheet->pickerView->selectRow(row, 0, false);
  // selectIndex mirrors the preselected row, so confirming without turning the wheel saves that
  // row.
  selectIndex = row;
  showRecordSelectViewWithAnimation(true);
}

// Not stored gives row 0. A stored value missing from the list gives the last row and sets
// storedOutsideList_; for example, a stored "1500" with the list "800", "1200" gives row 1.
int zvSetViewController::storedRow() {
  auto& presets = ZVVideoParamPresets::sharedInstance();
  storedOutsideList_ = false;
  auto rowOf = [this](const std::vector<std::string>& list, const char* key) {
    if (!stored(key)) return 0;
    auto it = std::find(list.begin(), list.end(), storedText(key));
    if (it != list.end()) return static_cast<int>(it - list.begin());
    storedOutsideList_ = true;
    return static_cast<int>(list.size()) - 1;
  };
  switch (setVideoParamType) {
    case kKindBitrate: return rowOf(presets.mVideoBps, kBpsKey);
    case kKindFps: return rowOf(presets.mVideoFps, kFpsKey);
    case kKindPortraitBitrate: return rowOf(presets.mPortraitCameraVideoBps, kPortraitBpsKey);
    case kKindSize: {
      if (!stored(kWidthKey) || !stored(kHeightKey)) return 0;
      // Sizes are matched with isEqual on the stored width and height, not by comparing strings.
      ZVVideoSize wanted(storedInt(kWidthKey), storedInt(kHeightKey));
      for (size_t i = 0; i < presets.mVideoSizes.size(); ++i) {
        if (presets.mVideoSizes[i]->isEqual(&wanted)) return static_cast<int>(i);
      }
      storedOutsideList_ = true;
      return static_cast<int>(presets.mVideoSizes.size()) - 1;
    }
    // The screen-rate kind has no list, so it always starts at row 0.
    default: return 0;
  }
}

// Counts come straight from the presets, while titles come from the snapshot; titleForRow guards
// the index in case the two differ.
int zvSetViewController::numberOfRows(PickerView&, int) {
  auto& presets = ZVVideoParamPresets::sharedInstance();
  switch (setVideoParamType) {
    case kKindBitrate: return static_cast<int>(presets.mVideoBps.size());
    case kKindSize: return static_cast<int>(presets.mVideoSizes.size());
    case kKindFps: return static_cast<int>(presets.mVideoFps.size());
    case kKindPortraitBitrate: return static_cast<int>(presets.mPortraitCameraVideoBps.size());
    default: return 0;
  }
}

std::vector<std::string> zvSetViewController::rowTitles(int64_t kind) const {
  auto& presets = ZVVideoParamPresets::sharedInstance();
  const ZVVideoParam* best = bestVideoParam.get();
  // With no recommended parameter nothing is marked; with best mbps 1200, the rows "800" and
  // "1200" become "800" and "1200(推荐)".
  auto marked = [](const std::string& text, bool recommended) { return recommended ? text + kRecommended : text; };
  std::vector<std::string> titles;
  switch (kind) {
    case kKindBitrate:
      for (const auto& text : presets.mVideoBps) titles.push_back(marked(text, best && toInt(text) == best->mbps));
      break;
    case kKindSize:
      for (const auto& size : presets.mVideoSizes)
        titles.push_back(marked(size->toString(), best && best->mSize && size->isEqual(best->mSize.get())));
      break;
    case kKindFps:
      for (const auto& text : presets.mVideoFps) titles.push_back(marked(text, best && toInt(text) == best->mfps));
      break;
    // Portrait bitrates are listed unmarked, because the recommendation holds only landscape
    // values.
    case kKindPortraitBitrate: titles = presets.mPortraitCameraVideoBps; break;
    default: break;
  }
  return titles;
}

std::string zvSetViewController::titleForRow(PickerView&, int row, int) {
  // Out-of-range rows get an empty title.
  return row >= 0 && static_cast<size_t>(row) < rowTitles_.size() ? rowTitles_[row] : std::string();
}

void zvSetViewController::didSelectRow(PickerView&, int row, int) {
  selectIndex = row;
  // Turning the wheel means the user has made a choice, so confirming now saves the picked row.
  storedOutsideList_ = false;
}

void zvSetViewController::selectConfirm(Control*) {
  // The popup is hidden first, so it also closes when nothing is saved.
  showRecordSelectViewWithAnimation(false);
  // A stored value that is not one of the choices stays in force until another is picked.
  if (storedOutsideList_) return;
  auto& presets = ZVVideoParamPresets::sharedInstance();
  // A negative index is read as row 0, and each kind checks its upper bound, returning without
  // saving when the row lies past its list.
  const auto row = static_cast<size_t>(std::max<int64_t>(0, selectIndex));
  switch (setVideoParamType) {
    case kKindBitrate:
      if (row >= presets.mVideoBps.size()) return;
      // Each choice is written at once under its own key, then shown on its button and copied into
      // the live parameter that liveStart hands on.
      ZVPreferences::setObject(Json(presets.mVideoBps[row]), kBpsKey);
      setSelectText(*bpsBtn, presets.mVideoBps[row]);
      currentVideoParam->mbps = toInt(presets.mVideoBps[row]);
      break;
    case kKindSize: {
      if (row >= presets.mVideoSizes.size()) return;
      const auto& size = presets.mVideoSizes[row];
      // Width and height are stored as numbers, which initSelectBtn and storedRow read back as
      // integers.
      ZVPreferences::setObject(Json(size->width), kWidthKey);
      ZVPreferences::setObject(Json(size->height), kHeightKey);
      setSelectText(*sizeBtn, size->toString());
      currentVideoParam->mSize = size;
      break;
    }
    case kKindFps:
      if (row >= presets.mVideoFps.size()) return;
      ZVPreferences::setObject(Json(presets.mVideoFps[row]), kFpsKey);
      setSelectText(*fpsBtn, presets.mVideoFps[row]);
      currentVideoParam->mfps = toInt(presets.mVideoFps[row]);
      break;
    case kKindPortraitBitrate:
      // The portrait bitrate updates only the portrait parameter; the landscape parameter keeps
      // its own bitrate.
      if (row >= presets.mPortraitCameraVideoBps.size()) return;
      ZVPreferences::setObject(Json(presets.mPortraitCameraVideoBps[row]), kPortraitBpsKey);
      setSelectText(*bpsBtn, presets.mPortraitCameraVideoBps[row]);
      currentPortraitVideoParam->mbps = toInt(presets.mPortraitCameraVideoBps[row]);
      break;
    default: break;
  }
}

// Cancel only hides the popup: the preference and the parameters keep their values.
void zvSetViewController::selectCancel(Control*) { showRecordSelectViewWithAnimation(false); }

void zvSetViewController::pickerBgvClick(Control*) { showRecordSelectViewWithAnimation(false); }

void zvSetViewController::showRecordSelectViewWithAnimation(bool show) {
  // Does nothing before the popup has first been built.
  if (auto sheet = popup()) sheet->showWithAnimation(show, kPopupSeconds);
}

// ---- navigation ----

void zvSetViewController::click(const char* event) { ZVClickLog::addClickObject(kPage, event, enterTime); }

void zvSetViewController::liveStart(Control*) {
  click("l_home_live");
  // The portrait or landscape screen is looked up by its registered name and must derive from
  // BaseRecordViewController; otherwise the tap is only logged.
  auto screen = std::dynamic_pointer_cast<BaseRecordViewController>(
      ZVScreenRegistry::shared().make(isCameraPortrait ? kPortraitScreen : kLandscapeScreen));
  if (!screen) {
    platform::logLine(platform::LogLevel::Error, "set-up screen: the camera live screens are not registered");
    return;
  }
  // The screen receives the parameter for its orientation, together with the camera record flag.
  screen->mZvVideoParam = isCameraPortrait ? currentPortraitVideoParam : currentVideoParam;
  screen->setIsPortrait(isCameraPortrait);
  screen->isSaveDisk = isCameraRecord;
  auto nav = zvNavigationViewController::make(screen);
  nav->setNavigationBarHidden(true, false);
  // The new screen is presented in a navigation controller of its own with the bar hidden; without
  // a navigation controller on this screen, nothing is presented.
  if (auto* own = navigationController()) own->presentViewController(nav, true);
}

void zvSetViewController::titleBtnClick(Control*) {
  click("l_home_title");
  auto editor = std::make_shared<ZVRoomTextEditViewController>();
  // The editor reports its text back through ZVRoomTextEditViewController_finishWithText.
  editor->delegate = selfAs<zvSetViewController>();
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void zvSetViewController::ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController&,
                                                                      const zv::received::Text& text) {
  // Only the label changes here; viewWillAppear reloads the room from the session when this screen
  // shows again.
  zv::setReceivedText(*roomTitleLab, text);
}

void zvSetViewController::configBtnClick(Control*) {
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<ZvApplyRoomInfoViewController>(), true);
}

void zvSetViewController::toLiveAssist(Control*) {
  click("l_home_assist");
  auto* nav = navigationController();
  if (!nav) return;
  // The bar is shown for the assistant; viewWillAppear hides it again on return.
  nav->setNavigationBarHidden(false, true);
  nav->pushViewController(std::make_shared<zvLiveAssistantViewController>(), true);
}

void zvSetViewController::pushToPersonCenter(Control*) { pushControllerClass(kPersonCentreScreen, true); }

void zvSetViewController::backBtnClick(Control*) {
  click("l_home_quit");
  std::weak_ptr<zvSetViewController> weak = selfAs<zvSetViewController>();
  // Only the second button signs out, and it pops to the root. The weak capture means a screen
  // that is already gone is left alone.
  ZVCompatibleAlertController::showAlertViewWithTitle("是否退出当前账号？", "", std::string("取消"), nullptr,
                                                      std::string("退出"),
                                                      [weak] {
                                                        if (auto s = weak.lock()) s->signOut(true);
                                                      },
                                                      this);
}

void zvSetViewController::signOut(bool toRoot) {
  auto& session = ZVSessionStore::sharedInstance();
  // The session and the stored credentials are cleared even when there is no navigation controller
  // to pop.
  session.setZvRoomModel(nullptr);
  session.setUserModel(nullptr);
  ZVPreferences::removeObjectForKey("LASTPASSWORD");
  ZVPreferences::removeObjectForKey("SinaWeiboToken");
  auto* nav = navigationController();
  if (!nav) return;
  // An explicit sign-out returns to the root; the error path pops just this screen.
  if (toRoot) {
    nav->popToRootViewController(true);
  } else {
    nav->popViewController(true);
  }
}
