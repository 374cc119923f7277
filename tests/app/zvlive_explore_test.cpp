// The bounded pass of the explorer, a region of the application at a time: zvlive signs in
// against the demo's peers and walks the region's screens (ten taps each), or goes live with its
// camera and walks the live screen and a chat line's popup, or taps at random for half a minute
// from a fixed seed. Each must reach the screens a streamer uses and the popups and panels of its
// region, and find nothing; its output names any finding with its path. A failure keeps the first
// sanitizer report whole with the 50 actions before it; the whole output is written next to the
// test's result (app_explore_<region>_tests.output.txt).

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/explore/path.h"
#include "app/explore/regions.h"
#include "sim/api/sim_live_room.h"
#include "sim/api/sim_lottery.h"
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

// What a region's walk must reach: its screens, the parts over them and the screens that its
// taps reach (not only the registry).
struct RegionCase {
  const char* region;
  std::vector<const char*> screens, parts, notOnlyFromRegistry;
  const char* minutes = "0";  // of random taps after the walk
  std::vector<const char*> walked = {};  // screens the walk walks (a question by its key)
};

const RegionCase kRegions[] = {
    // The login screen: an outside sign-in through QQ whose new account gets the nickname screen.
    {"login", {"zvLoginViewController", "ZVPersonCenterAccountBindViewController"}, {}, {}},
    // The set-up screen, its guide and sheets, the room's settings.
    {"setup",
     {"zvSetViewController", "ZvApplyRoomInfoViewController", "ZVRoomTextEditViewController",
      "ZVSetLiveCategoryViewController"},
     {"cameraSelectView on zvSetViewController", "zvSetGuideView on zvSetViewController",
      "recordSelectView on zvSetViewController", "ZVThirdLiveCategoryView on ZVSetLiveCategoryViewController"},
     {}},
    // The person centre's rows past the third (e-mail, real name) open their screens.
    {"person",
     {"ZVPersonCenterViewController", "ZVPersonCenterBindEmailViewController", "ZVPersonCenterBindQQViewController",
      "ZVPersonCenterAuthViewController"},
     {},
     {"ZVPersonCenterBindEmailViewController", "ZVPersonCenterAuthViewController"}},
    // The binding form and its country list.
    {"phone", {"ZVPersonCenterBindPhoneViewController", "ZVSelectCountryViewController"}, {}, {}},
    // The binding form opens the verify screen of another region, whose text message opens the
    // composer.
    {"verify",
     {"ZVVerifyPhoneViewController", "MessageComposeViewController"},
     {},
     {"ZVVerifyPhoneViewController", "MessageComposeViewController"}},
    // The hub and its entries are reached through their neighbours (the assistant from the hub's
    // "弹幕助手" while the room is on the air), and the popup of the assistant's chat lines, each of
    // its actions. After its walk it visits the assistant again and goes live from the set-up
    // screen, which it leaves through the stop and its summary.
    {"hub",
     {"zvLiveAssistantViewController", "zvDanmakuAssistantViewController", "zvMyPresentViewController"},
     {"zvGreatGiftView on zvDanmakuAssistantViewController", "zvDanmakuManageView on zvDanmakuAssistantViewController",
      "ZVPortraitPlayEndView on zvPortraitRecordViewController"},
     {"zvLiveAssistantViewController", "zvDanmakuAssistantViewController", "zvMyPresentViewController"}},
    // The assistant's settings, reached from its screen; their filter rows open the detail screen
    // (tapped before the gift thresholds are typed into, which they refuse while one is empty).
    {"assistant",
     {"zvDanmakuAssistantSettingViewController", "zvDanmakuAssistantDetailViewController"},
     {},
     {"zvDanmakuAssistantSettingViewController", "zvDanmakuAssistantDetailViewController"}},
    // The detail screen of a filter row, walked.
    {"assistant_detail",
     {"zvDanmakuAssistantDetailViewController"},
     {},
     {"zvDanmakuAssistantDetailViewController"}},
    // The lottery form's sheets (the way to send and the date), the running lottery's footer, the
    // overlay of a draw under way and its result.
    {"lottery",
     {"zvChouJiangSetViewController", "zvChouJiangViewController", "zvChouJiangHistoryViewController"},
     {"recordSelectView on zvChouJiangSetViewController", "cjDateSelectView on zvChouJiangSetViewController",
      "choujiangFooterView on zvChouJiangViewController", "choujiangProgressView on zvChouJiangViewController",
      "choujiangResultView on zvChouJiangViewController"},
     {}},
    // Each camera's screen as the set-up screen opens it, walked before it goes live (its cover's
    // question, the photo library, the landscape beauty panel).
    {"camera",
     {"zvPortraitRecordViewController", "zvLandscapeRecordViewController", "ImagePickerController"},
     {"BeautySetView on zvLandscapeRecordViewController"},
     {}},
    // The portrait camera's screen walked while live: the anchor's card, the rank popup, the day
    // strip and its user card, the overlay that asks for the phone at the first start, the
    // violation notice, the broadcasts, effects and balloons.
    {"portrait",
     {"zvPortraitRecordViewController"},
     {"AnchorInfoView on zvPortraitRecordViewController", "ZVPortraitRankList on zvPortraitRecordViewController",
      "phoneConfirmView on zvPortraitRecordViewController", "ZVPortraitIllegalView on zvPortraitRecordViewController",
      "ZVSystemBroadcastView on zvPortraitRecordViewController",
      "ZVBroadcastDmView on zvPortraitRecordViewController", "XFocusPointView on zvPortraitRecordViewController",
      "LiveCountDownView on zvPortraitRecordViewController", "ZVZanView on zvPortraitRecordViewController",
      "zvComboListView on zvPortraitRecordViewController", "GiftAnimationView on zvPortraitRecordViewController",
      "ZVRankDayIconListView on zvPortraitRecordViewController",
      "ZVRankDayUserInfoView on zvPortraitRecordViewController",
      "PortraitCameraLiveSetView on zvPortraitRecordViewController",
      "PortraitLiveCategoryCollectionView on zvPortraitRecordViewController"},
     {}},
    // Live in portrait: the questions of the stop and of the start reminder, each answer taken
    // (a cancel goes on with the same broadcast), and the violation notice once the room passed.
    {"portrait_alerts",
     {"zvPortraitRecordViewController", "AlertController"},
     {"violation pass on zvPortraitRecordViewController"},
     {},
     "0",
     {"alert \"是否关闭直播？\"", "alert \"是否发送开播提醒？"}},
    // Live in portrait: a chat line's popup (under the first-use tip at first) and the question
    // its report asks; the stop and its summary.
    {"portrait_chat",
     {"zvPortraitRecordViewController"},
     {"ZVPortraitLiveDanmakuManageView on zvPortraitRecordViewController", "report question on ",
      "ZVPortraitPlayEndView on zvPortraitRecordViewController"},
     {}},
    // The landscape camera's screen walked while live: the share panel (the share applications
    // are there), the phone question, the violation notice.
    {"landscape",
     {"zvLandscapeRecordViewController"},
     {"RecorderShareView on zvLandscapeRecordViewController", "phoneConfirmView on zvLandscapeRecordViewController",
      "ZVLandscapeIllegalView on zvLandscapeRecordViewController"},
     {}},
    // Live in landscape: a chat line's popup under the first-use tips, the stop and its summary.
    {"landscape_chat",
     {"zvLandscapeRecordViewController"},
     {"report question on ", "RecorderEndCountView on zvLandscapeRecordViewController"},
     {}},
    // The screens no region's taps open.
    {"registry", {"zvScreenViewController", "ZVApplyRoomPhoneViewController"}, {}, {}},
    // Random taps from the set-up screen, from the seed, for half a minute.
    {"random", {"zvSetViewController"}, {}, {}, "0.5"},
};

