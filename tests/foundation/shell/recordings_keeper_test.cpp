// The application's recordings keeper on its own: recordings left by an earlier run, one file
// reported twice, paths that are not recordings.

#include "foundation/shell/recordings_keeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/photo_library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingsKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    // The library's check opens the movie under a real-time deadline; a loaded machine gets room.
    platform::Settings::patchForTests({{"services", {{"movie_open_timeout_seconds", 60}}}});
    platform::services::PhotoLibrary::shared().resetForTests();
    folder_ = fs::temp_directory_path() / ("zv_keeper_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::remove_all(album());
  }
  void TearDown() override {
    fs::remove_all(folder_);
    platform::Settings::resetForTests();
  }
  static fs::path album() { return platform::services::PhotoLibrary::shared().albumDirectory(); }
  // A short complete MP4 (its index written at the end, as the engine writes them).
  static bool makeMovie(const fs::path& path, const std::string& flags = "") {
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 2 -g 5 -pix_fmt yuv420p " +
                                flags + " '" + path.string() + "' </dev/null";
    return std::system(command.c_str()) == 0 && fs::file_size(path) > 1024;
  }
  // Reports `file` to a keeper of the folder `reports` times, each save ended before the next:
  // what the log said meanwhile.
  std::vector<std::string> reportedLogging(const fs::path& file, int reports = 1) {
    std::mutex mutex;
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
    auto keeper = ZVRecordingsKeeper::create(folder_.string());
    for (int report = 0; report < reports; ++report) {
      keeper->recordingFinished(file.string());
      EXPECT_TRUE(keeper->waitForSaves(60s));
    }
    // The sink is let go under the log's lock: no line reaches it after this.
    platform::setLogSink(previous);
    return lines;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path folder_;
};

TEST_F(RecordingsKeeperTest, AtStartFinishedRecordingsAreSavedAndUnfinishedOnesStayAsTheyAre) {
  ASSERT_TRUE(makeMovie(folder_ / "a.mp4"));
  ASSERT_TRUE(makeMovie(folder_ / "b.mp4"));
  // Cut before its index: what a killed engine leaves.
  const std::string whole = contents(folder_ / "b.mp4");
  const std::string cut = whole.substr(0, whole.size() / 2);
  { std::ofstream(folder_ / "b.mp4", std::ios::binary | std::ios::trunc) << cut; }
  { std::ofstream(folder_ / "notes.txt") << "not a recording"; }
  // Still in fragments, as the engine writes it before it completes it: it plays, and stays.
  ASSERT_TRUE(makeMovie(folder_ / "e.mp4", "-movflags frag_keyframe+empty_moov+default_base_moof"));
  const std::string fragmented = contents(folder_ / "e.mp4");

  auto keeper = ZVRecordingsKeeper::create(folder_.string());
  EXPECT_EQ(keeper->saveLeftRecordings(), 3u);
  ASSERT_TRUE(keeper->waitForSaves(60s));
  EXPECT_FALSE(fs::exists(folder_ / "a.mp4"));
  EXPECT_TRUE(fs::exists(album() / "a.mp4"));
  EXPECT_EQ(contents(folder_ / "b.mp4"), cut);
  EXPECT_FALSE(fs::exists(album() / "b.mp4"));
  EXPECT_EQ(contents(folder_ / "e.mp4"), fragmented);
  EXPECT_FALSE(fs::exists(album() / "e.mp4"));
  EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 1u);
}

TEST_F(RecordingsKeeperTest, OneRecordingReportedTwiceIsSavedOnceAndOtherPathsAreRefused) {
  ASSERT_TRUE(makeMovie(folder_ / "c.mp4"));
  auto keeper = ZVRecordingsKeeper::create(folder_.string());
  // The engine's listener and the screen that still listens both report it.
  keeper->recordingFinished((folder_ / "c.mp4").string());
  keeper->recordingFinished((folder_ / "." / "c.mp4").string());
  ASSERT_TRUE(keeper->waitForSaves(60s));
  keeper->recordingFinished((folder_ / "c.mp4").string());
  ASSERT_TRUE(keeper->waitForSaves(60s));
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 1u);
  EXPECT_FALSE(fs::exists(folder_ / "c.mp4"));

  const fs::path outside = folder_.parent_path() / ("zv_keeper_outside_" + std::to_string(::getpid()) + ".mp4");
  ASSERT_TRUE(makeMovie(outside));
  fs::create_directories(folder_ / "sub");
  fs::copy_file(outside, folder_ / "sub" / "d.mp4");
  for (const fs::path& path : {outside, folder_ / "sub" / "d.mp4", folder_ / "sub", folder_ / ".." / outside.filename()})
    keeper->recordingFinished(path.string());
  EXPECT_EQ(keeper->pendingSaves(), 0u);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(folder_ / "sub" / "d.mp4"));
  EXPECT_FALSE(ZVRecordingsKeeper::removeRecording(outside.string(), folder_.string()));
  EXPECT_TRUE(fs::exists(outside));
  fs::remove(outside);
}

// A file the engine never finished, reported by the engine's listener and again by the screen
// that still listens: it is kept as it is, and the log says so once.
TEST_F(RecordingsKeeperTest, AnUnfinishedRecordingReportedTwiceIsSaidKeptOnce) {
  ASSERT_TRUE(makeMovie(folder_ / "f.mp4", "-movflags frag_keyframe+empty_moov+default_base_moof"));
  const auto lines = reportedLogging(folder_ / "f.mp4", 2);
  size_t kept = 0;
  for (const auto& line : lines) kept += line.find("kept") != std::string::npos && line.find("f.mp4") != std::string::npos;
  EXPECT_EQ(kept, 1u);
  EXPECT_TRUE(fs::exists(folder_ / "f.mp4"));
  EXPECT_EQ(platform::services::PhotoLibrary::shared().savedCount(), 0u);
}

// A finished recording the photo library does not take stays, and the streamer is told why in
// the screen's language alone: the library's own reason (English, with paths) goes to the log.
TEST_F(RecordingsKeeperTest, ARecordingTheLibraryDoesNotTakeIsSaidInChineseOnly) {
  struct Case {
    const char* file;
    bool failWrites;
    const char* told;
  } cases[] = {
      // Boxes whole, an index among them, but no movie in it: the library cannot read it.
      {"g.mp4", false, "[notice] 录像未能保存到相册（录像文件无法读取），录像文件已保留：g.mp4"},
      {"h.mp4", true, "[notice] 录像未能保存到相册（相册无法写入），录像文件已保留：h.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.failWrites) {
      ASSERT_TRUE(makeMovie(folder_ / c.file));
    } else {
      std::ofstream(folder_ / c.file, std::ios::binary) << std::string("\0\0\0\x10moovnot a movie", 16);
    }
    platform::services::PhotoLibrary::shared().setFailWritesForTests(c.failWrites);
    const auto lines = reportedLogging(folder_ / c.file);
    platform::services::PhotoLibrary::shared().setFailWritesForTests(false);
    std::vector<std::string> told;
    for (const auto& line : lines)
      if (line.rfind("[notice] ", 0) == 0) told.push_back(line);
    EXPECT_EQ(told, std::vector<std::string>{c.told});
    EXPECT_TRUE(fs::exists(folder_ / c.file));
  }
}

}  // namespace
