/*
 * Drives the application's start and end. launch() creates the single shared delegate, installs
 * the store-failure handler and the recordings keeper, hooks the lifecycle notifications, builds
 * the window, runs the launch steps and then treats the app as active.
 * didFinishLaunchingWithOptions runs its steps in a fixed order inside one batch of preference
 * writes. shutdown() flushes preferences and secure items within one shared time budget, drops the
 * failure handler, detaches the delegate and releases it. Lifecycle callbacks reach the delegate
 * through weak pointers, so once it is released they do nothing.
 */
#include "foundation/shell/app_delegate.h"

#include <atomic>
#include <chrono>

#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/api/network_base.h"
#include "foundation/api/network_monitor.h"
#include "foundation/app/zv_keychain_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/app/zv_preferences_failures.h"
#include "foundation/shell/streamer_notice.h"
#include "foundation/shell/intro_video_view_controller.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/shell/storyboard.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/services/analytics.h"
#include "platform/services/permissions.h"
#include "platform/services/share_service.h"
#include "platform/store/directories.h"
#include "platform/store/notification_center.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace {

using platform::Settings;
namespace ui = platform::ui;
namespace services = platform::services;

// The strong reference kept by the process; launch() sets it and shutdown() resets it.
std::shared_ptr<ZVAppDelegate> gShared;

constexpr int kAnalyticsReportPolicy = 7;
// How long the end of the process waits for the last writes of the preferences and secure items.
constexpr double kEndSaveSeconds = 5.0;
constexpr unsigned kNotificationTypes =
    services::kNotificationBadge | services::kNotificationSound | services::kNotificationAlert;

// Settings and the sign-in that could not be stored are said on screen (the handler runs on the
// main queue).
void tellStoreFailures() {
  // A full disk fails every write after the first: the streamer hears it once a run for the
  // stored sign-in and once for the other settings, with the cause.
  struct Told {
    // Separate flags let a sign-in failure and a settings failure each be reported once per run.
    std::atomic<bool> signIn{false}, settings{false};
  };
  // Shared by every copy of the handler, so the flags last as long as it is installed; a later
  // launch installs fresh flags.
  auto told = std::make_shared<Told>();
  zv::setPreferencesWriteFailureHandler([told](const std::string& key) {
    // Only the user name and password keys count as sign-in; every other key, the token included,
    // counts as a setting.
    const bool signIn = key == ZVPreferenceKeys::kLastUserName || key == ZVPreferenceKeys::kLastPassword;
    // exchange returns the previous value: the first failure of a kind sets the flag and goes on
    // to report, and each later one returns here.
    if ((signIn ? told->signIn : told->settings).exchange(true)) return;
    // The cause text depends on whether the disk holding the data folder is full; otherwise the
    // folder is taken as unwritable.
    const std::string cause = zv::diskFullAt(platform::AppDirectories::data()) ? "存储空间已满" : "数据目录无法写入";
    zv::tellStreamer(signIn ? "登录信息未能保存（" + cause + "），下次启动需要重新登录" : "设置未能保存（" + cause + "）");
  });
}

}  // namespace

// Null before launch() and after shutdown().
std::shared_ptr<ZVAppDelegate> ZVAppDelegate::shared() { return gShared; }


// Reads data.avatar_url: {"data":{"avatar_url":"x"}} gives "x"; a missing payload, an answer or
// data that is not an object, or a url that is not a string or is empty gives nothing.
std::optional<std::string> ZVAppDelegate::avatarBaseFromVersionAnswer(const ZVAPIData& payload) {
  const platform::Json* answer = payload.json();
  if (!answer || !answer->is_object()) return std::nullopt;
  const platform::Json& data = platform::member(*answer, "data");
  if (!data.is_object()) return std::nullopt;
  const platform::Json& url = platform::member(data, "avatar_url");
  if (!url.is_string() || url.get<std::string>().empty()) return std::nullopt;
  return url.get<std::string>();
}

