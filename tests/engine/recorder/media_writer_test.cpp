// The writer's bounded lists and its MP4 timestamps.

#include "engine/recorder/media_writer.h"
#include "tests/engine/recorder/recorder_test_support.h"
#include "tests/support/stopped_process.h"

using namespace rectest;

TEST(PacketList, HoldsAtMost401VideoAnd1201PacketsBeforeRefusingAudio) {
  PacketList* list = packet_list_create();
  const uint8_t byte = 1;
  for (int i = 0; i < 400; ++i) ASSERT_EQ(0, wf_push_videolist(list, &byte, 1, i, 0));
  EXPECT_EQ(0, wf_push_videolist(list, &byte, 1, 400, 0)) << "with 400 queued one more is accepted";
  EXPECT_EQ(-2, wf_push_videolist(list, &byte, 1, 401, 0));
  EXPECT_EQ(packet_list_videoCount(list), 401);
  for (int i = 0; i < 800; ++i) ASSERT_EQ(0, wf_push_audiolist(list, &byte, 1, i));
  EXPECT_EQ(packet_list_count(list), 1201);
  EXPECT_EQ(-2, wf_push_audiolist(list, &byte, 1, 0));
  EXPECT_EQ(-1, wf_push_videolist(nullptr, &byte, 1, 0, 0));
  EXPECT_EQ(-1, wf_push_audiolist(list, nullptr, 1, 0));
  auto first = packet_list_get(list);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->timestamp, 0);
  EXPECT_EQ(packet_list_videoCount(list), 400);
  packet_list_destroy(list);
}

