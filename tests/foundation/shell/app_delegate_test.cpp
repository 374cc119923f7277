#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "foundation/api/click_log.h"
#include "foundation/app/zv_keychain_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/shell/intro_video_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "platform/ui/finders.h"
#include "platform/render/render.h"
#include "platform/store/notification_center.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

using platform::Json;
using platform::ui::Application;
using platform::ui::ImageView;
using platform::ui::Orientation;
namespace services = platform::services;

// Launch steps (the delegate's debug lines) and service calls, in the one order they happen.
class LaunchRecorder {
 public:
  explicit LaunchRecorder(std::function<void(const std::string&)> onEvent = {}) : onEvent_(std::move(onEvent)) {
    platform::setLogLevel(platform::LogLevel::Debug);
    previous_ = platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
      if (line.substr(0, 8) == "[launch]" || line == "相机权限受限") add(std::string(line));
      if (previous_) previous_(level, line);
    });
    services::setJournalObserver([this](const services::JournalEntry& e) { add(e.service + "." + e.call); });
  }
  ~LaunchRecorder() {
    platform::setLogSink(previous_);
    services::setJournalObserver(nullptr);
    platform::setLogLevel(platform::LogLevel::Info);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void add(const std::string& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    if (onEvent_) onEvent_(event);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::function<void(const std::string&)> onEvent_;
  platform::LogSink previous_;
};

TEST_F(ShellTest, LaunchRunsItsStepsInOrder) {
  ZVPreferences::setObject(Json::array({Json{{"u", "old"}}}), "PUSHCLICK_DATA");
  ZVPreferences::setBool(true, "PUSHCLICK_LOCK");
  std::map<std::string, Json> seen;  // what the preferences held when an event happened
  LaunchRecorder recorder([&](const std::string& event) {
    if (event == "[launch] version check")
      seen[event] = Json{ZVPreferences::objectForKey("PUSHCLICK_DATA"), ZVPreferences::boolForKey("PUSHCLICK_LOCK")};
    if (event == "analytics.set_app_version") seen[event] = ZVPreferences::objectForKey("BACKGROUNDRECEIVEDANMUTAG");
    if (event == "[launch] network monitor") seen[event] = ZVPreferences::objectForKey(ZVPreferences::firstLaunchKey());
  });

  auto delegate = launch();
  const std::vector<std::string> expected = {
      "[launch] click queue reset",
      "[launch] version check",
      "[launch] background danmaku mode set",
      "analytics.set_app_version",
      "analytics.start",
      "share.set_app_key",
      "share.set_wechat",
      "share.open_weibo_sso",
      "share.set_qq",
      "share.hide_not_installed",
      "permissions.register_notification_settings",
      "permissions.camera_status",
      "permissions.request_microphone",
      "[launch] first screen chosen",
      "[launch] network monitor",
      "[launch] rank rule and honour images",
      "[launch] click upload timer",
      "[launch] first screen: ZVIntroVideoViewController",
      "share.did_become_active",
  };
  auto events = recorder.events();
  // The intro's movie player (whether the bundle has a movie or not) is checked elsewhere.
  std::erase_if(events, [](const std::string& e) { return e.rfind("movie.", 0) == 0; });
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + expected.size()), expected);
  EXPECT_EQ(seen["[launch] version check"], (Json{nullptr, false}));
  EXPECT_EQ(seen["analytics.set_app_version"], "0");
  EXPECT_EQ(seen["[launch] network monitor"], "YES");

  // What the services were told.
  auto analytics = services::Analytics::shared().configuration();
  EXPECT_EQ(analytics.appVersion, platform::Settings::string("app.short_version"));
  EXPECT_EQ(analytics.appKey, platform::Settings::string("services.analytics_app_key"));
  EXPECT_EQ(analytics.reportPolicy, 7);
  EXPECT_EQ(analytics.channelId, "");
  auto share = services::ShareService::shared().configuration();
  EXPECT_EQ(share.appKey, analytics.appKey);
  EXPECT_EQ(share.weChatRedirect, share.qqRedirect);
  EXPECT_EQ(services::ShareService::shared().hiddenPlatforms(),
            (std::vector<std::string>{"qq", "qzone", "wxsession", "wxtimeline"}));
  EXPECT_EQ(services::Permissions::shared().registeredNotificationTypes(), 7u);
  EXPECT_TRUE(delegate->clickTimer().isValid());

  // The version check and both rank loads went out and were answered.
  settleLaunchRequests();
  auto check = sim_->requestsFor("api/ios_app/check_update");
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0].method, "GET");
  EXPECT_FALSE(check[0].has("auth"));
  EXPECT_EQ(platform::PreferencesStore::standard()->get("avatar_url"), sim_->baseURL() + "avatar/");
  auto honour = sim_->requestsFor("gethonorimg");
  ASSERT_EQ(honour.size(), 1u);
  EXPECT_EQ(honour[0].param("level"), std::to_string(static_cast<int>(platform::ui::Screen::main().scale())));
  EXPECT_TRUE(ZVRankManager::sharedManager()->hasLoadRule());
  EXPECT_TRUE(ZVRankManager::sharedManager()->hasLoadHonor());
}

