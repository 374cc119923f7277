// The recorder pushing to a real nginx-rtmp and recording MP4 files on the device.

#include <algorithm>
#include <filesystem>

#include "tests/engine/recorder/recorder_test_support.h"

namespace fs = std::filesystem;
using namespace rectest;

namespace {

std::vector<std::string> mp4Files(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".mp4") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

void expectCleanRecording(const std::string& path, bool expectAudio) {
  SCOPED_TRACE(path);
  auto packets = probePackets(path);
  ASSERT_FALSE(packets.empty());
  int64_t lastVideo = INT64_MIN;
  bool firstVideo = true;
  int audio = 0, video = 0;
  for (auto& p : packets) {
    if (p.type == "video") {
      ++video;
      if (firstVideo) {
        EXPECT_TRUE(p.key) << "a file starts with a key frame";
      }
      firstVideo = false;
      EXPECT_GT(p.pts, lastVideo) << "video timestamps increase strictly";
      lastVideo = p.pts;
    } else if (p.type == "audio") {
      ++audio;
    }
  }
  EXPECT_GT(video, 0);
  if (expectAudio) {
    EXPECT_GT(audio, 0);
  }
  auto streams = ffprobeJson({"-show_streams", path});
  ASSERT_TRUE(streams.contains("streams"));
  std::vector<std::string> codecs;
  for (auto& s : streams["streams"]) codecs.push_back(s.value("codec_name", ""));
  EXPECT_NE(std::find(codecs.begin(), codecs.end(), "h264"), codecs.end());
  if (expectAudio) {
    EXPECT_NE(std::find(codecs.begin(), codecs.end(), "aac"), codecs.end());
  }
  EXPECT_EQ(decodeErrors(path), "");
}

}  // namespace

TEST(RecorderPushRecord, PushesFlvAndSplitsMp4FilesAtKeyFramesWithTheStopOrder) {
  RecorderSettings settings({{"split_duration_ms", 2000}});
  RecorderRig rig;
  auto& nginx = rig.nginx;
  auto& home = rig.home;
  auto& messages = rig.messages;
  auto* h = rig.h;
  const auto& s = streams320();
  std::string clips = home.path() + "/clips.d/";  // a "." in a directory name does not make it a file
  ASSERT_EQ(0, rig.prepare(nginx.url("split"), clips));
  ASSERT_EQ(0, mediaRecorder_start(h));
  feed(s, recorderWriter(h), 0, 7000, true);
  // Three splits happen while feeding; wait for their files before stopping, and for the fourth
  // file to be open (created, and marked open after its headers), so that the stop finds one
  // open however slowly the recording thread went from the third to the fourth.
  ASSERT_TRUE(messages.waitFor([](auto& l) {
    return std::count_if(l.begin(), l.end(), [](auto& m) { return m.what == 122 && m.arg1 == 123; }) >= 3;
  }, 60000));
  ASSERT_TRUE(waitUntilTrue([&] {
    std::error_code ec;
    const auto entries = std::distance(fs::directory_iterator(clips, ec), fs::directory_iterator());
    return entries >= 4 && h->mtp->secondFileOpen.load() == 1;
  }, 60000)) << messages.summary();
  ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(h, 1, 1); }));
  ASSERT_TRUE(messages.waitForWhat(102));
  rig.release();

  std::string summary = messages.summary();
  EXPECT_EQ(summary, "101 122/123 122/123 122/123 122/102 122/123 102");
  auto files = mp4Files(clips);
  ASSERT_EQ(files.size(), 4u) << summary;
  for (auto& m : messages.all()) {
    if (m.what == 122 && m.arg1 == 123) {
      EXPECT_NE(std::find(files.begin(), files.end(), m.text), files.end()) << m.text;
    }
  }
  for (auto& f : files) {
    EXPECT_TRUE(fs::path(f).filename().string().rfind("zolvi-", 0) == 0) << f;
    expectCleanRecording(f, true);
    auto format = ffprobeJson({"-show_format", f});
    double duration = std::stod(format["format"].value("duration", "0"));
    EXPECT_LT(duration, 2.6) << f;
  }
  // Every video frame reached the recordings: none lost at the splits or at the stop.
  size_t video = 0, audio = 0;
  for (auto& f : files)
    for (auto& p : probePackets(f)) {
      video += p.type == "video";
      audio += p.type == "audio";
    }
  EXPECT_EQ(video, 175u);

  nginx.stop();
  std::string pushed = nginx.recordDir() + "/split.flv";
  ASSERT_TRUE(fs::exists(pushed)) << nginx.errorLog();
  expectCleanRecording(pushed, true);
  // The server read the push to its end: every frame, the last audio after the last picture too.
  size_t keys = 0, pushedVideo = 0, pushedAudio = 0;
  for (auto& p : probePackets(pushed)) {
    keys += p.type == "video" && p.key;
    pushedVideo += p.type == "video";
    pushedAudio += p.type == "audio";
  }
  EXPECT_EQ(keys, 4u);
  EXPECT_EQ(pushedVideo, video);
  EXPECT_EQ(pushedAudio, audio);
}

