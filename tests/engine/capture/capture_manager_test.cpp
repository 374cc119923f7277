// The capture manager without a server: frame-rate floor, the mapping of session reports to
// stream states, device models, bitrate modes, byte-count texts, camera authorisation, and the
// calls that work on the camera source before and after an end.

#include <sys/utsname.h>

#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/log.h"
#include "platform/media/audio_session.h"
#include "platform/media/camera_permission.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "tests/engine/capture/capture_test_support.h"

namespace {

using namespace captest;

// The rows pin the floor: 720p rates below 20 become 20, and rates above the floor are kept (30
// stays 30). 640x480 at 15 becomes 25, but 640x481 becomes 20. 368x640 is taller than 480 yet
// becomes 25; it has 235,520 pixels against 307,200 for 640x480, so the rows agree with a floor
// chosen by pixel count, not by height.
TEST(KRCaptureManagerTable, FrameRateHasAFloorBySize) {
  struct Row {
    double w, h;
    int fps, expected;
  } rows[] = {
      {1280, 720, 15, 20}, {1280, 720, 30, 30}, {1280, 720, 20, 20}, {640, 480, 15, 25},
      {640, 480, 25, 25},  {640, 481, 15, 20},  {320, 240, 10, 25},  {368, 640, 24, 25},
  };
  // The failure message carries size and rate so a failing row can be told apart.
  for (auto& r : rows)
    EXPECT_EQ(KRCaptureManager::adjustedFrameRate(r.w, r.h, r.fps), r.expected) << r.w << "x" << r.h << "@" << r.fps;
}

// Below 10 bytes the text is "0 B", and from 10 to 1023 it is "< 1 KB". From there one decimal is
// shown, and the unit steps up only at exact powers of 1024: 1048575 / 1024 = 1023.999, which
// rounds to "1024.0 KB" rather than "1.0 MB".
TEST(KRCaptureManagerTable, FileSizeTexts) {
  struct Row {
    uint64_t n;
    const char* text;
  } rows[] = {
      {0, "0 B"},          {9, "0 B"},           {10, "< 1 KB"},        {1023, "< 1 KB"},
      {1024, "1.0 KB"},    {1536, "1.5 KB"},     {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}, {5368709120ull, "5.0 GB"},
  };
  for (auto& r : rows) EXPECT_EQ(KRRecorderKitInfo::fileSizeToString(r.n), r.text) << r.n;
  // The version text is compared exactly, so any change to it must change this line too.
  EXPECT_EQ(KRRecorderKitInfo::version(), "1.0.1317");
}

// A plain state's text is looked up by its number, 0 to 5 in the order of names. Info instead
// appends its info value, negative values included.
TEST(KRCaptureManagerTable, StreamStateLogTexts) {
  const char* names[] = {"KRStreamStateUnknow",      "KRStreamStateConnecting", "KRStreamStateConnected",
                         "KRStreamStateDisconnected", "KRStreamStateError",      "KRStreamStateServerDied"};
  for (unsigned long s = 0; s < 6; ++s) EXPECT_EQ(KRStreamStateLogText(s), names[s]);
  EXPECT_EQ(KRStreamStateLogText(KRStreamStateInfo, 123), "KRStreamStateInfo 123");
  EXPECT_EQ(KRStreamStateLogText(KRStreamStateInfo, -5), "KRStreamStateInfo -5");
}

// Known machine strings map to model names, and both simulator machines give the same name.
// Unlisted machines come back unchanged, and so does "iphone3,1" in lower case, so the lookup is
// case-sensitive.
TEST(AGSimpleSessionTable, DeviceModelForEveryMachineRow) {
  CaptureSettings settings;
  const std::pair<const char*, const char*> rows[] = {
      {"iPhone1,1", "iPhone 2G (A1203)"},
      {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
      {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
      {"iPhone3,1", "iPhone 4 (A1332)"},
      {"iPhone3,2", "iPhone 4 (A1332)"},
      {"iPhone3,3", "iPhone 4 (A1349)"},
      {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
      {"iPhone5,1", "iPhone 5 (A1428)"},
      {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
      {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
      {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
      {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
      {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
      {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
      {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
      {"iPhone8,1", "iPhone 6s (A1700)"},
      {"iPhone8,2", "iPhone 6s Plus (A1699)"},
      {"iPod1,1", "iPod Touch 1G (A1213)"},
      {"iPod2,1", "iPod Touch 2G (A1288)"},
      {"iPod3,1", "iPod Touch 3G (A1318)"},
      {"iPod4,1", "iPod Touch 4G (A1367)"},
      {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
      {"iPad1,1", "iPad 1G (A1219/A1337)"},
      {"iPad2,1", "iPad 2 (A1395)"},
      {"iPad2,2", "iPad 2 (A1396)"},
      {"iPad2,3", "iPad 2 (A1397)"},
      {"iPad2,4", "iPad 2 (A1395+New Chip)"},
      {"iPad2,5", "iPad Mini 1G (A1432)"},
      {"iPad2,6", "iPad Mini 1G (A1454)"},
      {"iPad2,7", "iPad Mini 1G (A1455)"},
      {"iPad3,1", "iPad 3 (A1416)"},
      {"iPad3,2", "iPad 3 (A1403)"},
      {"iPad3,3", "iPad 3 (A1430)"},
      {"iPad3,4", "iPad 4 (A1458)"},
      {"iPad3,5", "iPad 4 (A1459)"},
      {"iPad3,6", "iPad 4 (A1460)"},
      {"iPad4,1", "iPad Air (A1474)"},
      {"iPad4,2", "iPad Air (A1475)"},
      {"iPad4,3", "iPad Air (A1476)"},
      {"iPad4,4", "iPad Mini 2G (A1489)"},
      {"iPad4,5", "iPad Mini 2G (A1490)"},
      {"iPad4,6", "iPad Mini 2G (A1491)"},
      {"i386", "iPhone Simulator"},
      {"x86_64", "iPhone Simulator"},
      {"iPhone9,1", "iPhone9,1"},
      {"iPad4,7", "iPad4,7"},
      {"iphone3,1", "iphone3,1"},
  };
  for (auto& [machine, model] : rows) {
    // Each row sets the machine through the settings before asking, so the answer does not depend
    // on the host.
    platform::Settings::patchForTests({{"engine", {{"machine", machine}}}});
    EXPECT_EQ(AGSimpleSession::getCurrentDeviceModel(), model) << machine;
  }
  // Without the setting the machine comes from uname.
  platform::Settings::patchForTests({{"engine", {{"machine", ""}}}});
  // When the setting is empty the host's uname machine is used. Comparing through
  // deviceModelForMachine keeps this check true on any host.
  struct utsname info {};
  ASSERT_EQ(0, uname(&info));
  EXPECT_EQ(AGSimpleSession::getCurrentDeviceModel(), AGSimpleSession::deviceModelForMachine(info.machine));
}

// Each test gets a fresh 320x240 manager asking for 15 fps, 400 KB bitrate and camera position 1,
// with a delegate that records every report in order.
class CaptureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 320x240 at 15 fps is raised to 25 by the frame-rate floor, which is why the session later
    // reports 25.
    manager_ = KRCaptureManager::initWithVideoSize(320, 240, 15, 400 * 1024, 1);
    delegate_ = std::make_shared<RecordingDelegate>();
    manager_->setDelegate(delegate_);
  }
  // Release order matters: disconnect, drop the manager, then wait for its session's teardown so
  // nothing of it runs into the next test.
  void TearDown() override {
    manager_->disconnect();
    manager_.reset();
    // The released session tears down on its graph queue: let it end before the next test.
    EXPECT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(30)));
  }
  // Declared before manager_, so it is constructed first and destroyed after it.
  CaptureSettings settings_;
  std::shared_ptr<KRCaptureManager> manager_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

// Trailing comments give the stream state each session code turns into. Only a change to the
// stored state reaches the delegate, while Info (6) is never stored and passes every time.
TEST_F(CaptureManagerTest, SessionReportsBecomeStreamStatesOnlyOnChange) {
  // A new manager starts as Disconnected (3), so the following code 4, which maps to 3, is no
  // change.
  EXPECT_EQ(manager_->streamState(), KRStreamStateDisconnected);
  EXPECT_EQ(manager_->session()->fps(), 25);
  auto& m = *manager_;
  m.connectionStatusChanged(1, 0, false, std::nullopt);   // never reaches the delegate
  m.connectionStatusChanged(4, 0, false, std::nullopt);   // 3: already stored
  m.connectionStatusChanged(2, 0, false, std::nullopt);   // 1
  m.connectionStatusChanged(2, 0, false, std::nullopt);   // same again: once
  m.connectionStatusChanged(3, 0, false, std::nullopt);   // 2
  m.connectionStatusChanged(7, 123, true, std::string("/a.mp4"));  // Info, not stored
  m.connectionStatusChanged(7, 123, true, std::string("/b.mp4"));  // every Info arrives
  m.connectionStatusChanged(3, 0, false, std::nullopt);   // still 2 stored: nothing
  m.connectionStatusChanged(1, 0, false, std::nullopt);   // no change
  m.connectionStatusChanged(6, 109, false, std::nullopt);  // 5
  m.connectionStatusChanged(5, 109, false, std::nullopt);  // 4
  m.connectionStatusChanged(8, 0, false, std::nullopt);   // 0
  m.connectionStatusChanged(0, 0, false, std::nullopt);   // 0 stored: nothing
  m.connectionStatusChanged(9, 0, false, std::nullopt);   // 0 stored: nothing
  m.connectionStatusChanged(4, 0, true, std::nullopt);    // 3 reaches it, but keep leaves 0 stored
  // The summary lists each report's state, with "/info" after Info reports. Traced: 1 and 2 from
  // codes 2 and 3, two Info reports with 123, then 5, 4, 0 and the kept 3.
  EXPECT_EQ(delegate_->summary(), "1 2 6/123 6/123 5 4 0 3");
  auto reports = delegate_->reports();
  // Reports 2 and 3 are the two Info reports. Each keeps its own content, and the third argument
  // arrives as keep.
  EXPECT_EQ(reports[2].content, std::optional<std::string>("/a.mp4"));
  EXPECT_EQ(reports[3].content, std::optional<std::string>("/b.mp4"));
  EXPECT_TRUE(reports[2].keep);
  EXPECT_EQ(reports[4].info, 109);
  // The last report was passed with keep, so Unknow (0) from code 8 stays stored.
  EXPECT_EQ(manager_->streamState(), KRStreamStateUnknow);
  // connect stores Disconnected again: an output that does not open is ServerDied.
  delegate_->clear();
  // No server is expected on port 1, so opening the output fails. The summary is only "5" because
  // connect stores Disconnected without reporting it.
  manager_->setPushURL("rtmp://127.0.0.1:1/live/none");
  manager_->connect();
  EXPECT_TRUE(delegate_->waitForState(KRStreamStateServerDied)) << delegate_->summary();
  EXPECT_EQ(delegate_->summary(), "5");
  EXPECT_EQ(delegate_->reports()[0].info, 109);
}

// Modes 1 to 3 are stored as given: 1 and 3 both use 500000, with only 3 adaptive, and 2 uses
// 160000. Mode 0 and any unknown mode (4, 99) are stored as 0 with 1000000 and no adaptation.
TEST_F(CaptureManagerTest, BitrateModes) {
  struct Row {
    unsigned long mode;
    int bitrate;
    bool adaptive;
    unsigned long stored;
  } rows[] = {{1, 500000, false, 1}, {2, 160000, false, 2}, {3, 500000, true, 3}, {0, 1000000, false, 0},
              {4, 1000000, false, 0}, {99, 1000000, false, 0}};
  for (auto& r : rows) {
    manager_->setStreamBitrateMode(r.mode);
    EXPECT_EQ(manager_->streamBitrateMode(), r.stored) << r.mode;
    EXPECT_EQ(manager_->session()->bitrate(), r.bitrate) << r.mode;
    EXPECT_EQ(manager_->session()->useAdaptiveBitrate(), r.adaptive) << r.mode;
  }
}

// The device model comes from the patched machine through the same table as above, and the system
// version from the patched app setting.
TEST_F(CaptureManagerTest, StreamMetadataCarriesTheSessionValues) {
  platform::Settings::patchForTests({{"engine", {{"machine", "iPhone8,1"}}}, {"app", {{"system_version", "9.3"}}}});
  auto md = manager_->session()->streamMetadata();
  EXPECT_EQ(md.type(), 1920232816);
  EXPECT_EQ(md.getData<avgraph::kRTMPWidth>(), 320);
  EXPECT_EQ(md.getData<avgraph::kRTMPHeight>(), 240);
  // The frame duration follows the raised 25 fps, not the 15 asked for.
  EXPECT_DOUBLE_EQ(md.getData<avgraph::kRTMPFrameDuration>(), 1.0 / 25);
  EXPECT_EQ(md.getData<avgraph::kRTMPVideoBitrate>(), 400 * 1024);
  EXPECT_DOUBLE_EQ(md.getData<avgraph::kRTMPAudioSampleRate>(), 44100.0);
  EXPECT_TRUE(md.getData<avgraph::kRTMPStereo>());
  EXPECT_EQ(md.getData<avgraph::kRTMPDeviceModel>(), "iPhone 6s (A1700)");
  EXPECT_EQ(md.getData<avgraph::kRTMPSystemVersion>(), "9.3");
  EXPECT_FALSE(md.getData<avgraph::kRTMPTimeZone>().empty());
}

// The sink may be called from other threads, so lines is guarded by the same mutex the sink takes.
TEST_F(CaptureManagerTest, CallsBeforeAnyPushAndAnEndWithoutAStart) {
  std::vector<std::string> lines;
  std::mutex linesMutex;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  manager_->setPushURL("sk-0042:secret");  // no scheme: the text before the colon is a key
  // An http URL is rejected by the scheme check but is still what pushURL returns afterwards.
  manager_->setPushURL("http://example.invalid/live/key");
  EXPECT_EQ(manager_->pushURL(), "http://example.invalid/live/key");
  // -1 stands for no push having written anything.
  EXPECT_EQ(manager_->getRtmpWriteBytes(), -1);

  auto session = manager_->session();
  // The camera source appears asynchronously, and the preview must show frames before any push
  // exists.
  ASSERT_TRUE(waitUntil([&] { return session->glazeSource() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return session->previewView()->glView()->framesReceived() > 2; }))
      << "the camera and the preview run before any push";
  int r = 0, g = 0, b = 0, a = 0;
  manager_->getDefaultRGBA(&r, &g, &b, &a);
  EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({31, 36, 81, 18}));
  EXPECT_GT(manager_->getVideoZoomMax(), 1.0f);
  manager_->setZoom(2.0f);
  EXPECT_FLOAT_EQ(manager_->getVideoZoom(), 2.0f);

  // The end of a push that never started drops the camera source and reports nothing.
  manager_->disconnect();
  // An end with no push still drops the camera source and leaves the session stopped.
  EXPECT_EQ(session->glazeSource(), nullptr);
  EXPECT_EQ(session->rtmpSessionState(), AGSessionStateStopped);
  // What was already in the GPU chain drains, then no picture comes.
  EXPECT_TRUE(waitStill([&] { return session->previewView()->glView()->framesReceived(); }))
      << "pictures go on without a camera source";
  EXPECT_TRUE(delegate_->reports().empty());
  manager_->disconnect();  // a second end only logs
  // Without a camera source the camera calls answer their defaults and leave values alone.
  r = g = b = a = -7;
  manager_->getDefaultRGBA(&r, &g, &b, &a);
  EXPECT_EQ(r, -7);
  EXPECT_FLOAT_EQ(manager_->getVideoZoom(), 0.f);
  EXPECT_FLOAT_EQ(manager_->getVideoZoomMax(), 0.f);
  EXPECT_FALSE(manager_->isSupportTorchOn());
  // A torch request without a camera source is ignored.
  manager_->setTorchOn(true);
  EXPECT_FALSE(manager_->isTorchOn());
  // The focus point is stored on the session even without a camera source.
  manager_->setFocusPointOfInterest(0.25, 0.75);
  EXPECT_EQ(session->focusPointOfInterest(), std::make_pair(0.25, 0.75));
  // The previous sink is restored before lines are read, so no further line lands in it while it
  // is checked.
  platform::setLogSink(previous);

  std::lock_guard lock(linesMutex);
  auto has = [&](const std::string& text) {
    for (auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("Error, the url scheme http is not supported."));
  // The double space is the empty scheme of the first URL; the "(<local>)" suffix is part of the
  // expected text.
  EXPECT_TRUE(has("Error, the url scheme  is not supported. (<local>)"));
  EXPECT_TRUE(has("Rtmp session no need to finish again!"));
  EXPECT_TRUE(has("QK_libeffect_Effects func:endRtmpSession:,line:"));
  // Neither the stream key nor the text before the first URL's colon may appear in any log line.
  for (auto& l : lines) {
    EXPECT_EQ(l.find("/live/key"), std::string::npos) << l;
    EXPECT_EQ(l.find("sk-0042"), std::string::npos) << l;
  }
}

// Torch support follows the active camera: the synthetic front camera has none and the back camera
// has one. Switching swaps the same camera object in place.
TEST_F(CaptureManagerTest, TorchAndCameraSwitchFollowTheActiveCamera) {
  auto session = manager_->session();
  ASSERT_TRUE(waitUntil([&] { return session->glazeSource() != nullptr; }));
  auto camera = session->glazeSource()->camera();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraPosition(), GlazeVideoCamera::kPositionFront) << "position 1 opens the front camera";
  EXPECT_FALSE(manager_->isSupportTorchOn()) << "the synthetic front camera has no torch";
  manager_->switchCaptureDevicePosition();
  // After a switch the position reads 1 for the back camera, and after switching again it reads 0
  // for the front.
  EXPECT_EQ(manager_->captureDevicePosition(), 1u);
  EXPECT_EQ(camera->cameraPosition(), GlazeVideoCamera::kPositionBack);
  EXPECT_TRUE(manager_->isSupportTorchOn());
  manager_->setTorchOn(true);
  EXPECT_TRUE(manager_->isTorchOn());
  manager_->switchCaptureDevicePosition();
  EXPECT_EQ(manager_->captureDevicePosition(), 0u);
  EXPECT_EQ(camera->cameraPosition(), GlazeVideoCamera::kPositionFront);
}

TEST_F(CaptureManagerTest, ApplicationStateAndInterruptionsPauseCameraAndMicrophone) {
  auto session = manager_->session();
  ASSERT_TRUE(waitUntil([&] { return session->previewView()->glView()->framesReceived() > 2; }));
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::ui::kApplicationWillResignActiveNotification);
  // The frames already in the GPU chain drain, then none come for a while.
  EXPECT_TRUE(waitStill([&] { return session->previewView()->glView()->framesReceived(); }))
      << "pictures go on while inactive";
  // The count is taken only after the frames have stopped, so the resume check needs more than 3
  // new frames beyond it.
  const auto paused = session->previewView()->glView()->framesReceived();
  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(waitUntil([&] { return session->previewView()->glView()->framesReceived() > paused + 3; }));
  // No microphone before a push: an interruption is only logged.
  platform::media::AudioSession::sharedInstance().reportInterruption(platform::media::kInterruptionBegan, 1);
  platform::media::AudioSession::sharedInstance().reportInterruption(platform::media::kInterruptionEnded, 1);
  EXPECT_EQ(session->micSource(), nullptr);
}

// After a reset the status stays 0 until a request completes. Each row sets the stored permission
// and the answer a prompt would give: authorized gives 1, denied gives 2, and not_determined gives
// 1 or 2 from the answer.
TEST(KRCaptureManagerAuthorization, StatusIsZeroUntilARequestCompletes) {
  for (auto [permission, answer, expected] :
       {std::tuple{"authorized", true, 1}, std::tuple{"denied", true, 2}, std::tuple{"not_determined", false, 2},
        std::tuple{"not_determined", true, 1}}) {
    CaptureSettings settings(platform::Json{{"camera", {{"permission", permission}, {"permission_answer", answer}}}});
    platform::media::resetCameraPermissionForTests();
    EXPECT_EQ(KRCaptureManager::captureDeviceAuthorizedStatus(), 0);
    bool called = false, granted = false;
    KRCaptureManager::requestCaptureDeviceAccessWithCompletionHandler([&](bool g) {
      called = true;
      granted = g;
    });
    // The handler has already run when the request returns, so the completion is synchronous here.
    EXPECT_TRUE(called);
    EXPECT_EQ(granted, expected == 1) << permission;
    EXPECT_EQ(KRCaptureManager::captureDeviceAuthorizedStatus(), expected) << permission;
    // A request with a null handler is also accepted.
    KRCaptureManager::requestCaptureDeviceAccessWithCompletionHandler(nullptr);
  }
  // Reset again so later tests do not inherit the last row's permission.
  platform::media::resetCameraPermissionForTests();
}

}  // namespace
