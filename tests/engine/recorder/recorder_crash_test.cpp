// A recording survives a crash: a pushing process killed with SIGKILL leaves an MP4 that plays
// up to its last fragment.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/engine/recorder/recorder_test_support.h"

using namespace rectest;

extern char** environ;

namespace {

// Fragments written completely so far: a top-level "moof" box followed by its whole "mdat"
// box (a box still being written, or one past the file's end, is not counted).
int fragmentsIn(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  int count = 0;
  bool afterMoof = false;
  uint64_t at = 0;
  uint8_t head[16];
  for (;;) {
    if (at + 8 > fileSize || !in.read(reinterpret_cast<char*>(head), 8)) break;
    uint64_t size = (uint64_t(head[0]) << 24) | (uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3];
    size_t header = 8;
    if (size == 1) {
      if (at + 16 > fileSize || !in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      header = 16;
    }
    if (size < header || at + size > fileSize) break;
    const std::string type(reinterpret_cast<char*>(head + 4), 4);
    if (type == "mdat" && afterMoof) ++count;
    afterMoof = type == "moof";
    at += size;
    in.seekg(static_cast<std::streamoff>(at));
  }
  return count;
}

}  // namespace

// The child: pushes and records in real time until it is killed.
TEST(RecorderCrash, DISABLED_PushUntilKilled) {
  const char* url = std::getenv("ZV_CRASH_URL");
  const char* path = std::getenv("ZV_CRASH_FILE");
  const char* root = std::getenv("ZV_CRASH_ROOT");
  if (!url || !path || !root) GTEST_SKIP() << "run by RecorderCrash.KilledPushLeavesAPlayableRecording";
  RecorderSettings settings;
  const auto& s = streams320();
  Messages messages;
  x_utils_setRecordingsDirectory(root);
  auto* h = mediaRecorder_setup(&Messages::callback, &messages);
  ASSERT_EQ(0, mediaRecorder_prepare(h, url, path, 320, 240, 500000, 25, 0, 131072, 2, 44100, 1, 1, 0, nullptr,
                                     nullptr, 0));
  ASSERT_EQ(0, mediaRecorder_start(h));
  feed(s, recorderWriter(h), 0, 120000, true, 1.0);
}

// Killed after one fragment (about 2 s) and after six (about 12 s): the file plays cleanly
// up to what its fragments hold.
TEST(RecorderCrash, KilledPushLeavesAPlayableRecording) {
  const auto& s = streams320();  // made once, before the child needs it
  ASSERT_FALSE(s.video.empty());
  zvtest::NginxRtmpServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.start(&error)) << error;
  for (int fragments : {1, 6}) {
    SCOPED_TRACE(fragments);
    zvtest::TempDir home("zvcrash");
    const std::string file = home.path() + "/crash.mp4";
    const std::string env[] = {"ZV_CRASH_URL=" + nginx.url("crash" + std::to_string(fragments)),
                               "ZV_CRASH_FILE=" + file, "ZV_CRASH_ROOT=" + home.path()};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=RecorderCrash.DISABLED_PushUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    ASSERT_EQ(0, posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    const bool written = waitUntilTrue([&] { return fragmentsIn(file) >= fragments; }, 60000);
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(written) << "no fragment written";
    EXPECT_TRUE(WIFSIGNALED(status));
    const long video = videoPackets(file);
    EXPECT_GE(video, 50L * fragments) << "each fragment holds a key frame interval";
    EXPECT_EQ(decodeErrors(file), "");
  }
}
