/*
 * Implements the broadcast share panel. Loading builds it from the layout resource, tags the
 * buttons and gives them their pressed images, restores the Weibo token and selects the WeChat
 * timeline, then lays out only the buttons whose apps are installed. Taps go through shareClick,
 * which keeps at most one platform button selected and treats the Weibo toggle separately.
 * startShareWithCompletion posts to Weibo when needed and then hands the chosen platform to the
 * share service with a timeout armed. The completion is stored in shareCompletionHandler_ and is
 * run only by finishShare.
 */
#include "account/share/recorder_share_view.h"

#include <chrono>

#include "account/share/zv_share_manager.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/ui/image.h"

using namespace platform::ui;
using platform::services::ShareService;

namespace {

// Page name under which the chosen platform is recorded in the click log.
constexpr const char* kSharePage = "ioslive_share";
// Filled by fill: the first %s gets the user's nickname and the second the room id.
constexpr const char* kShareText = "【%s】正在岚舟直播间【%s】开播了～快来围观吧";
// WeChat-timeline message type of the share service: a web page.
constexpr int kWeChatTimelineMessageType = 3;
constexpr int kUrlResourceImage = 1;
// Landscape left and right: the service's own screens follow the camera screens.
const unsigned kShareOrientations = maskFor(Orientation::LandscapeLeft) | maskFor(Orientation::LandscapeRight);

// An absent value becomes the empty string, so the link and text building never has to branch on
// it.
std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

// The format with its two "%s" filled in order (built by appending: GCC 12 misreads replace()).
std::string fill(const char* format, const std::string& a, const std::string& b) {
  // Example: the format "a%sb%sc" with "X" and "Y" gives first 1 and second 4, and the output is
  // "a" + "X" + "b" + "Y" + "c" = "aXbYc". A format with fewer than two %s is returned unchanged.
  const std::string_view f = format;
  const size_t first = f.find("%s");
  const size_t second = first == std::string_view::npos ? first : f.find("%s", first + 2);
  if (second == std::string_view::npos) return std::string(f);
  std::string out(f.substr(0, first));
  out += a;
  out += f.substr(first + 2, second - first - 2);
  out += b;
  out += f.substr(second + 2);
  return out;
}

}  // namespace

std::shared_ptr<RecorderShareView> RecorderShareView::loadFromNibInViewController(ViewController* owner) {
  auto objects = loadRecorderShareViewNib();
  // The panel is the last top-level object the layout loader returns.
  auto view = std::dynamic_pointer_cast<RecorderShareView>(objects.back());
  if (owner) view->ownerViewController = owner->weak_from_this();
  view->setCornerRadius(6);
  view->setBackgroundColor(zv::colorWithHexString("000000").withAlpha(0.2));
  view->btnFriend->setImage(Image::named("朋友圈分享pressed"), control_state::Selected);
  view->btnWechat->setImage(Image::named("微信分享pressed"), control_state::Selected);
  view->btnSpace->setImage(Image::named("QQ空间分享pressed"), control_state::Selected);
  view->btnQQ->setImage(Image::named("QQ分享pressed"), control_state::Selected);
  view->btnSina->setImage(Image::named("微博分享pressed"), control_state::Selected);
  // setupParamter has to run before resetButtonFrame, because resetButtonFrame may drop the WeChat
  // selection that setupParamter makes when WeChat is not installed.
  view->setupParamter();
  view->resetButtonFrame();
  return view;
}

RecorderShareView::~RecorderShareView() { shareTimeout_.invalidate(); }

void RecorderShareView::awakeFromNib() {
  View::awakeFromNib();
  std::weak_ptr<View> weak = weak_from_this();
  for (auto* button : {btnFriend.get(), btnWechat.get(), btnSpace.get(), btnQQ.get(), btnSina.get()}) {
    // Each button action captures the panel weakly, so the buttons, which the panel owns, do not
    // keep the panel alive.
    button->addAction(TouchUpInside, [weak](Control& sender) {
      if (auto self = std::static_pointer_cast<RecorderShareView>(weak.lock()))
        self->shareClick(static_cast<Button*>(&sender));
    });
  }
}

