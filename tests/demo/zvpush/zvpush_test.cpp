// zvpush: its danmaku lines, its bounded probe, and one whole run against the simulator and
// nginx-rtmp with an ffprobe that never answers.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <x264.h>

#include "danmaku/core/danmu_connection_notice.h"
#include "demo/zvpush/danmaku_printer.h"
#include "demo/zvpush/line_writer.h"
#include "demo/zvpush/push_report.h"
#include "tests/app/zvlive_process.h"
#include "tests/support/nginx/nginx_rtmp.h"
#include "tests/support/stopped_process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts a stand-in ffprobe (a shell script) first on PATH for the test's life.
class FakeFfprobe {
 public:
  explicit FakeFfprobe(const std::string& script) {
    const std::string exe = dir_.path() + "/ffprobe";
    std::ofstream(exe) << "#!/bin/sh\n" << script;
    ::chmod(exe.c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    ::setenv("PATH", (dir_.path() + ":" + saved_).c_str(), 1);
  }
  ~FakeFfprobe() {
    // A stand-in that was never stopped is ended here.
    if (pid_t pid = std::atoi(readFile(dir_.path() + "/pid").c_str()); pid > 0) ::kill(pid, SIGKILL);
    ::setenv("PATH", saved_.c_str(), 1);
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  zvtest::TempDir dir_{"zvfakeprobe"};
  std::string saved_;
};

// The three programs a person starts by hand: --help names every option and variable on a line
// of its own and exits 0; an unknown option names itself and points at --help.
TEST(Commands, HelpListsEveryOptionAndUnknownOptionsPointToIt) {
  struct Program {
    std::string exe;
    std::vector<std::string> lines;  // each starts a line of the help
  };
  const std::string bin = ZV_BINARY_DIR;
  const Program programs[] = {
      {bin + "/app/zvlive",
       {"--settings", "--snapshot", "--run-for", "--sign-in ", "--sign-in-with", "--window ", "--window-scale", "--drive",
        "--help", "ZVLIVE_SETTINGS", "ZVLIVE_HOME", "XDG_DATA_HOME", "ZVLIVE_RESOURCES", "ZVLIVE_LOG_LEVEL",
        "ZVLIVE_PASSWORD", "SDL_VIDEODRIVER"}},
      {bin + "/sim/zvsim/zvsim",
       {"--settings", "--http-port", "--danmaku-port", "--group-port", "--danmaku-servers", "--script", "--rtmp-url",
        "--api-fault", "--danmaku-fault", "--help", "ZVLIVE_SETTINGS", "ZVLIVE_RESOURCES", "ZVLIVE_LOG_LEVEL"}},
      {bin + "/demo/zvpush/zvpush",
       {"--seconds", "--size", "--fps", "--kbps", "--no-record", "--settings", "--help", "ZVPUSH_USER",
        "ZVPUSH_PASSWORD_MD5", "ZVPUSH_ENGINE_LOG", "ZVLIVE_SETTINGS", "ZVLIVE_HOME", "ZVLIVE_LOG_LEVEL"}},
  };
  const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.exe);
    zvtest::ChildProcess help;
    ASSERT_TRUE(help.start({p.exe, "--help"}, env));
    auto status = help.waitForExit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << help.output();
    for (const auto& name : p.lines)
      EXPECT_NE(help.output().find("\n  " + name), std::string::npos) << name << "\n" << help.output();
    zvtest::ChildProcess unknown;
    ASSERT_TRUE(unknown.start({p.exe, "--fly"}, env));
    status = unknown.waitForExit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << unknown.output();
    EXPECT_NE(unknown.output().find("unknown option --fly"), std::string::npos) << unknown.output();
    EXPECT_NE(unknown.output().find("--help"), std::string::npos) << unknown.output();
  }
}

