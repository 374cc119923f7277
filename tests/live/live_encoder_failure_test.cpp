// A broadcast whose video encoder fails (x264 failing from a given picture on, or from the moment
// the test chooses: the failing stand-in first on the library path, see tests/support/failing_x264):
// the stream error alert names the encoder, the room is closed once, and the recording is never
// reported finished.

#include "tests/live/live_fixture.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/finders.h"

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

// The stand-in's switch: every picture fails from the next one on. Null when the stand-in is not
// the x264 this process loaded.
using FailSwitch = void (*)(bool);
FailSwitch failingX264Switch() {
  const char* dir = std::getenv("ZV_FAILING_X264_DIR");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir ? dir : "", ec)) {
    void* lib = ::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) continue;
    auto fail = reinterpret_cast<FailSwitch>(::dlsym(lib, "zv_failing_x264_fail"));
    ::dlclose(lib);  // the loader's own reference keeps it
    if (fail) return fail;
  }
  return nullptr;
}

// The encoder fails while the stop question is up (the live button's, or the one a closed window
// asks): the error takes the question's place at once, the room is closed on the error path
// before anything is pressed, and the error's button gives the summary. The room is closed once.
TEST_F(LiveFixture, AFailingVideoEncoderWhileTheStopQuestionIsUpReplacesItClosesTheRoomOnceAndEndsWithTheSummary) {
  if (!std::getenv("ZV_FAILING_X264_DIR")) GTEST_SKIP() << "run without the failing x264 first on the library path";
  platform::Settings::patchForTests(Json{{"recorder", {{"config_wait_ms", 15000}}}});
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "the quit's question" : "the live button's question");
    peers.api().clearRequests();
    auto screen = present();
    ASSERT_TRUE(goLive(*screen));
    const FailSwitch fail = failingX264Switch();
    ASSERT_NE(fail, nullptr) << "the failing x264 is not the one loaded";
    int quitEnded = 0;
    if (byQuit) {
      ASSERT_TRUE(screen->stopForQuit(true, [&](const std::string&) { ++quitEnded; }));
    } else {
      waitFor([&] { return toastText(*screen->view()).empty(); });
      ASSERT_TRUE(h.tap(screen->live.get()));
    }
    h.settle();
    ASSERT_TRUE(h.alert() && h.alert()->alertTitle() == "是否关闭直播？");
    fail(true);
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return h.alert() && h.alert()->alertTitle() == "直播错误"; }, std::chrono::seconds(60)));
    const double shownAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - failed).count();
    fail(false);
    std::printf("the error alert came %.3f s after the encoder began failing\n", shownAfter);
    RecordProperty(byQuit ? "quit_question_error_shown_s" : "live_question_error_shown_s", std::to_string(shownAfter));
    // Replaced, not hidden under the error.
    EXPECT_EQ(h.alert()->presentingViewController()->isKindOf("AlertController"), false);
    h.snapshot(byQuit ? "live_error_replaces_quit_question" : "live_error_replaces_stop_question");
    ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; })) << "the room stays open behind the alert";
    EXPECT_EQ(peers.api().room(testsupport::LivePeers::kUser)["show_status"], 2);
    EXPECT_EQ(summaries(*screen), 0);
    ASSERT_TRUE(h.pressAlertButton("确定"));
    ASSERT_TRUE(waitFor([&] { return summaries(*screen) == 1; }));
    ASSERT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateDisconnected; }));
    EXPECT_EQ(count("zhubo_closeroom"), 1u);
    EXPECT_EQ(summaries(*screen), 1);
    EXPECT_EQ(quitEnded, 0) << "a quit whose question the error replaced is dropped, as by 取消";
    EXPECT_EQ(BaseRecordViewController::broadcastInProgress(), nullptr);
  }
}

// The encoder fails while the reminder's question is up, in two broadcasts of one run: the error is
// drawn in front at once, the question (moot for an ended broadcast) goes unanswered and nothing
// is sent, the room is closed once and the summary follows the error's button. Escape meanwhile
// declines, never sends.
TEST_F(LiveFixture, AFailingVideoEncoderWhileTheRemindersQuestionIsUpIsDrawnInFrontAndEachBroadcastEndsWithTheSummary) {
  if (!std::getenv("ZV_FAILING_X264_DIR")) GTEST_SKIP() << "run without the failing x264 first on the library path";
  platform::Settings::patchForTests(Json{{"recorder", {{"config_wait_ms", 15000}}}});
  for (int broadcast = 1; broadcast <= 2; ++broadcast) {
    SCOPED_TRACE("broadcast " + std::to_string(broadcast));
    peers.api().clearRequests();
    auto screen = present();
    ASSERT_TRUE(goLive(*screen));
    const FailSwitch fail = failingX264Switch();
    ASSERT_NE(fail, nullptr) << "the failing x264 is not the one loaded";
    screen->reminder->showNoticeAlert();
    h.settle();
    ui::View* question = ui::frontAlert(*h.window());
    ASSERT_TRUE(question && ui::findLabel(*question, ZVStartLiveReminder::kAlertTitle));
    fail(true);
    const auto failed = std::chrono::steady_clock::now();
    ui::View* error = nullptr;
    ASSERT_TRUE(waitFor([&] {
      error = ui::frontAlert(*h.window());
      return error && ui::findLabel(*error, "直播错误");
    }, std::chrono::seconds(60)));
    const double shownAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - failed).count();
    fail(false);
    std::printf("the error came drawn %.3f s after the encoder began failing\n", shownAfter);
    RecordProperty("reminder_question_error_shown_s_" + std::to_string(broadcast), std::to_string(shownAfter));
    // The message names the encoder; the question under it is gone.
    bool named = false;
    for (const auto& text : ui::visibleTexts(*error)) named |= text.find("视频编码器") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(screen->reminder->alert());
    EXPECT_FALSE(ui::findLabel(*h.window(), ZVStartLiveReminder::kAlertTitle));
    h.snapshot("live_error_over_reminder_" + std::to_string(broadcast));
    ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; })) << "the room stays open behind the alert";
    EXPECT_EQ(summaries(*screen), 0);
    ASSERT_TRUE(h.pressAlertButton("确定"));
    ASSERT_TRUE(waitFor([&] { return summaries(*screen) == 1; }));
    ASSERT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateDisconnected; }));
    // Escape on what is left asks nothing and sends nothing.
    h.window()->cancelFront();
    h.step(2.0);
    EXPECT_EQ(count("zhubo_closeroom"), 1u);
    EXPECT_EQ(summaries(*screen), 1);
    EXPECT_EQ(count("applivecompanion/remind/send"), 0u);
    EXPECT_EQ(BaseRecordViewController::broadcastInProgress(), nullptr);
  }
}

}  // namespace
}  // namespace livetest
