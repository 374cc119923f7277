/*
 * Signs the user in by one of two routes: a name and password, typed or restored from preferences,
 * or an outside account authorised through the share service. Either route first passes the camera
 * and microphone check. It then stores the answered user in the session store with a password
 * digest and routes by it: a new user to the nickname screen over the person centre, others after
 * a user refresh to the set-up screen or the person centre. The stored name and digest are the
 * shared state: both present means stored mode and a sign-in on load, and failures clear them.
 */
#include "account/login_view_controller.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "account/account_bind_view_controller.h"
#include "account/app_version.h"
#include "account/media_access.h"
#include "account/person_center_view_controller.h"
#include "foundation/api/api_config.h"
#include "foundation/api/api_service.h"
#include "foundation/api/network_base.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/strings/zv_string_additions.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"
#include "platform/services/share_service.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::services::ShareService;

namespace {

// The platform's error text as the HUD shows it: decoded, bounded, one line.
std::string platformErrorText(const std::string& message) {
  return zv::received::decoded(message, zv::received::Field::Broadcast).str();
}

// Any non-null value counts as stored, whatever its text.
bool isStored(const char* key) {
  const platform::Value value = ZVPreferences::objectForKey(key);
  return !value.is_null();
}

std::string storedText(const char* key) {
  const platform::Value value = ZVPreferences::objectForKey(key);
  return value.is_null() ? std::string() : platform::stringValue(value);
}

// The stored account name as the account field shows it: a social sign-in stores the nickname
// the platform gave, which goes back as given but is shown only through the intake.
std::string shownAccount() {
  return zv::received::Id(storedText(ZVPreferenceKeys::kLastUserName)).shown(zv::received::Field::Name).str();
}

// Clears the name, the digest and the token together, so the next sign-in is a typed one.
void removeStoredSignIn() {
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastUserName);
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
}

void openURLHandler(const char* url) { Application::shared().openURL(url); }

}  // namespace

// Removes the three observers viewDidLoad registers with this screen as owner.
zvLoginViewController::~zvLoginViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
}

// Gives the height in portrait and the width otherwise; viewDidLoad uses it for the background
// image and the short-screen layout.
double zvLoginViewController::screenLength() {
  const Rect bounds = Screen::main().bounds();
  const Orientation o = Application::shared().statusBarOrientation();
  const bool portrait = o == Orientation::Portrait || o == Orientation::PortraitUpsideDown;
  return portrait ? bounds.size.height : bounds.size.width;
}

void zvLoginViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  dataController = ZVPersonCenterDataController::make();
  isFirstAppear = true;
  showNavigationBar = false;

  auto self = selfAs<zvLoginViewController>();
  std::weak_ptr<zvLoginViewController> weak = self;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto owner = std::static_pointer_cast<ViewController>(self);
  // The observers hold the screen weakly; the destructor removes them.
  center.addObserver(owner, kKeyboardWillHideNotification, [weak](const platform::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillBeHidden();
  });
  center.addObserver(owner, kKeyboardWillShowNotification, [weak](const platform::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillBeShow();
  });
  // Coming back to the app rechecks which outside apps are installed.
  center.addObserver(owner, kApplicationDidBecomeActiveNotification, [weak](const platform::Notification&) {
    if (auto s = weak.lock()) s->hideThirdPartyButtonsWithoutAppInstalled();
  });

  checkUpdate();

  const double length = screenLength();
  // Screens shorter than 667 lift the logo, and every row placed below it, by 70 points.
  if (length < 667) modifyConstant();
  if (Device::current().idiom() == Idiom::Pad) {
    bgv->setImage(Image::named("登录页底图"));
  } else {
    // On phones the image name carries the length: a length of 667 loads "登录页底图667".
    bgv->setImage(Image::named("登录页底图" + std::to_string(static_cast<int>(length))));
  }
  logoIgv->setImage(Image::named("logo"));

  Color fieldColor = zv::colorWithHexString("#c2c1da");
  // Screens longer than 480 get translucent white field backgrounds.
  if (length > 480) fieldColor = zv::colorWithHexString("#FFFFFF").withAlpha(0.25);
  for (View* v : {atfBg.get(), pfBg.get()}) v->setBackgroundColor(fieldColor);
  for (View* v : {static_cast<View*>(atfBg.get()), static_cast<View*>(pfBg.get()), static_cast<View*>(loginBtn.get())})
    v->setCornerRadius(4);

  loginBtn->setTitle(std::string("登  录"));
  loginBtn->setTitleFont(Font::system(18));
  loginBtn->setBackgroundColor(zv::colorWithHexString("#DA5851"));
  loginBtn->setTitleColor(zv::colorWithHexString("#FFFFFF"));

  accountTF->setPlaceholder("请输入你的岚舟昵称");
  passwordTF->setPlaceholder("请输入你的岚舟密码");
  accountTF->setText(shownAccount());
  // Only makes the field non-empty for the stored sign-in; the request carries the digest.
  passwordTF->setText(isStored(ZVPreferenceKeys::kLastPassword) ? shownAccount() : std::string());
  verLab->setText(std::string("v") + ZVAPIConfig::shortVersion());
  verLab->setTextColor(zv::colorWithHexString("#FFFFFF"));

  // Both stored means stored mode: the sign-in starts at once, without a tap.
  if (isStored(ZVPreferenceKeys::kLastUserName) && isStored(ZVPreferenceKeys::kLastPassword)) login();
  hideThirdPartyButtonsWithoutAppInstalled();
}

