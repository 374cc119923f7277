// The whole engine with x264 failing from a given picture on (the failing stand-in first on the
// library path, see tests/support/failing_x264): the push fails with the video encoder named, the
// graph is torn down, and the recording is never reported finished: what it holds stays in the
// documents for the next start to finish, the pictures encoded before the failure and none after.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
