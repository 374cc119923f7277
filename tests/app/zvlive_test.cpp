#include <cairo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
#include "tests/app/zvlive_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ZvliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zv_app_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zvsim::ApiSimulatorOptions options = zvsim::ApiSimulatorOptions::fromSettings();
    options.port = 0;
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    std::string error;
    ASSERT_TRUE(sim_->start(&error)) << error;
    settings_ = (dir_ / "settings.json").string();
    std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}}}.dump();
  }
  void TearDown() override {
    sim_->stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  bool start(zvtest::ChildProcess& child, std::vector<std::string> args) {
    args.insert(args.begin(), {ZVLIVE_EXE, "--settings", settings_, "--snapshot", (dir_ / "snap").string()});
    std::vector<std::string> env = zvtest::sanitizerEnv();
    env.push_back("ZVLIVE_HOME=" + (dir_ / "home").string());
    env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
    return child.start(args, env);
  }

  // A first launch (with the intro) for `runFor` seconds, whose first load of a media library, or
  // of the library whose name holds `slowed`, takes two seconds more (see the preload).
  bool startFirstLaunchWithASlowLoad(zvtest::ChildProcess& child, const char* runFor, const std::string& slowed) {
    fs::remove_all(dir_ / "home");
    std::vector<std::string> env = zvtest::sanitizerEnv();
    env[0] += ":verify_asan_link_order=0";  // the preloaded library comes before the sanitizer's
    env.push_back("ZVLIVE_HOME=" + (dir_ / "home").string());
    env.push_back("LD_PRELOAD=" ZV_SLOW_MEDIA_LOAD);
    env.push_back("ZV_SLOW_LOAD_OF=" + slowed);
    return child.start({ZVLIVE_EXE, "--settings", settings_, "--run-for", runFor}, env);
  }

  // A road that freezes the main thread once the intro is shown, with the time the quit waits for
  // the main thread's answer: the road's path.
  std::string freezingRoad(int quitTimeoutSeconds) {
    std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                               {"app", {{"quit_timeout_seconds", quitTimeoutSeconds}}}}
                                    .dump();
    std::ofstream(dir_ / "freeze.json")
        << R"({"steps": [{"wait_screen": "ZVIntroVideoViewController", "within": 60}, {"freeze": 600}]})";
    return (dir_ / "freeze.json").string();
  }

  // Exited 0 with no sanitizer's report, also none after the exit line.
  static void expectCleanExit(const std::optional<int>& status, const std::string& output) {
    ASSERT_TRUE(status) << output;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output;
    auto report = zvtest::sanitizerReport(output);
    EXPECT_FALSE(report) << *report << "\n" << output;
  }

  // The share of the pixels above the bottom third of a PNG that are not black (the intro's
  // button sits below them); -1 when it cannot be read.
  static double litShare(const fs::path& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    double share = -1;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(png);
      const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png) * 2 / 3;
      const int stride = cairo_image_surface_get_stride(png);
      const unsigned char* data = cairo_image_surface_get_data(png);
      long lit = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const unsigned char* px = data + y * stride + x * 4;
          lit += px[0] > 16 || px[1] > 16 || px[2] > 16;
        }
      share = w * h > 0 ? static_cast<double>(lit) / (w * h) : 0;
    }
    cairo_surface_destroy(png);
    return share;
  }

  static bool isPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    return in && std::string(magic, 8) == "\x89PNG\r\n\x1a\n" && fs::file_size(path) > 1000;
  }

  fs::path dir_;
  std::string settings_;
  std::vector<std::string> extraEnv_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
};