TEST(RecorderPushRecord, OneFileModeWritesTheNamedFileOnlyAndStartsWithoutMicrophone) {
  RecorderSettings settings({{"config_wait_ms", 800}});
  RecorderRig rig;
  auto& nginx = rig.nginx;
  auto& home = rig.home;
  auto& messages = rig.messages;
  auto* h = rig.h;
  const auto& s = streams320();
  std::string file = home.path() + "/sub/take.one.mp4";
  ASSERT_EQ(0, rig.prepare(nginx.url("videoonly"), file));
  ASSERT_EQ(0, mediaRecorder_start(h));
  // The microphone was refused: only video ever arrives.
  feed(s, recorderWriter(h), 0, 4000, true, 4.0, false);
  ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(h, 1, 1); }));
  ASSERT_TRUE(messages.waitForWhat(102));
  rig.release();
  EXPECT_EQ(messages.count(109, -106), 0);
  EXPECT_EQ(messages.summary(), "101 122/102 122/123 102");
  EXPECT_EQ(mp4Files(home.path() + "/sub").size(), 1u);
  expectCleanRecording(file, false);
  nginx.stop();
  expectCleanRecording(nginx.recordDir() + "/videoonly.flv", false);
}

// A stop that comes while the local recording splits (the first key frame of the next file
// held, the queue behind it) writes them into one more file: nothing fed is lost.
TEST(RecorderPushRecord, StopDuringASplitKeepsTheHeldKeyFrameAndTheQueue) {
  RecorderSettings settings({{"split_duration_ms", 2000}});
  const auto& s = streams320();
  RecorderRig rig;
  const std::string clips = rig.home.path() + "/clips/";
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("splitstop"), clips));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  // As fast as it goes, then the stop once the writer has made the split (the first file done, the
  // next one holding the key frame the split held and the queue): on a loaded machine the writer
  // may still be short of the split when the feed ends, and a stop then rightly writes it all into
  // the first file.
  feed(s, recorderWriter(rig.h), 0, 3000, true);
  ASSERT_TRUE(rig.messages.waitFor(
      [](const std::vector<Message>& l) {
        return std::any_of(l.begin(), l.end(), [](const Message& m) { return m.what == 122 && m.arg1 == 123; });
      },
      20000))
      << rig.messages.summary();
  ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.release();
  auto files = mp4Files(clips);
  ASSERT_EQ(files.size(), 2u) << rig.messages.summary();
  size_t video = 0;
  for (auto& f : files) {
    expectCleanRecording(f, true);
    video += static_cast<size_t>(videoPackets(f));
  }
  EXPECT_EQ(video, 75u) << "frames lost at the stop";
  EXPECT_EQ(rig.messages.count(122, 123), 2) << rig.messages.summary();
}

// A stop before the first file could open (the audio configuration never came and the wait is
// long) still writes what was queued.
TEST(RecorderPushRecord, StopBeforeTheFirstFileOpensWritesWhatWasQueued) {
  RecorderSettings settings({{"config_wait_ms", 60000}});
  const auto& s = streams320();
  RecorderRig rig;
  const std::string path = rig.home.path() + "/early.mp4";
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("early"), path));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(s, recorderWriter(rig.h), 0, 1000, true, 0.0, false);
  ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.release();
  ASSERT_TRUE(fs::exists(path)) << rig.messages.summary();
  expectCleanRecording(path, false);
  EXPECT_EQ(videoPackets(path), 25);
  EXPECT_EQ(rig.messages.count(122, 123), 1) << rig.messages.summary();
}

// A gap in one stream (the microphone interrupted, the camera paused) never holds the other
// back: during four seconds without audio, or without pictures, the socket keeps taking the
// other stream.
TEST(RecorderPushRecord, FourSecondGapInOneStreamNeverFreezesThePush) {
  RecorderSettings settings;
  const auto& s = streams320();
  for (bool audioGap : {true, false}) {
    SCOPED_TRACE(audioGap ? "audio gap" : "picture gap");
    RecorderRig rig;
    const std::string name = audioGap ? "noaudio" : "novideo";
    ASSERT_EQ(0, rig.prepare(rig.nginx.url(name)));
    ASSERT_EQ(0, mediaRecorder_start(rig.h));
    feed(s, recorderWriter(rig.h), 0, 2000, true);
    // Everything fed so far has been handed to the muxer.
    ASSERT_TRUE(waitUntilTrue([&] {
      PacketList* list = rig.h->mtp->ofile->list;
      std::lock_guard lock(list->mutex);
      return list->packets.empty() && rig.h->mtp->ofile->idle.load();
    }));
    const int64_t before = mediaRecorder_getWriteBytes(rig.h);
    // Four seconds of one stream only; what the other stream's gap holds back is at most the
    // muxer's interleaving bound (0.5 s).
    int64_t fed = 0;
    feed(s, [&](bool audio, const uint8_t* d, int n, int64_t ts, int flag) {
      if (audio == audioGap) return;
      fed += n;
      recorderWriter(rig.h)(audio, d, n, ts, flag);
    }, 2000, 6000, false);
    const bool flowed = waitUntilTrue([&] { return mediaRecorder_getWriteBytes(rig.h) - before >= fed * 3 / 4; }, 10000);
    EXPECT_TRUE(flowed) << "bytes into the socket during the gap: " << mediaRecorder_getWriteBytes(rig.h) - before
                        << " of " << fed << " fed";
    std::printf("%s: %lld bytes reached the socket during the gap (%lld fed)\n", name.c_str(),
                static_cast<long long>(mediaRecorder_getWriteBytes(rig.h) - before), static_cast<long long>(fed));
    feed(s, recorderWriter(rig.h), 6000, 7000, false);
    ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
    rig.release();
    rig.nginx.stop();
    expectCleanRecording(rig.nginx.recordDir() + "/" + name + ".flv", true);
  }
}
