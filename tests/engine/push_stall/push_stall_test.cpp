// A server that stops reading (nginx stopped with SIGSTOP) while the push runs in real time:
// the push fails with the stall error within ten seconds whatever its nominal bitrate, also
// when the real rate is far below it (a still picture), and the stop after that ends at once.
// The cases run side by side, each against its own server.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/recorder/media_writer.h"
#include "engine/recorder/push_socket_watch.h"
#include "tests/engine/recorder/recorder_test_support.h"

namespace {

using namespace rectest;
using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  int nominalKbps;  // what the push is prepared with (its socket buffer follows it)
  int realKbps;     // what the encoder really gives
};

struct Outcome {
  bool falseStall = false, reported = false, stalledError = false, stoppedInTime = false;
  double noticedSeconds = 0, stopSeconds = 0;
  std::string summary, error;
};

void run(const Case& c, Outcome* out) {
  zvtest::ElementaryStreams streams;
  if (!zvtest::makeElementaryStreams(320, 240, 15, 10, 30, &streams, &out->error, c.realKbps)) return;
  RecorderRig rig;
  const std::string url = rig.nginx.url(c.name);
  if (mediaRecorder_prepare(rig.h, url, "", 320, 240, c.nominalKbps * 1000, 15, 0, 131072, 2, 44100, 1, 1, 0,
                            nullptr, nullptr, 0) != 0 ||
      mediaRecorder_start(rig.h) != 0) {
    out->error = "the push did not start";
    return;
  }
  std::atomic<bool> stop{false};
  std::thread feeder([&] { feed(streams, recorderWriter(rig.h), 0, 120000, true, 1.0, true, 40, &stop); });
  // A healthy push longer than the stall bound first: it never counts as stalled, and every
  // buffer on the way is in its steady state when the server stops.
  const bool flowing = waitUntilTrue([&] { return mediaRecorder_getWriteBytes(rig.h) > c.realKbps * 1000 / 8 * 2; },
                                     30000);
  const auto healthyUntil = Clock::now() + std::chrono::milliseconds(x_utils_stallMs() + 1000);
  out->falseStall = flowing && rig.messages.waitForWhat(109, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 healthyUntil - Clock::now()).count()));
  if (flowing && !out->falseStall) {
    rig.nginx.pause();
    const auto paused = Clock::now();
    out->reported = rig.messages.waitForWhat(109, 20000);
    out->noticedSeconds = std::chrono::duration<double>(Clock::now() - paused).count();
    out->stalledError = rig.messages.count(109, kWriterErrorStalled) == 1;
    const auto stopping = Clock::now();
    out->stoppedInTime = finishesWithin(5000, [&] { mediaRecorder_stop(rig.h, 1, 1); });
    out->stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
  } else if (!flowing) {
    out->error = "the push never flowed";
  }
  stop = true;
  feeder.join();
  out->summary = rig.messages.summary();
  rig.nginx.resume();
  rig.release();
}

TEST(PushStall, AServerThatStopsReadingIsNoticedWithinTenSecondsAtAnyRateAndTheStopEndsAtOnce) {
  RecorderSettings settings;
  const Case cases[] = {
      {"nominal200", 200, 200},
      {"nominal1000", 1000, 1000},
      {"nominal3000", 3000, 3000},
      {"stillpicture", 1000, 60},
  };
  std::vector<Outcome> outcomes(std::size(cases));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) threads.emplace_back(run, std::cref(cases[i]), &outcomes[i]);
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_FALSE(o.falseStall) << "a healthy push was taken for a stalled one: " << o.summary;
    EXPECT_TRUE(o.reported) << o.summary;
    EXPECT_TRUE(o.stalledError) << o.summary;
    EXPECT_LE(o.noticedSeconds, 10.0) << o.summary;
    EXPECT_TRUE(o.stoppedInTime);
    EXPECT_LE(o.stopSeconds, 1.0);
    std::printf("%s (%d kbit/s nominal, %d real): stall noticed after %.1f s, stop took %.2f s\n", c.name,
                c.nominalKbps, c.realKbps, o.noticedSeconds, o.stopSeconds);
  }
}

TEST(PushStall, TheAddressGivesThePortOfThePushSocket) {
  const std::pair<const char*, int> cases[] = {
      {"rtmp://127.0.0.1:19350/live/x", 19350}, {"rtmp://example.com/live/x", 1935},
      {"rtmp://user:pw@host:2000/app", 2000},   {"rtmp://[::1]:1940/live", 1940},
      {"rtmp://[::1]/live", 1935},              {"rtmp://host:99999/live", -1},
      {"rtmp://host:12ab/live", -1},            {"http://host:80/x", -1},
      {"/tmp/file.mp4", -1},
  };
  for (const auto& [url, port] : cases) EXPECT_EQ(psw_port_of_url(url), port) << url;
}

}  // namespace
