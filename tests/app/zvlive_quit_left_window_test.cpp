// A broadcast whose live screen was taken off the window without its stop (the explorer's back
// takes a screen off so when the screen's own back refuses) ends at once, and the quit that
// follows finds nothing left running: the room is closed, the process exits 0 and the sanitizers
// report nothing (no engine thread outlives main()).

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/app_peers_fixture.h"
#include "tests/app/zvlive_process.h"

namespace {

using namespace std::chrono_literals;

class ZvliveQuitLeftWindowTest : public zvtest::AppPeersTest {};

TEST_F(ZvliveQuitLeftWindowTest, ABroadcastWhoseScreenWasTakenOffStopsAndTheQuitIsClean) {
  // From the set-up screen (landscape camera) to the live screen, live once the chat shows, then
  // back: the screen refuses while live, so the explorer takes it off its stack.
  const std::string path = (dir_ / "live-then-back.path").string();
  std::ofstream(path) << "#camera\tlandscape\n"
                      << "zvSetViewController\tButton[liveStartBtn]#1\t\n"
                      << "zvLandscapeRecordViewController\tButton[btnLive]#1\t\n"
                      << "zvLandscapeRecordViewController\twait for chat\t\n"
                      << "zvLandscapeRecordViewController\tback\t\n";
  std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / "home").string(),
                                  std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword};
  for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
  zvtest::ChildProcess app;
  ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--explore", "--sign-in", zvtest::kUser, "--replay",
                         path},
                        env));
  auto status = app.waitForExit(300s);
  const std::string& out = app.output();
  ASSERT_TRUE(status) << out;
  EXPECT_NE(out.find("explore: replayed all 4 steps"), std::string::npos) << out;
  // Stopped as the screen left, or by the quit when it came first; either way once.
  const bool stoppedAsItLeft =
      out.find("[live] stopping the broadcast of zvLandscapeRecordViewController: its screen left the window while "
               "live") != std::string::npos;
  EXPECT_TRUE(stoppedAsItLeft || out.find("zvlive: the broadcast stopped") != std::string::npos) << out;
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u) << out;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
  auto report = zvtest::sanitizerReport(out);
  EXPECT_FALSE(report) << *report << "\n" << out;
}

}  // namespace
