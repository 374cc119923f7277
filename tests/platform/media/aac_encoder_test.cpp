/*
 * Checks the AAC encoder's audio-specific configuration bytes for several rate and channel pairs,
 * that it holds back one frame and its packets decode without error, that it refuses bad
 * parameters and short or null input, and that its silent frame is a fixed byte sequence that
 * decodes cleanly.
 */
#include "platform/media/aac_encoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/media/media_test_util.h"

using platform::media::AacEncoder;

TEST(AacEncoder, AudioSpecificConfigTable) {
  struct Case {
    int rate, channels;
    uint8_t b0, b1;
  } cases[] = {{44100, 2, 0x12, 0x10}, {48000, 1, 0x11, 0x88}, {22050, 2, 0x13, 0x90},
               {8000, 2, 0x15, 0x90},  {11025, 1, 0x15, 0x08}, {32000, 2, 0x17, 0x90}};
  for (const auto& c : cases) {
    auto asc = AacEncoder::audioSpecificConfig(c.rate, c.channels);
    EXPECT_EQ(asc[0], c.b0) << c.rate;
    EXPECT_EQ(asc[1], c.b1) << c.rate;
  }
}

TEST(AacEncoder, OneFrameOfDelayThenCleanDecode) {
  auto enc = AacEncoder::create(44100, 2, 131072);
  ASSERT_TRUE(enc);
  auto asc = AacEncoder::audioSpecificConfig(44100, 2);
  zvtest::AacDecoder dec(asc.data());
  ASSERT_TRUE(dec.ok());
  // Interleaved stereo for 1024 frames, with the same 440 Hz sample in both channels; the phase
  // runs on across the 50 blocks.
  std::vector<int16_t> pcm(2048);
  int produced = 0;
  for (int n = 0; n < 50; ++n) {
    for (int i = 0; i < 1024; ++i) {
      int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (n * 1024 + i) / 44100.0));
      pcm[2 * i] = pcm[2 * i + 1] = v;
    }
    std::vector<uint8_t> packet;
    bool got = false;
    ASSERT_TRUE(enc->encode(pcm.data(), 1024, &packet, &got));
    if (n == 0) {
      EXPECT_FALSE(got) << "the encoder holds one frame";
    }
    if (got) {
      ++produced;
      EXPECT_GT(packet.size(), 0u);
      EXPECT_LE(packet.size(), enc->maxOutputPacketSize());
      dec.feed(packet.data(), packet.size());
    }
  }
  // 50 blocks in with the first held back gives 49 packets in the loop; flush must hand over what
  // is still held.
  EXPECT_EQ(produced, 49);
  std::vector<std::vector<uint8_t>> rest;
  ASSERT_TRUE(enc->flush(&rest));
  EXPECT_GE(rest.size(), 1u);
  for (auto& p : rest) dec.feed(p.data(), p.size());
  EXPECT_EQ(dec.errors, 0);
  // Every packet, from the loop or the flush, must decode as exactly one frame.
  EXPECT_EQ(dec.frames, produced + static_cast<int>(rest.size()));
  EXPECT_EQ(dec.sampleRate, 44100);
  EXPECT_EQ(dec.channels, 2);
}

TEST(AacEncoder, RefusesBadInput) {
  // Zero channels and a rate of 1000 are both refused at creation.
  EXPECT_FALSE(AacEncoder::create(44100, 0, 128000));
  EXPECT_FALSE(AacEncoder::create(1000, 2, 128000));
  auto enc = AacEncoder::create(44100, 2, 128000);
  std::vector<int16_t> pcm(4096);
  std::vector<uint8_t> packet;
  bool got = true;
  // 1000 frames is not the 1024-frame block the encoder takes, so encode fails and sets got back
  // to false.
  EXPECT_FALSE(enc->encode(pcm.data(), 1000, &packet, &got));
  EXPECT_FALSE(got);
  EXPECT_FALSE(enc->encode(nullptr, 1024, &packet, &got));
}

TEST(AacEncoder, SilentFrameIsTheKnownValidFrame) {
  auto frame = AacEncoder::silentFrame(44100, 2);
  EXPECT_EQ(frame, (std::vector<uint8_t>{0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c}));
  auto asc = AacEncoder::audioSpecificConfig(44100, 2);
  zvtest::AacDecoder dec(asc.data());
  for (int i = 0; i < 3; ++i) dec.feed(frame.data(), frame.size());
  EXPECT_EQ(dec.errors, 0);
  // Three feeds of the silent frame give 3 x 1024 counted samples and no decoder errors.
  EXPECT_EQ(dec.samples, 3 * 1024);
  EXPECT_FALSE(AacEncoder::silentFrame(44100, 2).empty());
  EXPECT_FALSE(AacEncoder::silentFrame(48000, 1).empty());
}