TEST_F(ZvliveTest, RunsAgainstTheSimulatorAndWritesTheKeyWindow) {
  {
    zvtest::ChildProcess child;
    ASSERT_TRUE(start(child, {"--run-for", "2"}));
    expectCleanExit(child.waitForExit(60s), child.output());
    // With its resident memory as it was shown (the bench reads it there).
    EXPECT_NE(child.output().find("first screen shown: ZVIntroVideoViewController (resident "), std::string::npos)
        << child.output();
    EXPECT_TRUE(isPng(dir_ / "snap" / "zvlive-key-window.png"));
  }
  EXPECT_EQ(sim_->requestsFor("api/ios_app/check_update").size(), 1u);
  EXPECT_EQ(sim_->requestsFor("getExpRule").size(), 1u);
  EXPECT_EQ(sim_->requestsFor("gethonorimg").size(), 1u);
  for (const auto& r : sim_->requests()) EXPECT_TRUE(r.accepted) << r.path << ": " << r.refusal;

  // The second start of the same version goes straight to the login screen.
  fs::remove_all(dir_ / "snap");
  zvtest::ChildProcess again;
  ASSERT_TRUE(start(again, {"--run-for", "1"}));
  expectCleanExit(again.waitForExit(60s), again.output());
  EXPECT_NE(again.output().find("first screen shown: zvLoginViewController"), std::string::npos) << again.output();
  EXPECT_TRUE(isPng(dir_ / "snap" / "zvlive-key-window.png"));
}

// Every library the program loads at a first use is loaded before the first screen is shown:
// the web engine, the media, device and GL libraries, the window's library and the HTTP library
// with its TLS stack. No load then runs beside the main thread later (a load holds the loader's
// lock, which a thread start or a library's first thread-local access on it would wait for). The
// loader says what it loads on the same stream as the announcement, in the order it happens.
TEST_F(ZvliveTest, EveryLibraryLoadedAtAFirstUseIsLoadedBeforeTheFirstScreen) {
  extraEnv_.push_back("LD_DEBUG=files");
  zvtest::ChildProcess child;
  ASSERT_TRUE(start(child, {}));
  ASSERT_TRUE(child.waitForLine("first screen shown", 60s)) << child.output();
  const std::string before = child.output().substr(0, child.output().find("first screen shown"));
  ASSERT_NE(before.find("file=libcairo"), std::string::npos) << before;  // the loader's own lines
  std::string missing;
  for (const char* library : {"libWPEWebKit", "libavcodec", "libavformat", "libx264", "libyuv", "libasound",
                              "libv4l2", "libEGL", "libGLESv2", "libSDL2", "libcurl"})
    if (before.find(library) == std::string::npos) missing += std::string(library) + " ";
  EXPECT_EQ(missing, "");
  ASSERT_TRUE(child.signal(SIGTERM));
  expectCleanExit(child.waitForExit(30s), child.output());
}

TEST_F(ZvliveTest, StopsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(dir_ / "snap");
    zvtest::ChildProcess child;
    ASSERT_TRUE(start(child, {}));
    ASSERT_TRUE(child.waitForLine("first screen shown", 60s)) << child.output();
    ASSERT_TRUE(child.signal(sig));
    expectCleanExit(child.waitForExit(30s), child.output());
    EXPECT_NE(child.output().find("stopped by signal " + std::to_string(sig)), std::string::npos) << child.output();
    EXPECT_TRUE(isPng(dir_ / "snap" / "zvlive-key-window.png"));
  }
}

