// The sound's counters: what the microphone lost, the holes in the stamps sent, and the bench's
// timing of the microphone's beeps by the stamps the stream carries.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/engine/beep_timing.h"
#include "bench/engine/median.h"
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

// A microphone whose buffers stop for 400 ms, and one on a loaded machine: the stamps step, and
// the samples are counted lost, exactly where the device says it lost them (an overrun); a
// held-up thread's late hand-over and the burst after it, three seconds of hand-overs all 40 to
// 130 ms late, and a device clock a little slow are no step and lose nothing.
TEST(MicCaptureClock, StepsOnlyWhereTheDeviceLostSamples) {
  struct Case {
    const char* name;
    bool samplesLost;   // at buffer 100 the device loses 400 ms and says so
    bool heldUp;        // at buffer 100 the thread is held up 400 ms, then catches up in a burst
    bool loaded;        // buffers 50-200 handed over 40 to 130 ms late, none on time
    double ppm;
  };
  const Case cases[] = {{"stall, samples lost", true, false, false, 0},
                        {"stall, thread held up", false, true, false, 0},
                        {"loaded seconds", false, false, true, 0},
                        {"slow device clock", false, false, false, -300}};
  const double bufferMs = 1024 * 1000.0 / kRate;
  for (const auto& c : cases) {
    avgraph::iOS::MicCaptureClock clock;
    const auto t0 = Clock::now();
    const double frameMs = 1000.0 / (kRate * (1 + c.ppm * 1e-6));
    int64_t recorded = 0;  // frames recorded so far by the device
    double stallEndMs = -1, last = NAN, worstStepError = 0;
    uint32_t random = 7;
    for (int k = 0; k < 400; ++k) {
      const size_t lost = c.samplesLost && k == 100 ? size_t(0.4 * kRate) : 0;
      recorded += int64_t(lost) + 1024;
      double handedMs = double(recorded) * frameMs;
      if (c.heldUp && k == 100) stallEndMs = handedMs + 400;
      // Held up: every buffer due before the stall's end comes at its end, one after another.
      if (stallEndMs > 0 && handedMs < stallEndMs) handedMs = stallEndMs;
      if (c.loaded && k >= 50 && k < 200) {
        random = random * 1664525u + 1013904223u;
        handedMs += 40 + 90.0 * (random >> 8) / double(1u << 24);
      }
      const auto handedOver = t0 + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(handedMs));
      const double stamp = clock.firstSampleMs(handedOver, 1024, kRate, lost);
      if (!std::isnan(last)) {
        const double expected = bufferMs + double(lost) * 1000.0 / kRate;
        worstStepError = std::max(worstStepError, std::fabs(stamp - last - expected));
      }
      last = stamp;
    }
    EXPECT_EQ(clock.lostFrames(), c.samplesLost ? int64_t(0.4 * kRate) : 0) << c.name;
    // A step of a buffer and the loss, within the few milliseconds a device clock may move it.
    EXPECT_LT(worstStepError, 2.5) << c.name;
  }
}

// A mixer whose ring is full when the microphone delivers (its thread held up): the oldest sound
// goes, and what it keeps carries its own capture time, so the loss is a hole in the stamps
// rather than the sound before it played late. Only what goes from the start on is counted lost:
// sound captured before the start is left out anyway, also when the ring filled before the start
// was known (a graph whose encoders took long to set up).
TEST(AudioMixerCounters, AFullRingLetsTheOldestSoundGoAndCountsWhatItLetGoFromTheStartOn) {
  struct Source : avgraph::ISource {
    void setOutput(std::shared_ptr<avgraph::IOutput>) override {}
  };
  const double frameMs = 1024 * 1000.0 / kRate;
  struct Case {
    const char* name;
    double startMs;       // after t0; buffer k is captured from 10 + k frames after t0
    bool startKnownLate;  // set only after all twelve buffers came
    uint64_t lostWindows;
    int firstBuffer;      // the first buffer handed on
  };
  const Case cases[] = {
      {"held up after the start", 0, false, 4, 4},
      {"the start within what goes", 10 + 2 * frameMs, false, 2, 4},
      {"full before the start was known", 10 + 6 * frameMs, true, 0, 6},
  };
  for (const auto& c : cases) {
    auto counters = std::make_shared<avgraph::AudioCounters>();
    auto mixer = std::make_shared<avgraph::Apple::AudioMixer>(2, kRate, 16, 1024.0 / kRate, false);
    auto out = std::make_shared<zvtest::RecordingOutput>();
    auto source = std::make_shared<Source>();
    mixer->setOutput(out);
    mixer->setCounters(counters);
    mixer->addSource(source, 4096 * 8);  // eight windows
    const auto t0 = Clock::now();
    const auto start = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(c.startMs));
    if (!c.startKnownLate) mixer->setStartTime(start);
    // Twelve buffers, each filled with its number, while the mixer hands nothing on.
    for (int k = 0; k < 12; ++k) {
      std::vector<int16_t> pcm(2048, int16_t(k));
      avgraph::AudioBufferMetadata md(steadyMs(t0) + 10 + k * frameMs, kRate, 16, 2, false, source);
      mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), 4096, md);
    }
    if (c.startKnownLate) mixer->setStartTime(start);
    mixer->handOnWholeWindows();
    EXPECT_EQ(counters->mixerDropped.load(), c.lostWindows * 1024) << c.name;
    const auto windows = out->take();
    ASSERT_EQ(windows.size(), size_t(12 - c.firstBuffer)) << c.name;
    for (size_t i = 0; i < windows.size(); ++i) {
      const int buffer = reinterpret_cast<const int16_t*>(windows[i].bytes.data())[0];
      EXPECT_EQ(buffer, c.firstBuffer + int(i)) << c.name << ", window " << i;
      EXPECT_NEAR(windows[i].timestamp, std::max(1.0, 10 + buffer * frameMs - c.startMs), 1.0)
          << c.name << ", window " << i;
    }
  }
}

// The microphone's beeps in a stream whose packets have a planted hole (17 AAC frames never
// sent, as a loaded push once did): each beep is timed by its own packet's stamp, so the beeps
// after the hole keep their offset and the hole is counted, not taken for an offset. A stream
// that starts inside a beep does not time that beep by its first packet.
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
    ASSERT_FALSE(beeps.empty()) << c.name;
    EXPECT_GT(beeps.front().pts, pts.front()) << c.name << ": the stream starts inside a beep";
    // Every second's beep, but for the one the stream starts in and one a hole swallowed.
    EXPECT_GE(offsets.size(), 8u) << c.name;
    for (double o : offsets) EXPECT_NEAR(o, 0.0, 1.0) << c.name;
  }
}

// The bench's figures are medians: of an even count the mean of the middle two, not the larger.
TEST(BenchMedian, TheMiddleValueOrTheMeanOfTheMiddleTwo) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {{{1.27, 1.52}, 1.395}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{5}, 5}, {{2, 2, 9, 1}, 2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(zvbench::median(c.values), c.median) << c.values.size() << " values";
  EXPECT_TRUE(std::isnan(zvbench::median({})));
}

}  // namespace