std::shared_ptr<ZVAppDelegate> ZVAppDelegate::launch() {
  auto delegate = std::make_shared<ZVAppDelegate>();
  // gShared and the failure handler are in place before any launch step writes preferences, so
  // failures of those writes are already reported.
  gShared = delegate;
  tellStoreFailures();
  delegate->recordingsKeeper = ZVRecordingsKeeper::create();
  ZVRecordingsKeeper::install(delegate->recordingsKeeper);
  // attachToApplication uses weak_from_this and shared_from_this, so the delegate must already be
  // owned by the shared_ptr made above.
  delegate->attachToApplication();
  delegate->window = ui::Window::make(ui::Screen::main().bounds());
  // The storyboard's root is set before the launch steps, so showFirstScreen can replace it with
  // the intro screen.
  delegate->window->setRootViewController(ZVStoryboard::instantiateInitialViewController(kZVMainStoryboard));
  delegate->didFinishLaunchingWithOptions();
  delegate->window->makeKeyAndVisible();
  if (auto root = delegate->window->rootViewController())
    platform::logf("[launch] first screen: %s", root->className());
  // Called directly once for the activation at launch; later activations arrive through the
  // notification hooked in attachToApplication.
  delegate->applicationDidBecomeActive();
  return delegate;
}

void ZVAppDelegate::shutdown() {
  // What was set or saved before the end reaches the files; a disk that does not take it within
  // the bound costs those values, not the end of the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kEndSaveSeconds);
  if (!ZVPreferences::flush(kEndSaveSeconds))
    platform::logf("[shutdown] the last preferences are not stored within %g s", kEndSaveSeconds);
  if (!ZVKeychainStore::flush(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count()))
    platform::logf("[shutdown] the last secure items are not stored within %g s", kEndSaveSeconds);
  // Failure tasks that run after this find no handler; their keys have already been logged by
  // tellFailures.
  zv::setPreferencesWriteFailureHandler(nullptr);
  // Observers, the click timer and the orientation callback are removed while the delegate is
  // still alive.
  if (gShared) gShared->detach();
  gShared.reset();
}

void ZVAppDelegate::attachToApplication() {
  auto& app = ui::Application::shared();
  // Weak captures keep the application and the notification center from holding the delegate
  // alive; once it is released the orientation callback answers portrait only.
  std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
  app.supportedOrientationsForWindow = [weak] {
    auto self = weak.lock();
    return self ? self->supportedInterfaceOrientationsForWindow(self->window.get()) : ui::orientation_mask::Portrait;
  };
  using Handler = void (ZVAppDelegate::*)();
  // Each notification name maps to one member function, and all get the same kind of observer.
  const std::pair<const char*, Handler> handlers[] = {
      {ui::kApplicationWillResignActiveNotification, &ZVAppDelegate::applicationWillResignActive},
      {ui::kApplicationDidEnterBackgroundNotification, &ZVAppDelegate::applicationDidEnterBackground},
      {ui::kApplicationWillEnterForegroundNotification, &ZVAppDelegate::applicationWillEnterForeground},
      {ui::kApplicationDidBecomeActiveNotification, &ZVAppDelegate::applicationDidBecomeActive},
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const auto& [name, handler] : handlers) {
    center.addObserver(shared_from_this(), name, [weak, handler](const platform::Notification&) {
      // The member pointer is called on the locked delegate; the did-enter-background
      // notification, for example, runs applicationDidEnterBackground.
      if (auto self = weak.lock()) ((*self).*handler)();
    });
  }
}

void ZVAppDelegate::detach() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  clickTimer_.invalidate();
  // Reset to an empty timer, so a later initClickeTimer finds nothing to invalidate.
  clickTimer_ = {};
  // Without this, the application would keep calling the callback set in attachToApplication.
  ui::Application::shared().supportedOrientationsForWindow = nullptr;
}