TEST_F(ZvliveTest, SignsInThroughTheLoginScreenTypedStoredAndOutside) {
  sim_->addUser("typist", "5a105e8b9d40e1329780d62ea2265d8a", false);  // "test1"
  std::ofstream(settings_) << platform::Json{
      {"api", {{"base_url", sim_->baseURL()}}},
      {"services", {{"installed_apps", {"qq"}}, {"login", {{"qq", {{"code", 200}, {"access_token", "qq-zvlive-token"}}}}}}}}
                                  .dump();
  // Runs zvlive until the login screen has routed the signed-in user, then stops it.
  auto run = [&](const std::vector<std::string>& args, const std::string& home, const char* expect,
                 std::string* output = nullptr) {
    zvtest::ChildProcess child;
    std::vector<std::string> argv = {ZVLIVE_EXE, "--settings", settings_};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(child.start(argv, {"ZVLIVE_HOME=" + (dir_ / home).string(), "ASAN_OPTIONS=detect_leaks=0",
                                   "ZVLIVE_PASSWORD=test1"}));
    if (expect) {
      EXPECT_TRUE(child.waitForLine(expect, 60s)) << child.output();
    } else {
      ASSERT_TRUE(child.waitForLine("first screen shown", 60s)) << child.output();
    }
    ASSERT_TRUE(child.signal(SIGTERM));
    auto status = child.waitForExit(30s);
    ASSERT_TRUE(status) << child.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
    if (output) *output = child.output();
  };
  run({}, "typed", nullptr);  // the first start of a version shows the intro
  run({"--sign-in", "typist"}, "typed", "[login] signed in: to the person centre");
  auto logins = sim_->requestsFor("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].param("username"), "typist");
  EXPECT_EQ(logins[0].param("password"), "5a105e8b9d40e1329780d62ea2265d8a");
  // The next start signs in by itself with the stored name and digest.
  std::string output;
  run({}, "typed", "[login] signed in: to the person centre", &output);
  EXPECT_NE(output.find("[login] signing in typist (stored)"), std::string::npos) << output;
  logins = sim_->requestsFor("login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1].param("password"), "5a105e8b9d40e1329780d62ea2265d8a");

  run({}, "outside", nullptr);
  run({"--sign-in-with", "qq"}, "outside", "[login] signed in: new user");
  auto outside = sim_->requestsFor("oauthlogin/qq");
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside[0].param("access_token"), "qq-zvlive-token");
  for (const auto& r : sim_->requests()) EXPECT_TRUE(r.accepted) << r.path << ": " << r.refusal;
}

TEST_F(ZvliveTest, WindowedRunStopsCleanlyOnSigterm) {
  zvtest::ChildProcess child;
  extraEnv_.push_back("SDL_VIDEODRIVER=dummy");
  ASSERT_TRUE(start(child, {"--window", "--window-scale", "1"}));
  auto line = child.waitForLine("zvlive: window ", 60s);
  ASSERT_TRUE(line) << child.output();
  ASSERT_TRUE(child.waitForLine("first screen shown", 60s)) << child.output();
  ASSERT_TRUE(child.signal(SIGTERM));
  auto status = child.waitForExit(30s);
  ASSERT_TRUE(status) << child.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
  EXPECT_NE(child.output().find("stopped by signal " + std::to_string(SIGTERM)), std::string::npos) << child.output();
  // The device screen of the default settings, in points at scale 1.
  EXPECT_NE(line->find("window 375x667 pixels at scale 1"), std::string::npos) << *line;
}

TEST_F(ZvliveTest, RefusesBadCommandLines) {
  std::ofstream(dir_ / "broken.json") << "{ not json";
  const std::vector<std::vector<std::string>> cases = {
      {ZVLIVE_EXE, "--run-for", "soon"},
      {ZVLIVE_EXE, "--run-for", "-1"},
      {ZVLIVE_EXE, "--snapshot"},
      {ZVLIVE_EXE, "--fly"},
      {ZVLIVE_EXE, "--sign-in"},
      {ZVLIVE_EXE, "--sign-in-with", "myspace"},
      {ZVLIVE_EXE, "--window-scale", "2"},
      {ZVLIVE_EXE, "--window", "--window-scale", "0"},
      {ZVLIVE_EXE, "--window", "--window-scale", "big"},
      {ZVLIVE_EXE, "--settings", (dir_ / "broken.json").string()},
      {ZVLIVE_EXE, "--settings", (dir_ / "missing.json").string()},
      {ZVLIVE_EXE, "--drive"},
      {ZVLIVE_EXE, "--drive", (dir_ / "broken.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "no-steps.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "unset-variable.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "misplaced-scope.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "endless-pause.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "negative-pause.json").string()},
      {ZVLIVE_EXE, "--drive", (dir_ / "endless-freeze.json").string()},
  };
  std::ofstream(dir_ / "endless-pause.json") << R"({"steps": [{"pause": 1e300}]})";
  std::ofstream(dir_ / "negative-pause.json") << R"({"steps": [{"pause": -1}]})";
  std::ofstream(dir_ / "endless-freeze.json") << R"({"steps": [{"freeze": 1e300}]})";
  std::ofstream(dir_ / "misplaced-scope.json") << R"({"steps": [{"tap": "开始直播", "in": "chatView"}]})";
  std::ofstream(dir_ / "no-steps.json") << R"({"steps": []})";
  std::ofstream(dir_ / "unset-variable.json") << R"({"steps": [{"type": "${ZV_ROAD_NOT_SET}", "into": "a"}]})";
  for (const auto& args : cases) {
    zvtest::ChildProcess child;
    ASSERT_TRUE(child.start(args, {"ZVLIVE_HOME=" + (dir_ / "home").string(), "ASAN_OPTIONS=detect_leaks=0"}));
    auto status = child.waitForExit(30s);
    ASSERT_TRUE(status) << args.back();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << args.back() << "\n" << child.output();
    EXPECT_NE(child.output().find("zvlive: "), std::string::npos);
  }
}

TEST_F(ZvliveTest, DrivesARoadThroughTheScreensAndStopsAtAStepNotMet) {
  sim_->addUser("roadie", "5a105e8b9d40e1329780d62ea2265d8a", false);  // "test1"
  extraEnv_ = {"ROAD_USER=roadie", "ROAD_PASSWORD=test1"};
  {
    zvtest::ChildProcess child;
    ASSERT_TRUE(start(child, {"--drive", std::string(ZV_SOURCE_DIR) + "/tests/app/data/road-sign-in.json"}));
    auto status = child.waitForExit(150s);
    ASSERT_TRUE(status) << child.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
    const std::string out = child.output();
    for (const char* line : {"step 1: wait for screen ZVIntroVideoViewController (first launch of this version) "
                             "[front screen ZVIntroVideoViewController]",
                             "step 2: tap \"进入直播伴侣\"", "step 3: wait for screen zvLoginViewController",
                             "step 4: type 6 bytes into accountTF", "step 5: type 5 bytes into passwordTF",
                             "step 6: tap loginBtn",
                             "step 7: wait for screen ZVPersonCenterViewController (signed in) "
                             "[front screen ZVPersonCenterViewController]",
                             "road: all 7 steps done"})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("test1"), std::string::npos) << "a typed password was printed";
    for (int i = 1; i <= 7; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "road-%02d.png", i);
      EXPECT_TRUE(isPng(dir_ / "snap" / name)) << name;
    }
    // The intro's picture waits for its movie's first picture, not a black screen with a button
    // (unless the step's line says the movie was still loading at the settling bound).
    if (out.find("(still moving: its movie is loading)") == std::string::npos) {
      EXPECT_GT(litShare(dir_ / "snap" / "road-01.png"), 0.05) << out;
    }
    auto logins = sim_->requestsFor("login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].param("username"), "roadie");
  }
  // A step that cannot be met ends the road with status 1 and the texts on screen.
  std::ofstream(dir_ / "lost.json") << R"({"steps": [{"wait_text": "一段不存在的文字", "within": 1}]})";
  zvtest::ChildProcess child;
  ASSERT_TRUE(start(child, {"--drive", (dir_ / "lost.json").string()}));
  auto status = child.waitForExit(60s);
  ASSERT_TRUE(status) << child.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << child.output();
  EXPECT_NE(child.output().find("step 1: wait for text \"一段不存在的文字\": not met within 1 s"), std::string::npos)
      << child.output();
  EXPECT_NE(child.output().find("visible texts:"), std::string::npos) << child.output();
}

// A quit while the intro's movie is being opened (its media libraries loading on a worker, the
// first load slowed here) waits for that work: library constructors never run while main
// returns. At several moments of the first launch.
TEST_F(ZvliveTest, AQuitWhileTheIntroMovieOpensWaitsForItsLibrariesToLoad) {
  int met = 0;
  for (const char* runFor : {"0.05", "0.3", "1"}) {
    SCOPED_TRACE(runFor);
    zvtest::ChildProcess child;
    ASSERT_TRUE(startFirstLaunchWithASlowLoad(child, runFor, ""));
    expectCleanExit(child.waitForExit(60s), child.output());
    const std::string& out = child.output();
    const size_t started = out.find("slow media load: started");
    if (started == std::string::npos) continue;
    ++met;
    const size_t ended = out.find("slow media load: ended"), exited = out.find("zvlive: exit 0");
    EXPECT_TRUE(ended != std::string::npos && ended < exited) << out;
  }
  EXPECT_GT(met, 0) << "no quit met the intro's open";
}

// Standard error a full pipe nobody reads and the main thread frozen: a signal still ends the
// process from the signal thread within its bound, as its lines take no lock and do not wait for
// the reader, and the log drops what it cannot write.
TEST_F(ZvliveTest, ASignalEndsTheProcessWhileStandardErrorIsAFullPipe) {
  const std::string road = freezingRoad(2);
  const auto [errRead, errWrite] = zvtest::fullPipe();
  ASSERT_GE(errWrite, 0);
  zvtest::ChildProcess child;
  child.errorFd = errWrite;
  const bool started = start(child, {"--drive", road});
  ::close(errWrite);
  ASSERT_TRUE(started);
  EXPECT_TRUE(child.waitForLine("freezes the main thread", 60s)) << child.output();
  ASSERT_TRUE(child.signal(SIGTERM));
  auto status = child.waitForExit(30s);
  ::close(errRead);
  ASSERT_TRUE(status) << "still running after the signal\n" << child.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << child.output();
  EXPECT_NE(child.output().find("the main thread did not answer signal 15 within 2 s"), std::string::npos)
      << child.output();
  EXPECT_NE(child.output().find("zvlive: exit 1"), std::string::npos) << child.output();
}

// The main thread frozen, the end on the signal thread still stores the secure items saved: here
// the device identifier the launch made, whose writes failed while the file's place was taken.
// The test holds the store's lock over the signal and frees the place once the end has begun, so
// that only a write the end asks for can store it.
TEST_F(ZvliveTest, AnEndWithoutTheMainThreadStoresTheSecureItemsSaved) {
  const std::string road = freezingRoad(2);
  const fs::path secure = dir_ / "home.secure", items = secure / "items.json";
  fs::create_directories(items / "taken");
  fs::permissions(secure, fs::perms::owner_all);
  zvtest::ChildProcess child;
  ASSERT_TRUE(start(child, {"--drive", road}));
  ASSERT_TRUE(child.waitForLine("freezes the main thread", 60s)) << child.output();
  const int lock = ::open((items.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // Its writer holds it for a moment at a time (each of its writes fails at once).
  const auto bound = std::chrono::steady_clock::now() + 10s;
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < bound) ::usleep(1000);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(child.signal(SIGTERM));
  const bool ending = child.waitForLine("the main thread did not answer signal 15", 30s).has_value();
  fs::remove_all(items);
  ::close(lock);
  ASSERT_TRUE(ending) << child.output();
  auto status = child.waitForExit(30s);
  ASSERT_TRUE(status) << child.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << child.output();
  EXPECT_EQ(child.output().find("the last secure items are not stored yet"), std::string::npos) << child.output();
  std::ifstream in(items);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("\"UUIDKEY\""), std::string::npos) << stored << "\n" << child.output();
}

// The HTTP library's load (slowed here) runs before the first screen with every other library:
// a quit at several moments of the first launch, with quit_recordings_wait_seconds 0, meets no
// load under way and ends cleanly, the statics never destroyed under a load.
TEST_F(ZvliveTest, AQuitDuringTheFirstLaunchMeetsNoLibraryLoad) {
  std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                             {"app", {{"quit_recordings_wait_seconds", 0}}}}
                                  .dump();
  for (const char* runFor : {"0.2", "0.6", "1.2"}) {
    SCOPED_TRACE(runFor);
    zvtest::ChildProcess child;
    ASSERT_TRUE(startFirstLaunchWithASlowLoad(child, runFor, "libcurl"));
    expectCleanExit(child.waitForExit(60s), child.output());
    const std::string& out = child.output();
    EXPECT_NE(out.find("zvlive: exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("the process's statics go while the load is under way"), std::string::npos) << out;
    EXPECT_NE(out.find("slow media load: started"), std::string::npos) << out;
    const size_t shown = out.find("first screen shown");
    EXPECT_LT(out.find("slow media load: started"), shown) << out;
    EXPECT_EQ(out.find("a library is still being loaded"), std::string::npos) << out;
  }
}

// Standard output that nobody reads from the start: a pipe left full, or a terminal whose output
// is held (Ctrl+S). No line the program prints (the first screen, the text's timing, the sign-in,
// the snapshot, the exit) holds its main thread: --run-for still ends the run by itself, cleanly.
// (Each line used to wait for the reader on the main thread, for good.)
TEST_F(ZvliveTest, AFullStandardOutputHoldsNoLineAndRunForStillEndsTheRun) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a held terminal" : "a full pipe");
    fs::remove_all(dir_ / "snap");
    zvtest::ChildProcess child;
    int outWrite = -1;
    if (terminal) {
      ASSERT_TRUE(child.useTerminal());
      ASSERT_TRUE(child.holdOutput(true));
    } else {
      const auto [outRead, write] = zvtest::fullPipe();
      ASSERT_GE(write, 0);
      child.outputFd = outWrite = write;
      child.outputReader = outRead;
    }
    const fs::path errors = dir_ / "stderr.log";
    child.errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(child.errorFd, 0);
    const bool started = start(child, {"--run-for", "3", "--sign-in", "nobody"});
    ::close(child.errorFd);
    if (outWrite >= 0) ::close(outWrite);
    ASSERT_TRUE(started);
    auto status = child.waitForExit(120s, /*readMeanwhile=*/false);
    child.holdOutput(false);
    std::ifstream log(errors);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(status) << "still running: a line waits for standard output's reader\n" << logged;
    expectCleanExit(status, logged);
    EXPECT_TRUE(isPng(dir_ / "snap" / "zvlive-key-window.png"));
  }
}

// Started with the hang-up ignored (nohup), or SIGINT and SIGQUIT ignored (a background job of a
// script): those stay ignored, neither blocked nor read by the signal thread, so they end
// nothing; SIGTERM still takes the usual way out.
TEST_F(ZvliveTest, ASignalThatCameIgnoredStaysIgnoredAndSigtermStillQuits) {
  struct Case {
    std::vector<std::string> launcher;
    std::vector<int> ignored;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/nohup"}, {SIGHUP}},
      {{"/bin/sh", "-c", "trap '' INT QUIT; exec \"$0\" \"$@\""}, {SIGINT, SIGQUIT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher[0]);
    fs::remove_all(dir_ / "snap");
    std::vector<std::string> args = c.launcher;
    for (const std::string& a : {std::string(ZVLIVE_EXE), std::string("--settings"), settings_})
      args.push_back(a);
    std::vector<std::string> env = zvtest::sanitizerEnv();
    env.push_back("ZVLIVE_HOME=" + (dir_ / "home").string());
    zvtest::ChildProcess child;
    ASSERT_TRUE(child.start(args, env));
    ASSERT_TRUE(child.waitForLine("first screen shown", 60s)) << child.output();
    // What the kernel says of the process (a signal sent to it is queued, not dropped, while its
    // main thread blocks it; some library threads block every signal of their own accord).
    std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
    unsigned long long ignoredMask = 0, blockedMask = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigIgn:", 0) == 0) ignoredMask = std::stoull(line.substr(7), nullptr, 16);
      if (line.rfind("SigBlk:", 0) == 0) blockedMask = std::stoull(line.substr(7), nullptr, 16);
    }
    for (int sig : c.ignored) {
      EXPECT_TRUE(ignoredMask & (1ull << (sig - 1))) << "signal " << sig;
      EXPECT_FALSE(blockedMask & (1ull << (sig - 1))) << "signal " << sig;
    }
    for (int sig : c.ignored) ASSERT_TRUE(child.signal(sig));
    EXPECT_FALSE(child.waitForLine("zvlive: exit", 2s)) << child.output();
    ASSERT_TRUE(child.signal(SIGTERM));
    expectCleanExit(child.waitForExit(30s), child.output());
    EXPECT_NE(child.output().find("stopped by signal 15"), std::string::npos) << child.output();
  }
}

// A main thread that does not answer and a terminal whose output is held (Ctrl+S): the first
// signal's end waits its bound, but a second signal ends the process within two seconds, its
// lines not waiting for the terminal.
TEST_F(ZvliveTest, ASecondSignalEndsAProcessWhoseMainThreadDoesNotAnswer) {
  const std::string road = freezingRoad(60);
  zvtest::ChildProcess child;
  ASSERT_TRUE(child.useTerminal());
  ASSERT_TRUE(start(child, {"--drive", road}));
  ASSERT_TRUE(child.waitForLine("freezes the main thread", 60s)) << child.output();
  ASSERT_TRUE(child.holdOutput(true));
  ASSERT_TRUE(child.signal(SIGTERM));
  // The second signal comes once the first was taken (else the two would be one).
  const std::string status = "/proc/" + std::to_string(child.pid()) + "/status";
  auto pending = [&] {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ShdPnd:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) != 0;
    return false;
  };
  const auto bound = std::chrono::steady_clock::now() + 30s;
  while (pending() && std::chrono::steady_clock::now() < bound) ::usleep(1000);
  ASSERT_FALSE(pending());
  const auto insisted = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.signal(SIGTERM));
  auto exited = child.waitForExit(30s);
  const auto took = child.exitedAt() - insisted;
  child.holdOutput(false);
  ASSERT_TRUE(exited) << child.output();
  EXPECT_TRUE(WIFEXITED(*exited)) << child.output();
  // Unheeded, the end would come at the quit's bound (60 s here). Its own waits are bounded under a
  // second by its alarm; a loaded machine's teardown of a sanitizer's process adds to that, so the
  // bound is the one that tells the two ends apart, not the end's own length.
  EXPECT_LT(took, 20s) << std::chrono::duration<double>(took).count() << " s\n" << child.output();
}