const RegionCase& regionCase(const char* name) {
  for (const auto& c : kRegions)
    if (std::strcmp(c.region, name) == 0) return c;
  std::abort();
}

// The regions split the application between them: a screen walked by two would be walked twice
// in the CI pass, one region's screen left to another never.
TEST(ExploreRegionsTest, EachScreenIsWalkedByOneRegionAndEachRegionIsFoundByName) {
  std::map<std::string, std::string> owner;
  for (const auto& r : explore::regions()) {
    EXPECT_EQ(explore::findRegion(r.name), &r) << r.name;
    for (const auto screen : r.screens) {
      const auto [at, fresh] = owner.emplace(std::string(screen), std::string(r.name));
      EXPECT_TRUE(fresh) << screen << " is walked by " << at->second << " and by " << r.name;
      EXPECT_EQ(explore::regionOf(screen), &r) << screen;
    }
  }
  EXPECT_EQ(explore::findRegion("nowhere"), nullptr);
  EXPECT_EQ(explore::regionOf("NoSuchViewController"), nullptr);
}

// A control the walk's table excuses from the first-tap rule stands on a screen some region walks
// (a row of a renamed screen would excuse nothing), and is found by the start of its name only.
TEST(ExploreRegionsTest, TheFirstTapTableNamesScreensTheWalkWalks) {
  for (const auto& w : explore::waitsForStep()) {
    EXPECT_NE(explore::regionOf(w.screen), nullptr) << w.screen;
    EXPECT_NE(explore::waitsForAStep(w.screen, std::string(w.control) + "#2"), nullptr) << w.control;
    EXPECT_EQ(explore::waitsForAStep(w.screen, std::string(w.control).substr(1)), nullptr) << w.control;
    EXPECT_EQ(explore::waitsForAStep("NoSuchViewController", w.control), nullptr) << w.control;
  }
}

