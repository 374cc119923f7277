/*
 * Tests the audio converter, the synthetic microphone, the choice of microphone device by setting
 * and the shared audio session. Microphone tests that pace by the clock install a ManualClock with
 * setClock() and must put the real one back with setClock(nullptr) before they end; their
 * callbacks run on the microphone's own thread, so shared results are atomics or taken under a
 * mutex. Tests that patch the settings reset them at the end so later tests see the defaults.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/settings.h"
#include "platform/media/audio_converter.h"
#include "platform/media/audio_session.h"
#include "platform/media/microphone.h"
#include "platform/store/notification_center.h"

using namespace platform::media;

namespace {

// Every channel of a frame carries the same sample, amplitude 10000, taken at time i / rate.
std::vector<int16_t> tone(int rate, int channels, double hz, int frames) {
  std::vector<int16_t> s(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[size_t(i) * channels + c] = int16_t(10000 * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

int zeroCrossings(const int16_t* s, size_t frames, int channels) {
  int n = 0;
  // Counts sign changes in the first channel only, with zero counted as non-negative; a 1 kHz sine
  // changes sign twice a period.
  for (size_t i = 1; i < frames; ++i) n += (s[(i - 1) * channels] < 0) != (s[i * channels] < 0);
  return n;
}

}  // namespace

TEST(AudioConverter, ResamplesRateAndChannelsKeepingPitch) {
  struct Case {
    AudioFormat in, out;
  } cases[] = {
      {{44100, 2, 16}, {22050, 1, 16}},
      {{22050, 1, 16}, {44100, 2, 16}},
      {{48000, 2, 16}, {44100, 2, 16}},
  };
  for (auto& c : cases) {
    auto conv = AudioConverter::create(c.in, c.out);
    ASSERT_TRUE(conv);
    // A tenth of the input rate is 100 ms, for example 4410 frames at 44100 Hz.
    auto pcm = tone(c.in.sampleRate, c.in.channels, 1000, c.in.sampleRate / 10);  // 100 ms
    const size_t outFrames = size_t(c.out.sampleRate / 10);
    std::vector<int16_t> out(outFrames * c.out.channels);
    // Sizes are in bytes, two for each 16-bit sample.
    size_t bytes = conv->convertComplete(reinterpret_cast<uint8_t*>(pcm.data()), pcm.size() * 2,
                                         reinterpret_cast<uint8_t*>(out.data()), out.size() * 2);
    EXPECT_EQ(bytes % c.out.bytesPerFrame(), 0u);
    // At least 95 % of the 100 ms must come out: for 22050 Hz mono, 2205 frames are 4410 bytes, so
    // 4189 or more.
    EXPECT_GE(bytes, out.size() * 2 * 95 / 100) << c.in.sampleRate << " -> " << c.out.sampleRate;
    // 1 kHz over 100 ms: about 200 zero crossings whatever the rate.
    EXPECT_NEAR(zeroCrossings(out.data(), bytes / c.out.bytesPerFrame(), c.out.channels), 200, 6);
  }
  // A 24-bit input and a zero sample rate are both refused.
  EXPECT_FALSE(AudioConverter::create({44100, 2, 24}, {44100, 2, 16}));
  EXPECT_FALSE(AudioConverter::create({0, 2, 16}, {44100, 2, 16}));
  auto conv = AudioConverter::create({44100, 2, 16}, {22050, 2, 16});
  uint8_t one[2] = {};
  uint8_t out[64];
  // Two bytes are half of a 16-bit stereo frame, so nothing can be converted.
  EXPECT_EQ(conv->convertComplete(one, 2, out, sizeof out), 0u) << "less than a frame";
}

TEST(SyntheticMicrophone, DeterministicToneWithBeepOncePerSecond) {
  SyntheticMicrophone mic(44100, 2, SyntheticMicrophone::Options{});
  // The beep covers samples 0..2204 of each second, 50 ms at 44100 Hz, and comes back every
  // second, as 3 s + 10 shows.
  EXPECT_TRUE(mic.inBeep(0));
  EXPECT_TRUE(mic.inBeep(2204));
  EXPECT_FALSE(mic.inBeep(2205));
  EXPECT_TRUE(mic.inBeep(44100 * 3 + 10));
  int16_t peakBeep = 0, peakTone = 0;
  // The beep's peak must stand well above the quiet tone: over 15000 against under 3500.
  for (int i = 0; i < 2205; ++i) peakBeep = std::max<int16_t>(peakBeep, std::abs(mic.sampleAt(i)));
  for (int i = 3000; i < 40000; ++i) peakTone = std::max<int16_t>(peakTone, std::abs(mic.sampleAt(i)));
  EXPECT_GT(peakBeep, 15000);
  EXPECT_LT(peakTone, 3500);
  SyntheticMicrophone again(44100, 2, SyntheticMicrophone::Options{});
  // A second microphone with the same options gives the same sample, so no state beyond the
  // options shapes the output.
  EXPECT_EQ(again.sampleAt(12345), mic.sampleAt(12345));
}

// Each sample is the sum of the sines at its own time, whatever the frequencies (whole ones
// read a table of one period, others are computed) and however long the run has gone on.
TEST(SyntheticMicrophone, SamplesAreTheSinesAtTheirTime) {
  struct Case {
    int rate;
    double toneHz, beepHz;
  };
  for (const Case c : {Case{44100, 440, 1000}, Case{48000, 440, 1000}, Case{44100, 441.5, 997.25},
                       Case{22050, 0, 1000}}) {
    SyntheticMicrophone::Options o;
    o.toneHz = c.toneHz;
    o.beepHz = c.beepHz;
    SyntheticMicrophone mic(c.rate, 1, o);
    // Runs start at 0, past 7 s and just under an hour, so an error that grows with time would
    // show.
    for (int64_t start : {int64_t(0), int64_t(c.rate) * 7 + 100, int64_t(c.rate) * 3600 - 50}) {
      for (int64_t n = start; n < start + 3000; ++n) {
        const double t = double(n) / c.rate;
        double v = o.toneAmplitude * std::sin(2 * M_PI * c.toneHz * t);
        if (mic.inBeep(n)) v += o.beepAmplitude * std::sin(2 * M_PI * c.beepHz * t);
        // Tone and beep are summed, clamped to [-1, 1], scaled by 32767 and rounded; one step of
        // difference is allowed.
        const long expected = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        ASSERT_NEAR(mic.sampleAt(n), expected, 1) << c.rate << " Hz, " << c.toneHz << "/" << c.beepHz << ", n " << n;
      }
    }
  }
}

TEST(SyntheticMicrophone, BeepCycleNumbersTheSecondsByTheBeepsLength) {
  SyntheticMicrophone::Options options;
  options.beepCycle = 4;
  SyntheticMicrophone mic(44100, 1, options);
  // Second k's beep lasts (1 + k % 4) x 50 ms: 2205 samples each.
  for (int64_t k : {0, 1, 2, 3, 4, 7}) {
    // For k = 7 the beep lasts 2205 x (1 + 7 % 4) = 8820 samples, and the next sample is quiet.
    const int64_t first = 44100 * k, length = 2205 * (1 + k % 4);
    EXPECT_TRUE(mic.inBeep(first + length - 1)) << k;
    EXPECT_FALSE(mic.inBeep(first + length)) << k;
  }
  options.beepMilliseconds = 400;  // 16 x 400 ms would fill a second: the quiet stays
  options.beepCycle = 100;          // held to 16
  SyntheticMicrophone longest(44100, 1, options);
  EXPECT_FALSE(longest.inBeep(44100 * 15 + 44100 * 9 / 10));
  // The cycle held to 16 makes second 16 beep like second 0, for one 400 ms step, 17640 samples;
  // second 15's beep ended before 0.9 s.
  EXPECT_TRUE(longest.inBeep(44100 * 16 + 17639));
  EXPECT_FALSE(longest.inBeep(44100 * 16 + 17640)) << "second 16 starts the cycle again";
}

TEST(SyntheticMicrophone, PacedByTheClockWithSkew) {
  // In virtual time: after exactly one second the microphone has delivered every whole buffer
  // due by then, at the nominal rate or at the skewed one.
  auto run = [](double skewPpm) {
    auto manual = std::make_shared<platform::dispatch::ManualClock>();
    // The microphone paces against the installed clock, so advancing it by one second makes that
    // second's buffers due at once.
    platform::dispatch::setClock(manual);
    SyntheticMicrophone::Options o;
    o.bufferFrames = 441;
    o.rateSkewPpm = skewPpm;
    SyntheticMicrophone mic(44100, 1, o);
    const SyntheticMicrophone reference(44100, 1, SyntheticMicrophone::Options{});
    std::atomic<int64_t> frames{0};
    std::atomic<bool> contiguous{true};
    EXPECT_TRUE(mic.start([&](const int16_t* pcm, size_t n, size_t lost) {
      // Every buffer's first sample must go on from the unskewed reference at the running count:
      // skew changes how many samples come, not which.
      if (pcm[0] != reference.sampleAt(frames) || lost != 0) contiguous = false;
      frames += int64_t(n);
    }));
    manual->advance(std::chrono::seconds(1));
    // Only whole buffers are due: 10 % fast gives 44100 x 1.1 = 48510 frames, exactly 110 buffers
    // of 441.
    const int64_t expected = int64_t(44100 * (1.0 + skewPpm * 1e-6) / 441) * 441;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames < expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Waits 20 ms more, so a buffer beyond what is due would be counted and fail the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing beyond what is due
    mic.stop();
    // The lambda runs twice and other tests follow, so the real clock goes back before it returns.
    platform::dispatch::setClock(nullptr);
    EXPECT_TRUE(contiguous);
    EXPECT_FALSE(mic.isRunning());
    return std::pair<int64_t, int64_t>(frames, expected);
  };
  const auto [normal, normalDue] = run(0);
  // At the nominal rate one second is 100 buffers of 441.
  EXPECT_EQ(normal, 44100);
  EXPECT_EQ(normal, normalDue);
  const auto [fast, fastDue] = run(100000);  // 10 % fast
  EXPECT_EQ(fast, fastDue);
  EXPECT_EQ(fast, 48510);
}

// A stalled synthetic microphone loses what it would have recorded, as an overrun device does,
// and says how much with the buffer after the stall: the samples there go on past the lost ones.
TEST(SyntheticMicrophone, AStallIsSaidWithTheNextBuffer) {
  auto manual = std::make_shared<platform::dispatch::ManualClock>();
  platform::dispatch::setClock(manual);
  SyntheticMicrophone::Options o;
  o.bufferFrames = 441;
  // From 100 ms for 200 ms: 4410 frames come before the stall and 8820 are lost.
  o.stallAtMs = 100;
  o.stallMs = 200;
  SyntheticMicrophone mic(44100, 1, o);
  const SyntheticMicrophone reference(44100, 1, SyntheticMicrophone::Options{});
  std::mutex mutex;
  std::vector<std::pair<int64_t, size_t>> losses;  // (frames delivered before, frames lost)
  int64_t frames = 0, position = 0;
  bool matches = true;
  ASSERT_TRUE(mic.start([&](const int16_t* pcm, size_t n, size_t lost) {
    std::lock_guard<std::mutex> l(mutex);
    if (lost) losses.emplace_back(frames, lost);
    // The position moves past the lost frames first, so the buffer after the stall must start at
    // the reference sample after the gap.
    position += int64_t(lost);
    if (pcm[0] != reference.sampleAt(position)) matches = false;
    frames += int64_t(n);
    position += int64_t(n);
  }));
  manual->advance(std::chrono::seconds(1));
  auto delivered = [&] {
    std::lock_guard<std::mutex> l(mutex);
    return frames;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for a second less the stall, 44100 - 8820 = 35280 frames.
  while (delivered() < 44100 - 8820 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  mic.stop();
  platform::dispatch::setClock(nullptr);
  std::lock_guard<std::mutex> l(mutex);
  EXPECT_EQ(frames, 44100 - 8820) << "a second less the stall";
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0].first, 4410) << "said with the first buffer after the stall";
  EXPECT_EQ(losses[0].second, 8820u);
  EXPECT_TRUE(matches);
}

// The synthetic microphone's thread carries a name of its own (a name over 15 characters is
// refused, and the thread kept its creator's), so a process's CPU by thread books it apart.
TEST(SyntheticMicrophone, DeliversOnAThreadNamedForIt) {
  SyntheticMicrophone mic(44100, 1, SyntheticMicrophone::Options{});
  std::mutex mutex;
  std::string name;
  ASSERT_TRUE(mic.start([&](const int16_t*, size_t, size_t) {
    // pthread names hold at most 15 characters and the terminator.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    std::lock_guard<std::mutex> l(mutex);
    name = buffer;
  }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto named = [&] {
    std::lock_guard<std::mutex> l(mutex);
    return !name.empty();
  };
  while (!named() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  mic.stop();
  std::lock_guard<std::mutex> l(mutex);
  EXPECT_EQ(name, "zv.mic.synth");
}

TEST(MicrophoneDevice, ChosenBySetting) {
  // Naming the synthetic device gives it directly.
  platform::Settings::patchForTests({{"media", {{"microphone", "synthetic"}}}});
  auto mic = MicrophoneDevice::create(44100, 2);
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->name(), "synthetic");
  // "auto" falls back to the synthetic device where no capture device opens.
  platform::Settings::patchForTests({{"media", {{"microphone", "auto"}, {"alsa_capture_device", "hw:77,0"}}}});
  mic = MicrophoneDevice::create(44100, 2);
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->name(), "synthetic");
  platform::Settings::patchForTests({{"media", {{"microphone", "alsa"}}}});
  // Asking for ALSA alone, with no capture device opening, gives no microphone and no synthetic
  // fallback.
  EXPECT_FALSE(MicrophoneDevice::create(44100, 2));
  // A 100 Hz rate is refused.
  EXPECT_FALSE(MicrophoneDevice::create(100, 2));
  platform::Settings::resetForTests();
}

TEST(AudioSession, PermissionAnswerOffThreadAndNotifications) {
  platform::Settings::patchForTests({{"media", {{"audio_session", {{"record_permission", "undetermined"},
                                                                     {"record_permission_answer", "denied"},
                                                                     {"input_gain", 0.4},
                                                                     {"route", "Headphones"}}}}}});
  AudioSession& s = AudioSession::sharedInstance();
  // Clears the shared session, so the permission state from the patched settings applies.
  s.resetForTests();
  EXPECT_EQ(s.recordPermission(), RecordPermission::Undetermined);
  std::atomic<int> answered{-1};
  std::thread::id caller = std::this_thread::get_id(), answerer;
  std::mutex m;
  // The answer comes from record_permission_answer and must arrive on a thread other than the
  // caller's.
  s.requestRecordPermission([&](bool granted) {
    std::lock_guard<std::mutex> l(m);
    answerer = std::this_thread::get_id();
    answered = granted;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answered < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(answered, 0);
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_NE(answerer, caller);
  }
  EXPECT_EQ(s.recordPermission(), RecordPermission::Denied);
  EXPECT_FLOAT_EQ(s.inputGain(), 0.4f);
  // A gain above 1 is accepted but clamped to 1.0.
  EXPECT_TRUE(s.setInputGain(1.5f));
  EXPECT_FLOAT_EQ(s.inputGain(), 1.0f);
  EXPECT_TRUE(s.setCategory(AudioCategory::PlayAndRecord, kAudioCategoryMixWithOthers | kAudioCategoryDefaultToSpeaker));
  EXPECT_EQ(s.categoryOptions(), 9u);

  int reason = -1, type = -1;
  std::string route;
  // Only the address of owner is used, as the key that removeObserver drops both observers by.
  int owner;
  auto& nc = platform::NotificationCenter::defaultCenter();
  nc.addObserver(&owner, kAudioSessionRouteChangeNotification, [&](const platform::Notification& n) {
    reason = int(platform::intValue(platform::member(n.userInfo, "reason")));
    route = platform::stringValue(platform::member(n.userInfo, "route"));
  });
  nc.addObserver(&owner, kAudioSessionInterruptionNotification, [&](const platform::Notification& n) {
    type = int(platform::intValue(platform::member(n.userInfo, "type")));
  });
  s.reportRouteChange("Speaker", kRouteChangeOldDeviceUnavailable);
  s.reportInterruption(kInterruptionBegan);
  // The checks come right after removal with no waiting, so the reports must reach the observers
  // before they return.
  nc.removeObserver(&owner);
  EXPECT_EQ(reason, 2);
  EXPECT_EQ(route, "Speaker");
  EXPECT_EQ(s.currentRouteName(), "Speaker");
  EXPECT_EQ(type, 1);
  platform::Settings::resetForTests();
  s.resetForTests();
}