TEST_F(ZvliveTest, SignsAStreamerWithARoomInToTheHomeScreen) {
  sim_->addUser("homie", "5a105e8b9d40e1329780d62ea2265d8a", true);  // "test1"
  const std::string room = sim_->room("homie")["room_id"].get<std::string>();
  extraEnv_ = {"ROAD_USER=homie", "ROAD_PASSWORD=test1"};
  std::ofstream(dir_ / "home.json") << R"({"steps": [
    {"wait_screen": "ZVIntroVideoViewController", "within": 30}, {"tap": "进入直播伴侣"},
    {"wait_screen": "zvLoginViewController", "within": 30},
    {"type": "${ROAD_USER}", "into": "accountTF"}, {"type": "${ROAD_PASSWORD}", "into": "passwordTF"},
    {"tap_id": "loginBtn"}, {"wait_screen": "zvSetViewController", "within": 30},
    {"wait_text": "房间号: )" + room + R"(", "within": 30}]})";
  zvtest::ChildProcess child;
  ASSERT_TRUE(start(child, {"--drive", (dir_ / "home.json").string()}));
  auto status = child.waitForExit(150s);
  ASSERT_TRUE(status) << child.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
  EXPECT_NE(child.output().find("road: all 8 steps done"), std::string::npos) << child.output();
  EXPECT_EQ(sim_->requestsFor("my_room").size(), 1u);
}

}  // namespace
