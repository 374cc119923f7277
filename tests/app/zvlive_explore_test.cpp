// The bounded pass of the explorer: zvlive signs in against the demo's peers, walks every screen
// it reaches once (ten taps each), goes live with each camera and walks the live screen and a
// chat line's popup, then taps at random for a minute from a fixed seed. It must reach the
// screens a streamer uses and the popups and panels of the live screens, and find nothing; its
// output names any finding with its path. On two cores under the sanitizers it takes about five
// minutes. A failure keeps the first sanitizer report whole with the 50 actions before it; the
// whole output is written next to the test's result (app_explore_tests.output.txt).

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/api/sim_live_room.h"
#include "tests/app/app_peers_fixture.h"
#include "tests/app/zvlive_process.h"

namespace {

using namespace std::chrono_literals;

// The first report of AddressSanitizer or UndefinedBehaviorSanitizer in `out`, whole: its header
// and stacks up to its summary, without ASan's shadow-memory map and legend; *at is where it
// starts (npos when there is none).
std::string firstSanitizerReport(const std::string& out, size_t* at) {
  *at = std::string::npos;
  size_t head = std::string::npos;
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                           "ERROR: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer"})
    head = std::min(head, out.find(mark));
  if (head == std::string::npos) return "";
  size_t start = out.rfind('\n', head);
  start = start == std::string::npos ? 0 : start + 1;
  // ASan's report opens with a rule of "=" signs.
  if (start > 0) {
    const size_t before = out.rfind('\n', start - 2);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    if (out.compare(from, 10, "==========") == 0) start = from;
  }
  *at = start;
  std::string report;
  int lines = 0;
  for (size_t pos = start, nl; pos < out.size() && lines < 400; pos = nl + 1, ++lines) {
    nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    if (line.find("Shadow bytes around the buggy address") != std::string::npos) continue;
    if (line.rfind("  0x", 0) == 0 || line.rfind("=>0x", 0) == 0) continue;  // the shadow map
    if (line.rfind("Shadow byte legend", 0) == 0) {
      // The legend runs to the line that names the shadow's value of a partly addressable byte
      // and its kinds; the summary comes before it.
      break;
    }
    report += line + "\n";
    if (line.rfind("SUMMARY: ", 0) == 0) break;
  }
  return report;
}