bool ZVAppDelegate::didFinishLaunchingWithOptions() {
  // What the start stores before the first screen (the click lock, the danmaku mode, the
  // version's first-start mark) goes to disk as one write, and none when it is all there.
  platform::PreferencesStore::Batch launchWrites(platform::PreferencesStore::standard());
  platform::logLevelf(platform::LogLevel::Debug, "[launch] click queue reset");
  ZVClickLog::initClickDataWhenAppDidFinishLaunching();

  platform::logLevelf(platform::LogLevel::Debug, "[launch] version check");
  // The check is asynchronous; its answer is handled in the callback of checkVersion, not here.
  checkVersion();

  // Only an absent value is set to "0", so a stored choice is kept.
  if (ZVPreferences::objectForKey(ZVPreferenceKeys::kBackgroundReceiveDanmu).is_null()) {
    ZVPreferences::setObject("0", ZVPreferenceKeys::kBackgroundReceiveDanmu);
  }
  platform::logLevelf(platform::LogLevel::Debug, "[launch] background danmaku mode set");

  initSDKConfiguration();
  // Recordings an earlier run finished but could not save (each is logged by the keeper).
  if (recordingsKeeper) recordingsKeeper->saveLeftRecordings();
  requestPermissions();
  showFirstScreen();

  platform::logLevelf(platform::LogLevel::Debug, "[launch] network monitor");
  // Called only so that the shared monitor is created now.
  ZVNetworkMonitor::sharedInstance();

  platform::logLevelf(platform::LogLevel::Debug, "[launch] rank rule and honour images");
  // The provider is a lambda, so the main screen's scale is read at each call rather than once
  // here.
  ZVAPIService::setScreenScaleProvider([] { return ui::Screen::main().scale(); });
  auto ranks = ZVRankManager::sharedManager();
  ranks->loadRankRule();
  ranks->loadHonorImages();

  // Any earlier upload timer is stopped before the new one starts.
  initClickeTimer();
  platform::logLevelf(platform::LogLevel::Debug, "[launch] click upload timer");
  return true;
}

void ZVAppDelegate::checkVersion() {
  ZVNetworkBase::checkUpdateFrom11([](bool success, const std::string& message, const ZVAPIData& payload) {
    if (!success) {
      // Only an excerpt of the server's message is logged.
      platform::logf("[launch] version check failed: %s", zv::received::logExcerpt(message).c_str());
      return;
    }
    auto base = avatarBaseFromVersionAnswer(payload);
    // Written straight to the plain store, not through ZVPreferences; an answer without a usable
    // address leaves the stored address in place.
    if (base) platform::PreferencesStore::standard()->setAndSynchronize(ZVPreferenceKeys::kAvatarUrl, *base);
    platform::logf("[launch] version check answered%s", base ? "" : " without a usable avatar address");
  });
}

void ZVAppDelegate::initSDKConfiguration() {
  const std::string version = platform::Bundle::shortVersion();
  // The analytics key also serves as the share service's app key below.
  const std::string analyticsKey = Settings::string("services.analytics_app_key");
  // One redirect address serves two of the share setups; the third reads its own redirect setting.
  const std::string redirect = Settings::string("services.share_redirect_url");

  auto& analytics = services::Analytics::shared();
  analytics.setAppVersion(version);
  analytics.startWithAppKey(analyticsKey, kAnalyticsReportPolicy, "");

  auto& share = services::ShareService::shared();
  share.setAppKey(analyticsKey);
  share.setWeChat(Settings::string("services.wechat_app_id"), Settings::string("services.wechat_app_secret"),
                  redirect);
  share.openWeiboSSO(Settings::string("services.weibo_app_key"), Settings::string("services.weibo_app_secret"),
                     Settings::string("services.weibo_redirect_url"));
  share.setQQ(Settings::string("services.qq_app_id"), Settings::string("services.qq_app_key"), redirect);
  share.hideNotInstalledPlatforms({"qq", "qzone", "wxsession", "wxtimeline"});
}