void zvLoginViewController::viewWillAppear(bool animated) {
  // The base hides the bar (showNavigationBar is NO).
  ZVBaseViewController::viewWillAppear(animated);
  // After the first appearance, when coming back from a later screen, the password and the stored
  // digest and token are cleared while the name stays, so returning never signs in by itself.
  if (!isFirstAppear) {
    accountTF->setText(shownAccount());
    passwordTF->setText("");
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
  }
}

void zvLoginViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  isFirstAppear = false;
}

void zvLoginViewController::viewWillDisappear(bool animated) {
  ZVBaseViewController::viewWillDisappear(animated);
  accountTF->endEditing(true);
  passwordTF->endEditing(true);
}

void zvLoginViewController::viewWillLayoutSubviews() {
  ZVBaseViewController::viewWillLayoutSubviews();
  layoutLoginViews();
}

void zvLoginViewController::modifyConstant() {
  logoIgvTop -= 70;
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
}

void zvLoginViewController::keyboardWillBeShow() {
  const Rect f = view()->frame();
  // Moves the whole view up 140 points to keep the fields above the keyboard; keyboardWillBeHidden
  // puts it back at 0.
  view()->setFrame(Rect(0, -140, f.size.width, f.size.height));
}

void zvLoginViewController::keyboardWillBeHidden() {
  const Rect b = view()->bounds();
  view()->setFrame(Rect(0, 0, b.size.width, b.size.height));
}

void zvLoginViewController::textFieldDidBeginEditing(TextField&) { keyboardWillBeShow(); }

// Next on the account field moves to the password; Go on the password field submits as the button
// does.
bool zvLoginViewController::textFieldShouldReturn(TextField& field) {
  keyboardWillBeHidden();
  field.resignFirstResponder();
  if (&field == accountTF.get()) {
    passwordTF->becomeFirstResponder();
  } else if (&field == passwordTF.get()) {
    loginBtnClick(loginBtn.get());
  }
  return true;
}

void zvLoginViewController::loginBtnClick(Control*) {
  // Clearing the stored sign-in first turns stored mode off, so the typed name and password are
  // what gets sent.
  removeStoredSignIn();
  login();
}

void zvLoginViewController::login() {
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  // True means stop here: either an alert is up or the microphone answer is pending, and in that
  // case the lambda resumes the sign-in if a grant arrives later.
  if (showMediaSettingAlertIfIllegal([weak] {
        if (auto s = weak.lock()) s->signInWithCheckedMedia();
      })) {
    return;
  }
  signInWithCheckedMedia();
}

void zvLoginViewController::signInWithCheckedMedia() {
  if (accountTF->text().empty()) {
    zv::showTextHUD(*view(), "请输入账号");
    return;
  }
  if (passwordTF->text().empty()) {
    zv::showTextHUD(*view(), "请输入密码");
    return;
  }
  accountTF->endEditing(true);
  passwordTF->endEditing(true);
  zv::showProgress(*view(), true);

  // Stored mode sends the stored name and digest instead of the field texts, and passes storedMode
  // on to loginWithUsername.
  const bool storedMode = isStored(ZVPreferenceKeys::kLastUserName) && isStored(ZVPreferenceKeys::kLastPassword);
  std::string username = accountTF->text(), password = passwordTF->text();
  // The stored name goes as it was given while the field still shows it unchanged.
  if (storedMode || (isStored(ZVPreferenceKeys::kLastUserName) && username == shownAccount()))
    username = storedText(ZVPreferenceKeys::kLastUserName);
  if (storedMode) password = storedText(ZVPreferenceKeys::kLastPassword);
  platform::logf("[login] signing in %s (%s)", zv::received::bounded(username, zv::received::Field::Name).c_str(),
                 storedMode ? "stored" : "typed");
  // The name actually sent is kept, because the field may show it differently; it is what gets
  // stored on success.
  signingInAs = username;
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  ZVAPIService::loginWithUsername(username, password, storedMode,
                                  [weak, storedMode](bool ok, const std::string& message, const ZVAPIData& data) {
                                    if (auto s = weak.lock()) s->signInAnswered(storedMode, ok, message, data);
                                  });
}

