// The explorer's replays of the application's paths. Its back on a live screen leaves it as its
// streamer would, through its stop, its question and its summary, never by taking the screen off
// the window; and the quit that follows
// finds nothing left running: the room is closed once, the process exits 0 and the sanitizers
// report nothing (no engine thread outlives main()). (A screen taken off the window while live is
// the live screens' own test.)

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/app_peers_fixture.h"
#include "tests/app/zvlive_process.h"

namespace {

using namespace std::chrono_literals;

class ZvliveExploreLiveBackTest : public zvtest::AppPeersTest {};

TEST_F(ZvliveExploreLiveBackTest, ABackOnALiveScreenGoesThroughItsStopAndTheQuitIsClean) {
  // From the set-up screen (landscape camera) to the live screen, live once the chat shows, then
  // back: the screen's own back refuses while live, so the explorer takes its stop.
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
  EXPECT_NE(out.find("[alert \"是否关闭直播？\"]"), std::string::npos) << out;
  EXPECT_EQ(out.find("its screen left the window while live"), std::string::npos) << out;
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u) << out;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
  auto report = zvtest::sanitizerReport(out);
  EXPECT_FALSE(report) << *report << "\n" << out;
}

// A path that starts on the login screen (a finding there) replays there, before any sign-in.
TEST_F(ZvliveExploreLiveBackTest, APathFromTheLoginScreenReplaysBeforeAnySignIn) {
  const std::string path = (dir_ / "login.path").string();
  std::ofstream(path) << "#finding\tinert [screen zvLoginViewController]\n"
                      << "zvLoginViewController\tTextField[accountTF]#1\t1\t\n";
  std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / "home").string(),
                                  std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword};
  for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
  zvtest::ChildProcess app;
  ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--explore", "--sign-in", zvtest::kUser, "--replay", path},
                        env));
  auto status = app.waitForExit(300s);
  const std::string& out = app.output();
  ASSERT_TRUE(status) << out;
  EXPECT_NE(out.find("explore: replayed all 1 steps"), std::string::npos) << out;
  EXPECT_NE(out.find("[zvLoginViewController] TextField[accountTF]"), std::string::npos) << out;
  for (const char* unsaid : {"sign in (typed)", "sign in (stored account)", "REPLAY STOPPED"})
    EXPECT_EQ(out.find(unsaid), std::string::npos) << unsaid << "\n" << out;
  auto report = zvtest::sanitizerReport(out);
  EXPECT_FALSE(report) << *report << "\n" << out;
}

}  // namespace
