#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/road_driver.h"
#include "danmaku/chat/zv_chat_view.h"
#include "tests/app/zvlive_process.h"
#include "tests/support/ui/ui_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a road of one step on the manual clock until it ends (bounded in real time, as the
// driver's own bounds are); its status, or -1 when it did not end.
// `picture` gets the step's PNG when asked for.
int runRoad(testsupport::UiHarness& h, const platform::Json& step, platform::ui::ImagePtr* picture = nullptr) {
  std::string error;
  auto steps = RoadDriver::parse(platform::Json{{"steps", platform::Json::array({step})}}, &error);
  EXPECT_TRUE(steps) << error;
  if (!steps) return -1;
  const fs::path dir = fs::temp_directory_path() / ("zv_road_driver_" + std::to_string(::getpid()));
  int status = -1;
  {
    RoadDriver driver(std::move(*steps), dir.string());
    driver.start([&status](int s) { status = s; });
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (status < 0 && std::chrono::steady_clock::now() < giveUp) h.step(0.05);
  }
  if (picture) *picture = platform::ui::Image::fromFile((dir / "road-01.png").string());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}

// A wait in the chat is met by a line in view there, so that the step's picture shows it: the
// connection notice pushed out of view by the audience's newer lines is not, until the list is
// scrolled back to it (wholly: its last points in view are not yet); a line the chat never had never is.
TEST(RoadDriverTest, AWaitInAChatIsMetOnlyByALineInView) {
  testsupport::UiHarness h;
  auto chat = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 120));
  chat->setIdentifier("chatView");
  h.window()->addSubview(chat);
  chat->danmuOtherError("弹幕连接成功");
  for (int i = 0; i < 40; ++i) chat->danmuOtherError("观众" + std::to_string(i) + " 进入了直播间");
  chat->reloadChatTable();
  h.settle();
  for (const auto& ip : chat->tableView->indexPathsForVisibleRows()) ASSERT_NE(ip.row, 0) << "the notice is still in view";

  const struct {
    const char* text;
    int status;
  } cases[] = {{"弹幕连接成功", 1}, {"观众39 进入了直播间", 0}, {"弹幕连接失败", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(runRoad(h, {{"wait_text", c.text}, {"in", "chatView"}, {"within", 0.5}}), c.status) << c.text;

  auto& table = *chat->tableView;
  const platform::ui::Rect first = table.rectForRow({0, 0});
  table.setContentOffset({0, first.maxY() - 4});
  h.settle();
  EXPECT_EQ(runRoad(h, {{"wait_text", "弹幕连接成功"}, {"in", "chatView"}, {"within", 0.5}}), 1) << "its last points in view";
  table.setContentOffset({0, first.minY()});
  h.settle();
  EXPECT_EQ(runRoad(h, {{"wait_text", "弹幕连接成功"}, {"in", "chatView"}, {"within", 0.5}}), 0);
}

// A flight that fades in, or comes in from below, meets the wait once it is seen whole,
// and its picture is taken while it shows (the flight would be gone once the screen settles);
// one that stays hidden or away from the window does not.
TEST(RoadDriverTest, AWaitForAFlightIsMetWhileItShowsAndPicturedThen) {
  using namespace platform::ui;
  testsupport::UiHarness h;
  h.window()->setBackgroundColor(Color::white());
  const Rect screen = h.window()->bounds();
  auto flight = std::make_shared<View>(Rect(screen.midX() - 40, screen.midY() - 40, 80, 80));
  flight->setIdentifier("giftFlight");
  flight->setBackgroundColor(Color::red());
  h.window()->addSubview(flight);
  h.settle();

  // Fading in over two seconds, then out again over two more.
  flight->setAlpha(0);
  View::animate(2, [&] { flight->setAlpha(1); }, [&](bool) { View::animate(2, [&] { flight->setAlpha(0); }); });
  ImagePtr picture;
  ASSERT_EQ(runRoad(h, {{"wait_shown", "giftFlight"}, {"within", 20}}, &picture), 0);
  ASSERT_TRUE(picture);
  const double scale = picture->pixelWidth() / screen.width();
  const Color seen = picture->pixel(int(screen.midX() * scale), int(screen.midY() * scale));
  EXPECT_GT(seen.r, 0.95);
  EXPECT_LT(seen.g, 0.15) << "the picture shows the flight faded";
  h.step(5);

  // Rising from below the window to its middle.
  flight->setAlpha(1);
  flight->setCenter({screen.midX(), screen.maxY() + 100});
  View::animate(2, [&] { flight->setCenter(screen.center()); });
  EXPECT_EQ(runRoad(h, {{"wait_shown", "giftFlight"}, {"within", 20}}), 0);
  h.step(3);

  // Hidden, or parked away from the window: never seen.
  flight->setHidden(true);
  EXPECT_EQ(runRoad(h, {{"wait_shown", "giftFlight"}, {"within", 0.5}}), 1);
  flight->setHidden(false);
  flight->setCenter({-1000, -1000});
  EXPECT_EQ(runRoad(h, {{"wait_shown", "giftFlight"}, {"within", 0.5}}), 1);
}

// A sender's banner is printed while it fades in, holds a second and fades out, all while the
// screen keeps moving (a flight goes on): its picture is taken while it shows, not once the
// screen has settled or the bound ran out, when it has gone.
TEST(RoadDriverTest, APrintedBannerIsPicturedBeforeItFades) {
  using namespace platform::ui;
  testsupport::UiHarness h;
  h.window()->setBackgroundColor(Color::white());
  const Rect screen = h.window()->bounds();
  auto banner = std::make_shared<View>(Rect(screen.midX() - 60, screen.midY() - 20, 120, 40));
  banner->setIdentifier("senderBanner");
  banner->setBackgroundColor(Color::red());
  auto name = std::make_shared<Label>(Rect(60, 0, 60, 40));
  name->setText("听风的鱼");
  banner->addSubview(name);
  h.window()->addSubview(banner);
  auto flight = std::make_shared<View>(Rect(0, 0, 20, 20));
  flight->setBackgroundColor(Color::black());
  h.window()->addSubview(flight);
  h.settle();

  View::animate(12, [&] { flight->setCenter({screen.maxX(), screen.maxY()}); });
  banner->setAlpha(0);
  View::animate(0.5, [&] { banner->setAlpha(1); }, [&](bool) {
    KeyframeAnimation fade = KeyframeAnimation::basic(AnimatedProperty::Opacity, 1, 0, 1);
    fade.beginDelay = 1;
    fade.didStop = [&](bool) { banner->setHidden(true); };
    banner->addAnimation(fade, "fadeOut");
  });
  ImagePtr picture;
  ASSERT_EQ(runRoad(h, {{"print_texts", "senderBanner"}}, &picture), 0);
  ASSERT_TRUE(picture);
  const double scale = picture->pixelWidth() / screen.width();
  const Color seen = picture->pixel(int((screen.midX() - 50) * scale), int(screen.midY() * scale));
  EXPECT_GT(seen.r, 0.95);
  EXPECT_LT(seen.g, 0.3) << "the picture shows the banner gone or nearly so";
}

// A road sees only what the window draws: an alert's texts and buttons where it is drawn, in
// front. An alert listed as shown but drawn on no window is neither read nor pressed, and a button
// of an alert under the one in front is not pressed.
TEST(RoadDriverTest, AnAlertIsReadAndPressedOnlyWhereTheWindowDrawsIt) {
  using namespace platform::ui;
  testsupport::UiHarness h;
  auto undrawn = AlertView::make("看不见", "m", std::nullopt, {"好"});
  undrawn->show();
  undrawn->superview()->removeFromSuperview();  // still listed, drawn nowhere
  h.settle();
  EXPECT_EQ(runRoad(h, {{"wait_text", "看不见"}, {"within", 0.5}}), 1);
  EXPECT_EQ(runRoad(h, {{"alert", "好"}, {"within", 0.5}}), 1);
  EXPECT_TRUE(undrawn->isVisible());
  undrawn->dismiss(0);

  auto under = AlertView::make("下面", "", std::nullopt, {"甲"});
  auto front = AlertView::make("前面", "", std::string("取消"), {"乙"});
  under->show();
  front->show();
  h.settle();
  EXPECT_EQ(runRoad(h, {{"wait_text", "前面"}}), 0);
  EXPECT_EQ(runRoad(h, {{"alert", "甲"}, {"within", 0.5}}), 1);
  EXPECT_TRUE(under->isVisible());
  EXPECT_EQ(runRoad(h, {{"alert", "乙"}}), 0);
  EXPECT_FALSE(front->isVisible());
  EXPECT_EQ(runRoad(h, {{"alert", "甲"}}), 0);
  EXPECT_FALSE(under->isVisible());
}

// Five roads of a step each with standard output a pipe nobody reads (full from the start): 0
// when every one ended, and soon. Should a line block, the pipe is read after 20 s, so that the
// test fails rather than hangs.
int roadsWithStandardOutputFull() {
  testsupport::UiHarness h;
  const auto [readEnd, writeEnd] = zvtest::fullPipe();
  if (writeEnd < 0) return 3;
  std::fflush(stdout);
  ::dup2(writeEnd, 1);
  std::atomic<bool> done{false};
  std::thread rescue([&done, fd = readEnd] {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    char junk[4096];
    for (; !done; std::this_thread::sleep_for(50ms))
      if (std::chrono::steady_clock::now() >= giveUp)
        while (::read(fd, junk, sizeof junk) > 0) {
        }
  });
  const auto started = std::chrono::steady_clock::now();
  bool allEnded = true;
  for (int i = 0; i < 5; ++i) allEnded = runRoad(h, {{"pause", 0}}) == 0 && allEnded;
  const bool quick = std::chrono::steady_clock::now() - started < 15s;
  done = true;
  rescue.join();
  return allEnded && quick ? 0 : 1;
}

// Standard output a pipe nobody reads, as a stopped terminal's or a stalled reader's is: the
// road's lines do not hold the main thread, and the road runs to its end. In a process of its
// own, whose standard output nothing has written to before.
TEST(RoadDriverDeathTest, ARoadRunsOnWhileStandardOutputIsAFullPipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(roadsWithStandardOutputFull()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