void zvLoginViewController::signInAnswered(bool storedMode, bool ok, const std::string& message,
                                           const ZVAPIData& data) {
  // A success without a parsable user counts as a failure and shows the parse-error text rather
  // than the server's.
  auto user = ok ? data.model<ZVUserModel>() : nullptr;
  if (!user) {
    zv::showProgress(*view(), false);
    zv::showTextHUD(*view(), ok ? std::string(kZVParseErrorText) : platformErrorText(message));
    // Any failure clears the stored sign-in so the next load does not retry it.
    removeStoredSignIn();
    if (storedMode) passwordTF->setText("");
    platform::logf("[login] sign-in refused: %s", zv::received::logExcerpt(message).c_str());
    return;
  }
  // Stored mode keeps the stored digest. A typed sign-in uses the MD5 of the typed password and
  // stores it, so the next load signs in in stored mode.
  const std::string digest =
      storedMode ? storedText(ZVPreferenceKeys::kLastPassword) : zv::md5String(passwordTF->text());
  user->pwd = digest;
  auto& session = ZVSessionStore::sharedInstance();
  session.setUserModel(user);
  // A new sign-in drops any room model left by an earlier user.
  session.setZvRoomModel(nullptr);
  if (!storedMode) {
    ZVPreferences::setObject(signingInAs, ZVPreferenceKeys::kLastUserName);
    ZVPreferences::setObject(digest, ZVPreferenceKeys::kLastPassword);
  }
  // Only a newuser flag that is present and true routes to the nickname screen.
  routeSignedInUser(user->newuser && user->newuser->boolValue());
}

void zvLoginViewController::routeSignedInUser(bool isNewUser) {
  if (isNewUser) {
    zv::showProgress(*view(), false);
    platform::logf("[login] signed in: new user");
    if (auto* nav = navigationController()) {
      // The person centre goes in without animation under the nickname screen, so that screen's
      // pop on success lands on the person centre.
      nav->pushViewController(std::make_shared<ZVPersonCenterViewController>(), false);
      nav->pushViewController(std::make_shared<ZVPersonCenterAccountBindViewController>(), true);
    }
    return;
  }
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  // Known users wait for a user refresh, and the progress stays up until routeAfterRefresh.
  dataController->refreshUserInfo([weak](bool ok, const std::string& message, const ZVAPIData&) {
    if (auto s = weak.lock()) s->routeAfterRefresh(ok, message);
  });
}

void zvLoginViewController::routeAfterRefresh(bool ok, const std::string& message) {
  zv::showProgress(*view(), false);
  if (!ok) {
    if (!message.empty()) zv::showTextHUD(*view(), platformErrorText(message));
    return;
  }
  auto user = ZVSessionStore::sharedInstance().userModel();
  // Only has_room equal to 1 counts as having a room; a missing user or flag goes to the person
  // centre.
  const bool hasRoom = user && user->has_room && user->has_room->intValue() == 1;
  platform::logf("[login] signed in: %s", hasRoom ? "to the set-up screen" : "to the person centre");
  if (hasRoom) {
    pushControllerClass("zvSetViewController", true);
  } else if (auto* nav = navigationController()) {
    nav->pushViewController(std::make_shared<ZVPersonCenterViewController>(), true);
  }
}

