// A broadcast's recording reaches the photo library whichever road ends the broadcast, also
// after the screen that started it is gone: the summary left at once after a stalled server,
// and the screens dropped while live (what a quit does to them).

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>

#include "engine/recorder/push_socket_watch.h"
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

// The push's sockets and nginx's processes as seen from outside, a few times a second: what a
// failure prints, so a stall that was not reported shows whether data waited for the server.
class PushTrace {
 public:
  explicit PushTrace(const zvtest::NginxRtmpServer& nginx) : nginx_(nginx), start_(std::chrono::steady_clock::now()) {}
  void sample() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    std::string line = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count()) + " ms (clock " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          platform::dispatch::clock()->now()).count()) + " ms):";
    for (int fd : psw_sockets_to_port(nginx_.port())) {
      tcp_info info{};
      socklen_t len = sizeof(info);
      int unsent = 0;
      if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || ioctl(fd, SIOCOUTQ, &unsent) != 0) continue;
      line += " fd " + std::to_string(fd) + " acked " + std::to_string(info.tcpi_bytes_acked) + " queued " +
              std::to_string(unsent) + " received " + std::to_string(info.tcpi_bytes_received) + " window " +
              std::to_string(info.tcpi_snd_wnd) + ";";
    }
    std::vector<pid_t> pids = nginx_.workers();
    pids.insert(pids.begin(), nginx_.pid());
    for (pid_t p : pids) {
      std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      line += " nginx " + pid + " " + state;
    }
    lines_.push_back(line);
    if (lines_.size() > 120) lines_.pop_front();
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out;
  }

 private:
  const zvtest::NginxRtmpServer& nginx_;
  std::chrono::steady_clock::time_point start_, last_{};
  std::deque<std::string> lines_;
};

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
    if (!goLive(*screen)) {
      ADD_FAILURE() << "not live: stream state " << screen->streamState << ", started at " << screen->timeStartRecorder
                    << ", progress shown " << hudUp(*screen) << "\n" << lastLines();
      return nullptr;
    }
    const bool recording = waitFor([] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(zvlive::recordingsDirectory(), ec))
        if (e.path().extension() == ".mp4" && e.file_size(ec) > 0) return true;
      return false;
    });
    if (!recording) {
      ADD_FAILURE() << "no recording in " << zvlive::recordingsDirectory() << "\n" << lastLines();
      return nullptr;
    }
    h.step(2.0);
    return screen;
  }
  // The log's last lines, for a failure message.
  std::string lastLines() const {
    const auto lines = peers.logLines();
    std::string out;
    for (size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) out += "  " + lines[i] + "\n";
    return out;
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

// A failure to see the stall prints what the push's socket and nginx's processes did after the
// pause, a few times a second, with the push's own lines.
TEST_F(RecordingsRoadTest, SummaryLeftAtOnceAfterAStalledServerStillSavesTheRecording) {
  auto screen = liveAndRecording();
  ASSERT_TRUE(screen);
  // The watch's sign is the server's answers: the server stops once it has given the first.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& line : peers.logLines())
      if (line.find("the server answers the acknowledgement window") != std::string::npos) return true;
    return false;
  }));
  peers.nginx().pause();
  PushTrace trace(peers.nginx());
  ASSERT_TRUE(waitFor([&] {
    trace.sample();
    return h.alert() != nullptr;
  }, std::chrono::seconds(20))) << "the push's socket and nginx after the pause:\n" << trace.text() << "log:\n" << pushLog();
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
