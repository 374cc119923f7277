#include "platform/services/photo_library.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/settings.h"

namespace {

namespace fs = std::filesystem;
using platform::services::PhotoLibrary;

std::string textOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Saved {
  std::optional<std::string> asset;
  std::string error;
};

// One save, waited for with a bound.
Saved save(const std::string& path) {
  auto done = std::make_shared<std::promise<Saved>>();
  auto result = done->get_future();
  PhotoLibrary::shared().writeVideoAtPathToSavedPhotosAlbum(
      path, [done](const std::optional<std::string>& asset, const std::string& error) { done->set_value({asset, error}); });
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the save never completed";
    std::abort();  // its completion still holds the promise
  }
  return result.get();
}

// A data folder of the test's own, and the recording that is saved from Documents.
class PhotoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zvphotos-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* saved = std::getenv("ZVLIVE_HOME");
    savedHome_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("ZVLIVE_HOME", home_.c_str(), 1);
    platform::Settings::resetForTests();
    PhotoLibrary::shared().resetForTests();
    fs::create_directories(home_ + "/Documents");
    recording_ = home_ + "/Documents/live-1.mp4";
    // Three megabytes that differ from byte to byte, so a cut copy cannot pass for whole.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    std::ofstream(recording_, std::ios::binary) << bytes;
    recordingBytes_ = bytes;
    album_ = PhotoLibrary::shared().albumDirectory();
  }
  void TearDown() override {
    if (savedHome_) ::setenv("ZVLIVE_HOME", savedHome_->c_str(), 1); else ::unsetenv("ZVLIVE_HOME");
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  std::vector<std::string> albumNames() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(album_, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    return out;
  }

  std::string home_, album_, recording_, recordingBytes_;
  std::optional<std::string> savedHome_;
};

TEST_F(PhotoLibraryTest, ASaveIsAWholeCopyInTheAlbum) {
  const Saved saved = save(recording_);
  ASSERT_TRUE(saved.asset) << saved.error;
  EXPECT_EQ(*saved.asset, "assets-library://asset/live-1.mp4");
  EXPECT_EQ(albumNames(), std::vector<std::string>{"live-1.mp4"});
  EXPECT_EQ(textOf(album_ + "/live-1.mp4"), recordingBytes_);
  EXPECT_EQ(PhotoLibrary::shared().savedCount(), 1u);
}

// An album (and a data folder) that an earlier version made under a umask of 002, open to the
// user's group: made private and the save goes there. Another user's album is refused.
TEST_F(PhotoLibraryTest, AnAlbumThatOthersMayWriteToIsMadePrivateAndTakesTheSave) {
  fs::create_directories(album_);
  ::chmod(album_.c_str(), 0775);
  ::chmod(home_.c_str(), 0775);
  const Saved saved = save(recording_);
  ASSERT_TRUE(saved.asset) << saved.error;
  EXPECT_EQ(textOf(album_ + "/live-1.mp4"), recordingBytes_);
  struct stat st {};
  ASSERT_EQ(::stat(album_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(home_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  fs::remove(album_ + "/live-1.mp4");
  if (::geteuid() != 0 || ::chown(album_.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "this user cannot give a folder away";
  const Saved refused = save(recording_);
  EXPECT_FALSE(refused.asset);
  EXPECT_NE(refused.error.find("the folder " + album_ + " belongs to another user (uid 65534); it is not used"),
            std::string::npos)
      << refused.error;
  EXPECT_EQ(albumNames(), std::vector<std::string>{});
}

// The disk runs out mid-copy (a file-size limit of one megabyte, its signal ignored so that the
// write fails instead): the save fails with the cause, the album holds no part of it and keeps
// what it had under that name, and the recording stays.
TEST_F(PhotoLibraryTest, ACopyThatCannotFinishLeavesNothingAndSaysWhy) {
  fs::create_directories(album_);
  std::ofstream(album_ + "/live-1.mp4") << "an earlier save";
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Saved result = save(recording_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(result.asset);
  EXPECT_NE(result.error.find("cannot write " + album_ + "/live-1.mp4: File too large"), std::string::npos)
      << result.error;
  EXPECT_EQ(albumNames(), std::vector<std::string>{"live-1.mp4"});
  EXPECT_EQ(textOf(album_ + "/live-1.mp4"), "an earlier save");
  EXPECT_EQ(textOf(recording_), recordingBytes_);
  EXPECT_EQ(PhotoLibrary::shared().savedCount(), 0u);
}

TEST_F(PhotoLibraryTest, ALinkAtTheCopysNameIsReplacedOrRefusedNeverFollowed) {
  fs::create_directories(album_);
  const std::string victim = home_ + "/victim", name = album_ + "/live-1.mp4";
  for (bool others : {false, true}) {
    SCOPED_TRACE(others ? "another user's link" : "this user's link");
    fs::remove(name);
    std::ofstream(victim) << "victim";
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    if (others && (::geteuid() != 0 || ::lchown(name.c_str(), 65534, 65534) != 0)) {
      std::printf("(another user's link: not planted, this user cannot)\n");
      continue;
    }
    const Saved result = save(recording_);
    EXPECT_EQ(result.asset.has_value(), !others) << result.error;
    EXPECT_EQ(textOf(victim), "victim");
    if (others) {
      EXPECT_NE(result.error.find(name + " belongs to another user (uid 65534)"), std::string::npos) << result.error;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name)));
    } else {
      EXPECT_EQ(textOf(name), recordingBytes_);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    }
    EXPECT_EQ(albumNames(), std::vector<std::string>{"live-1.mp4"});
  }
}

}  // namespace
