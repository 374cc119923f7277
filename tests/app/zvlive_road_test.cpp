// The demo's two roads through the screens (resources/demo/road-*.json): zvlive runs headless
// against the API simulator, a danmaku server playing the demo audience and nginx with its RTMP
// module, and each step is checked from what zvlive printed and what the peers received.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include <cstdint>
#include <x264.h>

#include "platform/base/settings.h"
#include "protocol/danma_md5.h"
#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/app/virtual_x.h"
#include "tests/app/x11_close.h"
#include "tests/app/zvlive_process.h"
#include "tests/app/app_peers_fixture.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using zvtest::kPassword;
using zvtest::kUser;
using namespace std::chrono_literals;

class ZvliveRoadTest : public zvtest::AppPeersTest {
 protected:
  // The demo's road of that name, or one of the tests' own.
  static std::string demoRoad(const std::string& name) { return std::string(ZV_SOURCE_DIR) + "/resources/demo/" + name; }
  static std::string testRoad(const std::string& name) { return std::string(ZV_SOURCE_DIR) + "/tests/app/data/" + name; }

  // zvlive on a road, headless, with the demo's account. An entry of `moreEnv` replaces the one
  // of its name.
  bool startRoad(zvtest::ChildProcess& child, const std::string& road, const std::vector<std::string>& more = {},
                 const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> args = {ZVLIVE_EXE, "--settings", settings_, "--snapshot", (dir_ / "snap").string(),
                                     "--drive", road};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / "home").string(), std::string("ZVDEMO_USER=") + kUser,
                                    std::string("ZVDEMO_PASSWORD=") + kPassword};
    for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
    for (const auto& e : moreEnv) {
      auto named = [&](const std::string& have) { return have.substr(0, have.find('=') + 1) == e.substr(0, e.find('=') + 1); };
      if (auto same = std::find_if(env.begin(), env.end(), named); same != env.end())
        *same = e;
      else
        env.push_back(e);
    }
    return child.start(args, env);
  }

  // Drives the road to its end; the output, with every step's line.
  std::string drive(const std::string& road) {
    zvtest::ChildProcess child;
    EXPECT_TRUE(startRoad(child, road));
    // The road's own steps are bounded; this only ends a run that hangs.
    auto status = child.waitForExit(400s);
    EXPECT_TRUE(status) << child.output();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
    expectNoSanitizerReport(child.output());
    return child.output();
  }

  static void expectNoSanitizerReport(const std::string& out) {
    auto report = zvtest::sanitizerReport(out);
    EXPECT_FALSE(report) << *report << "\n" << out;
  }

  // Rewrites the settings the application reads, over the fixture's.
  void addSettings(const platform::Json& more) {
    platform::Json all = {{"api", {{"base_url", sim_->baseURL()}}}};
    all.merge_patch(more);
    std::ofstream(settings_) << all.dump();
  }

  size_t recordingsLeft() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir_ / "home" / "Documents", ec)) n += f.path().extension() == ".mp4";
    return n;
  }

  // What the step printed after " = ", up to the front screen (with the step's note, if any).
  static std::string printed(const std::string& out, const std::string& step) {
    const std::string head = ": " + step + " = ";
    size_t at = out.find(head);
    if (at == std::string::npos) return "";
    at += head.size();
    size_t end = out.find(" [front screen", at);
    if (end == std::string::npos) return "";
    std::string detail = out.substr(at, end - at);
    // The step's note, when it has one, comes last in brackets.
    if (size_t note = detail.rfind(" ("); note != std::string::npos && detail.back() == ')') detail.resize(note);
    return detail;
  }
  // Whether one of the " | "-separated fields is a duration "h:mm:ss" (its length depends on how
  // long the broadcast took, which is the machine's doing).
  static bool hasDuration(const std::string& summary) {
    for (size_t at = 0; (at = summary.find(" | ", at)) != std::string::npos; at += 3) {
      int h = -1, m = -1, s = -1;
      if (std::sscanf(summary.c_str() + at, " | %d:%d:%d", &h, &m, &s) == 3 && h >= 0 && m >= 0 && s >= 0) return true;
    }
    return false;
  }
  static bool containsAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
      if (text.find(p) != std::string::npos) return true;
    return false;
  }

  void expectEveryStepPictured(const std::string& out) {
    const size_t at = out.find("road: all ");
    int steps = 0;
    ASSERT_TRUE(at != std::string::npos && std::sscanf(out.c_str() + at, "road: all %d steps done", &steps) == 1) << out;
    for (int i = 1; i <= steps; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "road-%02d.png", i);
      const fs::path png = dir_ / "snap" / name;
      EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 1000) << name;
    }
  }

  // Whether a recording reached the photo library.
  bool recordingSaved() const {
    bool saved = false;
    if (fs::exists(dir_ / "home" / "photos"))
      for (const auto& f : fs::directory_iterator(dir_ / "home" / "photos")) saved |= f.path().extension() == ".mp4";
    return saved;
  }

  // The application ended cleanly once its broadcast was stopped: the room closed once, the
  // recording in the photo library and none left behind, and no sanitizer spoke, not even after
  // the exit line.
  void expectQuitAfterTheBroadcastStopped(zvtest::ChildProcess& app, std::chrono::seconds bound = 120s) {
    auto status = app.waitForExit(bound);
    ASSERT_TRUE(status) << app.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
    EXPECT_NE(app.output().find("zvlive: the broadcast stopped"), std::string::npos) << app.output();
    EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u);
    EXPECT_TRUE(recordingSaved()) << "no recording in the photo library\n" << app.output();
    EXPECT_EQ(recordingsLeft(), 0u) << app.output();
    expectNoSanitizerReport(app.output());
  }

  // What the platform saw of the broadcast: the API's road, the pushed stream and the recording.
  void expectTheBroadcastReachedThePeers(bool portrait) {
    std::vector<std::string> actions = {"login", "my_room", "get_rtmplist", "start_liveroom", "zhubo_closeroom"};
    if (portrait) actions.push_back("applivecompanion/updateVerticalCate");
    for (const auto& action : actions) EXPECT_FALSE(sim_->requestsFor(action).empty()) << action;
    for (const auto& r : sim_->requests()) EXPECT_TRUE(r.accepted) << r.path << ": " << r.refusal;
    EXPECT_EQ(sim_->requestsFor("login")[0].param("username"), kUser);
    EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u);
    bool pushed = false;
    for (const auto& f : fs::directory_iterator(nginx_.recordDir())) pushed |= f.path().extension() == ".flv";
    EXPECT_TRUE(pushed) << "nginx recorded nothing";
    EXPECT_TRUE(recordingSaved()) << "no recording in the photo library";
  }

};