std::string RecorderShareView::platformNameForTag(int64_t tag) {
  switch (tag) {
    case kTagFriend: return "wxtimeline";
    case kTagWechat: return "wxsession";
    case kTagSpace: return "qzone";
    case kTagQQ: return "qq";
    case kTagSina: return "sina";
    // Any tag outside the five buttons maps to "", which is how a missing platform shows up.
    default: return "";
  }
}

void RecorderShareView::setupParamter() {
  btnFriend->setTag(kTagFriend);
  btnWechat->setTag(kTagWechat);
  btnSpace->setTag(kTagSpace);
  btnQQ->setTag(kTagQQ);
  btnSina->setTag(kTagSina);

  isSinaSelected_ = false;
  selectedButton_.reset();

  const platform::Value stored = ZVPreferences::objectForKey(ZVPreferenceKeys::kSinaWeiboToken);
  std::optional<std::string> token;
  // Only a non-empty stored string counts as a token. The share manager and the Weibo toggle both
  // follow that result.
  if (stored.is_string() && !stored.get<std::string>().empty()) token = stored.get<std::string>();
  ZVShareManager::sharedInstance().setWbToken(token);
  btnSina->setSelected(token.has_value());
  isSinaSelected_ = token.has_value();

  // Every panel starts with the WeChat timeline chosen; an earlier panel's choice is not kept.
  ZVPreferences::setObject(platform::Value(kTagFriend), ZVPreferenceKeys::kShareSelectedButtonTag);
  const platform::Value tag = ZVPreferences::objectForKey(ZVPreferenceKeys::kShareSelectedButtonTag);
  // shareClick toggles, so this selects the timeline button only because it starts unselected. The
  // tag is read back from preferences and the button is found by viewWithTag.
  if (tag.is_number()) shareClick(dynamic_cast<Button*>(viewWithTag(platform::intValue(tag))));

  // The Weibo authorisation is set up after the first shareClick. That is enough, because the
  // first click targets the timeline button and never needs it.
  initWeiboAuthButtonClick();
}

void RecorderShareView::resetButtonFrame() {
  for (const auto& sub : viewFixPanel->subviews()) {
    // Every button in the row area is hidden first; only the buttons placed below are shown again.
    if (sub->isKindOf("Button")) sub->setHidden(true);
  }
  shown_.clear();
  if (ShareService::isWeChatInstalled()) {
    shown_.push_back(btnFriend.get());
    shown_.push_back(btnWechat.get());
  }
  // With QQ installed, both QQ and Qzone are offered. Without QQ, Qzone is offered only when the
  // Qzone app itself is installed.
  if (ShareService::isQQInstalled()) {
    shown_.push_back(btnQQ.get());
    shown_.push_back(btnSpace.get());
  } else if (ShareService::isQzoneInstalled()) {
    shown_.push_back(btnSpace.get());
  }
  if (ShareService::isWeiboInstalled()) shown_.push_back(btnSina.get());

  if (!ShareService::isWeChatInstalled()) {
    const platform::Value tag = ZVPreferences::objectForKey(ZVPreferenceKeys::kShareSelectedButtonTag);
    const int64_t stored = tag.is_number() ? platform::intValue(tag) : 0;
    // Without WeChat, a stored timeline or session choice is dropped. Only btnFriend needs
    // deselecting, because it is the one that setupParamter selects.
    if (stored == kTagFriend || stored == kTagWechat) {
      ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kShareSelectedButtonTag);
      btnFriend->setSelected(false);
      selectedButton_.reset();
    }
  }
  if (!ShareService::isWeiboInstalled()) {
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
    isSinaSelected_ = false;
    btnSina->setSelected(false);
  }

  // The row is centred on the width the row area has now; later size changes keep the places.
  using A = LayoutAttribute;
  // The previous row constraints are removed first, so repeated calls never stack conflicting
  // positions.
  for (const auto& c : rowConstraints_) removeConstraint(c.get());
  rowConstraints_.clear();
  const double n = static_cast<double>(shown_.size());
  // Example: a row area 250 wide with three buttons gives a row width of 32·3 + 15·2 = 126 and a
  // start of 125 − 63 = 62, so the left edges are 62, 109 and 156.
  const double start = viewFixPanel->bounds().width() / 2 - (kButtonSide * n + kButtonGap * (n - 1)) / 2;
  for (size_t i = 0; i < shown_.size(); ++i) {
    auto button = shown_[i]->shared_from_this();
    const double left = start + (kButtonSide + kButtonGap) * static_cast<double>(i);
    rowConstraints_.push_back(LayoutConstraint::make(button, A::Left, LayoutRelation::Equal, viewFixPanel, A::Left, 1, left));
    rowConstraints_.push_back(
        LayoutConstraint::make(button, A::Top, LayoutRelation::Equal, labelTitle, A::Bottom, 1, kRowBelowTitle));
    rowConstraints_.push_back(LayoutConstraint::fixed(button, A::Width, kButtonSide));
    rowConstraints_.push_back(LayoutConstraint::fixed(button, A::Height, kButtonSide));
    shown_[i]->setHidden(false);
  }
  addConstraints(rowConstraints_);
  // With no share app installed, the whole panel is hidden.
  if (shown_.empty()) setHidden(true);
  setNeedsLayout();
}

