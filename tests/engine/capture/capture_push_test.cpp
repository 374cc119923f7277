// The whole engine against nginx with its RTMP module on loopback: synthetic camera and
// microphone, GPU chain, encoders, packetizers, recorder, and what the server and the local
// recording hold afterwards.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "engine/graph/audio_counters.h"
#include "engine/graph/h264_encode.h"
#include "engine/graph/mic_source.h"
#include "engine/recorder/finished_recordings.h"
#include "platform/dispatch/queue.h"
#include "platform/base/log.h"
#include "platform/store/directories.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/media/audio_session.h"
#include "bench/engine/recorded_sound.h"
#include "tests/engine/capture/capture_test_support.h"
#include "tests/engine/gpu/held_camera_queue.h"
#include "tests/engine/recorder/recorder_test_support.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

using namespace captest;

using rectest::decodeErrors;
using rectest::ffprobeJson;

struct StreamSummary {
  std::string videoCodec, audioCodec;
  int width = 0, height = 0, videoFrames = 0, keyFrames = 0, audioFrames = 0;
  bool videoTimesIncrease = true, audioTimesIncrease = true;
  std::vector<int64_t> videoTimes;  // the pictures' stamps, in the stream's order
  std::vector<int64_t> audioTimes;
};

StreamSummary summarize(const std::string& path) {
  StreamSummary s;
  auto j = ffprobeJson({"-show_entries", "stream=codec_type,codec_name,width,height:packet=codec_type,flags,dts", path});
  for (auto& st : j.value("streams", nlohmann::json::array())) {
    if (st.value("codec_type", "") == "video") {
      s.videoCodec = st.value("codec_name", "");
      s.width = st.value("width", 0);
      s.height = st.value("height", 0);
    } else if (st.value("codec_type", "") == "audio") {
      s.audioCodec = st.value("codec_name", "");
    }
  }
  int64_t lastVideo = INT64_MIN, lastAudio = INT64_MIN;
  for (auto& p : j.value("packets", nlohmann::json::array())) {
    const int64_t dts = p.contains("dts") && p["dts"].is_number() ? p["dts"].get<int64_t>() : INT64_MIN;
    if (p.value("codec_type", "") == "video") {
      if (dts <= lastVideo) s.videoTimesIncrease = false;
      lastVideo = dts;
      s.videoTimes.push_back(dts);
      ++s.videoFrames;
      if (p.value("flags", "").find('K') != std::string::npos) ++s.keyFrames;
    } else {
      if (dts <= lastAudio) s.audioTimesIncrease = false;
      lastAudio = dts;
      s.audioTimes.push_back(dts);
      ++s.audioFrames;
    }
  }
  return s;
}

std::string recordedFile(const zvtest::NginxRtmpServer& nginx, const std::string& name) {
  return nginx.recordDir() + "/" + name + ".flv";
}

class CapturePushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx_.start(&error)) << error;
    delegate_ = std::make_shared<RecordingDelegate>();
  }
  void TearDown() override {
    // A released session tears down on its graph queue: let it end before the next test.
    EXPECT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(30)));
  }
  std::shared_ptr<KRCaptureManager> makeManager(int position = 0) {
    auto m = KRCaptureManager::initWithVideoSize(320, 240, 25, 300 * 1024, position);
    m->setDelegate(delegate_);
    return m;
  }

  // A push to `stream` with its MP4 beside it, the synthetic microphone stalling `stallMs` (0:
  // never) two and a half seconds in and losing what it would have recorded meanwhile, until six
  // seconds of sound were sent and the push ended: its sound counters and the MP4's path. nginx
  // is started for it and stopped once its recording is there.
  void pushWithStall(int stallMs, const std::string& stream, std::shared_ptr<avgraph::AudioCounters>* counters,
                     std::string* mp4) {
    platform::Json media{{"microphone", "synthetic"}};
    if (stallMs > 0) media["synthetic_microphone"] = {{"stall_at_ms", 2500}, {"stall_ms", stallMs}};
    CaptureSettings settings(platform::Json{{"camera", {{"backend", "synthetic"}}}, {"media", media}});
    delegate_ = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(nginx_.start());
    auto manager = makeManager();
    manager->setPushURL(nginx_.url(stream));
    manager->setFileURL("file://" + platform::AppDirectories::documents() + "/");
    manager->connect();
    ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
    auto session = manager->session();
    ASSERT_TRUE(waitUntil([&] { return session->hasEncoders(); }));
    *counters = session->audioCounters();
    ASSERT_TRUE(*counters);
    // Six seconds of sound sent: beeps before the stall and three or so after it.
    EXPECT_TRUE(waitUntil([&] { return (*counters)->framesSent.load() > 6 * 44100 / 1024; }, std::chrono::seconds(40)))
        << (*counters)->summary(44100);
    manager->disconnect();
    ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();
    auto finished = delegate_->find(KRStreamStateInfo, 123);
    ASSERT_TRUE(finished && finished->content) << delegate_->summary();
    *mp4 = *finished->content;
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(nginx_.recordDir() + "/" + stream + ".flv"); }));
    nginx_.stop();
  }

  CaptureSettings settings_{platform::Json{{"engine", {{"machine", "iPhone7,2"}}}}};
  zvtest::NginxRtmpServer nginx_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(CapturePushTest, PushAndRecordingReachServerAndFile) {
  rectest::Warnings warnings;
  auto manager = makeManager();
  const std::string documents = platform::AppDirectories::documents();
  manager->setPushURL(nginx_.url("cap"));
  manager->setFileURL("file://" + documents + "/");
  EXPECT_EQ(manager->getRtmpWriteBytes(), -1);
  const auto start = std::chrono::steady_clock::now();
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  ASSERT_TRUE(waitUntil([&] { return manager->session()->hasEncoders(); }));
  auto source = manager->session()->glazeSource();
  ASSERT_TRUE(source);
  // The encoder drops a picture it has no time for, and counts it: a loaded machine's.
  auto encoder = std::dynamic_pointer_cast<avgraph::Apple::H264Encode>(manager->session()->h264Encoder());
  ASSERT_TRUE(encoder);

  // The player side carries the stream metadata while the push runs.
  auto probe = ffprobeJson({"-show_format", "-show_streams", nginx_.url("cap")}, 25);
  ASSERT_TRUE(probe.contains("format")) << probe.dump();
  auto tags = probe["format"].value("tags", nlohmann::json::object());
  EXPECT_EQ(tags.value("op_framerate", ""), "25");
  EXPECT_EQ(tags.value("operation_system", ""), "ZolviTV IOS");
  EXPECT_EQ(tags.value("op_version", ""), platform::Settings::string("app.short_version"));
  EXPECT_EQ(tags.value("op_phone", ""), "iPhone 6 (A1549/A1586)");
  EXPECT_EQ(tags.value("op_phone_version", ""), platform::Settings::string("app.system_version"));
  EXPECT_FALSE(tags.value("op_timezone", "").empty());

  EXPECT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 20000; })) << manager->getRtmpWriteBytes();
  // A second of pictures more: the ones handed to the graph until now have reached the server
  // when the push ends, however slowly a loaded machine makes them.
  const uint64_t early = source->picturesDelivered();
  ASSERT_TRUE(waitUntil([&] { return source->picturesDelivered() >= early + 25; })) << source->picturesDelivered();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  manager->disconnect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();
  const uint64_t delivered = source->picturesDelivered();
  const uint64_t encoderDropped = encoder->framesDropped();
  EXPECT_EQ(manager->getRtmpWriteBytes(), -1);
  EXPECT_EQ(manager->streamState(), KRStreamStateDisconnected);

  // Connecting, Connected, the finished file (Info 123 with its path), Disconnected.
  auto finished = delegate_->find(KRStreamStateInfo, 123);
  ASSERT_TRUE(finished) << delegate_->summary();
  EXPECT_TRUE(finished->keep);
  std::string summary = delegate_->summary();
  EXPECT_EQ(summary.rfind("1 2", 0), 0u) << summary;
  EXPECT_EQ(summary.substr(summary.size() - 1), "3") << summary;
  for (auto& r : delegate_->reports())
    EXPECT_TRUE(r.state == 1 || r.state == 2 || r.state == 3 || (r.state == 6 && r.info > 0)) << summary;

  // The local MP4 copy.
  ASSERT_TRUE(finished->content);
  const std::string mp4 = *finished->content;
  EXPECT_EQ(mp4.rfind(documents + "/zolvi-", 0), 0u) << mp4;
  ASSERT_TRUE(std::filesystem::exists(mp4)) << mp4;
  auto local = summarize(mp4);
  EXPECT_EQ(local.videoCodec, "h264");
  EXPECT_EQ(local.audioCodec, "aac");
  EXPECT_LE(uint64_t(local.videoFrames), delivered);
  EXPECT_GE(uint64_t(local.videoFrames) + encoderDropped, early)
      << "pictures lost on the way to the file (" << encoderDropped << " dropped by the encoder)";
  EXPECT_EQ(decodeErrors(mp4), "");

  // What nginx recorded: both codecs, key frames every 2 s or so, the pictures the camera source
  // handed to the graph (however few a loaded machine makes) but those the encoder dropped, and no
  // more than the camera takes at its 25 per second.
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(recordedFile(nginx_, "cap")); }));
  nginx_.stop();
  const std::string flv = recordedFile(nginx_, "cap");
  auto s = summarize(flv);
  EXPECT_EQ(s.videoCodec, "h264");
  EXPECT_EQ(s.audioCodec, "aac");
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 240);
  EXPECT_LE(uint64_t(s.videoFrames), delivered);
  EXPECT_GE(uint64_t(s.videoFrames) + encoderDropped, early)
      << "pictures lost on the way to the server (" << encoderDropped << " dropped by the encoder)";
  EXPECT_LT(s.videoFrames, 25 * seconds * 1.1) << "frames " << s.videoFrames << " in " << seconds << " s";
  EXPECT_GE(s.keyFrames, 1);
  EXPECT_TRUE(s.videoTimesIncrease);
  EXPECT_TRUE(s.audioTimesIncrease);
  // The sound the microphone gave while those pictures were taken reached the server too: at
  // least as many AAC frames (1024 samples each) as the time they span holds.
  if (s.videoTimes.size() >= early && early > 0) {
    const double spanMs = double(s.videoTimes[early - 1] - s.videoTimes.front());
    EXPECT_GE(s.audioFrames, spanMs * 44.1 / 1024 - 1) << "sound lost on the way to the server";
  }
  // The writers got every stream's stamps rising from the first frame on: none refused by a
  // muxer, none left out.
  EXPECT_EQ(warnings.holding({"av_interleaved_write_frame", "left out"}), "");
  EXPECT_EQ(decodeErrors(flv), "");
  std::filesystem::remove(mp4);
}

