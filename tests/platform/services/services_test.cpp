/*
 * Tests the platform services against their settings and the service journal: the movie player,
 * which opens real ffmpeg-made files on a worker and plays them on the main run loop, the share
 * service's configuration, URL schemes and hidden platforms, the journal's size bound, analytics
 * start-up and the permission answers. Each test starts from reset settings, journal and shared
 * services and works in a per-process folder that is removed afterwards. The movie tests need an
 * ffmpeg binary on the path, and those that count frames install a manual clock, so that running
 * the loop for a span advances virtual time.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_session.h"
#include "platform/services/analytics.h"
#include "platform/services/journal.h"
#include "platform/services/movie_player.h"
#include "platform/services/permissions.h"
#include "platform/services/share_service.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::services;

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::resetForTests();
    clearJournal();
    ShareService::shared().resetForTests();
    Analytics::shared().resetForTests();
    Permissions::shared().resetForTests();
    // The process id in the folder name keeps parallel test processes apart; removal at teardown
    // ignores errors through the error code.
    dir_ = fs::temp_directory_path() / ("zv_services_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    Settings::resetForTests();
    media::AudioSession::sharedInstance().resetForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Keeps only the call names in journal order, so call sequences compare without their details.
std::vector<std::string> calls(const std::string& service) {
  std::vector<std::string> out;
  for (const auto& e : journalOf(service)) out.push_back(e.call);
  return out;
}

// Virtual time for one test: the run loop's leftovers go with the clock at its end.
struct ManualClockForTheTest {
  // Virtual time starts at 1000 seconds; the destructor resets the run loop before removing the
  // clock, so queued timed work is dropped while the manual clock still stands.
  ManualClockForTheTest() { dispatch::setClock(std::make_shared<dispatch::ManualClock>(1000.0)); }
  ~ManualClockForTheTest() {
    dispatch::RunLoop::resetForTests();
    dispatch::setClock(nullptr);
  }
};

// The file opens on a worker: the main run loop takes its result.
bool openEnds(const MoviePlayer& player) {
  // Returns false when the open has not ended within ten seconds of pumping the loop.
  return dispatch::RunLoop::main().runUntil([&] { return !player.isOpening(); }, std::chrono::seconds(10));
}

// One second of a 64 by 48 test pattern at 10 frames a second; format adds codec and container
// options ahead of the path, and a nonzero ffmpeg exit fails the test.
void makeMovie(const std::string& path, const std::string& format = "") {
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p " +
                          format + " " + path + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(ServicesTest, MoviePlayerOpensARealMovieAndFollowsPlayStop) {
  const std::string path = (dir_ / "movie.mp4").string();
  makeMovie(path);

  MoviePlayer player(path);
  ASSERT_TRUE(openEnds(player));
  ASSERT_TRUE(player.isLoaded()) << player.loadError();
  EXPECT_EQ(player.width(), 64);
  EXPECT_EQ(player.height(), 48);
  EXPECT_NEAR(player.durationSeconds(), 1.0, 0.2);

  // The second play while playing adds neither a count nor a journal entry; stop then play counts
  // again, giving 2 and open, play, stop, play, with the repeat mode in the first play's detail.
  player.repeatMode = MoviePlayer::RepeatMode::One;
  player.play();
  player.play();  // already playing: no second start
  EXPECT_EQ(player.playbackState(), MoviePlayer::PlaybackState::Playing);
  player.stop();
  player.play();
  EXPECT_EQ(player.playCount(), 2);
  EXPECT_EQ(calls("movie"), (std::vector<std::string>{"open", "play", "stop", "play"}));
  EXPECT_NE(journalOf("movie")[1].detail.find("repeat=1"), std::string::npos);
}

TEST_F(ServicesTest, MoviePlayerShowsThePicturesOnTheClockAndEndsOrStartsOver) {
  const std::string path = (dir_ / "clip.mp4").string();
  // One second at 10 frames a second: a colour test card, never black.
  makeMovie(path);
  ManualClockForTheTest manualClock;
  auto& loop = dispatch::RunLoop::main();

  struct Case {
    MoviePlayer::RepeatMode repeat;
    MoviePlayer::PlaybackState after;
    int loops, finished;
    std::vector<std::string> journal;
  };
  // After a further 700 ms the total reaches 1.2 s, past the 1 s end: without repeat the player
  // stops and finishes once, with repeat it keeps playing, loops once and never finishes.
  const Case cases[] = {
      {MoviePlayer::RepeatMode::None, MoviePlayer::PlaybackState::Stopped, 0, 1, {"open", "play", "end"}},
      {MoviePlayer::RepeatMode::One, MoviePlayer::PlaybackState::Playing, 1, 0, {"open", "play", "loop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.repeat));
    clearJournal();
    MoviePlayer player(path);
    ASSERT_TRUE(openEnds(player));
    player.repeatMode = c.repeat;
    int finished = 0;
    player.onFinished = [&] { ++finished; };
    auto view = player.view();
    EXPECT_FALSE(view->image());
    player.play();
    ASSERT_TRUE(view->image());  // the first picture at once
    EXPECT_EQ(view->image()->pixelWidth(), 64);
    EXPECT_EQ(view->image()->pixelHeight(), 48);

    // Half way: five more pictures, in colour, and nothing moves while paused.
    loop.runFor(std::chrono::milliseconds(500));
    // The first frame at play plus five more in 500 ms at 10 frames a second gives 6.
    EXPECT_EQ(player.framesShown(), 6);
    const auto shown = view->image();
    const auto colour = shown->pixel(8, 8);
    // A channel sum above 0.3 shows a decoded picture rather than a blank one.
    EXPECT_GT(colour.r + colour.g + colour.b, 0.3);
    player.pause();
    loop.runFor(std::chrono::seconds(5));
    EXPECT_EQ(view->image(), shown);
    EXPECT_EQ(player.framesShown(), 6);

    // Past the end (one second in all).
    player.play();
    loop.runFor(std::chrono::milliseconds(700));
    EXPECT_EQ(player.playbackState(), c.after);
    EXPECT_EQ(player.loopCount(), c.loops);
    EXPECT_EQ(finished, c.finished);
    auto calls = ::calls("movie");
    // Removing the pauses leaves play, play back to back, and collapsing adjacent duplicates
    // merges them into one.
    calls.erase(std::remove(calls.begin(), calls.end(), "pause"), calls.end());
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());  // the resumed play
    EXPECT_EQ(calls, c.journal);
    player.stop();
  }
}

// Covers a text file and a missing path: the play asked while opening is dropped once the open
// fails, a later play stays stopped, and only open_failed is journaled.
TEST_F(ServicesTest, MoviePlayerThatCannotOpenNeverPlays) {
  const std::string text = (dir_ / "not_a_movie.mp4").string();
  std::ofstream(text) << "<html>not a movie</html>";
  for (const std::string& path : {text, (dir_ / "missing.mp4").string()}) {
    clearJournal();
    MoviePlayer player(path);
    player.play();  // asked while it opens
    ASSERT_TRUE(openEnds(player));
    EXPECT_FALSE(player.isLoaded()) << path;
    EXPECT_FALSE(player.loadError().empty());
    EXPECT_EQ(player.playbackState(), MoviePlayer::PlaybackState::Stopped);
    player.play();
    EXPECT_EQ(player.playbackState(), MoviePlayer::PlaybackState::Stopped);
    EXPECT_EQ(calls("movie"), std::vector<std::string>{"open_failed"});
  }
}

// A play asked while opening is held until the open ends, and a pause before then withdraws it;
// either way the state stays stopped until the open finishes.
TEST_F(ServicesTest, MoviePlayerAskedToPlayWhileOpeningPlaysOnceOpenUnlessTakenBack) {
  const std::string path = (dir_ / "movie.mp4").string();
  makeMovie(path);
  for (const bool takenBack : {false, true}) {
    SCOPED_TRACE(takenBack);
    clearJournal();
    MoviePlayer player(path);
    auto view = player.view();
    EXPECT_TRUE(player.isOpening());
    EXPECT_FALSE(player.isLoaded());
    player.play();
    if (takenBack) player.pause();
    EXPECT_EQ(player.playbackState(), MoviePlayer::PlaybackState::Stopped);
    ASSERT_TRUE(openEnds(player));
    ASSERT_TRUE(player.isLoaded()) << player.loadError();
    EXPECT_EQ(player.playbackState(), takenBack ? MoviePlayer::PlaybackState::Stopped : MoviePlayer::PlaybackState::Playing);
    EXPECT_EQ(view->image() != nullptr, !takenBack);  // the first picture as it starts
    const std::vector<std::string> journal = takenBack ? std::vector<std::string>{"open"}
                                                       : std::vector<std::string>{"open", "play"};
    EXPECT_EQ(calls("movie"), journal);
    player.stop();
  }
}

// The player leaves scope with its open and a pending play still under way; a virtual second of
// running lets the hand-over arrive, and the empty journal shows it recorded nothing for the gone
// player.
TEST_F(ServicesTest, MoviePlayerDestroyedWhileItsFileOpensIsSafe) {
  const std::string path = (dir_ / "movie.mp4").string();
  makeMovie(path);
  // A manual clock's run waits for the open's hand-over, which finds the player gone.
  ManualClockForTheTest manualClock;
  clearJournal();
  {
    MoviePlayer player(path);
    player.play();
  }
  dispatch::RunLoop::main().runFor(std::chrono::seconds(1));
  EXPECT_TRUE(calls("movie").empty());
}

// The promise is fulfilled only after the constructor returns; if the constructor opened the pipe
// itself, the writer would wait out its ten seconds, then open the pipe and release it, returning
// false.
TEST_F(ServicesTest, MoviePlayerNeverWaitsOnItsFileOnTheMainThread) {
  // A pipe with no writer yet: opening it waits until one comes.
  const std::string path = (dir_ / "movie.ts").string();
  makeMovie((dir_ / "source.ts").string(), "-c:v mpeg2video -f mpegts");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::promise<void> made;
  // Bounded, so that a player that waits in its constructor fails the test rather than hangs it.
  auto writer = std::async(std::launch::async, [&, madeInTime = made.get_future()]() mutable {
    const bool inTime = madeInTime.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    std::ifstream source(dir_ / "source.ts", std::ios::binary);
    std::ofstream(path, std::ios::binary) << source.rdbuf();
    return inTime;
  });
  MoviePlayer player(path);
  made.set_value();
  EXPECT_TRUE(writer.get()) << "the player waited for the file before it was made";
  ASSERT_TRUE(openEnds(player));
  EXPECT_TRUE(player.isLoaded()) << player.loadError();
  EXPECT_EQ(player.width(), 64);
}

// The configured schemes must match those derived from the configured ids; in the example, a
// WeChat id and a QQ id with an empty Weibo key give three schemes.
TEST_F(ServicesTest, ConfiguredHandBackSchemesAreTheOnesTheIdsGive) {
  const auto fromIds = ShareService::handBackSchemesFromIds(Settings::string("services.wechat_app_id"),
                                                            Settings::string("services.qq_app_id"),
                                                            Settings::string("services.weibo_app_key"));
  EXPECT_EQ(ShareService::handBackSchemes(), fromIds);
  EXPECT_EQ(ShareService::handBackSchemesFromIds("wxab", "1105273640", ""),
            (std::vector<std::string>{"wxab", "tencent1105273640", "QQ41E12328"}));
}

// The configuration keeps every id and key, but no journal entry may contain the secrets or the QQ
// key.
TEST_F(ServicesTest, ShareServiceKeepsItsConfigurationAndOwnsOnlyItsSchemes) {
  auto& share = ShareService::shared();
  share.setAppKey("0123456789abcdef01234567");
  share.setWeChat("wx0011223344556677", "secretsecretsecretsecretsecret00", "http://r/");
  share.openWeiboSSO("1234567890", "weibosecretweibosecretweibosecr0", "http://w/");
  share.setQQ("1105273640", "abcdEFGH12345678", "http://r/");
  const auto config = share.configuration();
  EXPECT_EQ(config.weChatAppId, "wx0011223344556677");
  EXPECT_TRUE(config.weiboSSOOpen);
  EXPECT_EQ(config.qqAppKey, "abcdEFGH12345678");
  for (const auto& e : journal()) {
    EXPECT_EQ(e.detail.find("secretsecret"), std::string::npos) << e.detail;
    EXPECT_EQ(e.detail.find("abcdEFGH12345678"), std::string::npos) << e.detail;
  }

  struct Case {
    const char* url;
    bool owned;
  } cases[] = {
      {"wx0011223344556677://oauth?code=1", true},
      {"tencent1105273640://qzapp/mqzone/0", true},
      {"QQ41E12328://response", true},
      {"wb1234567890://response?id=2", true},
      {"wb999://response", false},
      {"http://evil.example/", false},
      {"no scheme at all", false},
      {"", false},
  };
  // Only schemes derived from the configured ids are owned; another Weibo id, an http link, text
  // without a scheme and the empty string are not.
  for (const auto& c : cases) EXPECT_EQ(share.handleOpenURL(c.url), c.owned) << c.url;
  // Every URL, owned or not, is recorded, so the count equals the eight cases.
  EXPECT_EQ(share.handledURLs().size(), std::size(cases));
}

// With no installed apps set, all four are hidden; once qq and wxtimeline count as installed, the
// other two remain in the given order.
TEST_F(ServicesTest, HiddenPlatformsAreThoseNotInstalled) {
  auto& share = ShareService::shared();
  const std::vector<std::string> four{"qq", "qzone", "wxsession", "wxtimeline"};
  share.hideNotInstalledPlatforms(four);
  EXPECT_EQ(share.hiddenPlatforms(), four);
  Settings::patchForTests({{"services", {{"installed_apps", {"qq", "wxtimeline"}}}}});
  share.hideNotInstalledPlatforms(four);
  EXPECT_EQ(share.hiddenPlatforms(), (std::vector<std::string>{"qzone", "wxsession"}));
}

TEST_F(ServicesTest, TheJournalKeepsOnlyTheNewestEntries) {
  // Each call name is its index and the services alternate; the first ten are dropped, so indices
  // 10 through capacity+9 remain, and the odd ones, half of them, are vibration.
  for (size_t i = 0; i < kJournalCapacity + 10; ++i) record(i % 2 ? "vibration" : "notification", std::to_string(i));
  auto all = journal();
  ASSERT_EQ(all.size(), kJournalCapacity);
  EXPECT_EQ(all.front().call, "10");
  EXPECT_EQ(all.back().call, std::to_string(kJournalCapacity + 9));
  EXPECT_EQ(journalOf("vibration").size(), kJournalCapacity / 2);
}

// The version set before start is kept; the configuration holds the full key and policy 7, while
// the start entry's detail must not contain the key.
TEST_F(ServicesTest, AnalyticsRecordsVersionThenStartWithMaskedKey) {
  auto& analytics = Analytics::shared();
  analytics.setAppVersion("1.2");
  analytics.startWithAppKey("0a1fb79184c4d05e65439e2f", 7, "");
  const auto config = analytics.configuration();
  EXPECT_TRUE(config.started);
  EXPECT_EQ(config.appVersion, "1.2");
  EXPECT_EQ(config.appKey, "0a1fb79184c4d05e65439e2f");
  EXPECT_EQ(config.reportPolicy, 7);
  EXPECT_EQ(calls("analytics"), (std::vector<std::string>{"set_app_version", "start"}));
  EXPECT_EQ(journalOf("analytics")[1].detail.find("0a1fb79184c4d05e65439e2f"), std::string::npos);
}

// The default system version answers notification settings and 7.1 does not; the three flags
// combine to 7, and a setting of false leaves notifications not granted.
TEST_F(ServicesTest, NotificationRegistrationFollowsTheSystemVersion) {
  auto& permissions = Permissions::shared();
  EXPECT_TRUE(permissions.answersUserNotificationSettings());  // 9.3 by default
  Settings::patchForTests({{"app", {{"system_version", "7.1"}}}});
  EXPECT_FALSE(permissions.answersUserNotificationSettings());

  Settings::patchForTests({{"services", {{"notifications_granted", false}}}});
  permissions.registerForRemoteNotificationTypes(kNotificationBadge | kNotificationSound | kNotificationAlert);
  EXPECT_EQ(permissions.registeredNotificationTypes(), 7u);
  EXPECT_FALSE(permissions.notificationsGranted());
  EXPECT_EQ(calls("permissions"), std::vector<std::string>{"register_remote_notification_types"});
}

TEST_F(ServicesTest, CameraAndMicrophoneAnswersComeFromTheMediaSettings) {
  auto& permissions = Permissions::shared();
  Settings::patchForTests({{"camera", {{"permission", "not_determined"}, {"permission_answer", false}}},
                           {"media", {{"record_permission_answer", true}}}});
  // The camera answer arrives before the request returns and turns the status from not determined
  // to denied.
  EXPECT_EQ(permissions.cameraAuthorizationStatus(), media::CameraAuthorization::NotDetermined);
  bool camera = true;
  permissions.requestCameraAccess([&](bool granted) { camera = granted; });
  EXPECT_FALSE(camera);
  EXPECT_EQ(permissions.cameraAuthorizationStatus(), media::CameraAuthorization::Denied);

  // The microphone answer may come later or on another thread, so it is awaited through a promise
  // for up to ten seconds.
  std::promise<bool> microphone;
  permissions.requestRecordPermission([&](bool granted) { microphone.set_value(granted); });
  auto answer = microphone.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(calls("permissions"), (std::vector<std::string>{"camera_status", "request_camera", "camera_status",
                                                           "request_microphone"}));
}

}  // namespace