void RecorderShareView::clearStatus() {
  // The Weibo toggle is left out, so it stays independent of the platform choice.
  for (auto* button : {btnFriend.get(), btnWechat.get(), btnSpace.get(), btnQQ.get()}) button->setSelected(false);
  selectedButton_.reset();
}

void RecorderShareView::shareClick(Button* sender) {
  if (!sender) return;
  // The four platform buttons act as a radio group that can be emptied. Tapping the selected
  // button deselects it and removes the stored tag; tapping another selects it alone.
  if (sender != btnSina.get()) {
    const bool wasSelected = sender->isSelected();
    clearStatus();
    sender->setSelected(!wasSelected);
    if (sender->isSelected()) {
      selectedButton_ = std::static_pointer_cast<Button>(sender->shared_from_this());
      ZVPreferences::setObject(platform::Value(sender->tag()), ZVPreferenceKeys::kShareSelectedButtonTag);
    } else {
      ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kShareSelectedButtonTag);
    }
  }
  if (sender->tag() == kTagSina) {
    btnSina->setSelected(!btnSina->isSelected());
    isSinaSelected_ = btnSina->isSelected();
    if (isSinaSelected_) {
      ZVPreferences::setBool(true, ZVPreferenceKeys::kShareIsSinaButtonSelected);
    } else {
      ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kShareIsSinaButtonSelected);
    }
    // Turning the toggle on without a token starts the Weibo authorisation. With a token, or when
    // turning it off, nothing else happens.
    if (isSinaSelected_ && !ZVShareManager::sharedInstance().wbToken() && shareButtonClick) shareButtonClick(*btnSina);
  }
}

void RecorderShareView::initWeiboAuthButtonClick() {
  std::weak_ptr<View> weak = weak_from_this();
  shareButtonClick = [weak](Button&) {
    auto self = std::static_pointer_cast<RecorderShareView>(weak.lock());
    if (!self) return;
    // The service presents its authorisation over the owner; the answer is kept even when the
    // panel has gone meanwhile, as the token belongs to the streamer, not to the panel.
    ShareService::shared().login("sina", true, [](int code) {
      if (code != ShareService::kLoginSuccess) return;
      auto account = ShareService::shared().account("sina");
      if (!account || account->accessToken.empty()) return;
      ZVShareManager::sharedInstance().setWbToken(account->accessToken);
      ZVPreferences::setObject(platform::Value(account->accessToken), ZVPreferenceKeys::kSinaWeiboToken);
    });
  };
}