TEST(ZvpushReport, DanmakuLinesShowAudienceAndLostLinks) {
  struct Case {
    int link;
    const char* record;
    const char* line;
  } cases[] = {
      {101, "type@=chatmsg/nn@=鱼/txt@=a@Sb/", "[group] 鱼: a/b"},
      {100, "type@=error/code@=443/", "[main] link lost (443/)"},
      {101, "type@=error/code@=443/", "[group] link lost (443/)"},
      {100, "type@=error/code@=444/", "[main] error 444/"},
      {100, "type@=keeplive/tick@=1/", ""},
      {100, "type@=loginres/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zvpush::danmakuLine(c.link, c.record), c.line) << c.record;
}

// zvpush's lines while their reader has stopped (a full pipe), in virtual time that does not
// move, so that any wait for the reader lasts until the test lets it end: every line is said at
// once, from a thread that holds a lock as the danmaku link holds its delivery lock, while the
// writer's thread waits; lines beyond the queue are dropped and counted; once the reader takes
// again, the lines queued follow in order and the flush ends.
TEST(ZvpushOutput, LinesSaidWhileTheReaderIsStoppedNeverWaitForIt) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  const std::string junk(4096, '.');
  size_t junkBytes = 0;
  for (ssize_t n; (n = ::write(fds[1], junk.data(), junk.size())) > 0;) junkBytes += static_cast<size_t>(n);
  testsupport::SteppedRunTime time;
  {
    zvpush::LineWriter out(fds[1], 4);
    std::mutex delivery;
    auto said = std::async(std::launch::async, [&] {
      std::lock_guard lock(delivery);
      for (int i = 0; i < 10; ++i) out.say("line " + std::to_string(i) + "\n");
    });
    const bool atOnce = said.wait_for(10s) == std::future_status::ready;
    if (!atOnce) platform::RunDeadline::setSource(nullptr);  // the wait then ends on real time
    ASSERT_TRUE(atOnce) << "a line waited for the stopped reader";
    std::lock_guard taken(delivery);  // free again
    // 4 queued and one in the writer's hands, or 4 queued with none taken yet.
    const uint64_t dropped = out.dropped();
    EXPECT_TRUE(dropped == 5 || dropped == 6) << dropped;
    // The reader takes the filling back, and only it: the writer may send its lines while it does.
    char chunk[4096];
    while (junkBytes > 0) {
      const ssize_t n = ::read(fds[0], chunk, std::min(junkBytes, sizeof chunk));
      ASSERT_GT(n, 0);
      junkBytes -= static_cast<size_t>(n);
    }
    EXPECT_TRUE(out.flush(10s));
    std::string read;
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) read.append(chunk, static_cast<size_t>(n));
    // The lines not dropped, whole and in order.
    std::istringstream lines(read);
    int last = -1, count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      ASSERT_EQ(line.rfind("line ", 0), 0u) << read;
      const int n = std::atoi(line.c_str() + 5);
      EXPECT_GT(n, last) << read;
      last = n;
    }
    EXPECT_EQ(count + dropped, 10u) << read;
    EXPECT_EQ(out.dropped(), dropped);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// The chat's line for a connection event is said after the printer's notice lock is let go: a
// line that waits (here for the test) holds no other event of the link.
TEST(ZvpushOutput, AConnectionNoticeWaitingToBeSaidHoldsNoOtherEvent) {
  std::promise<void> letGo;
  std::shared_future<void> released = letGo.get_future().share();
  std::atomic<bool> waiting{false};
  zvpush::DanmakuPrinter printer([&](const std::string& line) {
    if (line.find(ZVDanmuConnectionNotice::kSuccessText) != std::string::npos && !waiting.exchange(true))
      released.wait();
  });
  auto success = std::async(std::launch::async, [&] { printer.connectToServerSuccess(); });
  ASSERT_TRUE(testsupport::waitFor([&] { return waiting.load(); }));
  auto failure = std::async(std::launch::async, [&] { printer.connectToServerFailure(); });
  EXPECT_EQ(failure.wait_for(10s), std::future_status::ready) << "held by the notice waiting to be said";
  letGo.set_value();
  success.wait();
  failure.wait();
}

TEST(ZvpushReport, ProbeKeepsTheAddressOffTheCommandLineAndIsCancelledAtOnce) {
  // The stand-in prints its arguments, the mode of the list's folder and the list, then hangs.
  FakeFfprobe fake(
      "for a in \"$@\"; do echo \"arg:$a\"; done\n"
      "for a in \"$@\"; do list=$a; done\n"
      "echo \"mode:$(stat -c %a \"$(dirname \"$list\")\")\"\n"
      "cat \"$list\"\n"
      "echo $$ >\"$(dirname \"$0\")/pid\"\n"
      "trap '' TERM INT\n"
      "exec sleep 600\n");
  int cancel[2];
  ASSERT_EQ(::pipe(cancel), 0);
  const std::string url = "rtmp://127.0.0.1:1/live/zvSECRETKEY'1";
  std::thread canceller([&] {
    // Cancels once the stand-in has printed everything (its pid file is the last step).
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(fake.dir() + "/pid") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  });
  const auto started = std::chrono::steady_clock::now();
  zvpush::ToolResult r = zvpush::probeStream(url, 120, cancel[0]);
  const auto took = std::chrono::steady_clock::now() - started;
  canceller.join();
  ::close(cancel[0]);
  ::close(cancel[1]);
  EXPECT_EQ(r.status, -1) << "killed";
  EXPECT_LT(took, 60s) << "the cancel, not the 120 s bound, ended it";
  EXPECT_EQ(r.out.find("arg:rtmp"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SECRETKEY"), r.out.rfind("SECRETKEY")) << "only in the list: " << r.out;
  EXPECT_NE(r.out.find("file 'rtmp://127.0.0.1:1/live/zvSECRETKEY'\\''1'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mode:700"), std::string::npos) << r.out;
  // The list and its folder are gone.
  const size_t at = r.out.find("arg:-i\narg:");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string list = r.out.substr(at + 11, r.out.find('\n', at + 11) - at - 11);
  EXPECT_FALSE(fs::exists(fs::path(list).parent_path())) << list;
}

// The simulator (as a process) in front of nginx-rtmp, and settings that point zvpush at it.
class ZvpushPeers {
 public:
  bool start(const std::vector<std::string>& simArgs = {}) {
    std::string error;
    if (!nginx_.start(&error)) {
      ADD_FAILURE() << error;
      return false;
    }
    std::vector<std::string> args = {std::string(ZV_BINARY_DIR) + "/sim/zvsim/zvsim", "--http-port", "0",
                                     "--danmaku-port", "0", "--group-port", "0", "--rtmp-url",
                                     "rtmp://127.0.0.1:" + std::to_string(nginx_.port()) + "/live"};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    if (!zvsim_.start(args)) return false;
    auto http = zvsim_.waitForLine("http ", 20s);
    if (!http) {
      ADD_FAILURE() << zvsim_.output();
      return false;
    }
    std::ofstream(settings()) << "{\"api\": {\"base_url\": \"http://127.0.0.1:" << http->substr(5) << "/\"}}";
    return true;
  }
  ~ZvpushPeers() {
    zvsim_.signal(SIGTERM);
    EXPECT_TRUE(zvsim_.waitForExit(20s));
  }
  std::string settings() const { return work_.path() + "/settings.json"; }
  // What nginx recorded of the push (after stop()): its one FLV, or empty.
  std::string recordedPush() {
    nginx_.stop();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(nginx_.recordDir(), ec))
      if (e.path().extension() == ".flv") return e.path().string();
    return {};
  }
  const std::string& dir() const { return work_.path(); }

  // zvpush with these arguments after the settings, its data under the work folder.
  // `env` adds to its environment; `shell` runs it from a shell line that ends in "exec" (limits
  // set there hold for zvpush).
  bool run(zvtest::ChildProcess& zvpush, const std::vector<std::string>& args, std::vector<std::string> env = {},
           const std::string& shell = "") {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {std::string(ZV_BINARY_DIR) + "/demo/zvpush/zvpush", "--settings", settings()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!shell.empty()) argv.insert(argv.begin(), {"/bin/sh", "-c", shell + " \"$@\"", "sh"});
    env.push_back("ZVLIVE_HOME=" + dir() + "/home");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    return zvpush.start(argv, env);
  }

 private:
  zvtest::NginxRtmpServer nginx_;
  zvtest::ChildProcess zvsim_;
  zvtest::TempDir work_{"zvpushtest"};
};

// One whole run: the room's main link is closed by the simulator after each login, and ffprobe
// never answers. zvpush reports the failed link, keeps the stream key off ffprobe's command line,
// and ends soon after the stop instead of waiting for ffprobe.
TEST(Zvpush, LostLinkIsShownAndAHangingProbeDoesNotHoldTheExit) {
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start({"--danmaku-fault", "close"}));
  FakeFfprobe fake(
      "printf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\n"
      "echo $$ >\"$(dirname \"$0\")/pid\"\n"
      "trap '' TERM INT\n"
      "exec sleep 600\n");
  zvtest::ChildProcess zvpush;
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", "6", "--size", "160x120", "--fps", "10", "--kbps", "200", "--no-record"}));
  ASSERT_TRUE(zvpush.waitForLine("danmaku link failed", 120s)) << zvpush.output();
  ASSERT_TRUE(zvpush.waitForLine("stopping the push", 120s)) << zvpush.output();
  const auto stopped = std::chrono::steady_clock::now();
  auto status = zvpush.waitForExit(60s);
  ASSERT_TRUE(status) << zvpush.output();
  // Without the bound it waited for ffprobe's own 20 s; the generous margin is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 15s);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zvpush.output();
  EXPECT_NE(zvpush.output().find("server received: (no answer from ffprobe)"), std::string::npos) << zvpush.output();
  const std::string args = readFile(fake.dir() + "/args");
  EXPECT_NE(args.find("concat"), std::string::npos) << args;
  EXPECT_EQ(args.find("rtmp://"), std::string::npos) << args;
  // ffprobe was killed, not left behind.
  const pid_t probePid = std::atoi(readFile(fake.dir() + "/pid").c_str());
  ASSERT_GT(probePid, 0);
  EXPECT_TRUE(::kill(probePid, 0) != 0 || readFile("/proc/" + std::to_string(probePid) + "/stat").find(") Z") != std::string::npos);
}

// A local recording that cannot be written (the documents folder is a file) never reports a
// finished file: zvpush ends once the push has ended instead of waiting its whole bound for one,
// and fails, saying why, though the push went well.
TEST(Zvpush, AFailedRecordingIsNotWaitedFor) {
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  FakeFfprobe fake("echo '{}'\n");
  fs::create_directories(peers.dir() + "/home");
  std::ofstream(peers.dir() + "/home/Documents") << "not a folder";
  zvtest::ChildProcess zvpush;
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", "2", "--size", "160x120", "--fps", "10", "--kbps", "200"}));
  auto status = zvpush.waitForExit(120s);
  ASSERT_TRUE(status) << zvpush.output();
  EXPECT_NE(zvpush.output().find("recording: (failed) KRStreamStateInfo -"), std::string::npos) << zvpush.output();
  EXPECT_NE(zvpush.output().find("zvpush: the recording asked for was not made: KRStreamStateInfo -"), std::string::npos)
      << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << zvpush.output();
  EXPECT_EQ(zvpush.output().find("gave up waiting"), std::string::npos) << zvpush.output();
}

// A data folder of another user (a shared one, for a user who cannot give a folder away) with
// links planted at the next five minutes' recording names (dangling) and at their ".part" (to
// the user's file): zvpush refuses at start, as zvlive does, naming the folder, and writes
// nothing there, nor anything through a link.
TEST(Zvpush, ADataFolderNotTheUsersAloneIsRefusedAtStartAndNothingIsWritten) {
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  const std::string home = peers.dir() + "/home", documents = home + "/Documents";
  const std::string victim = peers.dir() + "/victim", made = peers.dir() + "/made";
  fs::create_directories(documents);
  fs::create_directories(made);
  std::ofstream(victim) << "victim";
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t < now + 300; ++t) {
    std::tm lt{};
    localtime_r(&t, &lt);
    char name[64];
    std::strftime(name, sizeof name, "zolvi-%Y-%m-%d-%H-%M-%S.mp4", &lt);
    const std::string at = documents + "/" + name;
    ASSERT_EQ(::symlink((made + "/" + name).c_str(), at.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (at + ".part").c_str()), 0);
  }
  const bool given = ::geteuid() == 0;
  for (const std::string& folder : {home, documents}) {
    ASSERT_EQ(::chmod(folder.c_str(), given ? 0777 : 01777), 0);
    if (given) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
  }
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = names();
  zvtest::ChildProcess zvpush;
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", "2", "--size", "160x120", "--fps", "10", "--kbps", "200"}));
  auto status = zvpush.waitForExit(120s);
  ASSERT_TRUE(status) << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << zvpush.output();
  EXPECT_NE(zvpush.output().find("zvpush: the data folder cannot be used: the folder " + home +
                                 (given ? " belongs to another user (uid 65534)"
                                        : " can be written by other users (mode 1777)")),
            std::string::npos)
      << zvpush.output();
  EXPECT_EQ(names(), before);
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_TRUE(fs::is_empty(made));
}