TEST(MediaWriter, Mp4TimestampsIncreaseStrictlyWhateverTheInputTimes) {
  RecorderSettings settings;
  const auto& s = streams320();
  zvtest::TempDir dir("zvwriter");
  std::string path = dir.path() + "/t.mp4";
  int error = 0;
  stru_av_outfile_info* w = wf_openwithinfile(path, 27, 320, 240, 500000, 15, 0, 86018, 131072, 2, 44100, 1, 1, 0,
                                              nullptr, &error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_EQ(w->type, 1);
  ASSERT_EQ(0, wf_start(w));
  auto vc = s.videoConfig();
  wf_write_video_header(w, vc.data(), static_cast<int>(vc.size()));
  wf_write_audio_header(w, s.audioConfig.data(), 2);
  // 15 fps: 0, 66, 133 are frames 0, 1, 2; 140 repeats index 2; 133 again goes back in time.
  const int64_t times[] = {0, 66, 133, 140, 133, 200, 200, 266, 333, 400, 466, 533, 600, 666, 733, 800};
  size_t i = 0;
  for (int64_t t : times) {
    const auto& au = s.video[i++];
    ASSERT_EQ(0, wf_push_video2(w, au.data.data(), static_cast<int>(au.data.size()), t, au.key ? 16 : 0));
    const auto& fr = s.audio[i];
    ASSERT_EQ(0, wf_push_audio3(w, fr.data(), static_cast<int>(fr.size()), int64_t(i - 1) * 1024 * 1000 / 44100));
  }
  ASSERT_TRUE(finishesWithin(5000, [&] { wf_close(w, 1); }));
  auto packets = probePackets(path);
  int64_t last = INT64_MIN;
  size_t video = 0, audio = 0;
  for (auto& p : packets) {
    if (p.type == "video") {
      EXPECT_GT(p.pts, last);
      last = p.pts;
      ++video;
    } else {
      EXPECT_EQ(p.pts, static_cast<int64_t>(audio) * 1024) << "audio pts = n x 1024";
      ++audio;
    }
  }
  EXPECT_EQ(video, std::size(times));
  EXPECT_EQ(audio, std::size(times));
  EXPECT_EQ(decodeErrors(path), "");
  // The regular MP4 the fragments became keeps the sound's whole length, its last frame too.
  bool sawAudio = false;
  const auto probed = ffprobeJson({"-show_entries", "stream=codec_type,duration_ts", path});
  for (const auto& stream : probed.value("streams", nlohmann::json::array()))
    if (stream.value("codec_type", "") == "audio") {
      sawAudio = true;
      EXPECT_EQ(stream.value("duration_ts", int64_t(0)), static_cast<int64_t>(audio) * 1024);
    }
  EXPECT_TRUE(sawAudio);
}

// The file's sound keeps the clock its stamps carry, as the push does: stamps a millisecond off
// move nothing, and sound lost before a frame (one AAC frame, a few, a microphone's 100 to 400 ms)
// leaves a hole of its length, after which every frame sits at its own stamp against the
// pictures, within a millisecond. So do stamps that step back: a capture clock that finds its
// origin earlier (its first buffers came late) stamps the frames after it earlier, each at least a
// millisecond past the one before, and a hole after that is still whole. Stamps that drift from
// the samples' count (a device a little slower than the clock) are followed within a few
// milliseconds, never by a step of the file's own as long as a hole.
TEST(MediaWriter, Mp4SoundKeepsItsStampsClockAcrossAHole) {
  RecorderSettings settings;
  const auto& s = streams320();
  constexpr double kFrameMs = 1024 * 1000.0 / 44100;
  struct Case {
    const char* name;
    int64_t firstMs;  // the first frame's stamp
    int64_t backMs;   // the stamps' step back at frame 10
    int64_t lostMs;   // sound lost before frame 20
    double driftMs = 0;  // how much later each frame's stamp runs than its samples (a device's pace)
  };
  const Case cases[] = {{"no loss, first frame late", 100, 0, 0},
                        {"one frame lost", 1, 0, 24},
                        {"three frames lost", 1, 0, 70},
                        {"100 ms lost", 1, 0, 100},
                        {"200 ms lost", 1, 0, 200},
                        {"400 ms lost", 1, 0, 400},
                        {"stamps 80 ms back, then 400 ms lost", 1, 80, 400},
                        {"stamps drift 0.3 ms a frame", 1, 0, 0, 0.3},
                        {"stamps drift 0.3 ms a frame, then 100 ms lost", 1, 0, 100, 0.3}};
  for (const auto& c : cases) {
    zvtest::TempDir dir("zvwriter");
    const std::string path = dir.path() + "/t.mp4";
    int error = 0;
    stru_av_outfile_info* w = wf_openwithinfile(path, 27, 320, 240, 500000, 15, 0, 86018, 131072, 2, 44100, 1, 1, 0,
                                                nullptr, &error);
    ASSERT_NE(w, nullptr) << error;
    ASSERT_EQ(0, wf_start(w));
    auto vc = s.videoConfig();
    wf_write_video_header(w, vc.data(), static_cast<int>(vc.size()));
    wf_write_audio_header(w, s.audioConfig.data(), 2);
    std::vector<int64_t> stamps;  // ms, whole as the stream carries them
    size_t picture = 0;           // the pictures at 15 a second from 0 ms, beside the sound
    for (size_t i = 0; i < 60; ++i) {
      const double exactMs = double(c.firstMs) + double(i) * (kFrameMs + c.driftMs) + (i >= 20 ? double(c.lostMs) : 0) -
                             (i >= 10 ? double(c.backMs) : 0);
      stamps.push_back(std::max<int64_t>(std::llround(exactMs), stamps.empty() ? 1 : stamps.back() + 1));
      for (; int64_t(picture) * 1000 / 15 <= stamps.back(); ++picture) {
        const auto& au = s.video[picture % s.video.size()];
        ASSERT_EQ(0, wf_push_video2(w, au.data.data(), static_cast<int>(au.data.size()),
                                    int64_t(picture) * 1000 / 15, au.key ? 16 : 0));
      }
      const auto& fr = s.audio[i % s.audio.size()];
      ASSERT_EQ(0, wf_push_audio3(w, fr.data(), static_cast<int>(fr.size()), stamps.back()));
    }
    ASSERT_TRUE(finishesWithin(5000, [&] { wf_close(w, 1); }));
    // Seconds on the file's own clock, the first picture's (stamped 0) as the origin.
    std::vector<double> audio, video;
    const auto probed = ffprobeJson({"-show_entries", "packet=codec_type,pts_time", path});
    for (const auto& p : probed.value("packets", nlohmann::json::array()))
      (p.value("codec_type", "") == "audio" ? audio : video).push_back(std::atof(p.value("pts_time", "0").c_str()));
    ASSERT_EQ(audio.size(), stamps.size()) << c.name;
    ASSERT_FALSE(video.empty()) << c.name;
    // Each frame sits at its stamp, the first too (the container put it at the pictures' start;
    // the finished file has it back at its time). Stamps that drift from the samples' count are
    // followed within a few milliseconds, in steps that are no hole.
    const double within = c.driftMs != 0 ? 3.0 : 1.0;
    for (size_t i = 0; i < audio.size(); ++i)
      EXPECT_NEAR((audio[i] - video.front()) * 1000, double(stamps[i]), within) << c.name << ", frame " << i;
    if (c.driftMs != 0) {
      for (size_t i = 1; i < audio.size(); ++i)
        EXPECT_NEAR((audio[i] - audio[i - 1]) * 1000, double(stamps[i] - stamps[i - 1]), within) << c.name << ", frame " << i;
      EXPECT_EQ(decodeErrors(path), "") << c.name;
      continue;
    }
    // Frames whose stamps are a frame apart, to the millisecond, follow one another by exactly
    // their 1024 samples; any other step (a hole, the stamps' step back) is the stamps', to the
    // millisecond.
    for (size_t i = 2; i < audio.size(); ++i) {
      const double stampStep = double(stamps[i] - stamps[i - 1]);
      const bool oneFrame = std::abs(stampStep - kFrameMs) < 1.0;
      EXPECT_NEAR((audio[i] - audio[i - 1]) * 1000, oneFrame ? kFrameMs : stampStep, oneFrame ? 0.01 : 1.0)
          << c.name << ", frame " << i;
    }
    EXPECT_EQ(decodeErrors(path), "") << c.name;
  }
}

TEST(MediaWriter, ContainerFollowsTheAddressAndAWriterWithoutConfigurationWritesNothing) {
  RecorderSettings settings({{"config_wait_ms", 300}});
  zvtest::TempDir dir("zvwriter");
  int error = 0;
  // A local path ending in ".flv" is still MP4: only network addresses get FLV.
  stru_av_outfile_info* w = wf_openwithinfile(dir.path() + "/x.flv", 27, 320, 240, 500000, 15, 0, 86018, 131072, 2,
                                              44100, 1, 1, 0, nullptr, &error);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type, 1);
  struct Seen {
    std::atomic<int> what{0}, code{0};
  } seen;
  wf_set_notify(w, [](void* r, int what, int code, int, void*, const char*) {
    static_cast<Seen*>(r)->code = code;
    static_cast<Seen*>(r)->what = what;
  }, &seen);
  ASSERT_EQ(0, wf_start(w));
  ASSERT_TRUE(waitUntilTrue([&] { return seen.what.load() != 0; }, 10000));
  EXPECT_EQ(seen.what, 120);
  EXPECT_EQ(seen.code, kWriterErrorNoConfig);
  EXPECT_FALSE(wf_accepting(w));
  const uint8_t byte = 1;
  EXPECT_EQ(-1, wf_push_video2(w, &byte, 1, 0, 0)) << "a failed writer accepts nothing";
  EXPECT_EQ(0, wf_close(w, 1));
}