// A microphone that stalls 100, 200 or 400 ms two and a half seconds into the push and loses
// what it would have recorded meanwhile: the push's counters say how much sound the microphone
// dropped and that what was sent has a hole that long; the server's recording and the MP4 beside
// it have a hole of the stall's length, and the beeps after it keep their phase (each on its own
// second of the microphone's schedule, as before the stall) within 30 ms.
TEST_F(CapturePushTest, AMicrophoneStallIsAHoleOfItsLengthAndTheBeepsKeepTheirPhase) {
  constexpr double kFrameMs = 1024 * 1000.0 / 44100;
  for (const int stallMs : {100, 200, 400}) {
    SCOPED_TRACE(std::to_string(stallMs) + " ms stall");
    const std::string stream = "stall" + std::to_string(stallMs);
    std::shared_ptr<avgraph::AudioCounters> counters;
    std::string mp4;
    ASSERT_NO_FATAL_FAILURE(pushWithStall(stallMs, stream, &counters, &mp4));
    const std::string summary = counters->summary(44100);
    EXPECT_GE(counters->gaps.load(), 1u) << summary;
    // On a starved machine the mixer lets sound go too (its ring full while its thread waits for
    // a core), and so does the microphone's own buffer while nobody reads it: each such loss is
    // counted and shows as a hole, of its own or as part of the stall's when it lies beside it
    // (a full ring lets its oldest sound go: what came right after the stall). Every hole is
    // sound a stage counted as lost, but not every loss is a hole in the push: one after its last
    // frame (the microphone's buffer overrun while the push was ending) is counted all the same.
    // The stall's hole is exact when it is the only hole and the stages lost the stall and
    // nothing else.
    const uint64_t stallFrames = uint64_t(stallMs) * 44100 / 1000;
    const double holesMs = double(counters->gapFrames.load()) * kFrameMs;
    const bool stallAlone = counters->gaps.load() == 1 && counters->dropped() == stallFrames;
    EXPECT_GE(counters->microphoneDropped.load(), stallFrames) << summary;
    EXPECT_LE(holesMs, double(counters->dropped()) * 1000 / 44100 + double(counters->gaps.load()) * kFrameMs) << summary;
    if (stallAlone)
      EXPECT_NEAR(double(counters->longestGapMs.load()), stallMs + kFrameMs, 2.5) << summary;
    else
      EXPECT_GE(double(counters->longestGapMs.load()), stallMs + kFrameMs - 2.5) << summary;

    for (const std::string& path : {recordedFile(nginx_, stream), mp4}) {
      SCOPED_TRACE(path);
      const auto sound = zvbench::recordedSound(path, 44100);
      const std::vector<double> stamps = zvbench::audioStamps(path);
      // Each recording's sound begins at its own first frame's time, the MP4's too (not at its
      // pictures' start): its holes count from its first frame on.
      const auto& packets = sound.packets;
      // The stall's own hole is the longest step, exact to a frame (below). What the holes lack in
      // all may exceed it by up to two frames, never more: the stall touches at most two AAC
      // frames, one at each of its edges.
      // With other losses, each file is held to what was lost within its own span. The push's
      // holes are what the push sent, and the push's span is not the file's: a disconnect ends
      // the push at once (its queue and the frame on its way are dropped) while the file writes
      // everything it was handed, so sound a stage lost just before the end is a hole in the
      // file alone. The push lacks what its holes were counted to lack; the file what the stages
      // ahead of both writers lost (each loss rounded out to whole frames at its two edges), never
      // more: the push's writer's own losses never reach the file.
      const bool push = path != mp4;
      const double stagesLostMs =
          double(counters->microphoneDropped.load() + counters->mixerDropped.load() + counters->encoderDropped.load()) *
          1000 / 44100;
      const double lostMs = stallAlone ? stallMs : push ? holesMs : stagesLostMs;
      const int holes = stallAlone || push ? 1 : packets.gaps;
      std::string where = "; holes (s after the previous frame's stamp, ms):";
      for (size_t i = 1; i < stamps.size(); ++i)
        if (stamps[i] - stamps[i - 1] > 1.5 * kFrameMs / 1000)
          where += " " + std::to_string(stamps[i - 1]) + "+" + std::to_string(int((stamps[i] - stamps[i - 1]) * 1000));
      where += "; sound from " + std::to_string(stamps.empty() ? 0 : stamps.front()) + " to " +
               std::to_string(stamps.empty() ? 0 : stamps.back()) + " s";
      EXPECT_GE(packets.missingMs, stallMs - kFrameMs) << summary << where;
      EXPECT_LE(packets.missingMs, lostMs + 2 * kFrameMs * holes)
          << summary << where << "; first sound step " << (stamps.size() > 1 ? (stamps[1] - stamps[0]) * 1000 : 0)
          << " ms";
      // The push's longest hole is the one its writer counted; the file's is the stall's, or
      // longer where a loss lay beside it.
      if (stallAlone)
        EXPECT_NEAR(packets.longestGapMs, stallMs + kFrameMs, kFrameMs) << summary << where;
      else if (push)
        EXPECT_NEAR(packets.longestGapMs, double(counters->longestGapMs.load()), kFrameMs) << summary << where;
      else
        EXPECT_GE(packets.longestGapMs, stallMs) << summary << where;
      ASSERT_GE(sound.beeps.size(), 4u) << "too few beeps to compare";
      // A beep that began in a hole (a loaded machine's) is heard from the hole's end on: its
      // onset is the hole's, not the microphone's, and it is not compared.
      const auto cut = [&](double pts) {
        for (size_t i = 1; i < stamps.size(); ++i)
          if (stamps[i] - stamps[i - 1] > 1.5 * kFrameMs / 1000 && pts > stamps[i - 1] && pts <= stamps[i] + 0.1)
            return true;
        return false;
      };
      std::vector<double> heard;
      for (const auto& beep : sound.beeps)
        if (!cut(beep.pts)) heard.push_back(beep.pts);
      ASSERT_GE(heard.size(), 2u) << "too few whole beeps to compare";
      // Each beep's distance from a whole number of seconds after the first.
      for (const double pts : heard) {
        const double after = pts - heard.front();
        EXPECT_NEAR(after - std::round(after), 0.0, 0.030) << "the beep at " << pts << " s";
      }
    }
    std::filesystem::remove(mp4);
  }
}

