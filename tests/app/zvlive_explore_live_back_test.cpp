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

#include "sim/api/api_simulator.h"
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

// A path that starts on the login screen (a finding there) replays there, before any sign-in; a
// path walked after the walk answered the first start's phone question answers it the same way
// when the replay's first start asks it, and goes live.
struct ReplayCase {
  const char* what;
  std::string file;
  bool askPhone;
  std::vector<std::string> said;
  std::vector<std::string> unsaid;
};

TEST_F(ZvliveExploreLiveBackTest, PathsReplayFromTheLoginScreenAndThroughAnAnsweredPhoneQuestion) {
  const ReplayCase cases[] = {
      {"a login-screen finding's path",
       "#finding\tinert [screen zvLoginViewController]\n"
       "zvLoginViewController\tTextField[accountTF]#1\t1\t\n",
       false,
       {"explore: replayed all 1 steps", "[zvLoginViewController] TextField[accountTF]"},
       {"sign in (typed)", "sign in (stored account)", "REPLAY STOPPED"}},
      {"a path after the walk confirmed the phone question",
       "#camera\tportrait\n"
       "#phone_answer\tphoneConfirmView#1/TextField#1\t1\n"
       "#phone_answer\tphoneConfirmView#1/Button#2\t\n"
       "zvSetViewController\tButton[portraitBtn]#1\t\t\n"
       "zvSetViewController\tButton[liveStartBtn]#1\t\t\n"
       "zvPortraitRecordViewController\tButton[startLiveButton]#1\t\t\n"
       "zvPortraitRecordViewController\twait for chat\t\t\n"
       "zvPortraitRecordViewController\tback\t\t\n",
       true,
       {"the first start asks for the phone: answered as the walk answered it (2 steps)", "explore: replayed all 5 steps"},
       {"REPLAY STOPPED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.askPhone) {
      // The platform asks for the phone at the first start only, as the CI pass's simulator does.
      zvsim::ApiFault askPhone;
      askPhone.error = 10;
      askPhone.msg = "请验证手机号";
      sim_->setFault("get_rtmplist", askPhone);
    }
    const std::string path = (dir_ / "replayed.path").string();
    std::ofstream(path) << c.file;
    std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / (std::string("home-") + (c.askPhone ? "phone" : "login"))).string(),
                                    std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword};
    for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
    zvtest::ChildProcess app;
    ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--explore", "--sign-in", zvtest::kUser, "--replay", path},
                          env));
    auto status = app.waitForExit(300s);
    const std::string& out = app.output();
    ASSERT_TRUE(status) << out;
    for (const auto& s : c.said) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const auto& s : c.unsaid) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    auto report = zvtest::sanitizerReport(out);
    EXPECT_FALSE(report) << *report << "\n" << out;
    sim_->clearFaults();
  }
}

}  // namespace
