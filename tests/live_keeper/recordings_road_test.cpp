// A broadcast's recording reaches the photo library whichever road ends the broadcast, also
// after the screen that started it is gone: the summary left at once after a stalled server,
// and the screens dropped while live (what a quit does to them).

#include <chrono>
#include <filesystem>

#include "foundation/shell/recordings_keeper.h"
#include "live/live_recordings.h"
#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

namespace fs = std::filesystem;

size_t recordingsLeft() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(zvlive::recordingsDirectory(), ec))
    n += e.path().extension() == ".mp4";
  return n;
}

class RecordingsRoadTest : public LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    // The library's check opens the movie under a real-time deadline; a loaded machine gets room.
    platform::Settings::patchForTests(platform::Json{{"services", {{"movie_open_timeout_seconds", 60}}},
                                                     {"recorder", {{"stall_seconds", 3}}}});
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zvlive::recordingsDirectory(), ec)) fs::remove(e.path(), ec);
  }
  void TearDown() override {
    LiveFixture::TearDown();
    platform::Settings::resetForTests();
  }
  // Live with a recording that holds pictures.
  std::shared_ptr<LiveTestScreen> liveAndRecording() {
    auto screen = present([](LiveTestScreen& s) { s.isSaveDisk = true; });
    if (!goLive(*screen)) return nullptr;
    const bool recording = waitFor([] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(zvlive::recordingsDirectory(), ec))
        if (e.path().extension() == ".mp4" && e.file_size(ec) > 0) return true;
      return false;
    });
    if (!recording) return nullptr;
    h.step(2.0);
    return screen;
  }
  // Forgets every screen, as the end of the process does.
  void dropScreens(std::shared_ptr<LiveTestScreen>& screen) {
    if (root->presentedViewController()) root->dismissViewController(false);
    nav.reset();
    screen.reset();
    h.settle();
  }
  bool savedAndGone() {
    auto& library = platform::services::PhotoLibrary::shared();
    return waitFor([&] { return library.savedCount() == 1 && recordingsLeft() == 0; }, std::chrono::seconds(60));
  }
};

// Off: once in about thirty loaded runs no stall was reported within the bound after nginx
// had answered and then stopped (the cause not yet found); the watch's own tests against a
// stopped server, the one with every buffer full at its last answer among them, pass.
TEST_F(RecordingsRoadTest, DISABLED_SummaryLeftAtOnceAfterAStalledServerStillSavesTheRecording) {
  auto screen = liveAndRecording();
  ASSERT_TRUE(screen);
  // The watch's sign is the server's answers: the server stops once it has given the first.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& line : peers.logLines())
      if (line.find("the server answers the acknowledgement window") != std::string::npos) return true;
    return false;
  }));
  peers.nginx().pause();
  ASSERT_TRUE(waitFor([&] { return h.alert() != nullptr; }, std::chrono::seconds(20))) << [&] {
    std::string recorder;
    for (const auto& line : peers.logLines())
      if (line.find("push") != std::string::npos || line.find("stall") != std::string::npos) recorder += line + "\n";
    return recorder;
  }();
  EXPECT_EQ(h.alert()->alertTitle(), "直播错误");
  // The alert and then the summary answer in the taps themselves, with no wait in between:
  // nothing waits for the engine's end, which goes on on its own threads.
  ASSERT_TRUE(h.pressAlertButton("确定"));
  h.settle();
  EXPECT_EQ(summaries(*screen), 1);
  ASSERT_TRUE(h.tapButton("完成"));
  h.settle();
  h.step(1.0);  // the summary's way out, in virtual time
  EXPECT_EQ(summaries(*screen), 0);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  dropScreens(screen);
  EXPECT_TRUE(savedAndGone());
  peers.nginx().resume();
}

TEST_F(RecordingsRoadTest, ScreensDroppedWhileLiveStillSaveTheRecording) {
  auto screen = liveAndRecording();
  ASSERT_TRUE(screen);
  dropScreens(screen);
  EXPECT_TRUE(savedAndGone());
}

}  // namespace
}  // namespace livetest