// A finding's path file says which region's walk printed it and the outside applications and
// sign-ins its run had, so that a replay from a fresh home sets them again; an older file that
// names none leaves the replay's own settings alone.
TEST(ExploreRegionsTest, APathFileKeepsItsRegionAndTheOutsideSettingsOfItsRun) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("explore-region-path-" + std::to_string(::getpid()))).string();
  const struct {
    std::string region;
    std::vector<std::string> apps, signIns;
  } cases[] = {{"landscape", {"wxsession", "qq", "sina"}, {"qq"}}, {"", {}, {}}, {"person", {"qq"}, {}}};
  for (const auto& c : cases) {
    explore::PathStart start;
    start.camera = "portrait";
    start.states = {"room_on_air"};
    start.region = c.region;
    start.apps = c.apps;
    start.signIns = c.signIns;
    start.settingsKnown = true;
    std::ofstream(file) << explore::pathFile({{"zvSetViewController", "Button#3", "", ""}}, start);
    explore::PathStart read;
    std::string error;
    const auto steps = explore::readPathFile(file, &read, &error);
    ASSERT_TRUE(steps) << error;
    EXPECT_EQ(steps->size(), 1u);
    EXPECT_EQ(read.region, c.region);
    EXPECT_EQ(read.apps, c.apps);
    EXPECT_EQ(read.signIns, c.signIns);
    EXPECT_TRUE(read.settingsKnown);
    EXPECT_EQ(read.states, start.states);
  }
  std::ofstream(file) << "#camera\tportrait\nzvSetViewController\tButton#3\t\n";
  explore::PathStart older;
  std::string error;
  ASSERT_TRUE(explore::readPathFile(file, &older, &error)) << error;
  EXPECT_FALSE(older.settingsKnown);
  std::filesystem::remove(file);
}

