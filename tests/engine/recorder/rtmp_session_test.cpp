// The output session end to end: graph buffers in, FLV with its stream metadata at an nginx
// player, recorder messages back as client states.

#include <atomic>

#include "engine/graph/metadata.h"
#include "engine/recorder/rtmp_session.h"
#include "tests/engine/recorder/recorder_test_support.h"

using namespace rectest;
using avgraph::ClientState_t;

namespace {

struct States {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::tuple<int, int, std::string>> list;
  void add(int state, int value, const char* text) {
    std::lock_guard l(mutex);
    list.emplace_back(state, value, text ? text : "");
    cond.notify_all();
  }
  bool waitFor(int state, int value, int timeoutMs = 15000) {
    std::unique_lock l(mutex);
    return cond.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
      for (auto& [s, v, t] : list)
        if (s == state && v == value) return true;
      return false;
    });
  }
  std::string summary() {
    std::lock_guard l(mutex);
    std::string out;
    for (auto& [s, v, t] : list) out += (out.empty() ? "" : " ") + std::to_string(s) + "/" + std::to_string(v);
    return out;
  }
};

// What the packetizers hand the session: lone parameter sets behind a 4-byte prefix, pictures
// in Annex B, the 2-byte AudioSpecificConfig first and then raw frames.
void deliver(avgraph::RTMPSession& session, const zvtest::ElementaryStreams& s, int64_t toMs, double pace,
             const std::atomic<bool>& stop) {
  auto withPrefix = [](const std::vector<uint8_t>& nal) {
    std::vector<uint8_t> b = {0, 0, 0, 1};
    b.insert(b.end(), nal.begin(), nal.end());
    return b;
  };
  avgraph::AACPacketMetadata audioMd(40.0);
  session.deliverBuffer(s.audioConfig.data(), 2, audioMd);
  avgraph::H264PacketMetadata videoMd(40.0);
  auto sps = withPrefix(s.sps), pps = withPrefix(s.pps);
  session.deliverBuffer(sps.data(), sps.size(), videoMd);
  session.deliverBuffer(pps.data(), pps.size(), videoMd);
  feed(s, [&](bool audio, const uint8_t* d, int n, int64_t ts, int) {
    if (audio) {
      avgraph::AACPacketMetadata md(static_cast<double>(ts));
      session.deliverBuffer(d, static_cast<size_t>(n), md);
    } else {
      avgraph::H264PacketMetadata md(static_cast<double>(ts));
      session.deliverBuffer(d, static_cast<size_t>(n), md);
    }
  }, 0, toMs, false, pace, true, 40, &stop);
}

}  // namespace

TEST(RTMPSession, PushCarriesStreamMetadataAndMessagesBecomeClientStates) {
  RecorderSettings settings({{"min_free_bytes", int64_t(16) << 40}});
  zvtest::NginxRtmpServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.start(&error)) << error;
  zvtest::TempDir home("zvrec");
  x_utils_setRecordingsDirectory(home.path());
  const auto& s = streams320();
  States states;
  auto session = std::make_shared<avgraph::RTMPSession>(
      nginx.url("meta"), "file://" + home.path() + "/clips/",
      [&](avgraph::RTMPSession&, ClientState_t state, int value, const char* text) { states.add(state, value, text); });
  EXPECT_EQ(session->pushPath(), nginx.url("meta"));
  EXPECT_EQ(session->filePath(), home.path() + "/clips/");
  EXPECT_EQ(session->state(), 0);

  avgraph::RTMPMetadata md(0.0, 320, 240, 1.0 / 25, 500000, 44100.0, true, std::string("1.2"),
                           std::string("iPhone7,2"), std::string("9.3"), std::string("Asia/Shanghai"));
  ASSERT_EQ(0, session->applyStreamParameters(md));
  ASSERT_TRUE(states.waitFor(avgraph::ClientStateRecording, 0));

  // The push runs until the player has its answer (bounded by the player's own): a player that
  // joins a stream whose publisher has stopped sending waits for pictures that never come, and a
  // loaded machine can take seconds to start one.
  constexpr int kProbeSeconds = 25;
  std::atomic<bool> stop{false};
  std::thread pusher([&] { deliver(*session, s, (kProbeSeconds + 15) * 1000, 1.0, stop); });
  // The player joins once the header and the first key frame have gone out.
  EXPECT_TRUE(waitUntilTrue([&] { return session->getWriteBytes() > int64_t(s.video.front().data.size()); }));
  auto probe = ffprobeJson({"-show_format", "-show_streams", nginx.url("meta")}, kProbeSeconds);
  stop.store(true);
  pusher.join();

  ASSERT_TRUE(probe.contains("format")) << probe.dump();
  auto tags = probe["format"].value("tags", nlohmann::json::object());
  EXPECT_EQ(tags.value("op_framerate", ""), "25");
  EXPECT_EQ(tags.value("operation_system", ""), "ZolviTV IOS");
  EXPECT_EQ(tags.value("op_version", ""), "1.2");
  EXPECT_EQ(tags.value("op_phone", ""), "iPhone7,2");
  EXPECT_EQ(tags.value("op_phone_version", ""), "9.3");
  EXPECT_EQ(tags.value("op_timezone", ""), "Asia/Shanghai");
  EXPECT_EQ(tags.value("start_time", "").size(), 25u) << "ctime text with its newline";
  bool video = false, audio = false;
  for (auto& st : probe["streams"]) {
    if (st.value("codec_name", "") == "h264") {
      video = true;
      EXPECT_EQ(st.value("width", 0), 320);
      EXPECT_EQ(st.value("avg_frame_rate", ""), "25/1");
    }
    if (st.value("codec_name", "") == "aac") {
      audio = true;
      EXPECT_EQ(st.value("sample_rate", ""), "44100");
      EXPECT_EQ(st.value("channels", 0), 2);
    }
  }
  EXPECT_TRUE(video && audio) << probe.dump();

  // Storage ran short at the tenth frame: Info 121, then the finished file with its path, and a
  // stop in the Info state is still honoured.
  ASSERT_TRUE(states.waitFor(avgraph::ClientStateInfo, 123));
  EXPECT_EQ(session->state(), avgraph::ClientStateInfo);
  session->stop(0);
  ASSERT_TRUE(states.waitFor(avgraph::ClientStateStopped, 0));
  EXPECT_EQ(states.summary(), "1/0 9/0 13/121 13/123 12/0");
  {
    std::lock_guard l(states.mutex);
    auto& [st, v, text] = states.list[2];
    EXPECT_EQ(text, "") << "121 carries no text before any finished file";
    EXPECT_EQ(std::get<2>(states.list[3]).rfind(home.path() + "/clips/zolvi-", 0), 0u);
  }
  // Buffers after the stop are ignored.
  int64_t before = session->getWriteBytes();
  avgraph::H264PacketMetadata vmd(99999.0);
  session->deliverBuffer(s.video[0].data.data(), s.video[0].data.size(), vmd);
  EXPECT_EQ(before, -1) << "no writer after the stop";
  session.reset();
}