// The last `count` lines of `text` that start with `head`, in order.
std::vector<std::string> lastLinesStarting(const std::string& text, const char* head, size_t count) {
  std::vector<std::string> lines;
  for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
    nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    if (text.compare(at, std::strlen(head), head) == 0) lines.push_back(text.substr(at, nl - at));
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

// The reports as the sanitizers print them, amid the application's own lines.
TEST(ExploreReportTest, TheFirstSanitizerReportIsKeptWholeWithoutTheShadowMap) {
  const std::string asan =
      "act 7 [zvSetViewController] Button#1\n"
      "=================================================================\n"
      "==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020 at pc 0x55 bp 0x7f sp 0x7f\n"
      "READ of size 8 at 0x6020 thread T0\n"
      "    #0 0x55 in zvDanmakuAssistantViewController::tableView app/x.cpp:10\n"
      "\n"
      "freed by thread T0 here:\n"
      "    #0 0x56 in operator delete\n"
      "\n"
      "SUMMARY: AddressSanitizer: heap-use-after-free app/x.cpp:10 in tableView\n"
      "Shadow bytes around the buggy address:\n"
      "  0x0c047fff7fb0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
      "=>0x0c047fff8000: fa fa fd fd fa fa fd fd fa fa fd fd fa fa[fd]fd\n"
      "Shadow byte legend (one shadow byte represents 8 application bytes):\n"
      "  Addressable:           00\n"
      "==123==ABORTING\n";
  const std::string ubsan =
      "act 9 [alert] alert button #2\n"
      "live/report.cpp:42:7: runtime error: member call on null pointer of type 'ZVUser'\n"
      "    #0 0x55 in zvReport::confirm live/report.cpp:42\n"
      "    #1 0x56 in platform::ui::AlertController::press platform/ui/alert.cpp:88\n"
      "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior live/report.cpp:42:7 in \n";
  const struct {
    std::string out, starts, has, lacks;
  } cases[] = {
      {"zvlive: window\n" + asan, "=====", "freed by thread T0 here:", "Shadow byte"},
      {asan, "=====", "SUMMARY: AddressSanitizer", "0x0c047fff"},
      {"explore: walking x\n" + ubsan + "zvlive: exit 1\n", "live/report.cpp:42:7: runtime error", "#1 0x56",
       "zvlive: exit"},
  };
  for (const auto& c : cases) {
    size_t at = 0;
    const std::string report = firstSanitizerReport(c.out, &at);
    ASSERT_NE(at, std::string::npos) << c.out;
    EXPECT_EQ(c.out.compare(at, c.starts.size(), c.starts), 0) << report;
    EXPECT_EQ(report.rfind(c.starts, 0), 0u) << report;
    EXPECT_NE(report.find(c.has), std::string::npos) << report;
    EXPECT_EQ(report.find(c.lacks), std::string::npos) << report;
    EXPECT_EQ(lastLinesStarting(c.out.substr(0, at), "act ", 50).size(), 1u);
  }
  size_t at = 0;
  EXPECT_EQ(firstSanitizerReport("act 1 [x] y\nzvlive: exit 0\n", &at), "");
  EXPECT_EQ(at, std::string::npos);
}

class ZvliveExploreTest : public zvtest::AppPeersTest {};

TEST_F(ZvliveExploreTest, WalksEveryScreenAndTapsAtRandomWithoutAFinding) {
  // The share applications are there, so the landscape screen's share panel offers them; the
  // outside sign-in through QQ completes (its account new at the first, so the nickname screen
  // comes), the others are refused.
  std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                             {"services",
                                              {{"installed_apps", {"wxsession", "qq", "sina"}},
                                               {"login", {{"qq", {{"code", 200}, {"access_token", "explorer-qq-1"}}}}}}}}
                                  .dump();
  // Each broadcast's room is told at its danmaku login that it broke the rules, and soon after
  // that it passed (the walk's broadcasts last seconds): both notices show over the live screens.
  danmaku_.setLoginViolation(sim::DanmakuViolation{"", 4s});
  // The room is on the air, so the hub opens its live entries (the assistant, the lottery) to
  // the walk as it does to a streamer, not only to the registry.
  ASSERT_TRUE(zvsim::makeLiveRoom(*sim_, zvtest::kUser, std::time(nullptr) - 600));
  // Phone and e-mail count as verified (their rows still open their screens, no number or
  // address being shown) and the real name is not yet: the person centre's real-name row opens
  // its screen.
  sim_->setUserFields(zvtest::kUser, {{"phone_status", 1}, {"email_status", 1}, {"ident_status", "0"}});
  // The first start of a broadcast is asked for the streamer's phone (the phone-confirm overlay);
  // the start confirmed there goes on.
  zvsim::ApiFault askPhone;
  askPhone.error = 10;
  askPhone.msg = "请验证手机号";
  sim_->setFault("get_rtmplist", askPhone);
  zvtest::ChildProcess child;
  ASSERT_TRUE(child.start({ZVLIVE_EXE, "--settings", settings_, "--snapshot", (dir_ / "snap").string(), "--explore",
                           "--sign-in", zvtest::kUser, "--seed", "20261213", "--minutes", "1",
                           "--taps-per-screen", "10"},
                          {"ZVLIVE_HOME=" + (dir_ / "home").string(), "ASAN_OPTIONS=detect_leaks=0",
                           // The states set above, by the simulator's names: a finding's path file
                           // names them, so that scripts/explore --replay starts the simulator so.
                           "ZVLIVE_EXPLORE_STATES=room_on_air login_violation verify_phone_once",
                           std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword}));
  // The explorer's every wait is bounded; this only ends a run that hangs (below the suite's
  // own bound, so that its output is still read).
  auto status = child.waitForExit(840s);
  const std::string& out = child.output();
  // The whole output (the engine's and the screens' lines too) next to the test's result;
  // ZV_EXPLORE_OUTPUT=FILE puts it elsewhere.
  const char* keepIn = std::getenv("ZV_EXPLORE_OUTPUT");
  const std::string kept = keepIn ? keepIn : (std::filesystem::current_path() / "app_explore_tests.output.txt").string();
  if (FILE* f = std::fopen(kept.c_str(), "w")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  // The first sanitizer report whole, with the actions that led to it; else the findings, each
  // with the lines under it (its path, its picture, what else it says), and the last actions.
  size_t reportAt = std::string::npos;
  const std::string report = firstSanitizerReport(out, &reportAt);
  const std::vector<std::string> acts = lastLinesStarting(out.substr(0, reportAt), "act ", 50);
  std::string tail = "whole output: " + kept + "\n";
  for (size_t at = out.find("explore: FINDING"); at != std::string::npos; at = out.find("explore: FINDING", at + 1)) {
    size_t end = out.find('\n', at);
    while (end != std::string::npos && out.compare(end + 1, 2, "  ") == 0) end = out.find('\n', end + 1);
    tail += out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  if (!report.empty()) tail += "the first sanitizer report:\n" + report;
  tail += "the last " + std::to_string(acts.size()) + " actions" + (report.empty() ? "" : " before it") + ":\n";
  for (const auto& act : acts) tail += act + "\n";
  for (const char* line : {"explore: screens reached", "explore: parts reached", "zvlive: exit"})
    if (size_t at = out.rfind(line); at != std::string::npos) tail += out.substr(at, out.find('\n', at) - at) + "\n";
  // A report printed after the exit line (a static's destructor, a thread left running) fails too.
  EXPECT_EQ(reportAt, std::string::npos) << tail;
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
        "zvPortraitRecordViewController", "zvLandscapeRecordViewController", "zvScreenViewController",
        "ZVPersonCenterAccountBindViewController", "ZVVerifyPhoneViewController",
        "MessageComposeViewController"})
    EXPECT_NE(reached.find(screen), std::string::npos) << screen << "\n" << reached;
  // The parts of the live screens, each over the screen it belongs to: a chat line's popup, the
  // anchor's card and the rank popup of the portrait camera, the landscape beauty and share panels,
  // each camera's summary after the stop; the question the popup's report asks; the lottery
  // form's sheets (the way to send and the date); the overlay that asks for the phone; the
  // violation notice over each camera and the pass that follows it.
  const size_t partsAt = out.find("explore: parts reached");
  ASSERT_NE(partsAt, std::string::npos) << tail;
  const std::string parts = out.substr(partsAt, out.find('\n', partsAt) - partsAt);
  for (const char* part :
       {"ZVPortraitLiveDanmakuManageView on zvPortraitRecordViewController", "AnchorInfoView on zvPortraitRecordViewController",
        "ZVPortraitRankList on zvPortraitRecordViewController", "BeautySetView on zvLandscapeRecordViewController",
        "RecorderShareView on zvLandscapeRecordViewController", "RecorderEndCountView on zvLandscapeRecordViewController",
        "ZVPortraitPlayEndView on zvPortraitRecordViewController", "recordSelectView on zvChouJiangSetViewController",
        "cjDateSelectView on zvChouJiangSetViewController", "report question on ", "phoneConfirmView on ",
        "ZVPortraitIllegalView on zvPortraitRecordViewController", "ZVLandscapeIllegalView on zvLandscapeRecordViewController",
        "violation pass on ", "ZVSystemBroadcastView on zvPortraitRecordViewController",
        "ZVBroadcastDmView on zvPortraitRecordViewController", "zvGreatGiftView on zvDanmakuAssistantViewController",
        "XFocusPointView on zvPortraitRecordViewController", "LiveCountDownView on zvPortraitRecordViewController",
        "ZVZanView on zvPortraitRecordViewController", "zvComboListView on zvPortraitRecordViewController",
        "GiftAnimationView on zvPortraitRecordViewController", "ZVRankDayIconListView on zvPortraitRecordViewController",
        "ZVRankDayUserInfoView on zvPortraitRecordViewController", "cameraSelectView on zvSetViewController",
        "zvSetGuideView on zvSetViewController", "recordSelectView on zvSetViewController",
        "ZVThirdLiveCategoryView on ZVSetLiveCategoryViewController",
        "PortraitCameraLiveSetView on zvPortraitRecordViewController",
        "PortraitLiveCategoryCollectionView on zvPortraitRecordViewController",
        "choujiangFooterView on zvChouJiangViewController", "choujiangResultView on zvChouJiangViewController"})
    EXPECT_NE(parts.find(part), std::string::npos) << part << "\n" << parts;
  // The hub and its entries are reached through their neighbours (the assistant from the hub's
  // "弹幕助手" while the room is on the air), not from the registry.
  // The person centre's rows past the third (e-mail, real name) open their screens; the binding
  // form opens the verify screen of another region, whose text message opens the composer. (The
  // assistant's detail screen is reached from its setting rows in some passes only, and not
  // always from the registry on a loaded machine: it is not required.)
  for (const char* screen : {"zvLiveAssistantViewController", "zvDanmakuAssistantViewController",
                             "zvDanmakuAssistantSettingViewController", "zvMyPresentViewController",
                             "ZVPersonCenterBindEmailViewController",
                             "ZVPersonCenterAuthViewController", "ZVVerifyPhoneViewController",
                             "MessageComposeViewController"})
    EXPECT_EQ(out.find(std::string("explore: ") + screen + " reached only from the registry"), std::string::npos)
        << screen << "\n" << tail;
  EXPECT_EQ(out.find(zvtest::kPassword), std::string::npos) << "the typed password was printed";
}

}  // namespace
