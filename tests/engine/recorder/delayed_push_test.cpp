// A delayed push: the stored padding pictures go out ahead of the live encoder's pictures in one
// stream, and the whole push decodes cleanly at the server.

#include "tests/engine/recorder/live_video.h"
#include "tests/engine/recorder/recorder_test_support.h"

using namespace rectest;

TEST(DelayedPush, PaddingPicturesLeadTheLivePicturesAndEverythingDecodes) {
  RecorderSettings settings;
  const int fps = 15, frames = 45;
  LiveVideo live = encodeLiveVideo(320, 240, fps, 400000, frames);
  ASSERT_EQ(live.frames.size(), static_cast<size_t>(frames));
  const auto& audio = streams320();
  RecorderRig rig;
  ASSERT_EQ(0, mediaRecorder_prepare(rig.h, rig.nginx.url("delayed"), "", 320, 240, 400000, fps, 0, 131072, 2, 44100,
                                     1, 1, 0, nullptr, nullptr, 0));
  // The delay is set after prepare and before start, so it applies from the first picture.
  mediaRecorder_setBufferSeconds(rig.h, 2);
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  // The audio configuration and the live parameter sets go first, both at 40 ms with flag 2.
  mediaRecorder_writeEncodecAudio(rig.h, audio.audioConfig.data(), 2, 40, 2);
  mediaRecorder_writeEncodecVideo(rig.h, live.config.data(), static_cast<int>(live.config.size()), 40, 2);
  size_t ai = 0;
  for (int i = 0; i < frames; ++i) {
    // Picture stamps use integer division: picture 1 is at 106 ms and picture 2 at 173 ms.
    int64_t ts = 40 + i * 1000 / fps;
    // Every AAC frame stamped at or before the picture is written first. Frame k is at 40 + k ×
    // 1024000 / 44100, so frame 1 is at 63 ms.
    while (40 + static_cast<int64_t>(ai) * 1024 * 1000 / 44100 <= ts) {
      const auto& fr = audio.audio[ai % audio.audio.size()];
      mediaRecorder_writeEncodecAudio(rig.h, fr.data(), static_cast<int>(fr.size()),
                                      40 + static_cast<int64_t>(ai) * 1024 * 1000 / 44100, 0);
      ++ai;
    }
    const auto& f = live.frames[static_cast<size_t>(i)];
    // Only the first live picture is flagged as a key frame.
    mediaRecorder_writeEncodecVideo(rig.h, f.data(), static_cast<int>(f.size()), ts, i == 0 ? 16 : 0);
  }
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.release();
  rig.nginx.stop();
  std::string pushed = rig.nginx.recordDir() + "/delayed.flv";
  auto packets = probePackets(pushed);
  std::vector<PacketInfo> video;
  for (auto& p : packets)
    if (p.type == "video") video.push_back(p);
  // The 45 live pictures are preceded by four padding pictures: two seconds at two a second.
  ASSERT_EQ(video.size(), static_cast<size_t>(4 + frames)) << "two seconds of padding at two pictures a second";
  // The four padding pictures and the first live picture must all be key frames.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(video[i].key) << i;
  EXPECT_EQ(video[1].pts - video[0].pts, 500);
  EXPECT_GE(video[4].pts, video[0].pts + 2000) << "the live pictures come the delay later";
  for (size_t i = 1; i < video.size(); ++i) EXPECT_GT(video[i].pts, video[i - 1].pts);
  EXPECT_EQ(decodeErrors(pushed), "");
}