// Two seconds into the push, by zvpush's own count of what it wrote.
void waitTwoSecondsIntoThePush(zvtest::ChildProcess& zvpush) {
  ASSERT_TRUE(zvpush.waitForLine("stream state: KRStreamStateConnected", 120s)) << zvpush.output();
  ASSERT_TRUE(zvpush.waitForLine("pushed ", 60s)) << zvpush.output();
  ASSERT_TRUE(zvpush.waitForLine("pushed ", 60s)) << zvpush.output();
}

// The frames of each stream ("video", "audio") that an MP4's index lists: a finished recording
// lists them all; one left as fragments lists none.
std::map<std::string, long> indexedFrames(const std::string& path) {
  auto r = zvtest::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,nb_frames", "-of",
                               "csv=p=0", path},
                              60);
  std::map<std::string, long> frames;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (const auto comma = line.find(','); comma != std::string::npos)
      frames[line.substr(0, comma)] = std::atol(line.c_str() + comma + 1);
  return frames;
}

// The MP4 files in a folder.
std::vector<std::string> mp4sIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".mp4") found.push_back(e.path().string());
  return found;
}

// The reader of zvpush's output stops once the push is live and never reads again (a small pipe
// nobody drains, or a terminal held as Ctrl+S holds it): the push still ends, at --seconds or at
// a quit signal, the recording is finished, the process exits 0, and the lines the reader could not
// take are counted on standard error. (Each line used to wait for the reader under a lock, holding
// the main thread's timers, the danmaku link and the engine's reports.)
struct StoppedReaderCase {
  const char* name;
  bool terminal;  // else a pipe
  int signal;     // 0: the end of --seconds
};
class ZvpushStoppedReader : public ::testing::TestWithParam<StoppedReaderCase> {};
TEST_P(ZvpushStoppedReader, AStoppedReaderHoldsNeitherThePushNorItsEndNorItsRecording) {
  const StoppedReaderCase& c = GetParam();
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  // zvpush's own probe is a stand-in; the recording is read by the real one afterwards.
  auto fake = std::make_unique<FakeFfprobe>("echo '{}'\n");
  zvtest::ChildProcess zvpush;
  int fds[2] = {-1, -1};
  if (c.terminal) {
    ASSERT_TRUE(zvpush.useTerminal());
  } else {
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    zvpush.outputFd = fds[1];
    zvpush.outputReader = fds[0];
  }
  const std::string errors = peers.dir() + "/stderr.log";
  zvpush.errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(zvpush.errorFd, 0);
  const bool started = peers.run(
      zvpush, {"--seconds", c.signal ? "600" : "4", "--size", "160x120", "--fps", "10", "--kbps", "200"});
  ::close(zvpush.errorFd);
  ASSERT_TRUE(started);
  if (c.signal) {
    ASSERT_NO_FATAL_FAILURE(waitTwoSecondsIntoThePush(zvpush));
  } else {
    ASSERT_TRUE(zvpush.waitForLine("stream state: KRStreamStateConnected", 120s)) << zvpush.output();
  }
  // The reader stops.
  if (c.terminal) {
    ASSERT_TRUE(zvpush.holdOutput(true));
  } else {
    // The pipe is filled up through a description of its own that does not wait (zvpush's must
    // stay as it is).
    const int filler =
        ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    // Halving: a line zvpush wrote after the reader's last read leaves less room than a page, and
    // a write that finds less room than it asks for fails whole.
    const std::string junk(4096, '.');
    for (size_t size = junk.size(); size > 0; size /= 2)
      while (::write(filler, junk.data(), size) > 0) {
      }
    ::close(filler);
    ::close(fds[1]);
  }
  if (c.signal) {
    ASSERT_TRUE(zvpush.signal(c.signal));
  }
  auto status = zvpush.waitForExit(90s, /*readMeanwhile=*/false);
  ASSERT_TRUE(status) << "still running with its reader stopped\n" << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zvpush.output() << readFile(errors);
  const auto recordings = mp4sIn(peers.dir() + "/home/Documents");
  ASSERT_EQ(recordings.size(), 1u) << zvpush.output();
  fake.reset();
  const auto frames = indexedFrames(recordings[0]);
  EXPECT_GT(frames.count("video") ? frames.at("video") : 0, 0) << "not finished: " << recordings[0];
  EXPECT_GT(frames.count("audio") ? frames.at("audio") : 0, 0) << "not finished: " << recordings[0];
  EXPECT_NE(readFile(errors).find(" line(s) of output dropped while its reader took none"), std::string::npos)
      << readFile(errors);
}
INSTANTIATE_TEST_SUITE_P(Zvpush, ZvpushStoppedReader,
                         ::testing::Values(StoppedReaderCase{"pipe_seconds", false, 0},
                                           StoppedReaderCase{"pipe_sigterm", false, SIGTERM},
                                           StoppedReaderCase{"terminal_sigint", true, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGTERM or SIGINT while live stops the push as the end of --seconds would: the recording is
// finished, the report written, and the run ends well (it used to die at once, status 143,
// leaving the recording as fragments and no report).
TEST(Zvpush, AQuitSignalStopsThePushFinishesTheRecordingAndReports) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ZvpushPeers peers;
    ASSERT_TRUE(peers.start());
    auto fake = std::make_unique<FakeFfprobe>("echo '{}'\n");
    zvtest::ChildProcess zvpush;
    ASSERT_TRUE(peers.run(zvpush, {"--seconds", "600", "--size", "160x120", "--fps", "10", "--kbps", "200"}));
    ASSERT_NO_FATAL_FAILURE(waitTwoSecondsIntoThePush(zvpush));
    ASSERT_TRUE(zvpush.signal(sig));
    auto status = zvpush.waitForExit(90s);
    ASSERT_TRUE(status) << zvpush.output();
    const std::string& out = zvpush.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
    EXPECT_NE(out.find("zvpush: signal " + std::to_string(sig) + ": stopping"), std::string::npos) << out;
    EXPECT_NE(out.find("== summary\nstopped by signal " + std::to_string(sig)), std::string::npos) << out;
    EXPECT_NE(out.find(" -> KRStreamStateDisconnected"), std::string::npos) << out;
    const auto at = out.find("recording: /");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string mp4 = out.substr(at + 11, out.find('\n', at) - at - 11);
    fake.reset();
    const auto frames = indexedFrames(mp4);
    EXPECT_GT(frames.count("video") ? frames.at("video") : 0, 0) << "not finished: " << mp4;
    EXPECT_GT(frames.count("audio") ? frames.at("audio") : 0, 0) << "not finished: " << mp4;
  }
}

// A quit signal while the API has not answered the sign-in (a listener that takes the connection
// and never answers; the request's own bound is a minute): the run ends at once, saying so, with
// its summary. (It used to wait 45 s and end through the overrun, status 1, without a summary.)
TEST(Zvpush, AQuitSignalDuringASignInNobodyAnswersEndsTheRunAtOnceWithItsSummary) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  zvtest::TempDir work{"zvpushsilent"};
  std::ofstream(work.path() + "/settings.json")
      << R"({"api": {"base_url": "http://127.0.0.1:)" << ntohs(address.sin_port) << R"(/"}})";
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    zvtest::ChildProcess zvpush;
    ASSERT_TRUE(zvpush.start({std::string(ZV_BINARY_DIR) + "/demo/zvpush/zvpush", "--settings",
                              work.path() + "/settings.json"},
                             {"ZVLIVE_HOME=" + work.path() + "/home", "ZVPUSH_USER=silent",
                              "ZVPUSH_PASSWORD_MD5=5a105e8b9d40e1329780d62ea2265d8a",
                              std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"}));
    ASSERT_TRUE(zvpush.waitForLine("signing in as silent", 60s)) << zvpush.output();
    ASSERT_TRUE(zvpush.signal(sig));
    // Far below the request's bound and the signal's own.
    auto status = zvpush.waitForExit(20s);
    ASSERT_TRUE(status) << "still waiting for the sign-in\n" << zvpush.output();
    const std::string& out = zvpush.output();
    const std::string number = std::to_string(sig);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << out;
    for (const std::string& line : {"zvpush: stopped by signal " + number + " before the push started",
                                    "== summary\nstopped by signal " + number + "\n",
                                    std::string("server received: (nothing: the push never connected)\n"),
                                    std::string("recording: (none)\n")})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("did not end in time"), std::string::npos) << out;
  }
  ::close(listener);
}

// The holes of one stream of a recording longer than `over` seconds, by the packets' times.
std::vector<double> holes(const std::string& path, const std::string& type, double over) {
  auto r = zvtest::runCommand({"ffprobe", "-v", "error", "-show_entries", "packet=codec_type,dts_time", "-of",
                               "csv=p=0", path},
                              60);
  std::vector<double> found;
  std::istringstream lines(r.out);
  double last = -1;
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || line.substr(0, comma) != type) continue;
    const double t = std::atof(line.c_str() + comma + 1);
    if (last >= 0 && t - last > over) found.push_back(t - last);
    last = t;
  }
  return found;
}