// Returns true when the caller must stop now, and false when it should go on at once.
bool zvLoginViewController::showMediaSettingAlertIfIllegal(std::function<void()> resume) {
  const auto& access = zv::account::mediaAccess();
  const auto camera = access.cameraStatus();
  if (camera == platform::media::CameraAuthorization::Restricted ||
      camera == platform::media::CameraAuthorization::Denied) {
    // A restricted or denied camera always stops the sign-in; the stored sign-in is cleared so the
    // next load does not retry, and the alert offers the privacy settings.
    if (isStored(ZVPreferenceKeys::kLastUserName)) {
      passwordTF->setText("");
      removeStoredSignIn();
    }
    ZVCompatibleAlertController::showAlertViewWithTitle(
        "相机被禁用", "请在iPhone的\"设置-隐私-相机\"中允许viro访问你的相机。", std::string("取消"), nullptr,
        std::string("设置"), [] { openURLHandler("prefs:root=Privacy&path=CAMERA"); }, this);
    return true;
  }
  // With no microphone permission to ask for, the check passes.
  if (!access.answersRecordPermission()) return false;

  // Whether the answer came before the request call returned decides whether the sign-in
  // stops or waits; either way it goes on only on a granted answer.
  struct Answer {
    std::mutex mutex;
    bool returned = false, answered = false, granted = false;
  };
  auto answer = std::make_shared<Answer>();
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  // If the answer arrives inside this call, returned is still false, so late is false and the
  // function's own return decides: a grant returns false and the caller signs in itself. If the
  // answer comes after, the function has already returned true, and a grant calls resume. A
  // refusal shows the microphone alert in both cases.
  access.requestRecordPermission([answer, weak, resume](bool granted) {
    bool late;
    {
      std::lock_guard lock(answer->mutex);
      answer->answered = true;
      answer->granted = granted;
      late = answer->returned;
    }
    // The result is handled on the main queue because it touches the screen.
    platform::dispatch::mainQueue().async([weak, granted, late, resume] {
      auto self = weak.lock();
      if (!self) return;
      if (!granted) {
        self->microphoneRefused();
      } else if (late && resume) {
        resume();
      }
    });
  });
  // The shared lock orders this step against the callback's update, so exactly one side sees the
  // other's flag.
  std::lock_guard lock(answer->mutex);
  answer->returned = true;
  if (!answer->answered) {
    platform::logf("[login] waiting for the microphone answer");
    return true;
  }
  return !answer->granted;
}

// Clears the stored sign-in, as the camera case does, so a refused load does not retry.
void zvLoginViewController::microphoneRefused() {
  if (isStored(ZVPreferenceKeys::kLastUserName)) {
    removeStoredSignIn();
    passwordTF->setText("");
  }
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "麦克风被禁言", "请在iPhone的\"设置-隐私-麦克风\"中允许岚舟直播伴侣访问你的麦克风。", std::string("取消"),
      nullptr, std::string("设置"), [] { openURLHandler("prefs:root=Privacy&path=MICROPHONE"); }, this);
}

// An alert appears only when the answer has at least one result and the first result's version
// compares newer than the installed one, e.g. 1.10 over 1.9.
void zvLoginViewController::checkUpdate() {
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  ZVNetworkBase::checkUpdate([weak](bool ok, const std::string&, const ZVAPIData& data) {
    auto self = weak.lock();
    const platform::Json* answer = data.json();
    // A gone screen, a failure or a non-object answer all end quietly.
    if (!self || !ok || !answer || !answer->is_object()) return;
    if (platform::intValue(platform::member(*answer, "resultCount")) < 1) return;
    const platform::Json& results = platform::member(*answer, "results");
    if (!results.is_array() || results.empty()) return;
    const platform::Json& release = results[0];
    const std::string installed = ZVAPIConfig::shortVersion();
    const std::string offered = platform::stringValue(platform::member(release, "version"));
    if (zv::account::compareVersions(installed, offered) >= 0) return;
    const std::string url = platform::stringValue(platform::member(release, "trackViewUrl"));
    // The store's address is opened as given, so only a secure one is offered.
    std::string scheme = ShareService::schemeOf(url);
    // The scheme is lower-cased so that "HTTPS" passes too.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https") {
      platform::logf("[login] version %s offered without an https address; no update alert",
                     zv::received::logExcerpt(offered).c_str());
      return;
    }
    ZVCompatibleAlertController::showAlertViewWithTitle(
        "", "岚舟直播伴侣有新版本啦，是否更新？", std::string("以后再说"), nullptr, std::string("更新"),
        [url] { Application::shared().openURL(url); }, self.get());
  });
}

// ---- Outside accounts ----

