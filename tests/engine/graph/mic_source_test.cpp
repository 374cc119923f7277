/*
 * Tests the microphone source against the synthetic microphone and a settings-driven audio
 * session. They cover capture into the mixer, session category and gain across route changes,
 * pause and resume, refused permission, and teardown. MicFixture patches settings and resets the
 * shared AudioSession before each test, and captures log lines so tests can count messages;
 * TearDown undoes both. One test measures in virtual time how much the mixer's buffer threshold
 * delays audio. Another uses a mixer that blocks inside resample to check which thread destroys
 * the source.
 */
#include "engine/graph/mic_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <thread>

#include "engine/graph/audio_mixer.h"
#include "engine/graph/buffer.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/audio_session.h"
#include "tests/engine/graph/graph_fakes.h"

using namespace avgraph;
using platform::media::AudioSession;
using zvtest::RecordingOutput;
using Clock = std::chrono::steady_clock;

namespace {

struct MicFixture : ::testing::Test {
  std::mutex logMutex;
  std::vector<std::string> logs;

  // Settings are in place before any source is made, and log lines are collected under a lock
  // because the capture thread may log too.
  void SetUp() override {
    configure("granted", "Speaker");
    platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard<std::mutex> l(logMutex);
      logs.emplace_back(line);
    });
  }
  // The sink is cleared first because its lambda captures this, and the fixture is about to go
  // away.
  void TearDown() override {
    platform::setLogSink(nullptr);
    platform::Settings::resetForTests();
    AudioSession::sharedInstance().resetForTests();
  }
  // After patching, the shared session is reset so the new permission, route and input gain 0.5
  // apply. The gain checks start from that 0.5.
  void configure(const char* permission, const char* route) {
    platform::Settings::patchForTests(
        {{"media",
          {{"microphone", "synthetic"},
           {"audio_session", {{"record_permission", permission}, {"input_gain", 0.5}, {"route", route}}}}}});
    AudioSession::sharedInstance().resetForTests();
  }
  // Matches by substring, so "headset" would also count lines that contain "no headset".
  int countLogs(const std::string& text) {
    std::lock_guard<std::mutex> l(logMutex);
    return int(std::count_if(logs.begin(), logs.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  template <class F>
  static bool waitFor(F f, int ms = 3000) {
    for (int i = 0; i < ms / 5; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
  }
};

}  // namespace

TEST_F(MicFixture, CapturesIntoTheMixerAndLeavesCleanly) {
  auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0);
  mixer->setBufferDuration(2.0 / 25);
  auto out = std::make_shared<RecordingOutput>();
  mixer->setOutput(out);
  mixer->setStartTime(Clock::now());
  auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
  mic->setOutput(mixer);
  // The identity lets the test see the source's ring in the mixer appear and then disappear.
  const size_t id = sourceIdentity(mic.get());
  EXPECT_TRUE(mixer->hasSource(id));
  ASSERT_TRUE(waitFor([&] { return mic->isCapturing(); }));
  EXPECT_EQ(AudioSession::sharedInstance().category(), platform::media::AudioCategory::PlayAndRecord);
  EXPECT_EQ(AudioSession::sharedInstance().categoryOptions(), 9u);
  EXPECT_TRUE(AudioSession::sharedInstance().isActive());
  ASSERT_TRUE(waitFor([&] { return out->count() >= 3; }));
  // 1024 frames × 2 channels × 2 bytes = 4096 bytes per mixer output.
  for (auto& d : out->take()) EXPECT_EQ(d.bytes.size(), 4096u);
  EXPECT_EQ(countLogs("AudioRoute: Speaker"), 1);

  // Speaker: the gain is raised by 1.7 at start; unplugging raises from there, plugging keeps.
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.85f);
  AudioSession::sharedInstance().reportRouteChange("Headphones", platform::media::kRouteChangeNewDeviceAvailable);
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.85f);
  EXPECT_EQ(countLogs("headset"), 1);
  AudioSession::sharedInstance().setInputGain(0.5f);
  AudioSession::sharedInstance().reportRouteChange("Speaker", platform::media::kRouteChangeOldDeviceUnavailable);
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.85f);
  EXPECT_EQ(countLogs("no headset"), 1);

  // A second pause with the same value is not logged again. Pausing also stops capture and
  // deactivates the session.
  mic->setPause(true);
  mic->setPause(true);
  EXPECT_EQ(countLogs("[setPause]1"), 1) << "pausing twice logs once";
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_FALSE(AudioSession::sharedInstance().isActive());
  mic->setPause(false);
  EXPECT_TRUE(mic->isCapturing()) << "resuming restarts the same device";

  // Destruction removes the source's ring from the mixer and restores the input gain to 0.5.
  mic.reset();
  EXPECT_FALSE(mixer->hasSource(id)) << "the source removes its ring on destruction";
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.5f) << "the saved gain is written back";
}