// A region is one of the table's, for a walk (not a replay, whose path says where it goes).
TEST(ExploreRegionsTest, TheCommandLineTakesOnlyAKnownRegionForAWalk) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--explore", "--sign-in", "x", "--region", "nowhere"}, "--region needs one of login, setup, person"},
      {{"--explore", "--sign-in", "x", "--region"}, "--region needs one of"},
      {{"--region", "hub"}, "--region needs --explore"},
      {{"--explore", "--sign-in", "x", "--region", "hub", "--replay", "/dev/null"}, "and no --replay"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ZVLIVE_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    zvtest::ChildProcess child;
    ASSERT_TRUE(child.start(argv, {"ASAN_OPTIONS=detect_leaks=0"}));
    const auto status = child.waitForExit(30s);
    ASSERT_TRUE(status) << c.says;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << child.output();
    EXPECT_NE(child.output().find(c.says), std::string::npos) << child.output();
  }
}

class ZvliveExploreTest : public zvtest::AppPeersTest {
 protected:
  // zvlive started afresh walks one region with the simulator and the settings of the CI pass;
  // it must find nothing and reach what the region's case names.
  void walk(const RegionCase& c);
};

void ZvliveExploreTest::walk(const RegionCase& c) {
  const std::string entry = std::string("app_explore_") + c.region + "_tests";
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
  const platform::Json userFields = {{"phone_status", 1}, {"email_status", 1}, {"ident_status", "0"}};
  sim_->setUserFields(zvtest::kUser, userFields);
  // The same as zvsim --user-field takes them (NAME=VALUE, the value in JSON), for the path files.
  std::string fieldWords;
  for (const auto& [name, value] : userFields.items()) fieldWords += (fieldWords.empty() ? "" : " ") + name + "=" + value.dump();
  // The first start of a broadcast is asked for the streamer's phone (the phone-confirm overlay);
  // the start confirmed there goes on.
  zvsim::ApiFault askPhone;
  askPhone.error = 10;
  askPhone.msg = "请验证手机号";
  sim_->setFault("get_rtmplist", askPhone);
  // The first lottery draw is under way a while, so the run screen's drawing overlay shows to the
  // walk as it does to a streamer on a real network; the later ones answer at once, with results.
  zvsim::drawLotteriesSlowly(*sim_);
  zvtest::ChildProcess child;
  ASSERT_TRUE(child.start({ZVLIVE_EXE, "--settings", settings_, "--snapshot", (dir_ / "snap").string(), "--explore",
                           "--sign-in", zvtest::kUser, "--seed", "20261213", "--minutes", c.minutes,
                           "--taps-per-screen", "10", "--region", c.region},
                          {"ZVLIVE_HOME=" + (dir_ / "home").string(), "ASAN_OPTIONS=detect_leaks=0",
                           // The states set above, by the simulator's names: a finding's path file
                           // names them, so that scripts/explore --replay starts the simulator so.
                           "ZVLIVE_EXPLORE_STATES=room_on_air login_violation verify_phone_once lottery_drawing",
                           "ZVLIVE_EXPLORE_USER_FIELDS=" + fieldWords,
                           std::string("ZVLIVE_PASSWORD=") + zvtest::kPassword}));
  // The explorer's every wait is bounded; this only ends a run that hangs (below the entry's
  // own bound, so that its output is still read).
  auto status = child.waitForExit(330s);
  const std::string& out = child.output();
  // The whole output (the engine's and the screens' lines too) next to the test's result;
  // ZV_EXPLORE_OUTPUT=FOLDER puts it in that folder (as <entry>.output.txt), =FILE in that file.
  const char* keepIn = std::getenv("ZV_EXPLORE_OUTPUT");
  std::filesystem::path kept = std::filesystem::current_path() / (entry + ".output.txt");
  if (keepIn && *keepIn) kept = std::filesystem::is_directory(keepIn) ? std::filesystem::path(keepIn) / (entry + ".output.txt")
                                                                      : std::filesystem::path(keepIn);
  if (FILE* f = std::fopen(kept.c_str(), "w")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  // Each finding's path file beside the output (the run's own folder goes with the test), for
  // scripts/explore --replay.
  std::string pathFiles;
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(dir_ / "snap", ec))
    if (file.path().extension() == ".path") {
      const auto copy = kept.parent_path() / (entry + "." + file.path().filename().string());
      if (std::filesystem::copy_file(file.path(), copy, std::filesystem::copy_options::overwrite_existing, ec))
        pathFiles += "path file kept: " + copy.string() + "\n";
    }
  // The first sanitizer report whole, with the actions that led to it; else the findings, each
  // with the lines under it (its path, its picture, what else it says), and the last actions.
  size_t reportAt = std::string::npos;
  const std::string report = firstSanitizerReport(out, &reportAt);
  const std::vector<std::string> acts = lastLinesStarting(out.substr(0, reportAt), "act ", 50);
  std::string tail = "whole output: " + kept.string() + "\n" + pathFiles;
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
  EXPECT_NE(out.find(std::string("explore: region ") + c.region + "\n"), std::string::npos) << tail;
  const size_t reachedAt = out.find("explore: screens reached");
  ASSERT_NE(reachedAt, std::string::npos) << tail;
  const std::string reached = out.substr(reachedAt, out.find('\n', reachedAt) - reachedAt);
  for (const char* screen : c.screens) EXPECT_NE(reached.find(screen), std::string::npos) << screen << "\n" << reached;
  const size_t partsAt = out.find("explore: parts reached");
  ASSERT_NE(partsAt, std::string::npos) << tail;
  const std::string parts = out.substr(partsAt, out.find('\n', partsAt) - partsAt);
  for (const char* part : c.parts) EXPECT_NE(parts.find(part), std::string::npos) << part << "\n" << parts;
  for (const char* screen : c.walked)
    EXPECT_NE(out.find(std::string("explore: walking ") + screen), std::string::npos) << screen << "\n" << tail;
  for (const char* screen : c.notOnlyFromRegistry)
    EXPECT_EQ(out.find(std::string("explore: ") + screen + " reached only from the registry"), std::string::npos)
        << screen << "\n" << tail;
  EXPECT_EQ(out.find(zvtest::kPassword), std::string::npos) << "the typed password was printed";
}

