// What ends or disturbs a running broadcast: nginx dying, local-file reports, the background,
// network loss and the server's close notice (for our room only).

#include "tests/live/live_fixture.h"

#include <filesystem>
#include <fstream>

#include "live/live_recordings.h"
#include "platform/services/journal.h"

namespace livetest {
namespace {

using platform::Json;
namespace fs = std::filesystem;

TEST_F(LiveFixture, ServerKilledMidPushShowsTheErrorAlertThenOneSummary) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  h.step(2.0);
  peers.nginx().kill();
  ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }));
  EXPECT_EQ(h.alert()->alertTitle(), "直播错误");
  EXPECT_EQ(h.alert()->message(), "直播错误啦，请重新开始！");
  EXPECT_NE(screen->timeStopRecorder, 0);
  h.snapshot("live_error_alert");
  // The engine's 3 after the 4 only clears; the summary waits for the streamer.
  ASSERT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateDisconnected; }));
  EXPECT_EQ(summaries(*screen), 0);
  ASSERT_TRUE(h.pressAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  EXPECT_EQ(summaries(*screen), 1);
  h.step(2.0);
  EXPECT_EQ(summaries(*screen), 1);
  auto records = clickRecordsForTests();
  bool errorRecorded = false;
  for (const auto& r : records)
    errorRecorded |= r["p"] == "l_camera_rtmpindex" && r["e"]["status"] == "KRStreamStateError";
  EXPECT_TRUE(errorRecorded);
}

TEST_F(LiveFixture, InformationReportsKeepTheStateAndOnlyToast) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  struct Case {
    int code;
    std::string toast;
  } cases[] = {{-3, "本地保存文件失败，但不影响推送数据。"}, {121, "存储空间已经满啦。。。"}, {102, ""}, {202, ""}, {999, ""}};
  for (const auto& c : cases) {
    screen->streamStateDidChange(KRStreamStateInfo, c.code, true, std::nullopt);
    h.settle();
    EXPECT_EQ(screen->streamState, KRStreamStateConnected) << c.code;
    EXPECT_EQ(toastText(*screen->view()), c.toast) << c.code;
    h.step(2.0);
  }
  // The frozen-picture hint only in the background (and the screen stops there).
  EXPECT_TRUE(isLive(*screen));
  ASSERT_TRUE(stopByButton(*screen));
}

// Sizes of the broadcast's recordings in the documents (a file opens once the encoder's picture
// settings arrived; its size grows as the writer flushes pictures).
std::vector<uintmax_t> recordingSizes() {
  std::vector<uintmax_t> sizes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(zvlive::recordingsDirectory(), ec))
    if (e.path().extension() == ".mp4") sizes.push_back(e.file_size(ec));
  return sizes;
}

TEST_F(LiveFixture, FinishedRecordingIsSavedThenRemovedAndAFailedSaveKeepsIt) {
  // The library's check opens the movie under a real-time deadline; a loaded machine gets room.
  platform::Settings::patchForTests(Json{{"services", {{"movie_open_timeout_seconds", 60}}}});
  auto screen = present([](LiveTestScreen& s) { s.isSaveDisk = true; });
  ASSERT_TRUE(goLive(*screen));
  // A stop before the encoder's first pictures leaves nothing to record; wait for them.
  ASSERT_TRUE(waitFor([] {
    auto sizes = recordingSizes();
    return !sizes.empty() && sizes.front() > 0;
  }));
  h.step(3.0);
  ASSERT_TRUE(stopByButton(*screen));
  auto& library = platform::services::PhotoLibrary::shared();
  ASSERT_TRUE(waitFor([&] { return library.savedCount() == 1; }));
  // The engine's file is gone from the documents once the library holds it.
  ASSERT_TRUE(waitFor([] { return recordingSizes().empty(); }));

  // A refused save keeps the file and says so on screen with its cause in Chinese, once; a path
  // outside the recordings is never removed.
  library.setFailWritesForTests(true);
  const std::string kept = zvlive::recordingsDirectory() + "/kept.mp4";
  fs::copy_file(fs::directory_iterator(library.albumDirectory())->path(), kept, fs::copy_options::overwrite_existing);
  const std::string told = "录像未能保存到相册（相册无法写入），录像文件已保留：kept.mp4";
  screen->setupAssetsLibrary(kept);
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == told; })) << toastText(*screen->view());
  ASSERT_TRUE(waitFor([&] { return peers.logged("assetURL:(null)"); }));
  EXPECT_TRUE(fs::exists(kept));
  h.step(2.0);
  peers.clearLog();
  screen->setupAssetsLibrary(kept);
  ASSERT_TRUE(waitFor([&] { return peers.logged("assetURL:(null)"); }));
  h.settle();
  EXPECT_EQ(toastText(*screen->view()), "") << "told twice";
  library.setFailWritesForTests(false);
  const std::string outside = library.albumDirectory() + "/outside.mp4";
  fs::copy_file(kept, outside, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(zvlive::removeRecording(outside));
  EXPECT_TRUE(fs::exists(outside));
  fs::remove(kept);
}