TEST_F(ShellTest, CameraPermissionIsAskedOnlyWhenUndetermined) {
  struct Case {
    const char* status;
    std::vector<std::string> after;  // events following the camera status
  } cases[] = {
      {"not_determined", {"permissions.request_camera", "permissions.request_microphone"}},
      {"denied", {"相机权限受限", "permissions.request_microphone"}},
      {"restricted", {"相机权限受限", "permissions.request_microphone"}},
      {"authorized", {"permissions.request_microphone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    platform::Settings::patchForTests({{"camera", {{"permission", c.status}}}});
    services::Permissions::shared().resetForTests();
    LaunchRecorder recorder;
    ZVAppDelegate::shutdown();
    Application::shared().resetForTests();
    launch();
    auto events = recorder.events();
    auto at = std::find(events.begin(), events.end(), "permissions.camera_status");
    ASSERT_NE(at, events.end());
    ASSERT_GE(events.end() - at, static_cast<long>(c.after.size()) + 1);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + c.after.size()), c.after);
    settleLaunchRequests();
  }
}

TEST_F(ShellTest, IntroPlaysOnTheFirstLaunchOfEachVersionOnly) {
  auto delegate = launch();
  ASSERT_EQ(rootClass(), "ZVIntroVideoViewController");
  auto intro = std::dynamic_pointer_cast<ZVIntroVideoViewController>(delegate->window->rootViewController());
  ASSERT_TRUE(intro);
  // The screen is shown (its black ground and button) before the movie is made or opened: the
  // movie comes after the run loop's turn that shows the screen.
  EXPECT_FALSE(intro->player);
  EXPECT_EQ(intro->view()->backgroundColor(), platform::ui::Color::black());
  ASSERT_TRUE(intro->btn.lock());
  EXPECT_EQ(intro->view()->subviews(), std::vector<platform::ui::ViewPtr>{intro->btn.lock()});
  // Like the first-screen announcement, a task queued after the launch runs before it.
  bool playerBeforeTheNextTask = true;
  platform::dispatch::mainQueue().async([&] { playerBeforeTheNextTask = intro->player != nullptr; });
  ASSERT_TRUE(runUntil([&] { return intro->player && !intro->player->isOpening(); }, 10s));
  EXPECT_FALSE(playerBeforeTheNextTask);
  auto player = intro->player;
  EXPECT_TRUE(player->isLoaded()) << player->loadError();
  EXPECT_EQ(player->playbackState(), services::MoviePlayer::PlaybackState::Playing);
  EXPECT_EQ(player->repeatMode, services::MoviePlayer::RepeatMode::One);
  EXPECT_EQ(player->controlStyle, services::MoviePlayer::ControlStyle::None);
  EXPECT_EQ(player->scalingMode, services::MoviePlayer::ScalingMode::AspectFit);
  EXPECT_FALSE(player->shouldAutoplay);
  EXPECT_EQ(intro->view()->subviews().front(), intro->playerView);  // below the button
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_FALSE(intro->shouldAutorotate());
  EXPECT_EQ(intro->supportedInterfaceOrientations(), 2u);
  EXPECT_EQ(ZVPreferences::objectForKey(ZVPreferences::firstLaunchKey()), "YES");

  // The movie the build drew plays in the picture area on the run loop's clock: the name and a
  // ring turning over a gradient, never black.
  EXPECT_EQ(player->path(), ZV_INTRO_MOVIE);
  EXPECT_EQ(player->width(), 180);
  EXPECT_EQ(player->height(), 320);
  EXPECT_NEAR(player->durationSeconds(), 2.0, 0.2);
  auto pictures = std::dynamic_pointer_cast<ImageView>(intro->playerView);
  ASSERT_TRUE(pictures && pictures->image());
  auto brightness = [](const platform::ui::ImagePtr& image, int x, int y) {
    auto c = image->pixel(x, y);
    return c.r + c.g + c.b;
  };
  const auto first = pictures->image();
  platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(1000));
  const auto middle = pictures->image();
  ASSERT_NE(middle, first);
  EXPECT_NEAR(player->framesShown(), 16, 1);  // 15 a second, the first at once
  // Corners too: the picture is converted to its last column and row.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {90, 120}, {179, 319}})
    EXPECT_GT(brightness(middle, x, y), 0.2) << x << "," << y;
  // Beside the other screens' snapshots (this fixture points the home folder elsewhere).
  const std::string shot =
      platform::render::snapshot(*delegate->window, ZV_BINARY_DIR "/snapshots", "foundation_intro_playing");
  auto window = platform::ui::Image::fromFile(shot);
  ASSERT_TRUE(window);
  const auto centre = window->pixel(window->pixelWidth() / 2, window->pixelHeight() / 3);
  EXPECT_GT(centre.r + centre.g + centre.b, 0.2);
  // At the end it starts over and keeps playing behind the button.
  platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(player->loopCount(), 1);
  EXPECT_EQ(player->playbackState(), services::MoviePlayer::PlaybackState::Playing);
  EXPECT_NE(pictures->image(), middle);

  // Coming back to the foreground resumes the movie.
  player->pause();
  Application::shared().enterBackground();
  Application::shared().enterForeground();
  EXPECT_EQ(player->playbackState(), services::MoviePlayer::PlaybackState::Playing);

  // The button leads to the login screen.
  auto button = intro->btn.lock();
  ASSERT_TRUE(button);
  auto b = button->bounds();
  delegate->window->tap(button->convertPointTo({b.size.width / 2, b.size.height / 2}, nullptr));
  EXPECT_EQ(rootClass(), "zvLoginViewController");
  EXPECT_EQ(player->playbackState(), services::MoviePlayer::PlaybackState::Stopped);
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  intro.reset();

  // The same version again: the login screen at once.
  relaunch();
  EXPECT_EQ(rootClass(), "zvLoginViewController");
  EXPECT_TRUE(ZVPreferences::boolForKey(ZVPreferences::firstLaunchKey()));

  // An update: the intro once more.
  platform::Settings::patchForTests({{"app", {{"short_version", "9.9"}}}});
  relaunch();
  EXPECT_EQ(rootClass(), "ZVIntroVideoViewController");
  settleLaunchRequests();
}