// The whole process stopped for 8 or 20 seconds while live (SIGSTOP, then SIGCONT), in a write or
// between two: the broadcast goes on, and the server's recording and the local one each have one
// hole of that length in the sound and one in the pictures; what the microphone held when the
// process stopped is not sent late, piecemeal.
class ZvpushStopped : public ::testing::TestWithParam<int> {};
TEST_P(ZvpushStopped, AProcessStoppedWhileLiveLeavesOneHoleOfTheStallInSoundAndPictures) {
  const double kStallSeconds = GetParam();
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  // zvpush's own probe is a stand-in; the recordings are read by the real one afterwards.
  auto fake = std::make_unique<FakeFfprobe>("echo '{}'\n");
  zvtest::ChildProcess zvpush;
  // Two seconds before the stop, and some six after it.
  const std::string seconds = std::to_string(GetParam() + 8);
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", seconds, "--size", "160x120", "--fps", "25", "--kbps", "200"}));
  ASSERT_NO_FATAL_FAILURE(waitTwoSecondsIntoThePush(zvpush));
  ASSERT_TRUE(zvpush.signal(SIGSTOP));
  std::this_thread::sleep_for(std::chrono::duration<double>(kStallSeconds));  // the stall itself
  ASSERT_TRUE(zvpush.signal(SIGCONT));
  auto status = zvpush.waitForExit(120s);
  ASSERT_TRUE(status) << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zvpush.output();
  EXPECT_EQ(zvpush.output().find("KRStreamStateError"), std::string::npos) << zvpush.output();
  const auto at = zvpush.output().find("recording: /");
  ASSERT_NE(at, std::string::npos) << zvpush.output();
  const std::string mp4 = zvpush.output().substr(at + 11, zvpush.output().find('\n', at) - at - 11);
  fake.reset();
  const std::string flv = peers.recordedPush();
  ASSERT_FALSE(flv.empty());
  for (const std::string& path : {flv, mp4}) {
    for (const std::string type : {"audio", "video"}) {
      SCOPED_TRACE(path + " " + type);
      const auto found = holes(path, type, 1.0);
      ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found) << " holes over 1 s; over 0.3 s: "
                                  << ::testing::PrintToString(holes(path, type, 0.3)) << "\n" << zvpush.output();
      EXPECT_GT(found[0], kStallSeconds - 1.0);
      EXPECT_LT(found[0], kStallSeconds + 3.0);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Zvpush, ZvpushStopped, ::testing::Values(8, 20));

// A recording that the disk cannot hold (a file-size limit on zvpush, whose signal is ignored,
// so the writes fail as on a full disk) is never reported finished: the run fails, saying so, and
// names the unfinished file it leaves in the documents folder.
TEST(Zvpush, ARecordingTheDiskCannotHoldFailsTheRunAndIsNeverReportedFinished) {
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  FakeFfprobe fake("echo '{}'\n");
  zvtest::ChildProcess zvpush;
  // 160 blocks of 512 bytes: the header and a second or two of the recording.
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", "6", "--size", "320x240", "--fps", "25", "--kbps", "400"}, {},
                        "trap '' XFSZ; ulimit -f 160 && exec"));
  auto status = zvpush.waitForExit(120s);
  ASSERT_TRUE(status) << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << zvpush.output();
  EXPECT_EQ(zvpush.output().find("KRStreamStateInfo 123"), std::string::npos) << zvpush.output();
  EXPECT_NE(zvpush.output().find("recording: (failed) KRStreamStateInfo -"), std::string::npos) << zvpush.output();
  const auto left = mp4sIn(peers.dir() + "/home/Documents");
  ASSERT_EQ(left.size(), 1u) << zvpush.output();
  EXPECT_NE(zvpush.output().find("recording: (unfinished) " + left[0] + "\n"), std::string::npos) << zvpush.output();
}