// A writer of an MP4 in `dir`, its thread not started.
stru_av_outfile_info* unstartedMp4Writer(const zvtest::TempDir& dir) {
  int error = 0;
  stru_av_outfile_info* w = wf_openwithinfile(dir.path() + "/x.mp4", 27, 320, 240, 500000, 15, 0, 86018, 131072, 2,
                                              44100, 1, 1, 0, nullptr, &error);
  EXPECT_NE(w, nullptr) << error;
  return w;
}

// The interrupt callback judges a write's deadline on the writer's RunClock: a write armed before the
// process stopped goes on after it continues, and one that really ran out of time is cut short.
TEST(MediaWriter, AWriteDeadlineCountsNoTimeTheProcessWasStopped) {
  RecorderSettings settings;
  zvtest::TempDir dir("zvwriter");
  stru_av_outfile_info* w = unstartedMp4Writer(dir);
  ASSERT_NE(w, nullptr);
  // Armed 2.5 s ahead, then 20 s without a look: the thread was stopped in the write.
  const int64_t now = x_utils_nowMs();
  const int64_t armedAt = w->runClock.look(now) - 20000;
  w->runClock.lastLookMs = now - 20000;
  w->opDeadlineMs = armedAt + 2500;
  EXPECT_EQ(0, wf_interrupt_cb(w)) << "a stop is not a write time-out";
  EXPECT_EQ(0, wf_interrupt_cb(w));
  w->opDeadlineMs = w->runClock.look(x_utils_nowMs()) - 1;
  EXPECT_EQ(1, wf_interrupt_cb(w)) << "a write whose time ran out while the thread ran";
  w->opDeadlineMs = 0;
  EXPECT_EQ(0, wf_close(w, 0));
}