TEST_F(ShellTest, BackgroundDanmakuModeIsSetOnlyWhenMissing) {
  launch();
  EXPECT_EQ(ZVPreferences::objectForKey("BACKGROUNDRECEIVEDANMUTAG"), "0");
  ZVPreferences::setObject("2", "BACKGROUNDRECEIVEDANMUTAG");
  relaunch();
  EXPECT_EQ(ZVPreferences::objectForKey("BACKGROUNDRECEIVEDANMUTAG"), "2");
  settleLaunchRequests();
}

// Settings and the stored sign-in that cannot be written (the preferences file's place taken, so
// every write fails) are said on the screen in front with the cause, once a run for each.
TEST_F(ShellTest, SettingsAndASignInThatCannotBeStoredAreSaidOnScreenOnceEach) {
  auto delegate = launch();
  settleLaunchRequests();
  auto store = platform::PreferencesStore::standard();
  ASSERT_TRUE(store->flush(10));  // the launch's write ended
  std::error_code ec;
  fs::remove(store->path(), ec);
  fs::create_directories(fs::path(store->path()) / "taken");
  auto shown = [&] {
    auto* front = platform::ui::frontViewController(delegate->window.get());
    auto* hud = front ? dynamic_cast<zv::ProgressHud*>(front->view()->viewWithTag(zv::kFailureHudTag)) : nullptr;
    return hud ? hud->detailsText() : std::string();
  };
  struct Case {
    const char* key;
    std::string told;  // empty: already told in this run
  } cases[] = {
      {"select_video_bps", "设置未能保存（数据目录无法写入）"},
      {"select_video_fps", ""},
      {"LASTUSERNAME", "登录信息未能保存（数据目录无法写入），下次启动需要重新登录"},
      {"LASTUSERNAME", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZVPreferences::setObject("1", c.key);
    // The write fails on the store's writer, which has told the main queue when flush returns.
    EXPECT_FALSE(store->flush(10));
    platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(0));
    EXPECT_EQ(shown(), c.told);
    platform::dispatch::RunLoop::main().runFor(std::chrono::seconds(2));
  }
  fs::remove_all(store->path(), ec);
}

