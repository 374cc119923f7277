// The two chains as the session front wires them, ending in a recording stand-in for the
// output session: tags, order and timing of what reaches it.

#include <gtest/gtest.h>

#include <thread>

#include "engine/graph/aac_encode.h"
#include "engine/graph/audio_mixer.h"
#include "engine/graph/h264_encode.h"
#include "engine/graph/mic_source.h"
#include "engine/graph/packetizers.h"
#include "engine/graph/split.h"
#include "platform/base/settings.h"
#include "platform/media/audio_session.h"
#include "tests/engine/graph/graph_fakes.h"
#include "tests/platform/media/media_test_util.h"

using namespace avgraph;
using zvtest::RecordingOutput;

// The synthetic microphone lets the chain run without a capture device. Settings and the audio
// session are reset at the end because they are shared state that later tests would otherwise
// inherit.
TEST(GraphChains, AudioAndVideoReachTheOutputTaggedAndInOrder) {
  platform::Settings::patchForTests({{"media", {{"microphone", "synthetic"}}}});
  platform::media::AudioSession::sharedInstance().resetForTests();
  const int fps = 25;
  auto session = std::make_shared<RecordingOutput>();

  // One mixer window is 1024 frames at 44100 Hz, about 23.2 ms. The buffer duration of 2 / fps is
  // 80 ms, the threshold that the audio count at the end allows for.
  auto mixer = std::make_shared<Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100);
  mixer->setBufferDuration(2.0 / fps);
  auto mic = std::make_shared<iOS::MicSource>(44100.0, 2, false);
  mic->setOutput(mixer);
  auto aac = std::make_shared<iOS::AACEncode>(44100, 2);
  // Video enters through a split so that teardown can call reset on it, and that reset reaches the
  // encoder behind it.
  auto videoSplit = std::make_shared<Split>();
  auto h264 = std::make_shared<Apple::H264Encode>(320, 240, fps, 500000);
  mixer->setOutput(aac);
  videoSplit->setOutput(h264);
  // Each encoder feeds its own split, which feeds its packetizer. Both packetizers end in the same
  // recording session, where only the tag tells audio from video.
  auto aacSplit = std::make_shared<Split>(), h264Split = std::make_shared<Split>();
  aac->setOutput(aacSplit);
  h264->setOutput(h264Split);
  auto h264Packetizer = std::make_shared<rtmp::H264Packetizer>();
  auto aacPacketizer = std::make_shared<rtmp::AACPacketizer>(44100.f, 2);
  h264Split->setOutput(h264Packetizer);
  aacSplit->setOutput(aacPacketizer);
  // The mixer's start and the video stamps (elapsed milliseconds since start) share one origin, so
  // audio and video timestamps can be compared.
  const auto start = std::chrono::steady_clock::now();
  mixer->setStartTime(start);
  h264Packetizer->setOutput(session);
  aacPacketizer->setOutput(session);

  platform::media::PixelBufferPool pool(320, 240, platform::media::PixelFormat::NV12VideoRange);
  // Forty frames are sent 1000 / 25 = 40 ms apart, about 1.6 s. Each is stamped with the real
  // elapsed time rather than i × 40, so the stamps carry any oversleep.
  for (int i = 0; i < 40; ++i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    const double ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    videoSplit->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / fps));
  }
  // Teardown in the session front's order: packetizers and splits, reset through the video
  // split, then encoders, mixer and microphone; later deliveries are silent drops.
  h264Packetizer.reset();
  aacPacketizer.reset();
  h264Split.reset();
  aacSplit.reset();
  videoSplit->reset();
  videoSplit.reset();
  h264.reset();
  aac.reset();
  mixer.reset();
  mic.reset();

  auto d = session->take();
  std::vector<zvtest::Delivery> audio, video;
  // Tag 15 is the AAC packetizer's output. Everything else counts as video and must then carry tag
  // 27.
  for (auto& x : d) (x.tag == 15 ? audio : video).push_back(x);
  ASSERT_GE(video.size(), 30u);
  for (auto& v : video) EXPECT_EQ(v.tag, 27);
  // The byte after the four-byte prefix holds the NAL type in its low five bits. The first three
  // video deliveries must be 7, 8 and 5: SPS, PPS, then an IDR picture.
  EXPECT_EQ(video[0].bytes[4] & 0x1F, 7);
  EXPECT_EQ(video[1].bytes[4] & 0x1F, 8);
  EXPECT_EQ(video[2].bytes[4] & 0x1F, 5);
  ASSERT_GE(audio.size(), 20u) << "about 1.6 s of audio after the 80 ms threshold";
  // The first audio delivery must be the two-byte configuration, which seeds the decoder. Only
  // later deliveries are fed to it as frames.
  EXPECT_EQ(audio[0].bytes, (std::vector<uint8_t>{0x12, 0x10}));
  zvtest::AacDecoder dec(audio[0].bytes.data());
  for (size_t i = 1; i < audio.size(); ++i) {
    // Audio stamps must not go backwards; the 1e-9 slack absorbs floating-point rounding.
    EXPECT_GT(audio[i].timestamp, audio[i - 1].timestamp - 1e-9);
    dec.feed(audio[i].bytes.data(), audio[i].bytes.size());
  }
  EXPECT_EQ(dec.errors, 0);
  platform::Settings::resetForTests();
  platform::media::AudioSession::sharedInstance().resetForTests();
}