// A producer's wait for room in a writer's full queue, bounded at 2 s, in virtual time: the
// process stopped 3 s in the wait goes on once the writer takes a packet; a writer that takes
// none has the wait given up after the bound (4 steps of 500 ms).
TEST(MediaWriter, AWaitForRoomCountsNoTimeTheProcessWasStopped) {
  RecorderSettings settings;
  zvtest::TempDir dir("zvwriter");
  stru_av_outfile_info* w = unstartedMp4Writer(dir);
  ASSERT_NE(w, nullptr);
  // A writer that accepts packets and writes none (its thread not started): its queue fills.
  w->accepting.store(1);
  const uint8_t byte = 1;
  const auto fill = [&] {
    for (int64_t ts = 0; wf_push_video2(w, &byte, 1, ts, 0) == 0; ++ts) {
    }
  };
  const auto wait = [&] { return wf_wait_room(w, x_utils_nowMs() + 2000); };
  testsupport::SteppedRunTime time;
  fill();
  const auto room = time.acrossAStop(wait, [&] { auto taken = packet_list_get(w->list); }, 3000);
  ASSERT_TRUE(room.has_value()) << "the wait never ended";
  EXPECT_TRUE(*room) << "given up after a stop of the process";
  fill();
  bool found = true;
  const auto steps = time.stepsUntilItGivesUp([&] { found = wait(); }, 500, 10);
  ASSERT_TRUE(steps.has_value()) << "not given up at its bound";
  EXPECT_FALSE(found);
  EXPECT_GE(*steps, 4);
  EXPECT_LE(*steps, 5);
  w->accepting.store(0);
  EXPECT_EQ(0, wf_close(w, 0));
}

// A push writer to nginx with both configurations in, fed frames of the test streams by index.
class PushWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    ASSERT_TRUE(nginx_.start(&text)) << text;
  }
  void open(const std::string& stream) {
    int error = 0;
    w_ = wf_openwithinfile(nginx_.url(stream), 27, 320, 240, 500000, 25, 0, 86018, 131072, 2, 44100, 1, 1, 0, nullptr,
                           &error);
    ASSERT_NE(w_, nullptr) << error;
    ASSERT_EQ(0, wf_start(w_));
    auto vc = s_.videoConfig();
    wf_write_video_header(w_, vc.data(), static_cast<int>(vc.size()));
    wf_write_audio_header(w_, s_.audioConfig.data(), 2);
  }
  int push(bool audio, size_t index, int64_t ts) {
    if (audio) {
      const auto& fr = s_.audio[index % s_.audio.size()];
      return wf_push_audio3(w_, fr.data(), static_cast<int>(fr.size()), ts);
    }
    const auto& au = s_.video[index % s_.video.size()];
    return wf_push_video2(w_, au.data.data(), static_cast<int>(au.data.size()), ts, au.key ? 16 : 0);
  }
  // Pictures every 40 ms and AAC frames, handed over in the order an encoder hands them:
  // the sound some 70 ms after its time, a picture some 10 ms after its own, none before
  // `firstPicturesAtMs` (a slow first encode). Fails the test at the first refused push.
  static constexpr size_t kLagPictures = 40, kLagSounds = 70;
  void pushLaggingFrames(int64_t firstPicturesAtMs) {
    struct Frame {
      int64_t handedOverMs;
      bool audio;
      int64_t ts;
      size_t index;
    };
    std::vector<Frame> frames;
    for (size_t j = 0; j < kLagPictures; ++j) {
      const int64_t ts = 5 + 40 * int64_t(j);
      frames.push_back({std::max<int64_t>(ts + 10, firstPicturesAtMs), false, ts, j});
    }
    for (size_t k = 0; k < kLagSounds; ++k) {
      const int64_t ts = 10 + int64_t(k) * 1024 * 1000 / 44100;
      frames.push_back({ts + 70, true, ts, k});
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.handedOverMs < b.handedOverMs; });
    for (const auto& f : frames) ASSERT_EQ(0, push(f.audio, f.index, f.ts));
  }
  // Closes the writer, stops the server and gives the recorded stream's path.
  std::string close(const std::string& stream) {
    EXPECT_TRUE(finishesWithin(10000, [&] { EXPECT_EQ(0, wf_close(w_, 1)); }));
    nginx_.stop();
    return nginx_.recordDir() + "/" + stream + ".flv";
  }

  RecorderSettings settings_;
  Warnings warnings_;
  zvtest::NginxRtmpServer nginx_;
  const zvtest::ElementaryStreams& s_ = streams320();
  stru_av_outfile_info* w_ = nullptr;
};