TEST_F(ZvliveRoadTest, LandscapeRoadGoesLiveShowsChatAndGiftsAndStops) {
  const std::string out = drive(demoRoad("road-landscape.json"));
  EXPECT_EQ(out.find(kPassword), std::string::npos) << "the typed password was printed";
  EXPECT_NE(out.find("wait for screen zvSetViewController (signed in: the set-up screen)"), std::string::npos) << out;
  EXPECT_EQ(printed(out, "print roomTitleLab"), std::string(kUser) + "的直播间") << out;
  EXPECT_EQ(printed(out, "print roomNumLab"), "房间号: " + sim_->room(kUser)["room_id"].get<std::string>()) << out;
  EXPECT_NE(out.find("[front screen zvLandscapeRecordViewController]"), std::string::npos) << out;
  EXPECT_EQ(printed(out, "wait for text \"开启直播成功\""), "开启直播成功") << out;
  int kbytes = -1;
  EXPECT_TRUE(std::sscanf(printed(out, "print labSpeed").c_str(), "%dK/s", &kbytes) == 1 && kbytes >= 0) << out;
  const std::string audience = printed(out, "print personNumLab");
  EXPECT_TRUE(audience.size() >= 4 && audience.find_first_not_of("0123456789") == std::string::npos) << out;
  // The audience's lines and gifts, from the demo script.
  // (the line the wait found: by the next step, gifts may have pushed it out of the drawn rows)
  EXPECT_TRUE(containsAny(printed(out, "wait for text \": \" in chatView"), {"听风的鱼: ", "夜航船: ", "小满: ", "远山: "}))
      << out;
  EXPECT_TRUE(containsAny(printed(out, "print the texts in zvGiftComboView"), {"送出 鱼丸", "送出 荧光棒", "送出 飞机", "送出 火箭"}))
      << out;
  EXPECT_TRUE(containsAny(printed(out, "print the texts in RocketSenderView"), {"送出飞机", "送出火箭"})) << out;
  EXPECT_NE(out.find("wait for text \"是否关闭直播？\""), std::string::npos) << out;
  const std::string summary = printed(out, "print the texts in RecorderEndCountView");
  EXPECT_TRUE(hasDuration(summary)) << out;
  EXPECT_NE(summary.find("观看人数"), std::string::npos) << out;
  EXPECT_NE(out.find("(back on the set-up screen) [front screen zvSetViewController]"), std::string::npos) << out;
  expectEveryStepPictured(out);
  expectTheBroadcastReachedThePeers(false);
}

