// Concurrency of the media graph's shared pieces, meant to run under ThreadSanitizer: the ring
// between the capture thread and the mixer thread, the mixer's tables under graph changes, the
// encoder locks against reset and bitrate changes, the file encoder's turnover jobs, and output
// replacement while buffers flow.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/graph/aac_encode.h"
#include "engine/graph/audio_mixer.h"
#include "engine/graph/file_h264_encode.h"
#include "engine/graph/h264_encode.h"
#include "engine/graph/packetizers.h"
#include "engine/graph/ring_buffer.h"
#include "engine/graph/split.h"
#include "tests/engine/graph/graph_fakes.h"
#include "tests/platform/media/media_test_util.h"

using namespace avgraph;
using zvtest::RecordingOutput;
using Clock = std::chrono::steady_clock;

namespace {
// A source whose setOutput does nothing. It is only handed to the mixer's addSource, setInputGain
// and removeSource and named in each capture buffer's metadata, so it never carries data itself.
struct PlainSource : ISource {
  void setOutput(std::shared_ptr<IOutput>) override {}
};

// Polls until done() holds, within 20 s of real time.
bool eventually(const std::function<bool()>& done) {
  // The deadline is taken once. done() is asked again after the loop, so a condition that came
  // true during the last sleep still counts, and false is returned only once the 20 s have passed.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}
}  // namespace

TEST(GraphThreads, RingKeepsOrderBetweenWriterAndReader) {
  // 4103 bytes is a multiple of neither the 301-byte writes nor the 997-byte reads, so the wrap
  // point falls at a different offset within a chunk on each pass.
  RingBuffer ring(4096 + 7);
  constexpr int kBytes = 2'000'000;
  std::atomic<bool> ok{true};
  std::thread writer([&] {
    uint8_t chunk[301];
    int next = 0;
    while (next < kBytes) {
      size_t n = std::min<size_t>(sizeof chunk, kBytes - next);
      // Each byte holds its stream position times 7, modulo 256, so the reader can check every
      // byte's place; position 37 gives 259, stored as 3.
      for (size_t i = 0; i < n; ++i) chunk[i] = uint8_t((next + i) * 7);
      // put may take fewer than n bytes when the ring is full. next moves on only by what was
      // taken, and the chunk is rebuilt from next on the following pass, so no byte is skipped or
      // repeated.
      size_t put = ring.put(chunk, n);
      next += int(put);
      if (put == 0) std::this_thread::yield();
    }
  });
  int got = 0;
  uint8_t out[997];
  while (got < kBytes) {
    // The parity of the count read so far is passed as get's third argument, so both of its
    // settings are used alternately across the run.
    size_t n = ring.get(out, sizeof out, (got & 1) != 0);
    for (size_t i = 0; i < n; ++i)
      if (out[i] != uint8_t((got + i) * 7)) ok = false;
    got += int(n);
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(ok);
}

TEST(GraphThreads, MixerTablesChangeWhileCaptureAndTicksRun) {
  auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0);
  auto aac = std::make_shared<iOS::AACEncode>(44100, 2);
  auto split = std::make_shared<Split>();
  auto packetizer = std::make_shared<rtmp::AACPacketizer>(44100.f, 2);
  auto sink = std::make_shared<RecordingOutput>();
  mixer->setOutput(aac);
  aac->setOutput(split);
  split->setOutput(packetizer);
  packetizer->setOutput(sink);
  mixer->setBufferDuration(0.02);
  mixer->setStartTime(Clock::now());
  auto a = std::make_shared<PlainSource>();
  auto b = std::make_shared<PlainSource>();
  // Only a is added here. The graph thread keeps adding and removing b while its capture thread
  // goes on delivering, so buffers for b arrive both while it is in the mixer and while it is out.
  mixer->addSource(a, 1 << 16);
  std::atomic<bool> run{true};
  auto capture = [&](std::shared_ptr<ISource> s, int rate) {
    std::vector<uint8_t> pcm(4096, 3);
    while (run) {
      AudioBufferMetadata md(0.0, rate, 16, 2, false, s);
      mixer->deliverBuffer(pcm.data(), pcm.size(), md);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  auto later = std::make_shared<RecordingOutput>();
  // The two capture threads label their buffers with different rates, 44100 and 22050, and both
  // run against the same mixer.
  std::thread ca(capture, a, 44100), cb(capture, b, 22050);
  std::thread graph([&] {
    for (int i = 0; i < 60; ++i) {
      mixer->addSource(b, 0);
      mixer->setInputGain(b, 0.5f);
      mixer->setBufferDuration(i % 2 ? 0.02 : 0.04);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      mixer->removeSource(b);
      // Halfway through, the packetizer's output is replaced while sound is flowing. Only this
      // later sink is checked afterwards.
      if (i == 30) packetizer->setOutput(later);
    }
  });
  graph.join();
  // The graph still carries sound to its present output after the changes.
  EXPECT_TRUE(eventually([&] { return later->count() > 0; }));
  run = false;
  ca.join();
  cb.join();
  // The mixer is released only after both capture threads have joined, so no deliverBuffer call
  // can overlap its destruction.
  mixer.reset();
}

TEST(GraphThreads, VideoEncoderLocksAgainstResetAndBitrate) {
  const int w = 160, h = 120;
  auto enc = std::make_shared<Apple::H264Encode>(w, h, 25, 200000);
  auto split = std::make_shared<Split>();
  auto packetizer = std::make_shared<rtmp::H264Packetizer>();
  auto sink = std::make_shared<RecordingOutput>();
  enc->setOutput(split);
  split->setOutput(packetizer);
  packetizer->setOutput(sink);
  std::atomic<bool> run{true};
  std::thread camera([&] {
    platform::media::PixelBufferPool pool(w, h, platform::media::PixelFormat::NV12VideoRange);
    for (int i = 0; run; ++i) {
      auto pic = pool.acquire();
      zvtest::drawNV12(*pic, i);
      // The camera stamps picture i at i times 40 ms and delivers one every 2 ms of real time,
      // concurrently with the control thread's calls.
      enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(i * 40.0));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  auto later = std::make_shared<RecordingOutput>();
  std::thread control([&] {
    for (int i = 0; i < 15; ++i) {
      enc->setBitrate(200000 + (i % 3) * 100000);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Every round sets a bitrate, resets the encoder and then the split while the camera is
      // still delivering pictures. Round 7 also swaps the packetizer's output.
      enc->reset();
      split->reset();
      if (i == 7) packetizer->setOutput(later);
    }
  });
  control.join();
  // Pictures still come out at the present output after the resets.
  EXPECT_TRUE(eventually([&] { return later->count() > 0; }));
  run = false;
  camera.join();
  // The encoder is released after the camera thread has joined, so no delivery can overlap its
  // destruction.
  enc.reset();
}

TEST(GraphThreads, FileEncoderTurnoverOffTheCameraThread) {
  const int w = 160, h = 120;
  auto dir = std::string(ZV_BINARY_DIR) + "/testhome/tsan_file_h264";
  std::filesystem::create_directories(dir);
  auto enc = std::make_shared<iOS::H264Encode>(w, h, 5, 200000, dir);  // 52 frames per file
  auto sink = std::make_shared<RecordingOutput>();
  enc->setOutput(sink);
  platform::media::PixelBufferPool pool(w, h, platform::media::PixelFormat::NV12VideoRange);
  // With 52 frames per file, the 160 pictures cross a file boundary three times, at 52, 104 and
  // 156. The bitrate change at picture 100 lands inside the second file.
  for (int i = 0; i < 160; ++i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(i * 200.0));
    if (i == 100) enc->setBitrate(300000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The encoder is released before the sink is read. The test then only requires that something
  // reached the sink.
  enc.reset();
  EXPECT_GT(sink->count(), 0u);
}