// Each region an entry of its own (tests/app/CMakeLists.txt), zvlive started afresh for each.
TEST_F(ZvliveExploreTest, LoginRegion) { walk(regionCase("login")); }
TEST_F(ZvliveExploreTest, SetupRegion) { walk(regionCase("setup")); }
TEST_F(ZvliveExploreTest, PersonRegion) { walk(regionCase("person")); }
TEST_F(ZvliveExploreTest, PhoneRegion) { walk(regionCase("phone")); }
TEST_F(ZvliveExploreTest, VerifyRegion) { walk(regionCase("verify")); }
TEST_F(ZvliveExploreTest, HubRegion) { walk(regionCase("hub")); }
TEST_F(ZvliveExploreTest, AssistantRegion) { walk(regionCase("assistant")); }
TEST_F(ZvliveExploreTest, AssistantDetailRegion) { walk(regionCase("assistant_detail")); }
TEST_F(ZvliveExploreTest, LotteryRegion) { walk(regionCase("lottery")); }
TEST_F(ZvliveExploreTest, CameraRegion) { walk(regionCase("camera")); }
TEST_F(ZvliveExploreTest, PortraitRegion) { walk(regionCase("portrait")); }
TEST_F(ZvliveExploreTest, PortraitAlertsRegion) { walk(regionCase("portrait_alerts")); }
TEST_F(ZvliveExploreTest, PortraitChatRegion) { walk(regionCase("portrait_chat")); }
TEST_F(ZvliveExploreTest, LandscapeRegion) { walk(regionCase("landscape")); }
TEST_F(ZvliveExploreTest, LandscapeChatRegion) { walk(regionCase("landscape_chat")); }
TEST_F(ZvliveExploreTest, RegistryRegion) { walk(regionCase("registry")); }
TEST_F(ZvliveExploreTest, RandomRegion) { walk(regionCase("random")); }

}  // namespace