TEST_F(ZvliveRoadTest, PortraitRoadStartsFromThePanelChatsSendsALineAndStops) {
  // The demo audience in a small room (tens, not a thousand): the portrait live screen sends up
  // like balloons at a rate that grows with the audience, a thousand keeps it moving all the
  // time, and every step's picture then waited out its bound for a settled screen (the road took
  // a minute). Lines, gifts and flights are the demo's.
  std::ifstream file(std::string(ZV_SOURCE_DIR) + "/resources/demo/audience.json");
  platform::Json audience = platform::Json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  for (auto& message : audience["messages"])
    if (message["type"] == "keeplive") {
      auto& count = message["fields"]["uc"];
      count = std::to_string(std::stol(count.get<std::string>()) / 100);
    }
  std::string error;
  ASSERT_TRUE(danmaku_.playScript(audience, &error)) << error;
  const std::string out = drive(demoRoad("road-portrait.json"));
  EXPECT_EQ(out.find(kPassword), std::string::npos) << "the typed password was printed";
  EXPECT_EQ(printed(out, "print roomNumLab"), "房间号: " + sim_->room(kUser)["room_id"].get<std::string>()) << out;
  EXPECT_NE(out.find("[front screen zvPortraitRecordViewController]"), std::string::npos) << out;
  // The accepted cover of the settings' room; the first chip replaces the saved category.
  EXPECT_EQ(printed(out, "print coverTipLabel"), "点击可修改封面") << out;
  EXPECT_EQ(sim_->portraitCategory(kUser), "21");
  const auto saved = sim_->requestsFor("applivecompanion/updateVerticalCate");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].param("cateId"), "21");  // the chip's tag
  const std::string count = printed(out, "print the texts in LiveCountDownView");
  EXPECT_TRUE(count == "3" || count == "2" || count == "1") << out;
  EXPECT_NE(printed(out, "print the texts in anchorView").find(std::string(kUser) + " | "), std::string::npos) << out;
  // (the line the wait found: by the next step, gifts may have pushed it out of the drawn rows)
  EXPECT_TRUE(containsAny(printed(out, "wait for text \": \" in chatView"), {"听风的鱼: ", "夜航船: ", "小满: ", "远山: "}))
      << out;
  // The streamer's line went out on the main link and came back as the own row.
  EXPECT_EQ(printed(out, "wait for text \"大家晚上好，开播啦\" in chatView"), std::string(kUser) + ": 大家晚上好，开播啦")
      << out;
  bool sent = false;
  for (const auto& payload : danmaku_.received(sim::DanmakuLink::Main))
    sent |= payload.find("type@=chatmessage/") != std::string::npos && payload.find("大家晚上好，开播啦") != std::string::npos;
  EXPECT_TRUE(sent) << "no chatmessage at the danmaku server";
  EXPECT_TRUE(containsAny(printed(out, "print the texts in zvGiftComboView"), {"送出 鱼丸", "送出 荧光棒", "送出 飞机", "送出 火箭"}))
      << out;
  EXPECT_TRUE(containsAny(printed(out, "print the texts in RocketSenderView"), {"送出飞机", "送出火箭"})) << out;
  const std::string summary = printed(out, "print the texts in ZVPortraitPlayEndView");
  EXPECT_NE(summary.find("观看人数"), std::string::npos) << out;
  EXPECT_TRUE(hasDuration(summary)) << out;
  EXPECT_NE(out.find("(back on the set-up screen) [front screen zvSetViewController]"), std::string::npos) << out;
  expectEveryStepPictured(out);
  expectTheBroadcastReachedThePeers(true);
}

