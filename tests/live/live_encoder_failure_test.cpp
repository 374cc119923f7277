// A broadcast whose video encoder fails (x264 failing from a given picture on: the failing
// stand-in first on the library path, see tests/support/failing_x264): the stream error alert
// names the encoder, its button closes the room, and the recording is never reported finished.

#include "tests/live/live_fixture.h"

#include <cstdlib>

namespace livetest {
namespace {

using platform::Json;

TEST_F(LiveFixture, AFailingVideoEncoderShowsTheErrorAlertNamingItAndNoFinishedRecording) {
  if (!std::getenv("ZV_FAILING_X264_DIR")) GTEST_SKIP() << "run without the failing x264 first on the library path";
  // Four seconds of pictures are recorded first. The configuration wait outlasts a second of
  // failed pictures on a loaded machine.
  platform::Settings::patchForTests(Json{{"recorder", {{"config_wait_ms", 15000}}}});
  ::setenv("ZV_X264_FAIL_FROM", "100", 1);
  auto screen = present([](LiveTestScreen& s) { s.isSaveDisk = true; });
  ASSERT_TRUE(goLive(*screen));
  ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }, std::chrono::seconds(60)));
  ::unsetenv("ZV_X264_FAIL_FROM");
  EXPECT_EQ(h.alert()->alertTitle(), "直播错误");
  EXPECT_NE(h.alert()->message().find("视频编码器"), std::string::npos) << h.alert()->message();
  h.snapshot("live_encoder_error_alert");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  EXPECT_EQ(summaries(*screen), 1);
  // The engine's end of the push, and of its recording, has come and gone.
  ASSERT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateDisconnected; }));
  bool named = false;
  for (const auto& line : peers.logLines()) {
    EXPECT_EQ(line.find("save file to dis"), std::string::npos) << line;
    named |= line.find("the broadcast failed: the video encoder") != std::string::npos;
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 0u);
}

}  // namespace
}  // namespace livetest