// The holes among a recording's sound frames: where each begins (the stamp of the frame before
// it, seconds) and the sound it lacks (ms).
std::vector<std::pair<double, double>> soundHoles(const std::vector<double>& stamps) {
  constexpr double kFrameMs = 1024 * 1000.0 / 44100;
  std::vector<std::pair<double, double>> holes;
  for (size_t i = 1; i < stamps.size(); ++i)
    if ((stamps[i] - stamps[i - 1]) * 1000 > 1.5 * kFrameMs)
      holes.push_back({stamps[i - 1], (stamps[i] - stamps[i - 1]) * 1000 - kFrameMs});
  return holes;
}

std::string holesText(const std::vector<std::pair<double, double>>& holes) {
  std::string text;
  for (const auto& [at, ms] : holes) text += " " + std::to_string(at) + " s: " + std::to_string(int(std::lround(ms))) + " ms;";
  return text.empty() ? " none" : text;
}

// The push and the MP4 written beside it place every sound frame alike, without a microphone stall
// and with one of 100 or 200 ms: each frame both recordings hold (found by its bytes) stands in the
// MP4 within 5 ms of where nginx's recording has it, once their clocks are set together; and the
// MP4's holes are nginx's, each of its length within 5 ms. Where the stages lost nothing but the
// stall, that is one hole of the stall's length, or none without a stall.
TEST_F(CapturePushTest, TheRecordingPlacesEverySoundFrameWhereTheServersCopyHasIt) {
  constexpr double kWithinMs = 5;
  for (const int stallMs : {0, 100, 200}) {
    SCOPED_TRACE(std::to_string(stallMs) + " ms stall");
    const std::string stream = "placed" + std::to_string(stallMs);
    std::shared_ptr<avgraph::AudioCounters> counters;
    std::string mp4;
    ASSERT_NO_FATAL_FAILURE(pushWithStall(stallMs, stream, &counters, &mp4));

    const auto server = zvbench::hashedAudioPackets(recordedFile(nginx_, stream));
    const auto file = zvbench::hashedAudioPackets(mp4);
    ASSERT_GT(server.size(), 100u);
    ASSERT_GT(file.size(), 100u);
    const auto serverHoles = soundHoles(zvbench::stampsOf(server));
    const auto fileHoles = soundHoles(zvbench::stampsOf(file));
    const std::string where = counters->summary(44100) + "; holes at nginx:" + holesText(serverHoles) +
                              " in the MP4:" + holesText(fileHoles);
    const auto placed = zvbench::placementAgainst(server, file);
    // Nearly every frame is in both (the push ends before the file, which writes all it was handed).
    EXPECT_GT(placed.matched, int(std::min(server.size(), file.size()) * 9 / 10)) << where;
    EXPECT_LE(placed.worstMs, kWithinMs) << "the MP4 places the frame nginx has at " << placed.worstAtSeconds
                                         << " s elsewhere; " << where;
    // Each hole of either within the span both hold is a hole of the other, of its length.
    const double fileStart = file.front().pts - placed.shiftMs / 1000, fileEnd = file.back().pts - placed.shiftMs / 1000;
    const double serverStart = server.front().pts, serverEnd = server.back().pts;
    for (const auto& [at, ms] : serverHoles) {
      if (at < fileStart || at > fileEnd) continue;
      const bool inFile = std::any_of(fileHoles.begin(), fileHoles.end(), [&](const auto& h) {
        return std::fabs(h.first - placed.shiftMs / 1000 - at) < 0.05 && std::fabs(h.second - ms) <= kWithinMs;
      });
      EXPECT_TRUE(inFile) << "nginx's hole at " << at << " s is not the MP4's; " << where;
    }
    for (const auto& [at, ms] : fileHoles) {
      const double serverAt = at - placed.shiftMs / 1000;
      if (serverAt < serverStart || serverAt > serverEnd) continue;
      const bool atServer = std::any_of(serverHoles.begin(), serverHoles.end(), [&](const auto& h) {
        return std::fabs(h.first - serverAt) < 0.05 && std::fabs(h.second - ms) <= kWithinMs;
      });
      EXPECT_TRUE(atServer) << "the MP4's hole at " << at << " s is not nginx's; " << where;
    }
    // Nothing lost but the stall (a loaded machine's stages may lose more, and say so): the stall's
    // hole alone, or none.
    const uint64_t stallFrames = uint64_t(stallMs) * 44100 / 1000;
    if (counters->dropped() == stallFrames && counters->gaps.load() == (stallMs > 0 ? 1u : 0u)) {
      ASSERT_EQ(fileHoles.size(), stallMs > 0 ? 1u : 0u) << where;
      ASSERT_EQ(serverHoles.size(), stallMs > 0 ? 1u : 0u) << where;
      if (stallMs > 0) {
        EXPECT_NEAR(fileHoles[0].second, stallMs, kWithinMs) << where;
        EXPECT_NEAR(serverHoles[0].second, stallMs, kWithinMs) << where;
      }
    }
    std::filesystem::remove(mp4);
  }
}

