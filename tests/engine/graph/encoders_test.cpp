#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/graph/aac_encode.h"
#include "engine/graph/h264_encode.h"
#include "tests/engine/graph/graph_fakes.h"
#include "tests/platform/media/media_test_util.h"

using namespace avgraph;
using zvtest::RecordingOutput;
using platform::media::PixelBufferPool;
using platform::media::PixelFormat;

namespace {

std::vector<uint8_t> tonePcm(size_t frames, int channels, int64_t start) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 330 * double(start + i) / 44100));
  std::vector<uint8_t> bytes(s.size() * 2);
  std::memcpy(bytes.data(), s.data(), bytes.size());
  return bytes;
}

int nalType(const zvtest::Delivery& d) { return d.bytes.size() > 4 ? d.bytes[4] & 0x1F : -1; }

}  // namespace

// Frame k decodes to the window before the one that brought it out (the encoder's first frame is
// its priming, silence): it carries that window's capture time, the first one frame before the
// first window, so sound keeps its place against the pictures.
TEST(AACEncode, ConfigurationFirstThenEachFrameStampedByTheSoundItDecodesTo) {
  const double frameMs = 1024 * 1000.0 / 44100;
  iOS::AACEncode enc(44100, 2);
  ASSERT_TRUE(enc.isReady());
  auto out = std::make_shared<RecordingOutput>();
  enc.setOutput(out);
  const int windows = 40;
  for (int i = 0; i < windows; ++i) {
    auto pcm = tonePcm(1024, 2, i * 1024);
    AudioBufferMetadata md(100.0 + frameMs * i, 44100, 16, 2, false, {});
    enc.deliverBuffer(pcm.data(), pcm.size(), md);
    if (i == 0) {
      EXPECT_EQ(out->count(), 0u) << "the first window only fills the encoder's delay";
    }
  }
  auto d = out->take();
  ASSERT_EQ(d.size(), size_t(windows)) << "configuration + one frame per window after the first";
  EXPECT_EQ(d[0].bytes, (std::vector<uint8_t>{0x12, 0x10}));
  EXPECT_DOUBLE_EQ(d[0].timestamp, 100.0 - frameMs) << "the configuration goes with the first frame produced";
  zvtest::AacDecoder dec(d[0].bytes.data());
  for (size_t i = 1; i < d.size(); ++i) {
    EXPECT_NEAR(d[i].timestamp, 100.0 + frameMs * (double(i) - 2), 1e-9) << "frame " << i - 1;
    EXPECT_EQ(d[i].tag, kAudioMetadataTag);
    EXPECT_GT(d[i].bytes.size(), 2u);
    EXPECT_NE(d[i].bytes[0] & 0xF0, 0xF0) << "raw frames, no ADTS header";
    dec.feed(d[i].bytes.data(), d[i].bytes.size());
  }
  EXPECT_EQ(dec.errors, 0);
  EXPECT_EQ(dec.frames, windows - 1);
}

// Stamped sound starts with the first window whose priming frame can carry a stamp of 1 or more
// (below 1 a stamp means "not stamped" further on); unstamped sound stays unstamped.
TEST(AACEncode, SoundTooEarlyForThePrimingIsLeftOutAndUnstampedStaysSo) {
  const double frameMs = 1024 * 1000.0 / 44100;
  for (double firstMs : {2.0, 20.0, 0.0}) {
    iOS::AACEncode enc(44100, 2);
    auto out = std::make_shared<RecordingOutput>();
    enc.setOutput(out);
    for (int i = 0; i < 4; ++i) {
      auto pcm = tonePcm(1024, 2, i * 1024);
      AudioBufferMetadata md(firstMs > 0 ? firstMs + frameMs * i : 0.0, 44100, 16, 2, false, {});
      enc.deliverBuffer(pcm.data(), pcm.size(), md);
    }
    auto d = out->take();
    if (firstMs > 0) {
      // The first window is too early; the second is the first in, its priming one frame before.
      ASSERT_EQ(d.size(), 3u) << firstMs;
      EXPECT_NEAR(d[1].timestamp, firstMs, 1e-9) << "the priming";
      EXPECT_NEAR(d[2].timestamp, firstMs + frameMs, 1e-9) << "the second window";
    } else {
      ASSERT_EQ(d.size(), 4u);
      for (const auto& f : d) EXPECT_EQ(f.timestamp, 0.0);
    }
  }
}

