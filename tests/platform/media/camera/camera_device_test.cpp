/*
 * Tests the camera layer: the synthetic back and front cameras and how settings choose them,
 * preset sizes, changes allowed only under the configuration lock, RGB to YCbCr conversion, the
 * test pattern's contents, a session's frame pacing and stamps, the pixel formats a device offers
 * and permission answers. The fixture resets settings, the device list and the permission state
 * before and after every test, so each test starts from defaults; a test that patches the camera
 * settings calls resetCameraDevicesForTests() again so the device list is built anew from them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_pattern.h"
#include "platform/media/camera_permission.h"
#include "platform/media/camera_session.h"

namespace {

using namespace platform::media;
using platform::Json;
using platform::Settings;

class CameraDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  // The log sink is dropped first, since a test's sink captures that test's locals.
  void TearDown() override {
    platform::setLogSink(nullptr);
    reset();
  }
  static void reset() {
    Settings::resetForTests();
    resetCameraDevicesForTests();
    resetCameraPermissionForTests();
  }
  // The first device listed at that position, or null when there is none.
  static CameraDeviceRef device(CameraPosition position) {
    for (auto& d : cameraVideoDevices())
      if (d->position() == position) return d;
    return nullptr;
  }
};

TEST_F(CameraDeviceTest, SyntheticBackAndFrontCamerasWithoutAVideoDevice) {
  auto devices = cameraVideoDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->position(), CameraPosition::Back);
  EXPECT_EQ(devices[1]->position(), CameraPosition::Front);
  EXPECT_TRUE(devices[0]->hasTorch());
  EXPECT_FALSE(devices[1]->hasTorch());
  EXPECT_FLOAT_EQ(devices[0]->activeFormat().maxZoomFactor, 16.0f);
  ASSERT_EQ(devices[0]->activeFormat().frameRateRanges.size(), 1u);
  EXPECT_EQ(devices[0]->activeFormat().frameRateRanges[0].maxFrameRate, 30);

  // Asking for V4L2 only, with no device node present, gives no camera at all.
  Settings::patchForTests({{"camera", {{"backend", "v4l2"}}}});
  EXPECT_TRUE(cameraVideoDevices().empty());
  // Entries that are not video device nodes are never opened.
  Settings::patchForTests({{"camera", {{"backend", "auto"},
                                       {"v4l2_devices", Json::array({{{"path", "/etc/passwd"}}})}}}});
  EXPECT_EQ(cameraVideoDevices().size(), 2u);
}

TEST_F(CameraDeviceTest, PresetsBySize) {
  struct Case {
    const char* preset;
    int w, h;
  } cases[] = {{"High", 1920, 1080}, {"1280x720", 1280, 720}, {"640x480", 640, 480}, {"Medium", 480, 360}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    ASSERT_TRUE(cameraPresetSize(c.preset, &w, &h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  int w = 0, h = 0;
  EXPECT_FALSE(cameraPresetSize("4K", &w, &h));
  CameraSession session;
  // An unknown preset leaves the session at High.
  session.setPreset("4K");
  EXPECT_EQ(session.preset(), "High");
}

TEST_F(CameraDeviceTest, SettingsChangeOnlyUnderTheConfigurationLock) {
  std::vector<std::string> lines;
  platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto back = device(CameraPosition::Back);
  // Outside the lock the change is ignored and a line is logged.
  back->setVideoZoomFactor(3);
  EXPECT_FLOAT_EQ(back->videoZoomFactor(), 1.0f);
  EXPECT_FALSE(lines.empty());
  ASSERT_TRUE(back->lockForConfiguration(nullptr));
  back->setVideoZoomFactor(3);
  back->setTorchMode(TorchMode::On);
  // Out-of-range coordinates are clamped: 2.0 becomes 1.0 and -1.0 becomes 0.0.
  back->setFocusPointOfInterest(2.0, -1.0);  // clamped to the unit square
  back->unlockForConfiguration();
  EXPECT_FLOAT_EQ(back->videoZoomFactor(), 3.0f);
  EXPECT_EQ(back->torchMode(), TorchMode::On);
  EXPECT_EQ(back->focusPointOfInterest(), std::make_pair(1.0, 0.0));

  // A synthetic device whose lock fails; the error text must name it.
  Json busy = {{"name", "Busy"}, {"position", 1}, {"lock_fails", true}};
  Settings::patchForTests({{"camera", {{"backend", "synthetic"}, {"synthetic", Json::array({busy})}}}});
  resetCameraDevicesForTests();
  std::string error;
  EXPECT_FALSE(device(CameraPosition::Back)->lockForConfiguration(&error));
  EXPECT_NE(error.find("Busy"), std::string::npos);
}

TEST_F(CameraDeviceTest, YCbCrOfReferenceColours) {
  struct Case {
    int r, g, b;
    YCbCrMatrix m;
    bool full;
    YCbCr expected;
  } cases[] = {
      {255, 255, 255, YCbCrMatrix::ITU_R_601, true, {255, 128, 128}},
      {255, 255, 255, YCbCrMatrix::ITU_R_601, false, {235, 128, 128}},
      {0, 0, 0, YCbCrMatrix::ITU_R_709, false, {16, 128, 128}},
      {255, 0, 0, YCbCrMatrix::ITU_R_601, false, {81, 90, 240}},
      {255, 0, 0, YCbCrMatrix::ITU_R_709, false, {63, 102, 240}},
      {0, 0, 255, YCbCrMatrix::ITU_R_709, false, {32, 240, 118}},
      {255, 0, 0, YCbCrMatrix::ITU_R_601, true, {76, 85, 255}},
  };
  for (const auto& c : cases) {
    YCbCr got = rgbToYCbCr(c.r, c.g, c.b, c.m, c.full);
    // Each component may be off by one, for rounding.
    EXPECT_NEAR(got.y, c.expected.y, 1) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(got.cb, c.expected.cb, 1);
    EXPECT_NEAR(got.cr, c.expected.cr, 1);
  }
}

TEST_F(CameraDeviceTest, TestPatternCarriesQuadrantsCounterAndFlash) {
  auto frame = PixelBuffer::create(320, 240, PixelFormat::NV12FullRange);
  drawCameraTestPattern(*frame, false, 0x8001, 30);
  auto lumaAt = [&](int x, int y) { return frame->planeData(0)[size_t(y) * frame->bytesPerRow(0) + size_t(x)]; };
  EXPECT_EQ(lumaAt(80, 60), rgbToYCbCr(255, 0, 0, YCbCrMatrix::ITU_R_601, true).y);
  EXPECT_EQ(lumaAt(240, 60), rgbToYCbCr(0, 255, 0, YCbCrMatrix::ITU_R_601, true).y);
  // Counter bits along the bottom: 0x8001 sets the first and the last of 16.
  EXPECT_EQ(lumaAt(10, 235), 255);
  EXPECT_EQ(lumaAt(30, 235), 0);
  EXPECT_EQ(lumaAt(305, 235), 255);
  // The flash: the centre square is white on the first frame of a second, black otherwise.
  EXPECT_EQ(lumaAt(160, 120), 0);  // 0x8001 % 30 != 0
  drawCameraTestPattern(*frame, false, 30, 30);
  EXPECT_EQ(lumaAt(160, 120), 255);
  // With true the top-left quadrant is yellow, not red.
  drawCameraTestPattern(*frame, true, 1, 30);
  EXPECT_EQ(lumaAt(80, 60), rgbToYCbCr(255, 255, 0, YCbCrMatrix::ITU_R_601, true).y);
}

TEST_F(CameraDeviceTest, SessionRunsOneInputAtItsFrameRateUntilStopped) {
  auto back = device(CameraPosition::Back);
  auto front = device(CameraPosition::Front);
  CameraSession session;
  session.beginConfiguration();
  ASSERT_TRUE(session.canAddInput(back));
  session.addInput(back);
  // A session takes one input, so the front camera is refused once the back is in.
  EXPECT_FALSE(session.canAddInput(front));
  session.setPixelFormat(PixelFormat::NV12FullRange);
  session.setPreset("Medium");
  std::atomic<int> frames{0};
  std::atomic<int64_t> lastPts{-1};
  std::atomic<bool> ordered{true};
  std::atomic<int> width{0};
  ASSERT_TRUE(session.canAddOutput());
  session.addOutput([&](const PixelBufferRef& frame, MediaTime pts) {
    width = frame->width();
    if (pts.value <= lastPts.load()) ordered = false;
    lastPts = pts.value;
    ++frames;
  });
  // Likewise only one output.
  EXPECT_FALSE(session.canAddOutput());
  session.commitConfiguration();
  ASSERT_TRUE(back->lockForConfiguration(nullptr));
  // The frame rate is set after commit, under the device's configuration lock.
  back->setActiveFrameRate(60);
  back->unlockForConfiguration();
  // Waits for the frames themselves, then checks that they never came faster than 60 a second
  // over the time really spent (a loaded machine only makes them fewer).
  const auto started = std::chrono::steady_clock::now();
  session.startRunning();
  const auto deadline = started + std::chrono::seconds(20);
  while (frames.load() < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.stopRunning();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int produced = frames.load();
  EXPECT_GE(produced, 10);
  // No more than 60 a second plus one: 0.5 s of running allows 31 frames.
  EXPECT_LE(produced, 1 + int(elapsed * 60));
  EXPECT_TRUE(ordered.load());
  // The Medium preset is 480 pixels wide.
  EXPECT_EQ(width.load(), 480);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // After stopRunning no frame arrives in the next 50 ms.
  EXPECT_EQ(frames.load(), produced);
}

// A handler that holds the camera's thread past the schedule (a loaded machine) makes it skip
// the frames it missed; the pictures after still carry stamps that strictly increase, and the
// skipped frames are counted.
TEST_F(CameraDeviceTest, AScheduleThatSlipsNeverRepeatsAStamp) {
  CameraSession session;
  session.addInput(device(CameraPosition::Back));
  session.setPreset("Low");
  std::mutex mutex;
  std::condition_variable enough;
  std::vector<int64_t> stamps;
  session.addOutput([&](const PixelBufferRef&, MediaTime pts) {
    size_t count;
    {
      std::lock_guard lock(mutex);
      stamps.push_back(pts.value);
      count = stamps.size();
    }
    // Every other picture holds the thread for several periods of 30 a second.
    if (count % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(120));
    enough.notify_all();
  });
  session.commitConfiguration();
  session.startRunning();
  {
    std::unique_lock lock(mutex);
    // Waits for at least eight pictures or 20 s, whichever comes first.
    enough.wait_for(lock, std::chrono::seconds(20), [&] { return stamps.size() >= 8; });
  }
  session.stopRunning();
  std::lock_guard lock(mutex);
  ASSERT_GE(stamps.size(), 8u);
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_LT(stamps[i - 1], stamps[i]) << "picture " << i;
  // The missed frames must be counted as slipped.
  EXPECT_GT(session.framesSlipped(), 0u);
}

TEST_F(CameraDeviceTest, FullRangeIsOfferedOnlyByDevicesThatHaveIt) {
  // A back camera without full range.
  Json cam = {{"name", "Old"}, {"position", 1}, {"full_range", false}};
  Settings::patchForTests({{"camera", {{"backend", "synthetic"}, {"synthetic", Json::array({cam})}}}});
  resetCameraDevicesForTests();
  CameraSession session;
  session.addInput(device(CameraPosition::Back));
  auto formats = session.availablePixelFormats();
  EXPECT_EQ(std::count(formats.begin(), formats.end(), PixelFormat::NV12FullRange), 0);
  EXPECT_EQ(std::count(formats.begin(), formats.end(), PixelFormat::NV12VideoRange), 1);
}

TEST_F(CameraDeviceTest, PermissionAnswersComeFromTheSettings) {
  // With no permission setting, access is authorized.
  EXPECT_EQ(cameraAuthorizationStatus(), CameraAuthorization::Authorized);
  Settings::patchForTests({{"camera", {{"permission", "denied"}}}});
  bool granted = true;
  // The answer must be given before requestCameraAccess returns, since granted is checked right
  // after.
  requestCameraAccess([&](bool g) { granted = g; });
  EXPECT_FALSE(granted);
  EXPECT_EQ(cameraAuthorizationStatus(), CameraAuthorization::Denied);

  Settings::patchForTests({{"camera", {{"permission", "not_determined"}, {"permission_answer", false}}}});
  EXPECT_EQ(cameraAuthorizationStatus(), CameraAuthorization::NotDetermined);
  requestCameraAccess([&](bool g) { granted = g; });
  EXPECT_FALSE(granted);
  EXPECT_EQ(cameraAuthorizationStatus(), CameraAuthorization::Denied);
  // The first answer is kept for the process.
  Settings::patchForTests({{"camera", {{"permission_answer", true}}}});
  requestCameraAccess([&](bool g) { granted = g; });
  // The earlier denial stands even though the answer setting now says true.
  EXPECT_FALSE(granted);
}

}  // namespace