// A camera whose first picture comes 8 s after the push started (its queue held), beyond the
// usual 5 s wait for the pictures' configuration: the streamer is told the broadcast is starting,
// and it then goes live, its pictures and sound reaching the server.
TEST_F(CapturePushTest, AFirstPictureHeldEightSecondsStillStartsTheBroadcast) {
  CaptureSettings settings(platform::Json{{"recorder", {{"config_wait_ms", 5000}}}});
  auto manager = makeManager();
  auto session = manager->session();
  ASSERT_TRUE(waitUntil([&] { return session->glazeSource() != nullptr; }));
  auto camera = session->glazeSource()->camera();
  ASSERT_TRUE(camera);
  manager->setPushURL(nginx_.url("slowcamera"));
  {
    const auto heldAt = std::chrono::steady_clock::now();
    zvtest::HeldCameraQueue held(*camera);
    manager->connect();
    EXPECT_TRUE(delegate_->waitForState(KRStreamStateInfo, KRStreamInfoCameraStarting, 9500)) << delegate_->summary();
    std::this_thread::sleep_until(heldAt + std::chrono::seconds(8));  // the camera's slow start itself
    EXPECT_TRUE(held.held()) << "the camera was let go before its first picture was due";
  }
  // Two seconds of pictures handed to the push after the camera's first.
  auto source = session->glazeSource();
  ASSERT_TRUE(source);
  EXPECT_TRUE(waitUntil([&] { return source->picturesDelivered() > 50; }, std::chrono::seconds(30)))
      << delegate_->summary();
  EXPECT_FALSE(delegate_->find(KRStreamStateError)) << delegate_->summary();
  manager->disconnect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();
  nginx_.stop();
  const auto s = summarize(recordedFile(nginx_, "slowcamera"));
  EXPECT_GT(s.videoFrames, 25);
  EXPECT_GT(s.audioFrames, 25);
}

