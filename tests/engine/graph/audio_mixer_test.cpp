#include "engine/graph/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/graph/ring_buffer.h"
#include "tests/engine/graph/graph_fakes.h"

using namespace avgraph;
using zvtest::RecordingOutput;
using Clock = std::chrono::steady_clock;

namespace {

class FakeSource : public ISource {
 public:
  void setOutput(std::shared_ptr<IOutput>) override {}
};

struct MixerFixture : ::testing::Test {
  // The session front's values at 25 frames per second, without a mixer thread.
  std::shared_ptr<Apple::AudioMixer> mixer =
      std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0, false);
  std::shared_ptr<RecordingOutput> out = std::make_shared<RecordingOutput>();
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  Clock::time_point t0 = Clock::now();

  void SetUp() override {
    mixer->setBufferDuration(2.0 / 25);
    mixer->setOutput(out);
    mixer->addSource(source, 0);
    mixer->setStartTime(t0);
  }
  void push(size_t bytes, uint8_t value = 7, int rate = 44100, int bits = 16, int channels = 2) {
    std::vector<uint8_t> pcm(bytes, value);
    AudioBufferMetadata md(0.0, rate, bits, channels, false, source);
    mixer->deliverBuffer(pcm.data(), pcm.size(), md);
  }
  size_t ring() { return mixer->ringSize(sourceIdentity(source.get())); }
  Clock::time_point at(double ms) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  }
};

}  // namespace

TEST(RingBuffer, WrapsKeepsOldestAndZeroes) {
  RingBuffer r(8);
  const uint8_t a[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(r.put(a, 6), 6u);
  uint8_t out[8] = {};
  EXPECT_EQ(r.get(out, 4, true), 4u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(r.put(a, 6), 6u);  // wraps around the end
  EXPECT_EQ(r.put(a, 6), 0u) << "full: the newest bytes are dropped";
  EXPECT_EQ(r.size(), 8u);
  EXPECT_EQ(r.get(out, 8), 8u);
  const uint8_t expect[] = {5, 6, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expect, expect + 8));
  r.clear();
  EXPECT_EQ(r.get(out, 8), 0u);
}

TEST_F(MixerFixture, SizesFollowTheSessionSettings) {
  EXPECT_EQ(mixer->windowBytes(), 4096u);
  EXPECT_EQ(mixer->thresholdBytes(), 14112u);
  EXPECT_EQ(mixer->step().count(), 23219);
  // 0.08 s x 176400 B/s x 4.
  EXPECT_EQ(mixer->ringCapacity(sourceIdentity(source.get())), 56448u);
}

TEST_F(MixerFixture, NothingUntilThresholdThenWindowsOnTheGrid) {
  // The tick at the start time mixes the window that ends one step later (stamped 23 ms).
  push(14108);
  EXPECT_EQ(mixer->mixDue(at(0)), 1);
  EXPECT_EQ(out->count(), 0u) << "below the threshold";
  push(4);  // exactly the threshold now
  EXPECT_EQ(mixer->mixDue(at(23.3)), 1);
  ASSERT_EQ(out->count(), 1u);
  push(8192);
  EXPECT_EQ(mixer->mixDue(at(46.5)), 1);
  EXPECT_EQ(mixer->mixDue(at(69.7)), 1);
  EXPECT_EQ(mixer->mixDue(at(92.9)), 1);  // ring below the threshold again: nothing
  auto d = out->take();
  ASSERT_EQ(d.size(), 3u);
  for (auto& x : d) {
    EXPECT_EQ(x.bytes.size(), 4096u);
    EXPECT_EQ(x.tag, kAudioMetadataTag);
  }
  EXPECT_EQ(d[0].timestamp, 46);
  EXPECT_EQ(d[1].timestamp, 69);
  EXPECT_EQ(d[2].timestamp, 92);
  EXPECT_EQ(ring(), 14112u + 8192u - 3 * 4096u);
}

TEST_F(MixerFixture, LateTicksCatchUpOnTheGrid) {
  push(40000);
  // Nothing ran for 100 ms: five ticks run at once, stamped on the grid.
  EXPECT_EQ(mixer->mixDue(at(100)), 5);
  auto d = out->take();
  ASSERT_EQ(d.size(), 5u);
  const double expect[] = {23, 46, 69, 92, 116};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d[i].timestamp, expect[i]) << i;
  EXPECT_EQ(mixer->mixDue(at(100)), 0) << "caught up: nothing more is due";
  EXPECT_EQ(mixer->mixDue(at(116.2)), 1);
  EXPECT_EQ(out->take().back().timestamp, 139);
}