// The push hands its muxer each stream's stamps only rising: an audio frame stamped at or before
// the last one written is left out (and said so), the muxer never refuses one, and the frames
// after it keep their stamps.
TEST_F(PushWriter, LeavesOutAudioNotStampedPastTheLastWritten) {
  open("order");
  struct Frame {
    bool audio;
    int64_t ts;
  };
  // 50 goes back, the second 86 repeats the last.
  const Frame frames[] = {{false, 40}, {true, 40},  {true, 63},   {false, 80},  {true, 86},  {true, 50},
                          {true, 86},  {true, 109}, {false, 120}, {true, 132},  {true, 155}, {false, 160},
                          {true, 178}, {true, 201}, {false, 200}, {false, 240}, {true, 224}, {true, 247}};
  size_t v = 0, a = 0;
  for (const auto& f : frames) ASSERT_EQ(0, push(f.audio, f.audio ? a++ : v++, f.ts));
  const std::string flv = close("order");

  std::vector<int64_t> audio;
  for (auto& p : probePackets(flv))
    if (p.type == "audio") audio.push_back(p.pts - 40);  // the server counts from the first frame
  EXPECT_EQ(audio, (std::vector<int64_t>{0, 23, 46, 69, 92, 115, 138, 161, 184, 207}));
  EXPECT_EQ(warnings_.holding({"av_interleaved_write_frame"}), "") << "the muxer refused a frame";
  EXPECT_NE(warnings_.holding({"2 audio frames left out"}), "");
}

// Correctly stamped sound reaches the push some 70 ms after it began, a picture some 10: the push
// lets each picture out once the sound written reaches to within 40 ms of its time, not once it
// has reached the picture's very time. The first pictures come late (a slow first encode), the
// first stamped before the first sound: none is lost. What goes out keeps every frame, each
// stream's stamps rising, and decodes cleanly.
TEST_F(PushWriter, PicturesGoOnceTheSoundReachesNearTheirTime) {
  open("lag");
  ASSERT_NO_FATAL_FAILURE(pushLaggingFrames(200));
  const size_t pictures = kLagPictures, sounds = kLagSounds;
  const std::string flv = close("lag");

  std::vector<int64_t> video, audio;
  int64_t soundReached = INT64_MIN;
  size_t aheadOfTheirSound = 0;
  for (auto& p : probePackets(flv)) {
    if (p.type == "audio") {
      audio.push_back(p.pts);
      soundReached = p.pts + 23;
      continue;
    }
    video.push_back(p.pts);
    if (soundReached == INT64_MIN) continue;  // before the first sound: no later one may be stamped earlier
    EXPECT_GE(soundReached, p.pts - 40) << "picture " << p.pts << " went out too far ahead of the sound";
    if (soundReached < p.pts) ++aheadOfTheirSound;
  }
  EXPECT_EQ(video.size(), pictures);
  EXPECT_EQ(audio.size(), sounds);
  for (const auto* stamps : {&video, &audio})
    EXPECT_TRUE(std::adjacent_find(stamps->begin(), stamps->end(), std::greater_equal<>()) == stamps->end())
        << "stamps of a stream not strictly rising";
  EXPECT_GT(aheadOfTheirSound, pictures / 2) << "pictures waited for the sound of their very time";
  EXPECT_EQ(decodeErrors(flv), "");
  EXPECT_EQ(warnings_.holding({"av_interleaved_write_frame", "video writes failed"}), "");
}

// A loaded machine's first encode can take longer than the interleaving bound: the sound, some
// 70 ms behind its time, is 900 ms ahead of the first picture when that comes, the first stamped
// before the first sound. The sound waits for it, and the container keeps every picture from the
// first key frame on, none refused for a stamp before what went out first.
TEST_F(PushWriter, AFirstPictureSlowerThanTheSoundLosesNone) {
  open("slowfirst");
  ASSERT_NO_FATAL_FAILURE(pushLaggingFrames(1000));
  const size_t pictures = kLagPictures, sounds = kLagSounds;
  const std::string flv = close("slowfirst");

  std::vector<int64_t> video, audio;
  bool firstKey = false;
  for (auto& p : probePackets(flv)) {
    if (p.type == "video" && video.empty()) firstKey = p.key;
    (p.type == "audio" ? audio : video).push_back(p.pts);
  }
  EXPECT_EQ(video.size(), pictures) << "pictures refused by the muxer";
  EXPECT_EQ(audio.size(), sounds);
  EXPECT_TRUE(firstKey) << "the first picture the server has is no key frame";
  EXPECT_EQ(decodeErrors(flv), "");
  EXPECT_EQ(warnings_.holding({"av_write_frame", "left out"}), "");
}