TEST_F(CapturePushTest, PauseCameraToggleAndBeautyDuringAPush) {
  auto manager = makeManager(1);
  manager->setPushURL(nginx_.url("live2"));
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  auto session = manager->session();
  ASSERT_TRUE(waitUntil([&] { return session->hasEncoders(); }));
  auto source = session->glazeSource();
  ASSERT_TRUE(source);
  auto preview = session->previewView()->glView();

  // Inactive: no pictures; active again: pictures resume and the push goes on.
  auto& center = platform::NotificationCenter::defaultCenter();
  ASSERT_TRUE(waitUntil([&] { return preview->framesReceived() > 5; })) << "no pictures";
  center.post(platform::ui::kApplicationWillResignActiveNotification);
  // The frames already in the GPU chain drain, then none come for a while.
  EXPECT_TRUE(waitStill([&] { return preview->framesReceived(); })) << "pictures go on while inactive";
  const auto paused = preview->framesReceived();
  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(waitUntil([&] { return preview->framesReceived() > paused + 5; }));

  // An audio interruption pauses the microphone, its end resumes it.
  auto mic = session->micSource();
  ASSERT_TRUE(mic);
  platform::media::AudioSession::sharedInstance().reportInterruption(platform::media::kInterruptionBegan);
  EXPECT_TRUE(mic->isPaused());
  platform::media::AudioSession::sharedInstance().reportInterruption(platform::media::kInterruptionEnded);
  EXPECT_FALSE(mic->isPaused());

  // Camera switch and beauty filter while pushing.
  EXPECT_EQ(source->camera()->cameraPosition(), GlazeVideoCamera::kPositionFront);
  manager->switchCaptureDevicePosition();
  EXPECT_EQ(source->camera()->cameraPosition(), GlazeVideoCamera::kPositionBack);
  manager->setFilters(1);
  ASSERT_TRUE(waitUntil([&] { return source->smoothingOn(); }));
  manager->setRGBAValue(40, 40, 80, 20);
  EXPECT_TRUE(session->beautyEnabled());
  const auto filtered = preview->framesReceived();
  ASSERT_TRUE(waitUntil([&] { return preview->framesReceived() > filtered + 10; })) << "no pictures through the filter";
  manager->setFilters(0);
  ASSERT_TRUE(waitUntil([&] { return !source->smoothingOn(); }));
  manager->setFilters(1);
  // Enough pictures pushed for the recording's check below.
  ASSERT_TRUE(waitUntil([&] { return preview->framesReceived() > 80; }));
  manager->disconnect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();
  EXPECT_EQ(delegate_->summary(), "1 2 3");

  // The next push rebuilds the camera source with the beauty filter in the chain again.
  delegate_->clear();
  manager->setPushURL(nginx_.url("live3"));
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  auto rebuilt = session->glazeSource();
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, source);
  EXPECT_TRUE(rebuilt->smoothingOn());
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 10000; })) << "the second push never ran";
  manager->disconnect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();

  nginx_.stop();
  const std::string flv = recordedFile(nginx_, "live2");
  auto s = summarize(flv);
  EXPECT_EQ(s.videoCodec, "h264");
  EXPECT_GT(s.videoFrames, 40);
  EXPECT_EQ(decodeErrors(flv), "");
}