// A person at the window, under a virtual X server: every click and key is a real X event at
// the point where the screen shows the control (the window at scale 1, so in points). Each step
// waits, within its bound, for what the screen or the peers show before the next.
TEST_F(ZvliveRoadTest, ByHandInAWindowPickersCoverChatAndAClosedWindowEndTheBroadcast) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";
  zvtest::VirtualX x;
  ASSERT_TRUE(x.start("1024x800x24"));
  // Pictures for the cover in the photo library (the rocket, newest, comes first).
  fs::create_directories(dir_ / "home" / "photos");
  for (const char* picture : {"Image_gold_chat@2x.png", "Image_broadcast_rocket@2x.png"})
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "resources" / "images" / picture, dir_ / "home" / "photos" / picture);
  zvtest::ChildProcess app;
  std::vector<std::string> env = {"DISPLAY=" + x.display(), "ZVLIVE_HOME=" + (dir_ / "home").string()};
  for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
  ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--window", "--window-scale", "1"}, env));
  auto found = x.findWindow();
  ASSERT_TRUE(found) << app.output();
  const std::string w = *found;
  const fs::path shots = fs::path(ZV_BINARY_DIR) / "snapshots";
  auto shot = [&](const char* name) { EXPECT_TRUE(x.screenshot(w, shots / (std::string("by_hand_") + name + ".png"))); };
  auto waitFor = [&](const std::function<bool()>& met) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!met())
      if (std::chrono::steady_clock::now() >= giveUp) return false;
    return true;
  };
  auto white = [](int r, int g, int b) { return r > 235 && g > 235 && b > 235; };
  auto dark = [](int r, int g, int b) { return r < 90 && g < 90 && b < 90; };
  auto brightRed = [](int r, int g, int b) { return r > 200 && g < 120 && b < 120; };

  // The intro's entry button, then the login screen (its red button).
  ASSERT_TRUE(x.waitForColour(w, 187, 557, white)) << app.output();
  ASSERT_TRUE(x.click(w, 187, 579));
  ASSERT_TRUE(x.waitForColour(w, 60, 414, brightRed)) << app.output();
  // The fields slide up above the drawn keyboard once one has the focus.
  ASSERT_TRUE(x.click(w, 187, 286));
  ASSERT_TRUE(x.waitForColour(w, 22, 480, white));
  ASSERT_TRUE(x.run({"/usr/bin/xdotool", "type", "--window", w, kUser}));
  ASSERT_TRUE(x.click(w, 187, 202));
  ASSERT_TRUE(x.run({"/usr/bin/xdotool", "type", "--window", w, kPassword}));
  ASSERT_TRUE(x.click(w, 187, 274));
  ASSERT_TRUE(waitFor([&] { return !sim_->requestsFor("my_room").empty(); })) << app.output();
  // The first-use guide goes with a tap each; then the top is bright red again. The guide is
  // waited for first: on a loaded machine the window may still show the login screen's red top
  // after the set-up screen asked for the room, and the pickers' taps would then land on the guide.
  ASSERT_TRUE(x.waitForColour(w, 10, 10, dark)) << app.output();
  for (int i = 0; i < 6 && !x.waitForColour(w, 10, 10, brightRed, 2s); ++i) x.click(w, 187, 500);
  ASSERT_TRUE(x.waitForColour(w, 10, 10, brightRed));
  shot("signed_in");

  // Each picker turned by a drag of the wheel (a row is 32 points), then confirmed.
  struct Turn {
    int x, rows;
  };
  for (const Turn& t : {Turn{45, 2}, Turn{187, -1}, Turn{312, 1}}) {
    // The last picker's sheet covers the whole screen until it has slid away, and takes a tap
    // as one that closes it: its white leaves the picker's place well before its shade leaves
    // the top, so the row is tapped once the top is bright again, and again if the tap still
    // came within the slide's last moments (a tap on a picker that is up would close it, so
    // each waits long for the picker first).
    ASSERT_TRUE(x.waitForColour(w, 10, 10, brightRed));
    bool shown = false;
    for (int i = 0; i < 3 && !shown; ++i) {
      ASSERT_TRUE(x.click(w, t.x, 239));
      shown = x.waitForColour(w, 187, 600, white, 20s);
    }
    if (!shown) {
      // What the window shows instead tells whether the taps were lost or the picker stuck.
      shot((std::string("picker_at_") + std::to_string(t.x) + "_not_shown").c_str());
      FAIL() << "the picker of the row at x " << t.x << " never showed\n" << app.output();
    }
    ASSERT_TRUE(x.drag(w, 187, 559, 187, 559 - 32 * t.rows));
    if (t.x == 45) shot("bitrate_picker_turned");
    ASSERT_TRUE(x.click(w, 340, 430));
    ASSERT_TRUE(x.waitForColour(w, 187, 600, dark));
  }
  shot("pickers_turned");

  // Portrait, recording ticked, start: the camera screen's panel with the cover.
  ASSERT_TRUE(x.click(w, 108, 330));
  ASSERT_TRUE(x.click(w, 24, 388));
  ASSERT_TRUE(x.click(w, 219, 623));
  ASSERT_TRUE(x.waitForColour(w, 342, 46, white)) << app.output();  // the panel's close cross
  // The cover's edit button, "从相册选择", the library; cancelled once, then a picture chosen.
  auto openLibrary = [&] {
    ASSERT_TRUE(x.click(w, 290, 228));
    ASSERT_TRUE(x.waitForColour(w, 187, 497, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }));
    ASSERT_TRUE(x.click(w, 187, 547));
    ASSERT_TRUE(x.waitForColour(w, 10, 200, [](int r, int g, int b) { return r < 10 && g < 10 && b < 10; }));
  };
  openLibrary();
  shot("photo_library");
  ASSERT_TRUE(x.click(w, 334, 42));
  ASSERT_TRUE(x.waitForColour(w, 342, 46, white));
  shot("library_cancelled");
  openLibrary();
  ASSERT_TRUE(x.click(w, 47, 111));
  ASSERT_TRUE(x.waitForColour(w, 187, 150, white));  // the editing square's top edge
  shot("cover_editing");
  ASSERT_TRUE(x.click(w, 330, 638));
  ASSERT_TRUE(waitFor([&] { return !sim_->requestsFor("applivecompanion/uploadAppCover").empty(); })) << app.output();

  // The first category chip and start: live once the room opened.
  ASSERT_TRUE(x.waitForColour(w, 342, 46, white));
  ASSERT_TRUE(x.click(w, 58, 331));
  ASSERT_TRUE(x.click(w, 187, 562));
  ASSERT_TRUE(waitFor([&] { return !sim_->requestsFor("start_liveroom").empty(); })) << app.output();
  // A chat line typed on the drawn keyboard: h, i, the space bar, then its send key. The message
  // button comes once the count-down has run.
  for (int i = 0; i < 20 && !x.waitForColour(w, 22, 480, white, 3s); ++i) x.click(w, 28, 641);
  ASSERT_TRUE(x.waitForColour(w, 22, 480, white));
  for (auto [kx, ky] : {std::pair{224, 532}, {280, 480}, {187, 637}, {280, 480}}) ASSERT_TRUE(x.click(w, kx, ky));
  shot("chat_typed");
  ASSERT_TRUE(x.click(w, 335, 637));
  auto chatSent = [&] {
    for (const auto& payload : danmaku_.received(sim::DanmakuLink::Main))
      if (payload.find("type@=chatmessage/") != std::string::npos && payload.find("hi i") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor(chatSent)) << app.output();
  shot("live_chat_sent");

  // Closing the window asks the live screen's question; "取消" keeps the broadcast, "关闭" ends it.
  auto questionUp = [&] { return x.waitForColour(w, 70, 295, white); };
  ASSERT_TRUE(zvtest::sendWindowClose(x.display(), std::stoul(w)));
  ASSERT_TRUE(questionUp());
  shot("stop_question");
  ASSERT_TRUE(x.click(w, 120, 362)) << app.output();
  EXPECT_TRUE(sim_->requestsFor("zhubo_closeroom").empty());
  ASSERT_TRUE(zvtest::sendWindowClose(x.display(), std::stoul(w)));
  ASSERT_TRUE(questionUp());
  ASSERT_TRUE(x.click(w, 255, 362)) << app.output();
  expectQuitAfterTheBroadcastStopped(app);
}