std::string RecorderShareView::shareLink() {
  // Example: base "B", room url "r" and uid "7" give "Br?fromuid=7". A missing room or user leaves
  // its part empty.
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  auto user = ZVSessionStore::sharedInstance().userModel();
  return platform::Settings::string("share.room_share_base") + (room ? text(room->url) : "") +
         "?fromuid=" + (user ? text(user->uid) : "");
}

std::string RecorderShareView::shareText() {
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  auto user = ZVSessionStore::sharedInstance().userModel();
  const std::string name = user ? zvShown(user->nickname, zv::received::Field::Name).str() : "";
  return fill(kShareText, name, room ? zvShown(room->room_id, zv::received::Field::Name).str() : "");
}

std::string RecorderShareView::weiboText() { return shareText() + shareLink(); }

void RecorderShareView::startShareWithCompletion(std::function<void(bool)> completion) {
  // A share still waiting ends now, so every completion runs exactly once.
  finishShare(false);
  shareCompletionHandler_ = std::move(completion);
  // The Weibo post is sent on its own and does not wait. The completion never depends on it, and
  // it goes out even when no platform is chosen.
  if (ZVShareManager::sharedInstance().wbToken() && isSinaSelected_) ZVShareManager::sendWeiboMessage(weiboText());
  if (selectedButton_) {
    shareButtonAction(*selectedButton_);
    return;
  }
  // With no platform chosen, the completion runs at once with false.
  finishShare(false);
}

void RecorderShareView::shareButtonAction(Button& button) {
  const std::string link = shareLink();
  const std::string shareText = RecorderShareView::shareText();
  const std::string platformName = platformNameForTag(button.tag());
  auto& service = ShareService::shared();
  service.setPlatformLink(platformName, link);
  // The message type is set only for the WeChat timeline; the other platforms keep the service's
  // settings.
  if (button.tag() == kTagFriend) service.setWeChatTimelineMessageType(kWeChatTimelineMessageType);
  ZVClickLog::addClickObject(kSharePage, "sharetype", std::nullopt, platform::Json(platformName), std::nullopt);

  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  service.setShareTitle(room ? zvShown(room->room_name).str() : "");
  service.setUrlResource(kUrlResourceImage, room ? text(room->room_src) : "");
  service.setShareText(shareText);
  service.setShareImage(nullptr);
  // Setting the panel as the interface delegate is what routes the service's end-of-share report
  // to didFinishShare.
  service.setInterfaceDelegate(std::dynamic_pointer_cast<ShareService::InterfaceDelegate>(
      std::static_pointer_cast<RecorderShareView>(shared_from_this())));

  // A service that ends a share without reporting still ends the start step, with NO.
  shareTimeout_.invalidate();
  // The bound is read from settings on each share and defaults to 30 seconds.
  const double bound = platform::Settings::number("share.completion_timeout_seconds", 30.0);
  std::weak_ptr<View> weak = weak_from_this();
  shareTimeout_ = platform::dispatch::RunLoop::main().scheduleTimer(
      std::chrono::duration<double>(bound), false, [weak] {
        if (auto self = std::static_pointer_cast<RecorderShareView>(weak.lock())) {
          platform::logf("[RecorderShareView] no end-of-share report; the start goes on");
          self->finishShare(false);
        }
      });

  // If the owner controller is gone, the service is given a null presenter.
  service.share(platformName, ownerViewController.lock().get(), true);
  service.setSupportedInterfaceOrientations(kShareOrientations);
}

void RecorderShareView::didFinishShare(int responseCode) {
  // Any code other than kShareSuccess completes the share with false.
  if (responseCode == ShareService::kShareSuccess) platform::logf("分享操作完成！");
  // A report after the bound, or of a share that is over, finds no completion.
  finishShare(responseCode == ShareService::kShareSuccess);
}

void RecorderShareView::finishShare(bool success) {
  shareTimeout_.invalidate();
  // The completion is taken out and the member set to null before the call. A moved-from
  // std::function is left in an unspecified state, and a completion that starts a new share must
  // find no old handler, so it cannot run twice.
  auto completion = std::move(shareCompletionHandler_);
  shareCompletionHandler_ = nullptr;
  if (completion) completion(success);
}