TEST_F(MixerFixture, SourcesGainsAndForeignFormats) {
  const size_t id = sourceIdentity(source.get());
  push(1000);
  mixer->setInputGain(source, 1.5f);
  EXPECT_EQ(mixer->gain(id), 1.0f);
  mixer->setInputGain(source, -0.2f);
  EXPECT_EQ(mixer->gain(id), 0.0f);
  mixer->addSource(source, 0);  // replaces the ring: content lost, gain back to 1
  EXPECT_EQ(ring(), 0u);
  EXPECT_EQ(mixer->gain(id), 1.0f);

  // Mono 22050 Hz becomes stereo 44100 Hz: four times the bytes, less the few frames the
  // converter's filter holds for the next chunk.
  push(4410, 0, 22050, 16, 1);
  EXPECT_LE(ring(), 4 * 4410u);
  EXPECT_GE(ring(), 4 * 4410u - 64 * 4);
  // A format that cannot be converted is dropped, not put as it is.
  const size_t before = ring();
  push(4096, 0, 44100, 24, 2);
  EXPECT_EQ(ring(), before);

  mixer->removeSource(source);
  EXPECT_FALSE(mixer->hasSource(id));
  push(4096);  // no ring: dropped
}

// A microphone at 48 kHz into the 44.1 kHz mixer, in 10 ms chunks: what comes out is one
// unbroken tone. A converter made and drained for each chunk pads every chunk's end and starts
// the next from silence, a click every 10 ms.
TEST_F(MixerFixture, ChunksOfAnotherRateJoinWithoutAnEdge) {
  mixer->addSource(source, 1 << 20);
  mixer->setBufferDuration(0);  // every window goes on at its tick, the last one short
  constexpr int kInRate = 48000, kChunk = 480, kChunks = 100;
  constexpr double kTone = 1000.0, kLevel = 8000.0;
  for (int c = 0; c < kChunks; ++c) {
    std::vector<int16_t> pcm(2 * kChunk);
    for (int i = 0; i < kChunk; ++i) {
      const double t = double(c * kChunk + i) / kInRate;
      pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(kLevel * std::sin(2 * M_PI * kTone * t)));
    }
    AudioBufferMetadata md(0.0, kInRate, 16, 2, false, source);
    mixer->deliverBuffer(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, md);
  }
  // One second in: 44,100 frames, less the few the converter's filter still holds.
  const size_t frames = ring() / 4;
  EXPECT_LE(frames, 44100u);
  EXPECT_GE(frames, 44100u - 64);
  mixer->mixDue(at(3000));
  std::vector<int16_t> left;
  for (const auto& d : out->take()) {
    const auto* s = reinterpret_cast<const int16_t*>(d.bytes.data());
    for (size_t i = 0; i + 1 < d.bytes.size() / 2; i += 2) left.push_back(s[i]);
  }
  ASSERT_GE(left.size(), frames);
  // A pure tone's second difference is the sample itself times -(2 - 2 cos w): what is left over
  // is the converter's own error and rounding, a few steps; an edge leaves hundreds.
  const double k = 2 - 2 * std::cos(2 * M_PI * kTone / 44100.0);
  double worst = 0;
  size_t at = 0;
  for (size_t n = 64; n + 1 < frames; ++n) {
    const double residual = std::abs(left[n + 1] - 2.0 * left[n] + left[n - 1] + k * left[n]);
    if (residual > worst) worst = residual, at = n;
  }
  EXPECT_LT(worst, 24.0) << "at frame " << at << " of " << frames;
}

TEST(AudioMixerThread, DeliversInRealTimeAndStopsPromptly) {
  auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0);
  auto out = std::make_shared<RecordingOutput>();
  auto source = std::make_shared<FakeSource>();
  mixer->setBufferDuration(0.0);
  mixer->setOutput(out);
  mixer->addSource(source, 1 << 20);
  mixer->setStartTime(Clock::now());
  std::vector<uint8_t> pcm(4096 * 20, 1);
  AudioBufferMetadata md(0.0, 44100, 16, 2, false, source);
  mixer->deliverBuffer(pcm.data(), pcm.size(), md);
  for (int i = 0; i < 400 && out->count() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(out->count(), 5u);
  auto d = out->take();
  for (size_t i = 1; i < d.size(); ++i) EXPECT_GT(d[i].timestamp, d[i - 1].timestamp);
  const auto t = Clock::now();
  mixer.reset();
  EXPECT_LT(Clock::now() - t, std::chrono::seconds(1));
}