// The end of the process writes what was set or saved and is not in its file yet (here a value
// whose write failed while the file's place was taken): the preferences, the secret items among
// them, and the device's secure items.
TEST_F(ShellTest, TheEndOfTheProcessStoresWhatWasSet) {
  auto preferences = platform::PreferencesStore::standard();
  auto secrets = platform::SecureStore::application();
  auto items = platform::SecureStore::persistent();
  struct Case {
    std::string file;
    std::function<void()> set;
    std::function<bool()> flush;
    std::function<bool()> stored;  // read from the file by a store of its own
  };
  const Case cases[] = {
      {preferences->path(), [] { ZVPreferences::setObject("1", "select_video_bps"); },
       [&] { return preferences->flush(10); },
       [&] { return platform::PreferencesStore(preferences->path()).get("select_video_bps") == "1"; }},
      {secrets->path(), [] { ZVPreferences::setObject("digest", "LASTPASSWORD"); },
       [&] { return secrets->flush(10); },
       [&] { return platform::SecureStore(secrets->path()).load("LASTPASSWORD") == "\"digest\""; }},
      {items->path(), [] { ZVKeychainStore::save("k", "v"); }, [&] { return items->flush(10); },
       [&] { return platform::SecureStore(items->path()).load("k").value_or("").find("\"v\"") != std::string::npos; }},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(c.file, ec);
    fs::create_directories(fs::path(c.file) / "taken");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    c.set();
    EXPECT_FALSE(c.flush());
  }
  for (const auto& c : cases) fs::remove_all(c.file);
  ZVAppDelegate::shutdown();
  for (const auto& c : cases) EXPECT_TRUE(c.stored()) << c.file;
}

TEST_F(ShellTest, BackgroundFlagAndBecomingActive) {
  auto delegate = launch();
  settleLaunchRequests();
  int posts = 0;
  auto owner = std::make_shared<int>(0);
  platform::NotificationCenter::defaultCenter().addObserver(owner, "applicationDidBecomeActive",
                                                            [&](const platform::Notification& n) {
                                                              EXPECT_EQ(n.object, nullptr);
                                                              ++posts;
                                                            });
  const int activeBefore = services::ShareService::shared().becameActiveCount();
  EXPECT_FALSE(delegate->isBackGround());

  Application::shared().enterBackground();
  EXPECT_TRUE(delegate->isBackGround());
  EXPECT_NE(delegate->backgroundTaskIdentifier(), 0u);
  // The background task ends as soon as the main queue runs again.
  EXPECT_TRUE(runUntil([&] { return delegate->backgroundTaskIdentifier() == 0; }, 5s));
  EXPECT_TRUE(delegate->isBackGround());

  Application::shared().enterForeground();
  EXPECT_FALSE(delegate->isBackGround());
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(services::ShareService::shared().becameActiveCount(), activeBefore + 1);

  delegate->applicationDidEnterBackground();
  delegate->applicationWillResignActive();
  EXPECT_FALSE(delegate->isBackGround());
  runUntil([&] { return delegate->backgroundTaskIdentifier() == 0; }, 5s);
}

