// The whole engine with x264 failing from a given picture on (the failing stand-in first on the
// library path, see tests/support/failing_x264): the push fails with the video encoder named, the
// graph is torn down, and the recording is never reported finished: what it holds stays in the
// documents for the next start to finish, the pictures encoded before the failure and none after.
// With the same stand-in holding the first encode, a slow encoder does not fail the start.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/gpu/glaze_source.h"
#include "engine/recorder/finished_recordings.h"
#include "platform/store/directories.h"
#include "tests/engine/capture/capture_test_support.h"
#include "tests/engine/recorder/recorder_test_support.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

using namespace captest;
namespace fs = std::filesystem;

std::vector<std::string> recordingsIn(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".mp4") files.push_back(e.path().string());
  return files;
}

TEST(CaptureEncoderFailure, AVideoEncoderThatFailsEndsTheBroadcastNamedAndLeavesTheRecordingUnfinished) {
  if (!std::getenv("ZV_FAILING_X264_DIR")) GTEST_SKIP() << "run without the failing x264 first on the library path";
  struct Case {
    int failFrom;
    const char* stream;
  } cases[] = {{0, "fails0"}, {250, "fails250"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("failing from picture " + std::to_string(c.failFrom));
    // The configuration wait outlasts a second of failed pictures on a loaded machine: the
    // encoder's own failure is what ends the push, not the missing pictures.
    CaptureSettings settings(platform::Json{{"recorder", {{"config_wait_ms", 15000}}}});
    ::setenv("ZV_X264_FAIL_FROM", std::to_string(c.failFrom).c_str(), 1);
    zvtest::NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start());
    const std::string documents = platform::AppDirectories::documents();
    for (const auto& f : recordingsIn(documents)) fs::remove(f);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto manager = KRCaptureManager::initWithVideoSize(320, 240, 25, 300 * 1024, 0);
    manager->setDelegate(delegate);
    manager->setPushURL(nginx.url(c.stream));
    manager->setFileURL("file://" + documents + "/");
    manager->connect();
    ASSERT_TRUE(delegate->waitForState(KRStreamStateError, 0, 60000)) << delegate->summary();
    // Beside the stand-in's line of when the failures began: how soon the error came.
    std::fprintf(stderr, "the error was told at %.3f s (steady clock)\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    auto error = delegate->find(KRStreamStateError);
    EXPECT_EQ(error->info, KRStreamErrorVideoEncoder) << delegate->summary();
    ASSERT_TRUE(error->content);
    EXPECT_NE(error->content->find("video encoder"), std::string::npos) << *error->content;
    // The failure tears the graph down by itself; the stream ends.
    ASSERT_TRUE(delegate->waitForState(KRStreamStateDisconnected, 0, 20000)) << delegate->summary();
    EXPECT_TRUE(waitUntil([&] { return !manager->session()->hasEncoders(); }));
    manager->disconnect();
    manager.reset();
    ASSERT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(30)));
    ::unsetenv("ZV_X264_FAIL_FROM");
    EXPECT_FALSE(delegate->find(KRStreamStateInfo, KRStreamInfoLocalFileFinished)) << delegate->summary();

    const auto left = recordingsIn(documents);
    if (c.failFrom == 0) {
      EXPECT_TRUE(left.empty()) << "a recording without a picture";
      continue;
    }
    // The pictures before the failure were recorded; the file waits, unfinished, for the
    // finisher of the next start, which makes it whole.
    ASSERT_EQ(left.size(), 1u) << delegate->summary();
    EXPECT_EQ(avgraph::finishCutRecording(left[0]), avgraph::CutRecording::Finished);
    const long pictures = rectest::videoPackets(left[0]);
    EXPECT_LE(pictures, c.failFrom) << "a picture after the failure";
    EXPECT_GE(pictures, c.failFrom - 25) << "pictures before the failure lost";
    EXPECT_EQ(rectest::decodeErrors(left[0]), "");
    fs::remove(left[0]);
  }
}

// x264's first encode held 8 s (a loaded machine's), beyond the usual 5 s wait for the pictures'
// configuration after the first picture: the push waits as long as for a slow camera's first
// picture, goes live, and its pictures and sound reach the server; nothing failed is told, neither
// the push nor the recording beside it, which is finished.
TEST(CaptureSlowEncoder, AFirstEncodeHeldEightSecondsStillGoesLive) {
  if (!std::getenv("ZV_FAILING_X264_DIR")) GTEST_SKIP() << "run without the x264 stand-in first on the library path";
  constexpr int kHoldMs = 8000;
  CaptureSettings settings(platform::Json{{"recorder", {{"config_wait_ms", 5000}}}});
  ::setenv("ZV_X264_HOLD_FIRST_MS", std::to_string(kHoldMs).c_str(), 1);
  zvtest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.start());
  const std::string documents = platform::AppDirectories::documents();
  auto delegate = std::make_shared<RecordingDelegate>();
  auto manager = KRCaptureManager::initWithVideoSize(320, 240, 25, 300 * 1024, 0);
  manager->setDelegate(delegate);
  manager->setPushURL(nginx.url("slowencoder"));
  manager->setFileURL("file://" + documents + "/");
  const auto connectedAt = std::chrono::steady_clock::now();
  manager->connect();
  // Nothing goes out before the first encode: the push's header waits for the pictures'
  // configuration, which that encode brings.
  ASSERT_TRUE(waitUntil([&] { return manager->getRtmpWriteBytes() > 1000; }, std::chrono::seconds(40)))
      << delegate->summary();
  EXPECT_GE(std::chrono::steady_clock::now() - connectedAt, std::chrono::milliseconds(kHoldMs))
      << "the first encode was not held";
  ::unsetenv("ZV_X264_HOLD_FIRST_MS");
  // Two seconds of pictures more reach the server.
  auto source = manager->session()->glazeSource();
  ASSERT_TRUE(source);
  const uint64_t live = source->picturesDelivered();
  EXPECT_TRUE(waitUntil([&] { return source->picturesDelivered() > live + 50; }, std::chrono::seconds(30)))
      << delegate->summary();
  EXPECT_FALSE(delegate->find(KRStreamStateError)) << delegate->summary();
  manager->disconnect();
  ASSERT_TRUE(delegate->waitForState(KRStreamStateDisconnected)) << delegate->summary();
  manager.reset();
  ASSERT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(30)));
  for (const auto& r : delegate->reports())
    EXPECT_FALSE(r.state == KRStreamStateError || (r.state == KRStreamStateInfo && r.info < 0)) << delegate->summary();
  const auto finished = delegate->find(KRStreamStateInfo, KRStreamInfoLocalFileFinished);
  ASSERT_TRUE(finished && finished->content) << delegate->summary();
  EXPECT_GT(rectest::videoPackets(*finished->content), 25);
  fs::remove(*finished->content);
  nginx.stop();
  EXPECT_GT(rectest::videoPackets(nginx.recordDir() + "/slowencoder.flv"), 25);
}

}  // namespace