#ifdef ZV_FAILING_X264_DIR
// x264 failing from picture 101 on (the failing stand-in first on the library path): the run
// fails, naming the video encoder in zvpush's own words, and no recording is reported finished.
TEST(Zvpush, AnEncoderThatFailsMidBroadcastFailsTheRunByItsName) {
  ZvpushPeers peers;
  ASSERT_TRUE(peers.start());
  FakeFfprobe fake("echo '{}'\n");
  zvtest::ChildProcess zvpush;
  ASSERT_TRUE(peers.run(zvpush, {"--seconds", "30", "--size", "160x120", "--fps", "25", "--kbps", "200"},
                        {"LD_LIBRARY_PATH=" ZV_FAILING_X264_DIR, "ZV_X264_FAIL_FROM=101"}));
  auto status = zvpush.waitForExit(120s);
  ASSERT_TRUE(status) << zvpush.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << zvpush.output();
  EXPECT_NE(zvpush.output().find("zvpush: the broadcast failed: the video encoder"), std::string::npos)
      << zvpush.output();
  EXPECT_NE(zvpush.output().find("stream state: KRStreamStateError"), std::string::npos) << zvpush.output();
  EXPECT_EQ(zvpush.output().find("KRStreamStateInfo 123"), std::string::npos) << zvpush.output();
  EXPECT_EQ(zvpush.output().find("gave up waiting"), std::string::npos) << zvpush.output();
}
#endif

