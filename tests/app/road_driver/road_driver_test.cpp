#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/road_driver.h"
#include "danmaku/chat/zv_chat_view.h"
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

// The chat's connection notice, pushed out of view by the audience's newer lines, still meets
// a wait for it in the chat; a line the chat never had does not.
TEST(RoadDriverTest, AWaitInAChatFindsALinePushedOutOfViewButNoLineItNeverHad) {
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
  } cases[] = {{"弹幕连接成功", 0}, {"观众39 进入了直播间", 0}, {"弹幕连接失败", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(runRoad(h, {{"wait_text", c.text}, {"in", "chatView"}, {"within", 1}}), c.status) << c.text;
}

// A flight that fades in, or comes in from below, meets the wait once it is seen whole enough,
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

}  // namespace