// Two closes of the window in a row while live (a double click on the close button) leave the
// stop question up rather than quitting past it; a signal then stops the broadcast without asking
// and the application ends once the room was closed and the recording kept.
TEST_F(ZvliveRoadTest, ASecondCloseLeavesTheStopQuestionUpAndASignalStillStopsTheBroadcast) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";
  zvtest::VirtualX x;
  ASSERT_TRUE(x.start("1024x800x24"));
  zvtest::ChildProcess app;
  std::vector<std::string> env = {"DISPLAY=" + x.display(), "ZVLIVE_HOME=" + (dir_ / "home").string(),
                                  std::string("ZVDEMO_USER=") + kUser, std::string("ZVDEMO_PASSWORD=") + kPassword};
  for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
  ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--window", "--window-scale", "1", "--drive",
                         testRoad("road-live-then-wait.json")},
                        env));
  auto found = x.findWindow();
  ASSERT_TRUE(found) << app.output();
  ASSERT_TRUE(app.waitForLine(": print labSpeed = ", 300s)) << app.output();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(zvtest::sendWindowClose(x.display(), std::stoul(*found))) << app.output();
  ASSERT_TRUE(app.waitForLine(": wait for text \"是否关闭直播？\"", 120s)) << app.output();
  EXPECT_TRUE(sim_->requestsFor("zhubo_closeroom").empty());
  ASSERT_TRUE(app.signal(SIGTERM));
  expectQuitAfterTheBroadcastStopped(app);
}

// Every other way the application ends while live takes the same way out as the window's close:
// the broadcast stops, the room is closed, the recording reaches the photo library, and the
// process exits 0 without a sanitizer's report. (An entry of their own beside the demo's roads.)
class ZvliveQuitTest : public ZvliveRoadTest {
 protected:
  // The signal while live stops the broadcast as the live screen's stop button would. With
  // `errorFd`, standard error is that descriptor (a full pipe nobody reads).
  void signalWhileLive(int sig, int errorFd = -1) {
    zvtest::ChildProcess app;
    app.errorFd = errorFd;
    ASSERT_TRUE(startRoad(app, testRoad("road-live-then-pause.json")));
    if (errorFd >= 0) ::close(errorFd);
    ASSERT_TRUE(app.waitForLine(": print labSpeed = ", 300s)) << app.output();
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.signal(sig));
    expectQuitAfterTheBroadcastStopped(app);
    EXPECT_NE(app.output().find("stopped by signal " + std::to_string(sig)), std::string::npos) << app.output();
    if (errorFd >= 0) {
      EXPECT_LT(std::chrono::steady_clock::now() - signalled, 30s) << app.output();
    }
  }
};

TEST_F(ZvliveQuitTest, ARoadThatEndsWhileLiveStopsTheBroadcastAndKeepsTheRecording) {
  zvtest::ChildProcess app;
  ASSERT_TRUE(startRoad(app, testRoad("road-live-then-end.json")));
  expectQuitAfterTheBroadcastStopped(app);
  EXPECT_NE(app.output().find("road: all "), std::string::npos) << app.output();
}

