// zvlive started on the data folders earlier versions of it left: it takes them, makes them
// private in place and loses nothing; a folder that is truly unsafe still stops it at start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/zvlive_process.h"
#include "tests/platform/store/earlier_layouts.h"

namespace zvtest::folders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zvtest::layouts;

struct Start {
  const char* name;
  // Makes the layout with its data folder at top/home; false where this user cannot (another
  // user's file needs root).
  std::function<bool(const std::string& top, const std::string& recording)> plant;
  // Empty: zvlive starts; else the line it exits 2 with, after "zvlive: ", with <top> for the
  // layout's folder.
  std::string refused;
  // Started: the folders made private; refused: folders whose mode stays.
  std::vector<std::string> folders;
  // Started: where the left recording ends (the album); refused: nothing moves.
  std::string recordingAt = "home/photos/2026-12-12-221000.mp4";
  // A line the log must hold, with <top>.
  std::string logged;
};

std::string withTop(std::string text, const std::string& top) {
  for (size_t at = text.find("<top>"); at != std::string::npos; at = text.find("<top>", at + top.size()))
    text.replace(at, 5, top);
  return text;
}

TEST(ZvliveFoldersTest, EachEarlierVersionsDataFolderIsTakenWithNothingLostAndAnUnsafeOneStillStopsTheStart) {
  const std::vector<Start> starts = {
      {"the first stores under a umask of 022",
       [](const std::string& top, const std::string& rec) { return firstStores(top + "/home", 022, rec), true; },
       "", {"home", "home/photos", "home.secure"}},
      {"the first stores under a umask of 002",
       [](const std::string& top, const std::string& rec) { return firstStores(top + "/home", 002, rec), true; },
       "", {"home", "home/photos"}},
      {"a data folder made by hand (umask 022) that the program then filled",
       [](const std::string& top, const std::string& rec) {
         firstStores(top + "/home", 022, rec);
         return ::chmod((top + "/home").c_str(), 0755) == 0 && ::chmod((top + "/home.secure").c_str(), 0755) == 0;
       },
       "", {"home", "home/photos", "home.secure"}},
      {"the data folder moved elsewhere and reached through this user's link",
       [](const std::string& top, const std::string& rec) {
         firstStores(top + "/elsewhere", 022, rec);
         fs::rename(top + "/elsewhere.secure", top + "/home.secure");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home").c_str()) == 0;
       },
       "", {"elsewhere", "elsewhere/photos"}},
      // Under the umask of 000 an earlier version's data folder was open to all; another user put
      // a link at its documents folder to a folder of this user's holding a recording.
      {"a documents folder another user put as a link in an open data folder",
       [](const std::string& top, const std::string& rec) {
         firstStores(top + "/home", 0, rec);
         ::chmod((top + "/home").c_str(), 0777);
         fs::rename(top + "/home/Documents", top + "/elsewhere");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home/Documents").c_str()) == 0 &&
                byAnotherUser(top + "/home/Documents");
       },
       "", {"home"}, "elsewhere/2026-12-12-221000.mp4",
       "the folder <top>/home/Documents is a link made by another user (uid 65534); it is not used"},
      {"a data folder of another user",
       [](const std::string& top, const std::string& rec) {
         return firstStores(top + "/home", 022, rec), byAnotherUser(top + "/home");
       },
       "the data folder cannot be used: the folder <top>/home belongs to another user (uid 65534); it is not used",
       {"home", "home/photos"}, "home/Documents/2026-12-12-221000.mp4"},
      {"a data folder that is a link another user made to a folder of this user's",
       [](const std::string& top, const std::string& rec) {
         firstStores(top + "/elsewhere", 022, rec);
         fs::rename(top + "/elsewhere.secure", top + "/home.secure");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home").c_str()) == 0 && byAnotherUser(top + "/home");
       },
       "the data folder cannot be used: the folder <top>/home is a link made by another user (uid 65534); it is "
       "not used",
       {"elsewhere/photos"}, "elsewhere/Documents/2026-12-12-221000.mp4"},
      {"a secure items' folder that is a link another user made",
       [](const std::string& top, const std::string& rec) {
         firstStores(top + "/home", 022, rec);
         fs::rename(top + "/home.secure", top + "/elsewhere");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home.secure").c_str()) == 0 &&
                byAnotherUser(top + "/home.secure");
       },
       "the secure items' folder cannot be used: the folder <top>/home.secure is a link made by another user (uid "
       "65534); it is not used",
       {"home/photos"}, "home/Documents/2026-12-12-221000.mp4"},
  };

  char pattern[] = "/tmp/zv-folders-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  struct Removed {
    std::string path;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removed{root};
  // A finished movie, as a broadcast leaves it for the photo library.
  const std::string movie = root + "/movie.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 2 -g 5 "
                         "-pix_fmt yuv420p '" + movie + "'").c_str()),
            0);
  const std::string recording = contentOf(movie);

  struct Run {
    const Start* start;
    std::string top;
    std::map<std::string, std::string> files;
    std::map<std::string, mode_t> modes;
    std::unique_ptr<ChildProcess> app;
  };
  std::vector<Run> runs;
  // Every start at once: each is a process of its own with its own folders.
  for (const Start& start : starts) {
    const std::string top = root + "/" + std::to_string(runs.size());
    fs::create_directories(top);
    if (!start.plant(top, recording)) {
      std::printf("skipped (needs root): %s\n", start.name);
      continue;
    }
    Run run{&start, top, filesUnder(top), {}, std::make_unique<ChildProcess>()};
    for (const auto& name : start.folders) run.modes[name] = modeAt(top + "/" + name);
    std::vector<std::string> env = sanitizerEnv();
    env.push_back("ZVLIVE_HOME=" + top + "/home");
    ASSERT_TRUE(run.app->start({ZVLIVE_EXE, "--run-for", "2"}, env));
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) {
    const Start& start = *run.start;
    SCOPED_TRACE(start.name);
    auto status = run.app->waitForExit(120s);
    ASSERT_TRUE(status) << run.app->output();
    const std::string out = run.app->output();
    EXPECT_FALSE(sanitizerReport(out)) << out;
    ASSERT_TRUE(WIFEXITED(*status)) << out;
    if (start.refused.empty()) {
      EXPECT_EQ(WEXITSTATUS(*status), 0) << out;
      for (const auto& name : start.folders) EXPECT_EQ(modeAt(run.top + "/" + name), 0700u) << name << "\n" << out;
    } else {
      EXPECT_EQ(WEXITSTATUS(*status), 2) << out;
      EXPECT_NE(out.find("zvlive: " + withTop(start.refused, run.top)), std::string::npos) << out;
      for (const auto& [name, mode] : run.modes) EXPECT_EQ(modeAt(run.top + "/" + name), mode) << name;
    }
    if (!start.logged.empty()) {
      EXPECT_NE(out.find(withTop(start.logged, run.top)), std::string::npos) << out;
    }
    // Every file as it was, the left recording where the case says it ends; the stores may take
    // new keys beside theirs (the preferences, the secure items' device identifier).
    for (const auto& [path, bytes] : run.files) {
      if (path.ends_with("/preferences.json") || path.ends_with("/items.json")) {
        const std::string kept = path.ends_with("/items.json") ? R"("token":"6b657074")" : R"("kept": "yes")";
        EXPECT_NE(contentOf(path).find(kept), std::string::npos) << path << "\n" << out;
        continue;
      }
      const bool isLeft = path.ends_with(kLeftRecording) || path == run.top + "/elsewhere/2026-12-12-221000.mp4";
      const std::string now = isLeft ? run.top + "/" + start.recordingAt : path;
      EXPECT_EQ(contentOf(now), bytes) << now << "\n" << out;
    }
  }
}

}  // namespace
}  // namespace zvtest::folders
