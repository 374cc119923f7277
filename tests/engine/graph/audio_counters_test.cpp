// The sound's counters: what the microphone lost, the holes in the stamps sent, and the bench's
// timing of the microphone's beeps by the stamps the stream carries.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/engine/beep_timing.h"
#include "engine/graph/audio_counters.h"
#include "engine/graph/audio_mixer.h"
#include "engine/graph/mic_source.h"
#include "platform/media/microphone.h"
#include "tests/engine/graph/graph_fakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

double steadyMs(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// AAC frames stamped one after another (23 or 24 ms apart at 44.1 kHz): a step of more than one
// and a half frames is a hole, counted with the frames it lacks.
TEST(AudioGapWatch, AStepOfMoreThanOneAndAHalfFramesIsAHoleWithTheFramesItLacks) {
  struct Case {
    const char* name;
    std::vector<int64_t> stamps;
    uint64_t gaps, gapFrames;
    int64_t longestMs;
  };
  const Case cases[] = {
      {"one frame apart, whole milliseconds", {1, 24, 47, 70, 93, 117, 140}, 0, 0, 0},
      {"stamps a millisecond early or late", {1, 23, 47, 70, 94, 116}, 0, 0, 0},
      {"one frame missing", {1, 24, 70, 93}, 1, 1, 46},
      {"400 ms missing", {1, 24, 424, 447}, 1, 16, 400},
      {"two holes", {1, 24, 94, 117, 210}, 2, 5, 93},
  };
  for (const auto& c : cases) {
    avgraph::AudioCounters counters;
    avgraph::AudioGapWatch watch;
    uint64_t missing = 0;
    for (int64_t stamp : c.stamps) missing += uint64_t(watch.sent(stamp, kRate, &counters));
    EXPECT_EQ(counters.framesSent.load(), c.stamps.size()) << c.name;
    EXPECT_EQ(counters.gaps.load(), c.gaps) << c.name;
    EXPECT_EQ(counters.gapFrames.load(), c.gapFrames) << c.name;
    EXPECT_EQ(missing, c.gapFrames) << c.name;
    EXPECT_EQ(counters.longestGapMs.load(), c.longestMs) << c.name;
  }
}

// A microphone whose buffers stop for 400 ms: when the samples of the stall were lost (a device
// that overran), the capture clock counts them, once; when they come late in a burst (a held-up
// thread), nothing is lost and what was counted is taken back. A device clock a little slow
// loses nothing either.
TEST(MicCaptureClock, CountsTheSamplesAStallLostAndNoneForALateBurst) {
  struct Case {
    const char* name;
    bool samplesLost;  // the stall's samples never come
    double ppm;
    double lostMs;
  };
  const Case cases[] = {{"stall, samples lost", true, 0, 400}, {"stall, samples late", false, 0, 0},
                        {"slow device clock", false, -300, 0}};
  for (const auto& c : cases) {
    avgraph::iOS::MicCaptureClock clock;
    const auto t0 = Clock::now();
    const double frameMs = 1000.0 / (kRate * (1 + c.ppm * 1e-6));
    int64_t recorded = 0;  // frames recorded so far by the device
    double stallEndMs = -1;
    for (int k = 0; k < 300; ++k) {
      const bool stall = k == 100 && c.ppm == 0;
      if (stall && c.samplesLost) recorded += int64_t(0.4 * kRate);
      recorded += 1024;
      double handedMs = double(recorded) * frameMs;
      if (stall && !c.samplesLost) stallEndMs = handedMs + 400;
      // Held up: every buffer due before the stall's end comes at its end, one after another.
      if (stallEndMs > 0 && handedMs < stallEndMs) handedMs = stallEndMs;
      const auto handedOver = t0 + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(handedMs));
      clock.firstSampleMs(handedOver, 1024, kRate);
    }
    EXPECT_NEAR(double(clock.lostFrames()), c.lostMs * kRate / 1000.0, 1024) << c.name;
  }
}