void ZVAppDelegate::requestPermissions() {
  auto& permissions = services::Permissions::shared();
  // The notification API the platform answers to is used, and either way with the same badge,
  // sound and alert flags.
  if (permissions.answersUserNotificationSettings())
    permissions.registerUserNotificationSettings(kNotificationTypes);
  else
    permissions.registerForRemoteNotificationTypes(kNotificationTypes);

  // Only the undetermined state prompts, and its answer is ignored; a restricted or denied camera
  // is only logged.
  switch (permissions.cameraAuthorizationStatus()) {
    case platform::media::CameraAuthorization::NotDetermined:
      permissions.requestCameraAccess([](bool) {});
      break;
    case platform::media::CameraAuthorization::Restricted:
    case platform::media::CameraAuthorization::Denied:
      platform::logf("相机权限受限");
      break;
    case platform::media::CameraAuthorization::Authorized:
      break;
  }

  // Record permission is asked only where the platform answers that query, and the answer is
  // ignored.
  if (permissions.answersRecordPermission()) permissions.requestRecordPermission([](bool) {});
}

void ZVAppDelegate::showFirstScreen() {
  const std::string key = ZVPreferences::firstLaunchKey();
  // First run of a version: the key is absent, so this is false and the intro video becomes the
  // root when a window exists. On later runs the stored "YES" reads true, setSystemDefaultValue
  // stores true under the same key and the storyboard root stays.
  if (ZVPreferences::boolForKey(key)) {
    ZVPreferences::setSystemDefaultValue();
  } else if (window) {
    window->setRootViewController(ZVIntroVideoViewController::fromNib());
  }
  // In both branches the key ends up holding the text "YES".
  ZVPreferences::setObject("YES", key);
  platform::logLevelf(platform::LogLevel::Debug, "[launch] first screen chosen");
}

void ZVAppDelegate::initClickeTimer() {
  // Stopping the old timer first means a repeated call never leaves two upload timers running.
  if (clickTimer_) {
    clickTimer_.invalidate();
    clickTimer_ = {};
  }
  clickTimer_ = ZVClickLog::startUploadTimer();
}

unsigned ZVAppDelegate::supportedInterfaceOrientationsForWindow(const ui::Window*) const {
  // Both orientations for every window; the argument is not used.
  return ui::orientation_mask::Portrait | ui::orientation_mask::Landscape;
}

bool ZVAppDelegate::handleOpenURL(const std::string& url) {
  // Only URLs the share service recognises as hand-backs are passed on; any other is refused, and
  // only its scheme is logged.
  if (!services::ShareService::isHandBackURL(url)) {
    platform::logf("[openURL] refused a URL of scheme \"%s\"", services::ShareService::schemeOf(url).c_str());
    return false;
  }
  return services::ShareService::shared().handleOpenURL(url);
}

// The second argument is not used: every URL goes through the same check.
bool ZVAppDelegate::openURL(const std::string& url, const std::string&) { return handleOpenURL(url); }

void ZVAppDelegate::applicationWillResignActive() { isBackGround_ = false; }

void ZVAppDelegate::applicationDidEnterBackground() {
  isBackGround_ = true;
  // The task ends as soon as the main queue runs again: the delegate does no background work
  // itself; the screens that must react observe the application's notifications.
  static unsigned nextTask = 0;
  // The pre-increment wraps to 0 at UINT_MAX, and the extra increment skips 0, so no task gets the
  // number 0, which endBackgroundTask writes to mean no task: UINT_MAX, then 0, becomes 1.
  const unsigned task = ++nextTask == 0 ? ++nextTask : nextTask;
  backgroundTask_ = task;
  std::weak_ptr<ZVAppDelegate> weak = weak_from_this();
  // The hop through the global queue and back puts the end of the task behind the main queue's
  // current work.
  platform::dispatch::globalQueue(platform::dispatch::Priority::Default).async([weak, task] {
    platform::dispatch::mainQueue().async([weak, task] {
      if (auto self = weak.lock()) self->endBackgroundTask(task);
    });
  });
}

void ZVAppDelegate::endBackgroundTask(unsigned task) {
  // Only the latest task clears the field: after two entries into the background, the first task's
  // end finds a newer number and leaves it.
  if (backgroundTask_ == task) backgroundTask_ = 0;
}

void ZVAppDelegate::applicationDidBecomeActive() {
  services::ShareService::shared().applicationDidBecomeActive();
  // Observers of the application's own notification hear it after the share service has been told.
  platform::NotificationCenter::defaultCenter().post(kZVApplicationDidBecomeActiveNotification);
  isBackGround_ = false;
}
