// Recordings whose writing was cut off (a full disk, a process that ended mid-write), as the next
// start finds them: the keeper has the engine write their index and saves them, or, without room
// on the disk, keeps them unfinished and says so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/shell/recordings_keeper.h"
#include "live/live_recordings.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/photo_library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CutRecordingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    // The library's check opens the movie under a real-time deadline; a loaded machine gets room.
    platform::Settings::patchForTests({{"services", {{"movie_open_timeout_seconds", 60}}}});
    platform::services::PhotoLibrary::shared().resetForTests();
    folder_ = fs::temp_directory_path() / ("zv_cut_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::remove_all(platform::services::PhotoLibrary::shared().albumDirectory());
    previous_ = platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
    zvlive::finishCutRecordingsWithTheEngine();
  }
  void TearDown() override {
    ZVRecordingsKeeper::setCutRecordingFinisher({});
    platform::setLogSink(previous_);
    fs::remove_all(folder_);
    platform::Settings::resetForTests();
  }
  // Two seconds of pictures and sound, written in fragments as the engine writes a recording.
  static std::string fragmentedMovie(const fs::path& path) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 "
        "-t 2 -g 5 -pix_fmt yuv420p -c:v libx264 -c:a aac -movflags frag_keyframe+empty_moov+default_base_moof '" +
        path.string() + "' </dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool logged(const std::string& part) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  fs::path folder_;
  platform::LogSink previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(CutRecordingsTest, AtStartCutRecordingsAreFinishedAndSaved) {
  const std::string whole = fragmentedMovie(folder_ / "whole.mp4");
  ASSERT_GT(whole.size(), 4096u);
  // Still in fragments (the process ended before the engine rewrote it), and cut inside a
  // fragment (the disk filled up).
  write(folder_ / "cut.mp4", whole.substr(0, whole.size() * 3 / 4 + 7));
  // No index at all: nothing to finish it from.
  write(folder_ / "headless.mp4", whole.substr(200));

  auto keeper = ZVRecordingsKeeper::create(folder_.string());
  EXPECT_EQ(keeper->saveLeftRecordings(), 3u);
  ASSERT_TRUE(keeper->waitForSaves(60s));
  const fs::path album = platform::services::PhotoLibrary::shared().albumDirectory();
  for (const char* name : {"whole.mp4", "cut.mp4"}) {
    EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    EXPECT_TRUE(fs::exists(album / name)) << name;
  }
  EXPECT_EQ(contents(folder_ / "headless.mp4"), whole.substr(200));
  EXPECT_TRUE(logged("the recording was not finished, kept as it is: ")) << "headless.mp4";
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 2u);
  // Nothing of the rewrite is left beside them.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(CutRecordingsTest, WithoutRoomOnTheDiskACutRecordingIsKeptUnfinishedAndSaid) {
  const std::string whole = fragmentedMovie(folder_ / "full.mp4");
  ASSERT_GT(whole.size(), 4096u);
  const std::string cut = whole.substr(0, whole.size() * 3 / 4);
  write(folder_ / "full.mp4", cut);
  // More room wanted free than any disk has.
  platform::Settings::patchForTests({{"recorder", {{"min_free_bytes", int64_t(16) << 40}}}});
  auto keeper = ZVRecordingsKeeper::create(folder_.string());
  EXPECT_EQ(keeper->saveLeftRecordings(), 1u);
  ASSERT_TRUE(keeper->waitForSaves(60s));
  EXPECT_EQ(contents(folder_ / "full.mp4"), cut);
  EXPECT_TRUE(logged("no room to finish it now; kept unfinished")) << "no word of the kept recording";
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 0u);

  // The next start with room finishes it.
  platform::Settings::patchForTests({{"recorder", {{"min_free_bytes", 0}}}});
  auto next = ZVRecordingsKeeper::create(folder_.string());
  EXPECT_EQ(next->saveLeftRecordings(), 1u);
  ASSERT_TRUE(next->waitForSaves(60s));
  EXPECT_FALSE(fs::exists(folder_ / "full.mp4"));
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 1u);
}

}  // namespace