TEST_F(ShellTest, BackgroundFlagIsReadOnAnotherThread) {
  auto delegate = launch();
  settleLaunchRequests();
  // The chat view reads the flag on the danmaku dispatcher thread while the main thread flips it.
  std::atomic<int> seen{0};
  std::thread reader([&] {
    auto until = [&](bool want) {
      auto deadline = std::chrono::steady_clock::now() + 5s;
      while (delegate->isBackGround() != want) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
      }
      return true;
    };
    if (until(true)) {
      seen = 1;
      if (until(false)) seen = 2;
    }
  });
  delegate->applicationDidEnterBackground();
  EXPECT_TRUE(runUntil([&] { return seen.load() == 1; }, 5s));
  delegate->applicationWillResignActive();
  reader.join();
  EXPECT_EQ(seen.load(), 2);
  runUntil([&] { return delegate->backgroundTaskIdentifier() == 0; }, 5s);
}

TEST_F(ShellTest, ClickTimerUploadsEverySixtySecondsOfVirtualTime) {
  auto delegate = launch();
  settleLaunchRequests();
  ZVClickLog::addClickObject("ioslive_home", "l_home_live", std::nullopt);
  platform::dispatch::RunLoop::main().runFor(std::chrono::seconds(58));
  EXPECT_TRUE(sim_->clickBatches().empty());
  platform::dispatch::RunLoop::main().runFor(std::chrono::seconds(3));
  EXPECT_TRUE(runUntil([&] { return sim_->clickBatches().size() == 1; }, 10s));
  auto batches = sim_->clickBatches();
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 1u);
  EXPECT_EQ(batches[0][0]["u"], "ioslive_home");
  // Clicks made while the upload is in flight are dropped: wait for its answer.
  ASSERT_TRUE(runUntil([&] { return !ZVPreferences::boolForKey("PUSHCLICK_LOCK"); }, 10s));
  EXPECT_TRUE(ZVPreferences::objectForKey("PUSHCLICK_DATA").is_null());

  // Restarting the timer replaces it.
  auto old = delegate->clickTimer();
  delegate->initClickeTimer();
  EXPECT_FALSE(old.isValid());
  EXPECT_TRUE(delegate->clickTimer().isValid());
  ZVClickLog::addClickObject("ioslive_home", "l_home_quit", std::nullopt);
  platform::dispatch::RunLoop::main().runFor(std::chrono::seconds(61));
  EXPECT_TRUE(runUntil([&] { return sim_->clickBatches().size() == 2; }, 10s));
}

TEST_F(ShellTest, OrientationsNeverIncludeUpsideDown) {
  ZVPreferences::setBool(true, ZVPreferences::firstLaunchKey());
  auto delegate = launch();
  ASSERT_EQ(rootClass(), "zvLoginViewController");
  EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(delegate->window.get()), 26u);
  EXPECT_EQ(Application::shared().supportedOrientations(), 26u);
  // The login screen stays in portrait inside the navigation controller; a screen that allows
  // every orientation still never turns upside down.
  struct AnyWay : platform::ui::ViewController {
    unsigned supportedInterfaceOrientations() const override { return platform::ui::orientation_mask::All; }
  };
  delegate->window->setRootViewController(std::make_shared<AnyWay>());
  auto& device = platform::ui::Device::current();
  device.setOrientation(Orientation::LandscapeLeft);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
  device.setOrientation(Orientation::PortraitUpsideDown);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
  settleLaunchRequests();
}