TEST_F(CapturePushTest, ServerKilledMidPushIsAnErrorThenDisconnected) {
  auto manager = makeManager();
  manager->setPushURL(nginx_.url("dies"));
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  ASSERT_TRUE(waitUntil([&] { return manager->session()->hasEncoders(); }));
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 20000; })) << "the push never ran";
  nginx_.kill();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateError)) << delegate_->summary();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected, 0, 15000)) << delegate_->summary();
  EXPECT_EQ(delegate_->summary(), "1 2 4 3");
  EXPECT_EQ(delegate_->find(KRStreamStateError)->info, 109);
  // The failure queued the teardown: the graph is gone and an end only logs.
  ASSERT_TRUE(waitUntil([&] { return manager->session()->rtmpSessionState() == AGSessionStateStopped; }));
  EXPECT_FALSE(manager->session()->hasEncoders());
  EXPECT_EQ(manager->getRtmpWriteBytes(), -1);
  manager->disconnect();
  EXPECT_EQ(delegate_->summary(), "1 2 4 3");
}

TEST_F(CapturePushTest, DisconnectReturnsInBoundedTimeAgainstASilentServer) {
  CaptureSettings settings(platform::Json{{"recorder", {{"io_timeout_ms", 4000}}},
                                          {"engine", {{"end_session_timeout_ms", 800}}}});
  zvtest::SilentTcpServer silent;
  auto manager = makeManager();
  manager->setPushURL("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x");
  manager->connect();
  ASSERT_TRUE(waitUntil([&] { return silent.accepted() > 0; })) << "the push never reached the server";
  const auto t0 = std::chrono::steady_clock::now();
  manager->disconnect();
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  // The open gives up at its own deadline; then the teardown runs and the state settles.
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateServerDied, 0, 20000)) << delegate_->summary();
  ASSERT_TRUE(waitUntil([&] { return manager->session()->rtmpSessionState() == AGSessionStateStopped; },
                        std::chrono::seconds(10)));
  manager.reset();
}

// A push to a server that never answers is ended, then a push to a good server starts: the old
// push's late failure report must neither end nor re-label the new one.
TEST_F(CapturePushTest, LateReportOfAnEndedPushLeavesTheNextPushRunning) {
  CaptureSettings settings(platform::Json{{"recorder", {{"io_timeout_ms", 1500}}},
                                          {"engine", {{"end_session_timeout_ms", 300}}},
                                          {"camera", {{"backend", "synthetic"}}},
                                          {"media", {{"microphone", "synthetic"}}}});
  std::mutex logMutex;
  std::condition_variable logCond;
  int dropped = 0;
  platform::setLogSink([&](platform::LogLevel, std::string_view line) {
    if (line.find("of an ended push dropped") == std::string_view::npos) return;
    std::lock_guard lock(logMutex);
    ++dropped;
    logCond.notify_all();
  });
  zvtest::SilentTcpServer silent;
  auto manager = makeManager();
  manager->setPushURL("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x");
  manager->connect();
  manager->disconnect();  // returns at its bound while the open still waits for the silent server
  manager->setPushURL(nginx_.url("next"));
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  {
    std::unique_lock lock(logMutex);
    EXPECT_TRUE(logCond.wait_for(lock, std::chrono::seconds(20), [&] { return dropped > 0; }))
        << "the old push's failure never came";
  }
  platform::setLogSink(nullptr);
  auto session = manager->session();
  ASSERT_TRUE(waitUntil([&] { return session->hasEncoders(); })) << delegate_->summary();
  EXPECT_EQ(session->rtmpSessionState(), AGSessionStateStreaming);
  const int64_t before = manager->getRtmpWriteBytes();
  EXPECT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > before + 5000; }))
      << "the new push stopped: " << delegate_->summary();
  manager->disconnect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateDisconnected)) << delegate_->summary();
}

TEST_F(CapturePushTest, DisconnectReturnsInBoundedTimeAgainstAStalledServer) {
  platform::Settings::patchForTests({{"engine", {{"end_session_timeout_ms", 800}}}});
  auto manager = makeManager();
  manager->setPushURL(nginx_.url("stalled"));
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  ASSERT_TRUE(waitUntil([&] { return manager->session()->hasEncoders(); }));
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 20000; })) << "the push never ran";
  // The server stops reading while the push goes on writing to it.
  nginx_.pause();
  const int64_t atPause = manager->getRtmpWriteBytes();
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > atPause + 20000; }));
  const auto t0 = std::chrono::steady_clock::now();
  manager->disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
  nginx_.resume();
  // The teardown that outlived the bound ends on the graph queue: the encoders go with it.
  auto session = manager->session();
  ASSERT_TRUE(waitUntil([&] { return session->rtmpSessionState() == AGSessionStateStopped; }));
  ASSERT_TRUE(graphQueueDrained(*session)) << "the teardown never ended";
  EXPECT_TRUE(delegate_->waitForState(KRStreamStateDisconnected, 0, 15000)) << delegate_->summary();
  EXPECT_FALSE(session->hasEncoders());
}