// With permission denied nothing is captured or delivered within 100 ms. A RecordingOutput is not
// a mixer, so setOutput logs its warning once.
TEST_F(MicFixture, RefusedPermissionStaysSilentAndNonMixerOutputWarns) {
  configure("denied", "Speaker");
  auto out = std::make_shared<RecordingOutput>();
  auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
  mic->setOutput(out);
  EXPECT_EQ(countLogs("Warning setOutput input arguments is null!"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(mic->isCapturing());
  EXPECT_EQ(out->count(), 0u);
}

// The inner block destroys the first source before the settings change. With an empty route the
// line is logged as silent, yet the gain still ends at 0.85.
TEST_F(MicFixture, HeadsetRouteKeepsTheGainAndSilentRouteIsLogged) {
  configure("granted", "Headset Microphone");
  {
    auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
    ASSERT_TRUE(waitFor([&] { return mic->isCapturing(); }));
    EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.5f);
  }
  configure("granted", "");
  auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
  ASSERT_TRUE(waitFor([&] { return mic->isCapturing(); }));
  EXPECT_EQ(countLogs("AudioRoute: SILENT, do nothing!"), 1);
  EXPECT_FLOAT_EQ(AudioSession::sharedInstance().inputGain(), 0.85f);
}

// How far the mixer's threshold puts the audio behind the picture, in virtual time: a
// microphone delivering 1024-frame buffers as they complete, the mixer ticking on its grid.
// Each sample carries its own index, so its presentation time (window stamp + position) can be
// set against the time it was recorded. Measured with the session front's threshold (2 / fps)
// and without one, over several phases between the microphone and the grid.
TEST(AudioOffset, ThresholdDelaysAudioByAboutTwoFrames) {
  // Only gives the mixer a source identity for addSource; it never captures anything itself.
  struct IndexSource : ISource {
    void setOutput(std::shared_ptr<IOutput>) override {}
  };
  const int fps = 25;
  const double framesPerMs = 44.1;
  // Buffer k would complete at phase + (k + 1) × 1024 / 44.1 ms (for k = 0 and phase 0, about 23.2
  // ms). mixDue runs at that moment, before buffer k is delivered, so each tick sees only buffers
  // 0 to k − 1.
  auto measure = [&](double bufferDuration, double phaseMs) {
    auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0, false);
    auto out = std::make_shared<RecordingOutput>();
    auto source = std::make_shared<IndexSource>();
    mixer->setOutput(out);
    mixer->addSource(source, 1 << 20);
    mixer->setBufferDuration(bufferDuration);
    const auto t0 = Clock::now();
    mixer->setStartTime(t0);
    auto at = [&](double ms) {
      return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
    };
    std::vector<int16_t> pcm(2048);
    for (int k = 0; k < 200; ++k) {
      const double done = phaseMs + (k + 1) * 1024 / framesPerMs;
      mixer->mixDue(at(done));
      for (int i = 0; i < 1024; ++i) {
        const int n = k * 1024 + i;
        pcm[2 * i] = int16_t(n & 0x7FFF);
        pcm[2 * i + 1] = int16_t(n >> 15);
      }
      AudioBufferMetadata md(0.0, 44100, 16, 2, false, source);
      mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 4096, md);
    }
    double worst = 0;
    for (auto& w : out->take()) {
      const int16_t* s = reinterpret_cast<const int16_t*>(w.bytes.data());
      const int n = s[0] | (s[1] << 15);
      // Recording time of the window's first sample, in the same milliseconds as the mixer's
      // stamps.
      const double recorded = phaseMs + n / framesPerMs;
      worst = std::max(worst, w.timestamp - recorded);  // the window's first sample
    }
    return worst;
  };
  double addedMin = 1e9, addedMax = 0;
  // The phases spread over one 23.2 ms window between the microphone and the mixer's grid.
  for (double phase : {0.0, 4.0, 9.0, 14.0, 19.0, 23.0}) {
    const double with = measure(2.0 / fps, phase);
    const double without = measure(0.0, phase);
    std::printf("phase %4.1f ms: audio behind video %.1f ms with the %.0f ms threshold, %.1f ms without\n",
                phase, with, 2000.0 / fps, without);
    // The threshold's own share of the delay is the difference between the runs with and without
    // it at the same phase.
    addedMin = std::min(addedMin, with - without);
    addedMax = std::max(addedMax, with - without);
  }
  std::printf("the threshold adds %.1f to %.1f ms\n", addedMin, addedMax);
  // Stored as test properties so the measured range shows in the test report.
  RecordProperty("threshold_offset_min_ms", std::to_string(addedMin));
  RecordProperty("threshold_offset_max_ms", std::to_string(addedMax));
  // 80 ms of audio must wait in the ring: whole 1024-frame windows of it (3 or 4, 70 to 93 ms).
  EXPECT_GE(addedMin, 69.0);
  EXPECT_LE(addedMax, 94.0);
}