TEST_F(ShellTest, OnlyHandBackURLsReachTheShareService) {
  auto delegate = launch();
  const std::string wx = platform::Settings::string("services.wechat_app_id");
  const std::string qq = platform::Settings::string("services.qq_app_id");
  struct Case {
    std::string url;
    bool reaches;
  } cases[] = {
      {wx + "://oauth?code=abc", true},
      {"tencent" + qq + "://qzapp/mqzone/0", true},
      {"wb" + platform::Settings::string("services.weibo_app_key") + "://response", true},
      {"WB" + platform::Settings::string("services.weibo_app_key") + "://response", true},
      {"http://evil.example/?wx", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tencent" + qq + "0://x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const size_t before = services::ShareService::shared().handledURLs().size();
    const bool answer = c.url.size() % 2 ? delegate->handleOpenURL(c.url) : delegate->openURL(c.url, "com.other");
    EXPECT_EQ(answer, c.reaches) << c.url;
    EXPECT_EQ(services::ShareService::shared().handledURLs().size(), before + (c.reaches ? 1 : 0)) << c.url;
  }
  settleLaunchRequests();
}

TEST_F(ShellTest, VersionAnswerIsUsedOnlyWithTheExpectedTypes) {
  struct Case {
    ZVAPIData answer;
    std::optional<std::string> base;
  } cases[] = {
      {Json{{"error", 0}, {"data", {{"avatar_url", "http://a/"}, {"version", "1.2"}}}}, "http://a/"},
      {Json{{"data", {{"avatar_url", ""}}}}, std::nullopt},
      {Json{{"data", {{"avatar_url", 5}}}}, std::nullopt},
      {Json{{"data", {{"avatar_url", {"http://a/"}}}}}, std::nullopt},
      {Json{{"data", "avatar_url"}}, std::nullopt},
      {Json{{"data", Json::array({Json{{"avatar_url", "http://a/"}}})}}, std::nullopt},
      {Json::array({1}), std::nullopt},
      {Json("text"), std::nullopt},
      {ZVAPIData(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ZVAppDelegate::avatarBaseFromVersionAnswer(c.answer), c.base);

  // Against the simulator: a failed or unreadable check keeps the stored address.
  platform::PreferencesStore::standard()->setAndSynchronize("avatar_url", "http://kept/");
  zvsim::ApiFault fault;
  fault.body = zvsim::ApiFault::Body::NonJson;
  sim_->setFault("api/ios_app/check_update", fault);
  launch();
  settleLaunchRequests();
  EXPECT_EQ(platform::PreferencesStore::standard()->get("avatar_url"), "http://kept/");

  sim_->setFault("api/ios_app/check_update", zvsim::ApiFault{.error = 3, .msg = "down"});
  relaunch();
  settleLaunchRequests();
  EXPECT_EQ(platform::PreferencesStore::standard()->get("avatar_url"), "http://kept/");
}

TEST_F(ShellTest, FailedRankReloadKeepsTheLoadedTables) {
  launch();
  settleLaunchRequests();
  auto ranks = ZVRankManager::sharedManager();
  ASSERT_TRUE(ranks->hasLoadRule());
  auto rule = ranks->ruleDic();
  sim_->setFault("getExpRule", zvsim::ApiFault{.error = 1, .msg = "busy"});
  // The client logs the answer on the main thread in the same task that hands it to the
  // manager: once the line is seen, the manager has had the failed answer.
  std::atomic<bool> answered{false};
  platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
    if (line.find("getExpRule") != std::string_view::npos && line.find("requestURL:") != std::string_view::npos)
      answered = true;
    noteLogLine(level, line);
  });
  ranks->loadRankRule();
  const bool arrived = runUntil([&] { return answered.load(); });
  platform::setLogSink([this](platform::LogLevel level, std::string_view line) { noteLogLine(level, line); });
  ASSERT_TRUE(arrived);
  EXPECT_EQ(requestsFor("getExpRule"), 2u);
  EXPECT_EQ(ranks->ruleDic(), rule);
  EXPECT_TRUE(ranks->hasLoadRule());
}

}  // namespace
}  // namespace shelltest
