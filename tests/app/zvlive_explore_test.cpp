// The bounded pass of the explorer: zvlive signs in against the demo's peers, walks every screen
// it reaches once (ten taps each), goes live with each camera and walks the live screen and a
// chat line's popup, then taps at random for a minute from a fixed seed. It must reach the
// screens a streamer uses and the popups and panels of the live screens, and find nothing; its
// output names any finding with its path. On two cores under the sanitizers it takes about five
// minutes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/app/app_peers_fixture.h"
#include "tests/app/zvlive_process.h"

namespace {

using namespace std::chrono_literals;

class ZvliveExploreTest : public zvtest::AppPeersTest {};

TEST_F(ZvliveExploreTest, WalksEveryScreenAndTapsAtRandomWithoutAFinding) {
  // The share applications are there, so the landscape screen's share panel offers them.
  std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                             {"services", {{"installed_apps", {"wxsession", "qq", "sina"}}}}}
                                  .dump();
  zvtest::ChildProcess child;
  ASSERT_TRUE(child.start({ZVLIVE_EXE, "--settings", settings_, "--snapshot", (dir_ / "snap").string(), "--explore",
                           "--sign-in", zvtest::kUser, "--seed", "20261213", "--minutes", "1",
                           "--taps-per-screen", "10"},
                          {"ZVLIVE_HOME=" + (dir_ / "home").string(), "ASAN_OPTIONS=detect_leaks=0",
                           std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword}));
  // The explorer's every wait is bounded; this only ends a run that hangs (below the suite's
  // own bound, so that its output is still read).
  auto status = child.waitForExit(840s);
  const std::string& out = child.output();
  // The explorer's own lines, last ones first to read: with a crash, the tap that did it.
  std::string mine;
  for (size_t at = 0, nl; at < out.size(); at = nl + 1) {
    nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(at, nl - at);
    for (const char* head : {"act ", "explore: ", "  ", "==", "SUMMARY"})
      if (line.rfind(head, 0) == 0) mine += line + "\n";
  }
  // Findings first (each with the lines under it: its path, its picture, what else it says),
  // then the last actions before the end.
  std::string findings;
  for (size_t at = mine.find("explore: FINDING"); at != std::string::npos; at = mine.find("explore: FINDING", at + 1)) {
    size_t end = mine.find('\n', at);
    while (end != std::string::npos && mine.compare(end + 1, 2, "  ") == 0) end = mine.find('\n', end + 1);
    findings += mine.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  const std::string last = mine.size() > 6000 ? mine.substr(mine.size() - 6000) : mine;
  const std::string tail = findings + last;
  // ZV_EXPLORE_OUTPUT=FILE keeps the whole output (the engine's and the screens' lines too).
  if (const char* keep = std::getenv("ZV_EXPLORE_OUTPUT")) {
    if (FILE* f = std::fopen(keep, "w")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
  }
  ASSERT_TRUE(status) << tail;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << tail;
  EXPECT_EQ(out.find("FINDING"), std::string::npos) << tail;
  EXPECT_NE(out.find("explore: seed 20261213"), std::string::npos) << tail;
  const size_t reachedAt = out.find("explore: screens reached");
  ASSERT_NE(reachedAt, std::string::npos) << tail;
  const std::string reached = out.substr(reachedAt, out.find('\n', reachedAt) - reachedAt);
  for (const char* screen :
       {"zvLoginViewController", "zvSetViewController", "ZvApplyRoomInfoViewController", "ZVRoomTextEditViewController",
        "ZVSetLiveCategoryViewController", "ZVApplyRoomPhoneViewController", "zvLiveAssistantViewController",
        "zvDanmakuAssistantViewController", "zvDanmakuAssistantSettingViewController", "zvMyPresentViewController",
        "ZVPersonCenterViewController", "ZVPersonCenterBindPhoneViewController", "ZVPersonCenterBindEmailViewController",
        "ZVPersonCenterBindQQViewController", "ZVSelectCountryViewController", "ZVPersonCenterAuthViewController",
        "zvChouJiangSetViewController", "zvChouJiangViewController", "zvChouJiangHistoryViewController",
        "zvPortraitRecordViewController", "zvLandscapeRecordViewController", "zvScreenViewController"})
    EXPECT_NE(reached.find(screen), std::string::npos) << screen << "\n" << reached;
  // The parts of the live screens, each over the screen it belongs to: a chat line's popup, the
  // anchor's card and the rank popup of the portrait camera, the landscape beauty and share panels; and the
  // question the popup's report asks.
  const size_t partsAt = out.find("explore: parts reached");
  ASSERT_NE(partsAt, std::string::npos) << tail;
  const std::string parts = out.substr(partsAt, out.find('\n', partsAt) - partsAt);
  for (const char* part :
       {"ZVPortraitLiveDanmakuManageView on zvPortraitRecordViewController", "AnchorInfoView on zvPortraitRecordViewController",
        "ZVPortraitRankList on zvPortraitRecordViewController", "BeautySetView on zvLandscapeRecordViewController",
        "RecorderShareView on zvLandscapeRecordViewController",
        "report question on "})
    EXPECT_NE(parts.find(part), std::string::npos) << part << "\n" << parts;
  EXPECT_EQ(out.find(zvtest::kPassword), std::string::npos) << "the typed password was printed";
}

}  // namespace