namespace {

// A mixer whose conversion holds the capture thread inside a delivery until the test lets it go.
class PausingMixer : public Apple::AudioMixer {
 public:
  using Apple::AudioMixer::AudioMixer;
  // Only the first call blocks, holding the capture thread for up to 20 s until release; later
  // calls pass straight through. Setting entered_ wakes waitEntered.
  std::shared_ptr<Buffer> resample(const uint8_t* data, size_t size, const IMetadata& metadata) override {
    {
      std::unique_lock<std::mutex> l(mutex_);
      if (!entered_) {
        entered_ = true;
        cond_.notify_all();
        cond_.wait_for(l, std::chrono::seconds(20), [&] { return released_; });
      }
    }
    return Apple::AudioMixer::resample(data, size, metadata);
  }
  // Returns false if no delivery arrives within 10 s.
  bool waitEntered() {
    std::unique_lock<std::mutex> l(mutex_);
    return cond_.wait_for(l, std::chrono::seconds(10), [&] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> l(mutex_);
    released_ = true;
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool entered_ = false, released_ = false;
};

}  // namespace

// The last reference to the source goes while its capture thread is inside the mixer: the
// source must die on the thread that let it go (which waits for the capture thread), never on
// the capture thread, whose device would then join itself.
TEST_F(MicFixture, SourceDroppedDuringADeliveryDiesOffTheCaptureThread) {
  auto mixer = std::make_shared<PausingMixer>(2, 22050, 16, 1024.0 / 22050.0, false);
  auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
  mic->setOutput(mixer);
  const size_t id = sourceIdentity(mic.get());
  ASSERT_TRUE(mixer->waitEntered()) << "no delivery reached the mixer";
  // The last owner is dropped on another thread while the capture thread is parked in resample.
  // The source's ring must leave the mixer during that park, before release.
  std::thread dropper([&] { mic.reset(); });
  const bool removed = waitFor([&] { return !mixer->hasSource(id); }, 10000);
  // Releasing lets the capture thread return, so the dropper, which waits for that thread, can
  // finish and be joined.
  mixer->release();
  dropper.join();
  EXPECT_TRUE(removed) << "the source outlived its last owner while a delivery ran";
}