void zvLoginViewController::hideThirdPartyButtonsWithoutAppInstalled() {
  // Before loadView there are no buttons to place.
  if (!sinaButton) return;
  struct Entry {
    Button* button;
    double* constant;
    bool shown;
  };
  Entry entries[] = {
      {sinaButton.get(), &sinaButtonCenterXConstraint, ShareService::supportsSingleSignOn("sina")},
      {qqButton.get(), &qqButtonCenterXConstraint, ShareService::supportsSingleSignOn("qq")},
      {weixinButton.get(), &weixinButtonCenterXConstraint, ShareService::supportsSingleSignOn("wxsession")},
  };
  std::vector<double*> shown;
  for (auto& e : entries) {
    e.button->setHidden(!e.shown);
    if (e.shown) shown.push_back(e.constant);
  }
  // With no outside app installed, the whole area is hidden.
  thirdPartyLoginView->setHidden(shown.empty());
  // Offsets depend on how many buttons are shown, 78 apart and centred: two shown get -39 and 39,
  // in sina, qq, wxsession order.
  static const std::vector<std::vector<double>> offsets = {{}, {0}, {-39, 39}, {-78, 0, 78}};
  for (size_t i = 0; i < shown.size(); ++i) *shown[i] = offsets[shown.size()][i];
  view()->setNeedsLayout();
}

void zvLoginViewController::actionSinaLogin(Control*) { thirdPartyLoginWithType("sina"); }
void zvLoginViewController::actionQQLogin(Control*) { thirdPartyLoginWithType("qq"); }
void zvLoginViewController::actionWeixinLogin(Control*) { thirdPartyLoginWithType("wxsession"); }

void zvLoginViewController::thirdPartyLoginWithType(const std::string& type) {
  // Types the share service does not accept for login do nothing.
  if (!ShareService::isLoginPlatform(type)) return;
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  if (showMediaSettingAlertIfIllegal([weak, type] {
        if (auto s = weak.lock()) s->outsideSignIn(type);
      })) {
    return;
  }
  outsideSignIn(type);
}

void zvLoginViewController::outsideSignIn(const std::string& type) {
  std::weak_ptr<zvLoginViewController> weak = selfAs<zvLoginViewController>();
  ShareService::shared().login(type, true, [weak, type](int code) {
    auto self = weak.lock();
    if (!self) return;
    if (code != ShareService::kLoginSuccess) {
      zv::showProgress(*self->view(), false);
      zv::showTextHUD(*self->view(), "用户授权失败");
      return;
    }
    // With no account to read, every field is empty and given turns each one into an absent field.
    const auto account = ShareService::shared().account(type).value_or(ShareService::Account{});
    // The share service's type names map to the request's: sina to weibo and wxsession to weixin.
    std::string word = type == "sina" ? "weibo" : type == "qq" ? "qq" : "weixin";
    // An empty value is no value: the request then carries no such field at all.
    auto given = [](const std::string& v) { return v.empty() ? ZVOptText() : ZVOptText(v); };
    ZVOptText wbUid, openId;
    // Only a sina sign-in sends the user id, and only a wxsession sign-in sends the open id.
    if (type == "sina") wbUid = given(account.usid);
    if (type == "wxsession") openId = given(account.openId);
    zv::showProgress(*self->view(), true, "验证中...");
    ZVAPIService::userOauthLogin(word, given(account.accessToken), wbUid, openId,
                                 [weak](bool ok, const std::string& message, const ZVAPIData& data) {
                                   if (auto s = weak.lock()) s->outsideAnswered(ok, message, data);
                                 });
  });
}

void zvLoginViewController::outsideAnswered(bool ok, const std::string& message, const ZVAPIData& data) {
  auto user = ok ? data.model<ZVUserModel>() : nullptr;
  if (!user) {
    zv::showProgress(*view(), false);
    zv::showTextHUD(*view(), ok ? std::string(kZVParseErrorText) : platformErrorText(message));
    return;
  }
  // The answered pp becomes the session digest and, with the nickname, the stored sign-in, so the
  // next load signs in through the password route in stored mode.
  user->pwd = user->pp;
  auto& session = ZVSessionStore::sharedInstance();
  session.setUserModel(user);
  session.setZvRoomModel(nullptr);
  ZVPreferences::setObject(zvForSending(user->nickname), ZVPreferenceKeys::kLastUserName);
  ZVPreferences::setObject(user->pp.value_or(""), ZVPreferenceKeys::kLastPassword);
  // As on the password path: only a true flag marks a new user.
  routeSignedInUser(user->newuser && user->newuser->boolValue());
}