TEST(RTMPSession, RefusedOutputBecomesOpenFailedAndOtherMetadataIsRefused) {
  RecorderSettings settings;
  States states;
  {
    avgraph::RTMPSession session("rtmp://127.0.0.1:" + std::to_string(zvtest::freeLoopbackPort()) + "/live/x", "",
                                 [&](avgraph::RTMPSession&, ClientState_t st, int v, const char* t) { states.add(st, v, t); });
    avgraph::H264PacketMetadata wrong(0.0);
    EXPECT_EQ(-1, session.applyStreamParameters(wrong));
    avgraph::RTMPMetadata md(0.0, 320, 240, 1.0 / 15, 500000, 44100.0, false, std::string("1.2"),
                             std::string("x"), std::string("9"), std::string("UTC"));
    EXPECT_EQ(-1, session.applyStreamParameters(md));
    ASSERT_TRUE(states.waitFor(avgraph::ClientStateOpenFailed, 109));
    session.stop(0);  // nothing to stop in state 11
  }
  // Released before it ever started: the loop's closing 102 is not reported as a new state
  // after 109.
  EXPECT_EQ(states.summary(), "11/109");
}

TEST(RTMPSession, SevenByteAudioIsDroppedOnlyWhenItIsAnAdtsHeader) {
  RecorderSettings settings({{"config_wait_ms", 1000}});
  zvtest::NginxRtmpServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.start(&error)) << error;
  States states;
  avgraph::RTMPSession session(nginx.url("seven"), "",
                               [&](avgraph::RTMPSession&, ClientState_t st, int v, const char* t) { states.add(st, v, t); });
  // A push that asks for no pictures (no picture size): it may go out with sound alone.
  avgraph::RTMPMetadata md(0.0, 0, 0, 1.0 / 25, 500000, 44100.0, true, std::string("1.2"), std::string("x"),
                           std::string("9"), std::string("UTC"));
  ASSERT_EQ(0, session.applyStreamParameters(md));
  ASSERT_TRUE(states.waitFor(avgraph::ClientStateRecording, 0));
  const uint8_t config[2] = {0x12, 0x10};  // AAC-LC, 44.1 kHz, stereo
  avgraph::AACPacketMetadata audio(50.0);
  session.deliverBuffer(config, 2, audio);
  // Audio alone: the push starts without video once the configuration wait is over (its header
  // counts as written then).
  ASSERT_TRUE(rectest::waitUntilTrue([&] { return session.getWriteBytes() > 0; }, 10000));
  const int64_t start = session.getWriteBytes();
  const uint8_t adts[7] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
  const uint8_t raw[7] = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c, 0x00};
  session.deliverBuffer(adts, 7, audio);
  avgraph::AACPacketMetadata later(80.0);
  session.deliverBuffer(raw, 7, later);
  // Frames are written in order: had the header alone gone out, it would come before the frame.
  constexpr int64_t kFlvAudioTag = 11 + 2 + 4;  // tag header, AAC packet type and flags, back-pointer
  ASSERT_TRUE(rectest::waitUntilTrue([&] { return session.getWriteBytes() >= start + 7 + kFlvAudioTag; }, 10000));
  EXPECT_EQ(session.getWriteBytes(), start + 7 + kFlvAudioTag) << "the ADTS header alone was written";
  session.stop(1);
  ASSERT_TRUE(states.waitFor(avgraph::ClientStateStopped, 0));
}