// A media library that cannot be used (a broken x264 first on the library path: a file that is
// no library, or a library without the encoder's functions) refuses the push at once, named by
// zvpush itself, before anything signs in; the program is not ended from inside its loader.
TEST(Zvpush, ABrokenMediaLibraryRefusesThePushByItsOwnName) {
  struct Case {
    const char* name;
    std::string stub;  // the library copied in, or empty for a file that is no library
  } cases[] = {
      {"not a library", ""},
#ifdef ZV_BROKEN_X264
      {"a library without the encoder's functions", ZV_BROKEN_X264},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempDir libs{"zvpushlibs"};
    const fs::path x264 = fs::path(libs.path()) / ("libx264.so." + std::to_string(X264_BUILD));
    if (c.stub.empty())
      std::ofstream(x264) << "not a library";
    else
      fs::copy_file(c.stub, x264);
    zvtest::TempDir work{"zvpushwork"};
    std::ofstream(work.path() + "/settings.json") << R"({"api": {"base_url": "http://127.0.0.1:9/"}})";
    const char* asan = std::getenv("ASAN_OPTIONS");
    zvtest::ChildProcess zvpush;
    ASSERT_TRUE(zvpush.start({std::string(ZV_BINARY_DIR) + "/demo/zvpush/zvpush", "--settings",
                              work.path() + "/settings.json"},
                             {"ZVLIVE_HOME=" + work.path() + "/home", "LD_LIBRARY_PATH=" + libs.path(),
                              std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"}));
    auto status = zvpush.waitForExit(60s);
    ASSERT_TRUE(status) << zvpush.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << zvpush.output();
    EXPECT_NE(zvpush.output().find("zvpush: no push: the media library "), std::string::npos) << zvpush.output();
    EXPECT_NE(zvpush.output().find(" cannot be used: "), std::string::npos) << zvpush.output();
    EXPECT_EQ(zvpush.output().find("zvlive:"), std::string::npos) << zvpush.output();
    EXPECT_EQ(zvpush.output().find("login"), std::string::npos) << zvpush.output();
  }
}

}  // namespace