TEST(AACEncode, ChunkingShortInputsAndConfigurationOnce) {
  const double frameMs = 1024 * 1000.0 / 44100;
  iOS::AACEncode enc(44100, 2);
  auto out = std::make_shared<RecordingOutput>();
  enc.setOutput(out);
  AudioBufferMetadata md(100.0, 44100, 16, 2, false, {});
  auto small = tonePcm(500, 2, 0);  // 2000 bytes: below one window, nothing and not kept
  enc.deliverBuffer(small.data(), small.size(), md);
  EXPECT_EQ(out->count(), 0u);
  auto two = tonePcm(2048, 2, 0);  // 8192 bytes: two windows; the second frame stays inside
  enc.deliverBuffer(two.data(), two.size(), md);
  auto d = out->take();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].bytes.size(), 2u);
  EXPECT_DOUBLE_EQ(d[1].timestamp, 100.0 - frameMs) << "the priming";
  AudioBufferMetadata md2(200.0, 44100, 16, 2, false, {});
  auto more = tonePcm(2048 + 100, 2, 2048);
  enc.deliverBuffer(more.data(), more.size(), md2);
  d = out->take();
  ASSERT_EQ(d.size(), 4u) << "no second configuration, one frame per delivery";
  // Each window of an input has its own time: the input's, plus a frame for each before it.
  EXPECT_DOUBLE_EQ(d[2].timestamp, 100.0);
  EXPECT_DOUBLE_EQ(d[3].timestamp, 100.0 + frameMs);
  for (int rate : {48000, 22050, 8000}) {
    iOS::AACEncode e(rate, rate == 48000 ? 1 : 2);
    auto asc = platform::media::AacEncoder::audioSpecificConfig(rate, rate == 48000 ? 1 : 2);
    EXPECT_EQ(e.audioSpecificConfig()[0], asc[0]);
  }
}

// An encoder that loses every frame of sound (here: one that could not be set up for the format)
// says so once, after a second of them, naming itself; a working one never does.
TEST(AACEncode, ASecondOfSoundNotEncodedIsToldOnceNamingTheEncoder) {
  for (const int channels : {2, 3}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    iOS::AACEncode enc(44100, channels);
    std::vector<std::string> told;
    enc.setFailureHandler([&](const std::string& cause) { told.push_back(cause); });
    enc.setOutput(std::make_shared<RecordingOutput>());
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> pcm(1024 * channels * 2, 0);
      AudioBufferMetadata md(100.0 + 23.2 * i, 44100, 16, channels, false, {});
      enc.deliverBuffer(pcm.data(), pcm.size(), md);
    }
    if (channels == 2) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("audio encoder (AAC)"), std::string::npos) << told[0];
  }
}

TEST(AppleH264Encode, ParameterSetsOnceThenAnnexBPicturesWithTheirOwnTimes) {
  const int w = 320, h = 240, fps = 25;
  auto enc = std::make_shared<Apple::H264Encode>(w, h, fps, 400000);
  ASSERT_TRUE(enc->hasSession());
  auto out = std::make_shared<RecordingOutput>();
  enc->setOutput(out);
  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange);
  const int frames = 60;
  for (int i = 0; i < frames; ++i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    VideoBufferMetadata md(i * 40.7, 0, glm::mat4(1.0f), {});
    enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, md);
    if (i % 4 == 3) {
      for (int k = 0; k < 500 && out->count() < size_t(i + 3); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  for (int k = 0; k < 1000 && out->count() < size_t(frames + 2); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  enc->reset();  // a new session; its parameter sets are not sent again
  EXPECT_FALSE(enc->hasSession()) << "a reset builds no encoder until a picture comes";
  auto pic = pool.acquire();
  zvtest::drawNV12(*pic, 99);
  enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(5000.0));
  EXPECT_TRUE(enc->hasSession());
  for (int k = 0; k < 1000 && out->count() < size_t(frames + 3); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  enc.reset();

  auto d = out->take();
  ASSERT_EQ(d.size(), size_t(frames + 3));
  EXPECT_EQ(nalType(d[0]), 7);
  EXPECT_EQ(nalType(d[1]), 8);
  EXPECT_EQ(nalType(d[2]), 5);
  zvtest::H264Decoder dec;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i >= 2) {
      EXPECT_NE(nalType(d[i]), 7) << i;
      EXPECT_EQ(d[i].bytes[0], 0);
      EXPECT_EQ(d[i].bytes[3], 1) << "start codes in place of lengths";
    }
    if (i < size_t(frames + 2)) dec.feed(d[i].bytes.data(), d[i].bytes.size());
  }
  EXPECT_EQ(d[2].timestamp, 0.0);
  EXPECT_EQ(d[3].timestamp, 40.0) << "whole milliseconds of the frame's own time";
  EXPECT_EQ(d[52].timestamp, 2035.0);
  EXPECT_EQ(nalType(d[52]), 5) << "key frame every 50";
  EXPECT_EQ(nalType(d.back()), 5);
  EXPECT_EQ(d.back().timestamp, 5000.0);
  dec.finish();
  EXPECT_EQ(dec.errors, 0);
  EXPECT_EQ(dec.frames, frames);
}

TEST(AppleH264Encode, BitrateChangeForcesKeyFrameAndIgnoresSameValue) {
  const int w = 160, h = 120;
  auto enc = std::make_shared<Apple::H264Encode>(w, h, 25, 200000);
  auto out = std::make_shared<RecordingOutput>();
  enc->setOutput(out);
  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange);
  auto send = [&](int i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(i * 40.0));
    for (int k = 0; k < 1000 && out->count() < size_t(i + 3); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  for (int i = 0; i < 5; ++i) send(i);
  enc->setBitrate(200000);
  send(5);
  enc->setBitrate(500000);
  EXPECT_EQ(enc->bitrate(), 500000);
  send(6);
  auto d = out->take();
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(nalType(d[7]), 1) << "the same bitrate changes nothing";
  EXPECT_EQ(nalType(d[8]), 5) << "a new bitrate starts with a key frame";
  // Not a pixel buffer: ignored.
  const uint8_t junk[8] = {};
  enc->deliverBuffer(junk, 4, VideoBufferMetadata(0.0));
}