TEST_F(ZvliveQuitTest, ASignalWhileLiveStopsTheBroadcastAndKeepsTheRecording) { signalWhileLive(SIGTERM); }

// Standard error a pipe nobody reads (full from the start): the threads that log, the danmaku
// link's among them, never hold up the quit.
TEST_F(ZvliveQuitTest, ASignalWhileLiveWithStandardErrorAFullPipeStillStopsTheBroadcast) {
  const auto [errRead, errWrite] = zvtest::fullPipe();
  ASSERT_GE(errWrite, 0);
  signalWhileLive(SIGTERM, errWrite);
  ::close(errRead);
}

// The terminal that started it closes (an ssh session ends): the same way out, not a kill.
TEST_F(ZvliveQuitTest, AHangUpWhileLiveStopsTheBroadcastAndKeepsTheRecording) { signalWhileLive(SIGHUP); }

// --run-for ends the run from its own timer, wherever the road is. A short one first; only when
// the run ended before the broadcast went live (a slow machine) again from a fresh home with a
// long one: the quit meets a live broadcast however fast the machine is.
TEST_F(ZvliveQuitTest, RunForEndingWhileLiveStopsTheBroadcastAndKeepsTheRecording) {
  for (int runFor : {30, 120}) {
    zvtest::ChildProcess app;
    ASSERT_TRUE(startRoad(app, testRoad("road-live-then-pause.json"), {"--run-for", std::to_string(runFor)}));
    auto status = app.waitForExit(std::chrono::seconds(runFor + 120));
    ASSERT_TRUE(status) << "still running after --run-for " << runFor << "\n" << app.output();
    if (app.output().find(": print labSpeed = ") != std::string::npos) {
      expectQuitAfterTheBroadcastStopped(app);
      return;
    }
    // Ended on the way to the live screen: that way out is clean too.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
    expectNoSanitizerReport(app.output());
    sim_->clearRequests();
    fs::remove_all(dir_ / "home");
    fs::remove_all(dir_ / "snap");
  }
  FAIL() << "not live within the long --run-for";
}

// The danmaku assistant follows the room's danmaku through the same manager as the live screen;
// the application ends (as the explorer's end does) with it open and connected, while the room is
// live from elsewhere (the assistant opens only then).
TEST_F(ZvliveQuitTest, EndingWithTheDanmakuAssistantOpenStopsItsDanmakuFirst) {
  sim_->setRoomField(kUser, "show_status", 1);
  const std::string out = drive(testRoad("road-danmaku-assistant.json"));
  EXPECT_NE(out.find("[front screen zvDanmakuAssistantViewController]"), std::string::npos) << out;
  EXPECT_NE(out.find("road: all "), std::string::npos) << out;
}

// A main thread that does not answer (frozen by the road) cannot end the broadcast: a signal
// still ends the process within the quit's bound, from the signal thread. The recording, cut
// off, is finished and saved by the next start.
TEST_F(ZvliveQuitTest, ASignalEndsAFrozenApplicationInTimeAndTheNextStartSavesItsRecording) {
  addSettings({{"app", {{"quit_timeout_seconds", 2}, {"quit_recordings_wait_seconds", 60}}},
               {"services", {{"movie_open_timeout_seconds", 60}}}});
  zvtest::ChildProcess app;
  ASSERT_TRUE(startRoad(app, testRoad("road-live-then-freeze.json")));
  ASSERT_TRUE(app.waitForLine("freezes the main thread", 300s)) << app.output();
  ASSERT_TRUE(app.signal(SIGTERM));
  // The road holds the main thread for ten minutes.
  auto status = app.waitForExit(60s);
  ASSERT_TRUE(status) << "still running after the signal\n" << app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << app.output();
  EXPECT_NE(app.output().find("the main thread did not answer signal 15 within 2 s"), std::string::npos) << app.output();
  expectNoSanitizerReport(app.output());
  EXPECT_EQ(recordingsLeft(), 1u) << app.output();
  EXPECT_NE(app.output().find("1 recording(s) left in "), std::string::npos) << app.output();

  zvtest::ChildProcess next;
  std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / "home").string()};
  for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
  ASSERT_TRUE(next.start({ZVLIVE_EXE, "--settings", settings_, "--run-for", "1"}, env));
  status = next.waitForExit(120s);
  ASSERT_TRUE(status) << next.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << next.output();
  EXPECT_TRUE(recordingSaved()) << "no recording in the photo library\n" << next.output();
  EXPECT_EQ(recordingsLeft(), 0u) << next.output();
  expectNoSanitizerReport(next.output());
}