// The release of a session that is live and recording, from the main thread, while its graph
// queue is busy: it returns at once, and the teardown it hands over ends once the queue frees,
// closing the recording complete and handing it on.
TEST_F(CapturePushTest, ReleaseWhileTheGraphQueueIsBusyReturnsAtOnceAndTearsDownLater) {
  CaptureSettings settings(platform::Json{{"engine", {{"machine", "iPhone7,2"}, {"end_session_timeout_ms", 60000}}}});
  struct Finished {
    std::mutex mutex;
    std::vector<std::string> paths;
  };
  auto finished = std::make_shared<Finished>();
  avgraph::setFinishedRecordingListener([finished](const std::string& path) {
    std::lock_guard lock(finished->mutex);
    finished->paths.push_back(path);
  });
  auto manager = makeManager();
  manager->setPushURL(nginx_.url("released"));
  manager->setFileURL("file://" + platform::AppDirectories::documents() + "/");
  manager->connect();
  ASSERT_TRUE(delegate_->waitForState(KRStreamStateConnected)) << delegate_->summary();
  ASSERT_TRUE(waitUntil([&] { return manager->session()->hasEncoders(); }));
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 20000; })) << "the push never ran";

  struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false, open = false;
  };
  auto gate = std::make_shared<Gate>();
  manager->session()->graphQueue().async([gate] {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->cond.notify_all();
    gate->cond.wait(lock, [&] { return gate->open; });
  });
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->cond.wait_for(lock, std::chrono::seconds(15), [&] { return gate->entered; }));
  }
  std::weak_ptr<AGSimpleSession> session = manager->session();
  std::weak_ptr<avgraph::iOS::GlazeSource> camera = manager->session()->glazeSource();
  ASSERT_FALSE(camera.expired());

  ASSERT_TRUE(platform::dispatch::isMainThread());
  const auto t0 = std::chrono::steady_clock::now();
  manager.reset();
  // Well under the bound an end may take (a minute here), which the release once waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(session.expired());
  // Nothing of the teardown could run yet: the camera is held by the queued work.
  EXPECT_FALSE(camera.expired());
  EXPECT_GE(AGSimpleSession::pendingTeardowns(), 1u);
  EXPECT_FALSE(AGSimpleSession::waitForTeardowns(std::chrono::milliseconds(50)));

  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->cond.notify_all();
  }
  ASSERT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(30))) << "the teardown never ended";
  EXPECT_EQ(AGSimpleSession::pendingTeardowns(), 0u);
  EXPECT_TRUE(camera.expired());
  avgraph::setFinishedRecordingListener(nullptr);
  std::vector<std::string> paths;
  {
    std::lock_guard lock(finished->mutex);
    paths = finished->paths;
  }
  ASSERT_EQ(paths.size(), 1u);
  auto local = summarize(paths[0]);
  EXPECT_EQ(local.videoCodec, "h264");
  EXPECT_EQ(local.audioCodec, "aac");
  EXPECT_GT(local.videoFrames, 0);
  EXPECT_EQ(decodeErrors(paths[0]), "");
  std::filesystem::remove(paths[0]);
}

TEST_F(CapturePushTest, FastConnectDisconnectCycles) {
  // A watchdog: a cycle that hangs fails the test instead of the whole run.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 900 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished.load()) {
      ADD_FAILURE() << "connect/disconnect cycles hung";
      std::abort();
    }
  });
  auto manager = makeManager();
  const auto t0 = std::chrono::steady_clock::now();
  int cycles = 0;
  for (; cycles < 50; ++cycles) {
    manager->setPushURL(nginx_.url("cycle" + std::to_string(cycles % 3)));
    manager->connect();
    // Some cycles end before the recorder has started, some while it runs.
    if (cycles % 5 == 4) delegate_->waitForState(KRStreamStateConnected, 0, 5000);
    else std::this_thread::sleep_for(std::chrono::milliseconds(cycles % 3 * 20));
    manager->setTorchOn(cycles % 2 == 0);
    manager->setZoom(1.0f + float(cycles % 4));
    (void)manager->getRtmpWriteBytes();
    manager->disconnect();
    // A start report that raced the end must not bring microphone and encoders back.
    manager->session()->graphQueue().sync([] {});
    EXPECT_FALSE(manager->session()->hasEncoders()) << "cycle " << cycles;
    EXPECT_EQ(manager->session()->micSource(), nullptr) << "cycle " << cycles;
    EXPECT_EQ(manager->getRtmpWriteBytes(), -1) << "cycle " << cycles;
    delegate_->clear();
  }
  manager.reset();
  finished.store(true);
  watchdog.join();
  EXPECT_EQ(cycles, 50);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

}  // namespace