// A mixer whose ring is full when the microphone delivers (its thread held up): the oldest sound
// goes, counted, and what it keeps carries its own capture time, so the loss is a hole in the
// stamps rather than the sound before it played late.
TEST(AudioMixerCounters, AFullRingLetsTheOldestSoundGoAndItsStampsShowTheHole) {
  struct Source : avgraph::ISource {
    void setOutput(std::shared_ptr<avgraph::IOutput>) override {}
  };
  auto counters = std::make_shared<avgraph::AudioCounters>();
  auto mixer = std::make_shared<avgraph::Apple::AudioMixer>(2, kRate, 16, 1024.0 / kRate, false);
  auto out = std::make_shared<zvtest::RecordingOutput>();
  auto source = std::make_shared<Source>();
  mixer->setOutput(out);
  mixer->setCounters(counters);
  mixer->addSource(source, 4096 * 8);  // eight windows
  const auto t0 = Clock::now();
  mixer->setStartTime(t0);
  const double frameMs = 1024 * 1000.0 / kRate;
  // Twelve buffers, each filled with its number, while the mixer hands nothing on.
  for (int k = 0; k < 12; ++k) {
    std::vector<int16_t> pcm(2048, int16_t(k));
    avgraph::AudioBufferMetadata md(steadyMs(t0) + 10 + k * frameMs, kRate, 16, 2, false, source);
    mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 4096, md);
  }
  mixer->handOnWholeWindows();
  EXPECT_EQ(counters->mixerDropped.load(), 4u * 1024);
  const auto windows = out->take();
  ASSERT_EQ(windows.size(), 8u);
  for (size_t i = 0; i < windows.size(); ++i) {
    const int buffer = reinterpret_cast<const int16_t*>(windows[i].bytes.data())[0];
    EXPECT_EQ(buffer, int(4 + i)) << "window " << i;
    EXPECT_NEAR(windows[i].timestamp, 10 + buffer * frameMs, 1.0) << "window " << i;
  }
}

// The microphone's beeps in a stream whose packets have a planted hole (17 AAC frames never
// sent, as a loaded push once did): each beep is timed by its own packet's stamp, so the beeps
// after the hole keep their offset and the hole is counted, not taken for an offset.
TEST(BeepTiming, AHoleInThePacketsMovesNoBeep) {
  platform::media::SyntheticMicrophone::Options options;
  options.beepMilliseconds = 40;
  options.beepCycle = 8;
  const platform::media::SyntheticMicrophone mic(kRate, 1, options);
  constexpr int kPackets = 10 * kRate / 1024;
  constexpr double kStreamStart = 0.5;  // the stream's clock at the microphone's first sample
  struct Case {
    const char* name;
    int holeAt, holeLength;  // packets left out
  };
  const Case cases[] = {{"whole", 0, 0}, {"a hole of 17 frames at 0.29 s", 12, 17}, {"a hole mid-stream", 250, 17}};
  for (const auto& c : cases) {
    std::vector<int16_t> pcm;
    std::vector<double> pts;
    for (int p = 0; p < kPackets; ++p) {
      if (p >= c.holeAt && p < c.holeAt + c.holeLength) continue;
      pts.push_back(kStreamStart + double(p) * 1024 / kRate);
      for (int i = 0; i < 1024; ++i) pcm.push_back(mic.sampleAt(int64_t(p) * 1024 + i));
    }
    const auto packets = zvbench::audioPackets(pts, kRate);
    EXPECT_EQ(packets.gaps, c.holeLength ? 1 : 0) << c.name;
    EXPECT_NEAR(packets.missingMs, c.holeLength * 1024 * 1000.0 / kRate, 1.0) << c.name;
    const auto beeps = zvbench::findBeeps(pcm.data(), pcm.size(), pts, kRate);
    const auto offsets = zvbench::beepOffsets(beeps, kStreamStart * 1000.0, 0, options.beepMilliseconds, 8);
    // Every second's beep, but for one a hole swallowed.
    EXPECT_GE(offsets.size(), 9u) << c.name;
    for (double o : offsets) EXPECT_NEAR(o, 0.0, 1.0) << c.name;
  }
}

}  // namespace
