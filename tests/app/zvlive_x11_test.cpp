// zvlive --window on a virtual X server, driven with real X events (xdotool) and seen through
// the server's own screenshot. Skipped where the X tools are not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
#include "tests/app/virtual_x.h"
#include "tests/app/x11_close.h"
#include "tests/app/zvlive_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ZvliveX11, ClickedTypedIntoAndClosedUnderAVirtualServer) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";

  const fs::path dir = fs::temp_directory_path() / ("zv_x11_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  zvsim::ApiSimulatorOptions simOptions = zvsim::ApiSimulatorOptions::fromSettings();
  simOptions.port = 0;
  zvsim::ApiSimulator sim(simOptions);
  std::string error;
  ASSERT_TRUE(sim.start(&error)) << error;
  const std::string settings = (dir / "settings.json").string();
  std::ofstream(settings) << platform::Json{{"api", {{"base_url", sim.baseURL()}}}}.dump();

  // The server picks a free display and writes its number.
  zvtest::VirtualX x;
  ASSERT_TRUE(x.start());
  const std::string display = x.display();
  const std::vector<std::string> env = {"DISPLAY=" + display, "ZVLIVE_HOME=" + (dir / "home").string(),
                                        "ASAN_OPTIONS=detect_leaks=0"};
  auto run = [&x](const std::vector<std::string>& argv, const std::vector<std::string>& = {}) { return x.run(argv); };

  zvtest::ChildProcess app;
  ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings, "--snapshot", (dir / "snap").string(), "--window",
                         "--window-scale", "1"},
                        env));
  ASSERT_TRUE(app.waitForLine("first screen shown: ZVIntroVideoViewController", 60s)) << app.output();
  auto found = x.findWindow();
  ASSERT_TRUE(found) << app.output();
  const std::string window = *found;
  // The title a window manager shows is the application's name.
  auto title = run({"/usr/bin/xdotool", "getwindowname", window}, env);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->substr(0, title->find('\n')), "岚舟直播伴侣");

  // Clicks reach the window only once it is mapped and presenting: wait (bounded) until the
  // server shows the intro drawn, not a plain ground.
  const fs::path shot = dir / "x-server.xwd";
  auto waitDrawn = [&] {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (true) {
      if (!run({"/usr/bin/xwd", "-silent", "-id", window, "-out", shot.string()}, env)) return false;
      if (zvtest::VirtualX::hasDrawing(shot)) return true;
      if (std::chrono::steady_clock::now() >= giveUp) return false;
    }
  };
  ASSERT_TRUE(waitDrawn()) << "the window stayed blank";

  // The first start's entry button sits centred near the bottom of the 375 x 667 screen.
  ASSERT_TRUE(run({"/usr/bin/xdotool", "mousemove", "--window", window, "187", "579", "click", "1"}, env));
  ASSERT_TRUE(run({"/usr/bin/xdotool", "type", "--window", window, "zhubo"}, env));
  ASSERT_TRUE(run({"/usr/bin/xdotool", "key", "--window", window, "BackSpace", "Return", "Escape"}, env));

  // The next screen comes in with a transition: wait (bounded) until the server shows
  // something drawn rather than a plain ground.
  ASSERT_TRUE(waitDrawn()) << "the window stayed blank";
  const fs::path png = fs::path(ZV_BINARY_DIR) / "snapshots" / "zvlive-x-server.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(run({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", shot.string(), "-pix_fmt", "rgb24",
                   png.string()},
                  {}));
  EXPECT_GT(fs::file_size(png), 1000u);

  ASSERT_TRUE(zvtest::sendWindowClose(display, std::stoul(window)));
  auto status = app.waitForExit(30s);
  ASSERT_TRUE(status) << app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
  // The click went through hit testing to the entry button: the intro is gone.
  auto snapshotLine = app.output().find("zvlive: snapshot ");
  ASSERT_NE(snapshotLine, std::string::npos) << app.output();
  EXPECT_EQ(app.output().find("front screen ZVIntroVideoViewController", snapshotLine), std::string::npos)
      << app.output();
  EXPECT_EQ(app.output().find("stopped by signal"), std::string::npos) << app.output();

  sim.stop();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