// Standard output held as the signal comes: a terminal whose output is stopped (Ctrl+S), or a
// pipe whose reader stopped with a few bytes free (-1: the terminal; else the bytes free). The
// quit's lines never wait for it without a bound: the broadcast stops, the room is closed, the
// recording is saved and the process exits 0, well within the quit's own bounds.
class ZvliveHeldOutputTest : public ZvliveQuitTest, public ::testing::WithParamInterface<int> {};

TEST_P(ZvliveHeldOutputTest, ASignalWithStandardOutputHeldStillEndsAndKeepsTheRecording) {
  const int freeBytes = GetParam();
  zvtest::ChildProcess app;
  int pipeWrite = -1;
  if (freeBytes < 0) {
    ASSERT_TRUE(app.useTerminal());
  } else {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    app.outputFd = pipeWrite = fds[1];
    app.outputReader = fds[0];
    // Standard error apart: the pipe's free bytes are standard output's alone.
    app.errorFd = ::open((dir_ / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(app.errorFd, 0);
  }
  const bool started = startRoad(app, testRoad("road-live-then-pause.json"));
  if (app.errorFd >= 0) ::close(app.errorFd);
  ASSERT_TRUE(started);
  ASSERT_TRUE(app.waitForLine(": print labSpeed = ", 300s)) << app.output();
  if (freeBytes < 0) {
    ASSERT_TRUE(app.holdOutput(true));
  } else {
    // The reader takes what is there, then stops: the pipe is filled up to `freeBytes` through a
    // description of its own that does not wait (the child's must stay as it is).
    app.waitForLine("a line that never comes", 200ms);
    const int filler = ::open(("/proc/self/fd/" + std::to_string(pipeWrite)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string junk(4096 - static_cast<size_t>(freeBytes), '.');
    EXPECT_GT(::write(filler, junk.data(), junk.size()), 0);
    ::close(filler);
    ::close(pipeWrite);
  }
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.signal(SIGTERM));
  auto status = app.waitForExit(60s, /*readMeanwhile=*/false);
  const auto took = app.exitedAt() - signalled;
  app.holdOutput(false);
  ASSERT_TRUE(status) << "still running after the signal\n" << app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
  std::printf("exit %.1f s after the signal\n", std::chrono::duration<double>(took).count());
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u);
  EXPECT_TRUE(recordingSaved()) << "no recording in the photo library\n" << app.output();
  EXPECT_EQ(recordingsLeft(), 0u) << app.output();
  expectNoSanitizerReport(app.output());
}

INSTANTIATE_TEST_SUITE_P(Held, ZvliveHeldOutputTest, ::testing::Values(-1, 0, 50, 180),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param < 0 ? std::string("Terminal") : "Pipe" + std::to_string(info.param);
                         });

// The web engine's open (its module's load, held here two minutes) is under way as a signal
// comes, and the quit's bound for the recordings is far longer: the process ends at the web
// engine's own short bound, without it and without destroying its statics under the load, and
// says so. (It used to say it quit without waiting, then live until the load ended.)
TEST_F(ZvliveQuitTest, AQuitWhileTheWebEngineOpensEndsWithoutWaitingForIt) {
  addSettings({{"app", {{"quit_recordings_wait_seconds", 600}}}});
  zvtest::ChildProcess app;
  ASSERT_TRUE(startRoad(app, testRoad("road-assistant-then-wait.json"), {},
                        {zvtest::sanitizerEnv()[0] + ":verify_asan_link_order=0", "LD_PRELOAD=" ZV_SLOW_MEDIA_LOAD,
                         "ZV_SLOW_LOAD_OF=/proc/self/fd/", "ZV_SLOW_LOAD_SECONDS=120"}));
  ASSERT_TRUE(app.waitForLine("slow media load: started", 300s)) << app.output();
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.signal(SIGTERM));
  auto status = app.waitForExit(60s);
  ASSERT_TRUE(status) << "still running: the quit waits for the web engine's open\n" << app.output();
  std::printf("exit %.1f s after the signal\n", std::chrono::duration<double>(app.exitedAt() - signalled).count());
  const std::string& out = app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
  EXPECT_NE(out.find("zvlive: the web engine is still being opened; ending without it"), std::string::npos) << out;
  EXPECT_NE(out.find("zvlive: exit 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("slow media load: ended"), std::string::npos) << out;
  EXPECT_EQ(out.find("the process's statics go while the load is under way"), std::string::npos) << out;
  expectNoSanitizerReport(out);
}

// The push fails while live (the server held): the error lets go of the broadcast and closes the
// room itself, whatever the streamer then presses. A quit with that alert up closes nothing again.
TEST_F(ZvliveQuitTest, ASignalWithTheStreamErrorAlertUpClosesTheRoomOnce) {
  zvtest::ChildProcess app;
  ASSERT_TRUE(startRoad(app, testRoad("road-live-then-error.json")));
  ASSERT_TRUE(app.waitForLine(": print labSpeed = ", 300s)) << app.output();
  nginx_.pause();
  const bool alerted = app.waitForLine(": wait for text \"直播错误\"", 150s).has_value();
  nginx_.resume();
  ASSERT_TRUE(alerted) << app.output();
  EXPECT_TRUE(testsupport::waitFor([&] { return !sim_->requestsFor("zhubo_closeroom").empty(); })) << app.output();
  ASSERT_TRUE(app.signal(SIGTERM));
  auto status = app.waitForExit(120s);
  ASSERT_TRUE(status) << app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 1u) << app.output();
  EXPECT_TRUE(recordingSaved()) << "no recording in the photo library\n" << app.output();
  expectNoSanitizerReport(app.output());
}

// A media library that cannot be loaded (a broken x264 first on the library path) refuses the
// broadcast's start, naming it, before an address is asked for; the program goes on and ends
// cleanly, instead of dying at the encoder's first call.
class ZvliveStartTest : public ZvliveRoadTest {};

TEST_F(ZvliveStartTest, ABrokenMediaLibraryRefusesTheStartWithItsNameAndTheProgramGoesOn) {
  const fs::path libs = dir_ / "libs";
  fs::create_directories(libs);
  std::ofstream(libs / ("libx264.so." + std::to_string(X264_BUILD))) << "not a library";
  zvtest::ChildProcess app;
  ASSERT_TRUE(startRoad(app, testRoad("road-live-refused.json"), {}, {"LD_LIBRARY_PATH=" + libs.string()}));
  auto status = app.waitForExit(300s);
  ASSERT_TRUE(status) << app.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
  const std::string refused = printed(app.output(), "wait for text \"无法开启直播：the media library\"");
  EXPECT_NE(refused.find("libx264.so." + std::to_string(X264_BUILD)), std::string::npos) << app.output();
  EXPECT_NE(app.output().find("[live] the broadcast cannot start: the media library "), std::string::npos)
      << app.output();
  EXPECT_NE(app.output().find("road: all "), std::string::npos) << app.output();
  EXPECT_TRUE(sim_->requestsFor("get_rtmplist").empty()) << "an address was asked for";
  expectNoSanitizerReport(app.output());
}

// A recording an earlier run left in the documents folder, with a broken x264 first on the
// library path (a file that is no library, or a library without the encoder's functions, which
// FFmpeg's codec library also needs): the start saves nothing, keeps the file, says why naming the
// library, and the application goes on and ends with status 0. A finished movie meets the
// photo library's check, a cut one the finisher: both ask the media libraries first.
TEST_F(ZvliveStartTest, ARecordingLeftWithABrokenMediaLibraryIsKeptWithTheReasonAndTheStartGoesOn) {
  struct Case {
    const char* name;
    const char* movieFlags;  // "": a finished movie; fragments: one left unfinished
    std::string stub;        // the library copied in, or empty for a file that is no library
  } cases[] = {
      {"finished, a library without the encoder's functions", "", ZV_BROKEN_X264},
      {"cut, not a library", "-movflags frag_keyframe+empty_moov+default_base_moof", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path libs = dir_ / "libs";
    fs::remove_all(libs);
    fs::remove_all(dir_ / "home");
    fs::create_directories(libs);
    fs::create_directories(dir_ / "home" / "Documents");
    const fs::path x264 = libs / ("libx264.so." + std::to_string(X264_BUILD));
    if (c.stub.empty())
      std::ofstream(x264) << "not a library";
    else
      fs::copy_file(c.stub, x264);
    const fs::path movie = dir_ / "home" / "Documents" / "left.mp4";
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 2 ") +
                                "-g 5 -pix_fmt yuv420p " + c.movieFlags + " '" + movie.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto size = fs::file_size(movie);

    zvtest::ChildProcess app;
    std::vector<std::string> env = {"ZVLIVE_HOME=" + (dir_ / "home").string(), "LD_LIBRARY_PATH=" + libs.string()};
    for (auto& e : zvtest::sanitizerEnv()) env.push_back(e);
    ASSERT_TRUE(app.start({ZVLIVE_EXE, "--settings", settings_, "--run-for", "3"}, env));
    ASSERT_TRUE(app.waitForLine("cannot be used", 120s)) << app.output();
    auto status = app.waitForExit(120s);
    ASSERT_TRUE(status) << app.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
    EXPECT_TRUE(fs::exists(movie) && fs::file_size(movie) == size) << app.output();
    EXPECT_FALSE(recordingSaved()) << app.output();
    const std::string out = app.output();
    EXPECT_NE(out.find("the media library "), std::string::npos) << out;
    EXPECT_TRUE(containsAny(out, {"kept: ", "kept as it is: "})) << out;
    EXPECT_EQ(out.find("zvlive: the media library"), std::string::npos) << out;
    expectNoSanitizerReport(out);
  }
}

}  // namespace