// A recordings folder the engine refuses (set elsewhere than the documents) records nothing: the
// streamer hears why as the push starts, once, and the push goes live all the same.
TEST_F(LiveFixture, ARecordingsFolderTheEngineRefusesIsSaidOnScreenAndThePushGoesOn) {
  const fs::path elsewhere = fs::path(zvlive::recordingsDirectory()).parent_path() / "elsewhere";
  platform::Settings::patchForTests(Json{{"recorder", {{"recordings_dir", elsewhere.string()}}}});
  auto screen = present([](LiveTestScreen& s) { s.isSaveDisk = true; });
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()).find("本地录像无法保存（录像目录 ") == 0; }))
      << toastText(*screen->view());
  EXPECT_NE(toastText(*screen->view()).find(elsewhere.string()), std::string::npos);
  ASSERT_TRUE(waitFor([&] { return isLive(*screen); }));
  h.step(2.0);
  EXPECT_TRUE(recordingSizes().empty());
  // The engine makes the folder it was told to record into (private), but records nothing there.
  EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
  ASSERT_TRUE(stopByButton(*screen));
}

TEST_F(LiveFixture, BackgroundWhileLiveStopsAndWhileConnectingDoesNot) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  ui::Application::shared().enterBackground();
  EXPECT_TRUE(screen->resumeLive);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1 && summaries(*screen) == 1; }));
  ui::Application::shared().enterForeground();
  h.step(2.0);
  // The summary is up, so the screen no longer listens: no prompt.
  EXPECT_FALSE(h.alert());

  auto connecting = present();
  connecting->streamState = KRStreamStateConnecting;
  ui::Application::shared().enterBackground();
  EXPECT_FALSE(connecting->resumeLive);
  ui::Application::shared().enterForeground();
  h.step(2.0);
  EXPECT_FALSE(h.alert());
  EXPECT_EQ(count("zhubo_closeroom"), 1u);
}

TEST_F(LiveFixture, ReturningAfterABackgroundStopPromptsARestart) {
  auto screen = present();
  screen->streamState = KRStreamStateConnected;  // the summary path is covered above
  ui::Application::shared().enterBackground();
  EXPECT_TRUE(screen->resumeLive);
  ui::Application::shared().enterForeground();
  EXPECT_FALSE(screen->resumeLive);
  EXPECT_FALSE(h.alert());
  h.step(1.0);
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->message(), "请重新开始直播");
  screen->streamState = KRStreamStateDisconnected;
  ASSERT_TRUE(h.pressAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return count("get_rtmplist") == 1; }));
}

TEST_F(LiveFixture, NetworkLossToastsAlwaysAndStopsOnlyWhileLive) {
  auto screen = present();
  platform::NotificationCenter::defaultCenter().post(kNetworkChangeNotificationName, nullptr,
                                                     Json{{"status", 2}});
  h.settle();
  EXPECT_EQ(toastText(*screen->view()), BaseRecordViewController::kNetworkLostText);
  h.step(2.0);
  EXPECT_EQ(count("zhubo_closeroom"), 0u);

  ASSERT_TRUE(goLive(*screen));
  screen->networkChange(2);
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1 && summaries(*screen) == 1; }));
}

TEST_F(LiveFixture, CloseNoticeEndsOnlyOurRoomsBroadcast) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  ASSERT_TRUE(waitFor([&] { return danmakuLoggedIn(); })) << danmakuLog();
  ASSERT_EQ(peers.danmaku().pushMessage(sim::DanmakuLink::Main, "rss",
                                        Json{{"rid", "999999"}, {"rt", "0"}, {"ss", "0"}, {"code", "2"}}),
            1);
  ASSERT_TRUE(waitFor([&] { return peers.logged("ZVDanmuManager rss of room 999999 dropped (our room " +
                                                peers.roomId() + ")"); }));
  h.step(2.0);
  EXPECT_TRUE(isLive(*screen));
  ASSERT_EQ(peers.danmaku().pushMessage(sim::DanmakuLink::Main, "rss",
                                        Json{{"rid", peers.roomId()}, {"rt", "0"}, {"ss", "0"}, {"code", "2"}}),
            1);
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == "房间被超管关闭"; }));
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1 && summaries(*screen) == 1; }));
}

}  // namespace
}  // namespace livetest
