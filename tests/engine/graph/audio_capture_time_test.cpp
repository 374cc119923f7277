// Audio stamped at capture: the microphone's capture clock, and the mixer's windows of a source
// that stamps its PCM, in virtual time.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/graph/audio_mixer.h"
#include "engine/graph/mic_source.h"
#include "tests/engine/graph/graph_fakes.h"

using namespace avgraph;
using zvtest::RecordingOutput;
using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point at(Clock::time_point t0, double ms) {
  return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}
double msOf(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

}  // namespace

// 1024-frame buffers handed over late by up to 30 ms (and now and then on time), after a
// stretch of samples the device lost (and said so), and from a device whose clock runs slow:
// each buffer's stamp is the time its first sample was recorded, within a millisecond and a
// half, and never after its hand-over.
TEST(MicCaptureClock, StampsTheFirstSampleWhateverTheHandOverDelay) {
  struct Case {
    const char* name;
    double ppm;    // the device's rate against the steady clock's
    int lostAt;    // buffer index from which 300 ms of samples never arrive (-1: none)
  };
  const Case cases[] = {{"late hand-overs", 0, -1}, {"samples lost", 0, 100}, {"slow device clock", -300, -1}};
  for (const auto& c : cases) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> delay(0, 30);
    iOS::MicCaptureClock clock;
    const auto t0 = Clock::now();
    const double rate = 44100, frameMs = 1000.0 / (rate * (1 + c.ppm * 1e-6));
    double worst = 0;
    int64_t recorded = 0;  // frames recorded before the buffer
    for (int k = 0; k < 600; ++k) {
      const size_t lost = k == c.lostAt ? size_t(0.3 * rate) : 0;  // the device says so
      recorded += int64_t(lost);
      const double firstMs = msOf(t0) + double(recorded) * frameMs;
      const double late = k % 7 == 0 ? 0.0 : delay(random);
      recorded += 1024;
      const auto handedOver = at(t0, double(recorded) * frameMs + late);
      const double stamp = clock.firstSampleMs(handedOver, 1024, rate, lost);
      EXPECT_LE(stamp + 1024 * 1000.0 / rate, msOf(handedOver) + 1e-3) << c.name << " buffer " << k;
      worst = std::max(worst, std::fabs(stamp - firstMs));
    }
    EXPECT_LT(worst, 1.5) << c.name;
    std::printf("[capture clock] %s: stamps within %.2f ms of the first sample\n", c.name, worst);
  }
}

// Each window of a stamping source carries the time its first sample was recorded (less the
// start; 1 at the earliest, since 0 means "not stamped"), whatever the phase of the grid, and
// goes on at the first tick after its last sample came in (no threshold's wait); what was
// recorded before the start is left out.
TEST(AudioMixerCaptureTime, WindowsOfAStampingSourceCarryTheirCaptureTime) {
  struct IndexSource : ISource {
    void setOutput(std::shared_ptr<IOutput>) override {}
  };
  const double framesPerMs = 44.1;
  for (double phaseMs : {-30.0, 0.0, 9.0, 19.0}) {
    auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0, false);
    auto out = std::make_shared<RecordingOutput>();
    auto source = std::make_shared<IndexSource>();
    mixer->setOutput(out);
    mixer->addSource(source, 1 << 20);
    mixer->setBufferDuration(2.0 / 25);
    const auto t0 = Clock::now();
    mixer->setStartTime(t0);
    std::vector<int16_t> pcm(2048);
    std::vector<double> deliveredAt;  // virtual time of each window's hand-over
    for (int k = 0; k < 100; ++k) {
      // Sample n is recorded at phase + n / 44.1 ms; the buffer is handed over when complete.
      const double done = phaseMs + (k + 1) * 1024 / framesPerMs;
      mixer->mixDue(at(t0, std::max(0.0, done)));
      while (deliveredAt.size() < out->count()) deliveredAt.push_back(done);
      for (int i = 0; i < 1024; ++i) {
        const int n = k * 1024 + i;
        pcm[2 * i] = int16_t(n & 0x7FFF);
        pcm[2 * i + 1] = int16_t(n >> 15);
      }
      AudioBufferMetadata md(msOf(t0) + phaseMs + k * 1024 / framesPerMs, 44100, 16, 2, false, source);
      mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 4096, md);
    }
    auto windows = out->take();
    ASSERT_GT(windows.size(), 80u) << phaseMs;
    double last = -1;
    for (size_t i = 0; i < windows.size(); ++i) {
      const auto& w = windows[i];
      const int16_t* s = reinterpret_cast<const int16_t*>(w.bytes.data());
      const int n = s[0] | (s[1] << 15);
      const double recorded = phaseMs + n / framesPerMs;
      EXPECT_GE(recorded, -0.05) << "recorded before the start, phase " << phaseMs;
      EXPECT_NEAR(w.timestamp, std::max(recorded, 1.0), 0.05) << "phase " << phaseMs << ", sample " << n;
      EXPECT_GT(w.timestamp, last);
      last = w.timestamp;
      // Handed on at the first tick after the buffer holding its last sample came in (the 80 ms
      // threshold would hold it longer).
      EXPECT_LE(deliveredAt[i], recorded + 3 * 1024 / framesPerMs + 0.1) << "phase " << phaseMs << ", sample " << n;
    }
  }
}

// Between ticks, a stamping source's window goes on as soon as its last sample is in, whatever the
// microphone's buffer size, with the capture time of its first sample; a source without stamps
// waits for the grid. A microphone that began before the start loses what straddles it, so that
// its windows still end where its buffers end.
TEST(AudioMixerCaptureTime, AWholeStampedWindowGoesOnWithoutWaitingForATick) {
  struct Source : ISource {
    void setOutput(std::shared_ptr<IOutput>) override {}
  };
  const double framesPerMs = 44.1, windowMs = 1024 / framesPerMs;
  struct Case {
    int bufferFrames;
    double firstMs;  // the first buffer's first sample, after the start
  };
  for (const Case c : {Case{1024, 5.0}, Case{441, 5.0}, Case{256, 5.0}, Case{2048, 5.0}, Case{1024, -10.0}}) {
    auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0, false);
    auto out = std::make_shared<RecordingOutput>();
    auto stamped = std::make_shared<Source>(), plain = std::make_shared<Source>();
    mixer->setOutput(out);
    mixer->addSource(stamped, 1 << 20);
    mixer->addSource(plain, 1 << 20);
    const auto t0 = Clock::now();
    mixer->setStartTime(t0);
    std::vector<int16_t> pcm(size_t(c.bufferFrames) * 2);
    size_t frames = 0;
    for (int k = 0; k < 20; ++k) {
      AudioBufferMetadata md(msOf(t0) + c.firstMs + frames / framesPerMs, 44100, 16, 2, false, stamped);
      mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), pcm.size() * 2, md);
      AudioBufferMetadata unstamped(0.0, 44100, 16, 2, false, plain);
      mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), pcm.size() * 2, unstamped);
      frames += size_t(c.bufferFrames);
      mixer->handOnWholeWindows();
      const size_t whole = c.firstMs < 0 ? size_t(k) : frames / 1024;
      ASSERT_EQ(out->count(), whole) << c.bufferFrames << " frames a buffer from " << c.firstMs << ", buffer " << k;
    }
    const auto windows = out->take();
    const double firstWindowMs = c.firstMs < 0 ? c.firstMs + windowMs : c.firstMs;
    for (size_t i = 0; i < windows.size(); ++i)
      EXPECT_NEAR(windows[i].timestamp, firstWindowMs + i * windowMs, 0.05) << c.bufferFrames << ", window " << i;
  }
}
