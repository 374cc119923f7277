// The live screen's own controls without going live: the chat area, the back button per state,
// the audience figure at loading and the click records.

#include "tests/live/live_fixture.h"

#include "foundation/api/session_store.h"
#include "platform/ui/image.h"

namespace livetest {
namespace {

using platform::Json;

// Lists the `p` name of each click record in order. `l_camera_bps_300` is already recorded by the
// time the first tap comes.
std::vector<std::string> clickEvents() {
  std::vector<std::string> out;
  for (const auto& r : LiveFixture::clickRecordsForTests()) out.push_back(r["p"].get<std::string>());
  return out;
}

// Expanded, the area runs from y 100 to 60 above the bottom. For H = 800 that is 640 tall; folded
// it is 200 tall, from 540 to 740. Folding lowers the top constraint to 250 and raises the height
// constraint to 750, so the height wins.
TEST_F(LiveFixture, ChatAreaFoldsExpandsAndHides) {
  auto screen = present();
  const double H = screen->view()->bounds().height();
  EXPECT_TRUE(screen->expandDanmu);
  EXPECT_EQ(screen->area->frame().y(), 100);
  EXPECT_EQ(screen->area->frame().height(), H - 160);

  ASSERT_TRUE(h.tap(screen->expand.get()));
  EXPECT_FALSE(screen->expandDanmu);
  EXPECT_EQ(screen->expand->titleForState(ui::control_state::Normal), "展开弹幕");
  EXPECT_EQ(screen->expandImage->image(), ui::Image::named("展开"));
  EXPECT_EQ(screen->area->frame().height(), 200);
  EXPECT_EQ(screen->area->frame().maxY(), H - 60);
  EXPECT_EQ(screen->chat->frame().height(), 200);
  EXPECT_EQ(screen->chatViewTopContraint.lock()->priority(), 250);
  EXPECT_EQ(screen->chatViewHeightContraint.lock()->priority(), 750);

  ASSERT_TRUE(h.tap(screen->expand.get()));
  EXPECT_TRUE(screen->expandDanmu);
  EXPECT_EQ(screen->expand->titleForState(ui::control_state::Normal), "收起弹幕");
  EXPECT_EQ(screen->expandImage->image(), ui::Image::named("收起"));
  EXPECT_EQ(screen->area->frame().y(), 100);

  // The chat toggle hides the area without touching the fold state.
  ASSERT_TRUE(h.tap(screen->danmu.get()));
  EXPECT_TRUE(screen->area->isHidden());
  EXPECT_EQ(screen->danmu->backgroundImageForState(ui::control_state::Normal), ui::Image::named("关闭弹幕"));
  ASSERT_TRUE(h.tap(screen->danmu.get()));
  EXPECT_FALSE(screen->area->isHidden());
  EXPECT_EQ(screen->danmu->backgroundImageForState(ui::control_state::Normal), ui::Image::named("弹幕"));
  EXPECT_EQ(clickEvents(), (std::vector<std::string>{"l_camera_bps_300", "l_camera_folddanmu", "l_camera_expanddanmu",
                                                     "l_camera_closedanmu", "l_camera_showdanmu"}));
}

// States 1 and 2 refuse with the toast and keep the navigation presented. The state is reset to 0
// and the screen dismissed by hand, so the next opening starts clean. States 3, 4 and 5 close
// within a second.
TEST_F(LiveFixture, BackButtonRefusesOnlyWhileConnectingOrLive) {
  for (unsigned long state : {1ul, 2ul}) {
    auto screen = present();
    screen->streamState = state;
    ASSERT_TRUE(h.tap(screen->back.get()));
    EXPECT_EQ(toastText(*screen->view()), BaseRecordViewController::kBackWhileLiveText) << state;
    EXPECT_EQ(root->presentedViewController(), nav) << state;
    screen->streamState = 0;
    root->dismissViewController(false);
    h.step(2.0);
  }
  for (unsigned long state : {3ul, 4ul, 5ul}) {
    auto screen = present();
    screen->streamState = state;
    ASSERT_TRUE(h.tap(screen->back.get()));
    h.step(1.0);
    EXPECT_EQ(root->presentedViewController(), nullptr) << state;
  }
}

// From 10000 up, counts show in rounded ten-thousands, so 12345 gives 1 and 15500 gives 2. Speeds
// from 1025 to 1048575 bytes show in K, dividing by 1024 with the fraction dropped: 72000 gives 70
// and 102399 gives 99. Rates up to 1024 and from 1048576 up stay in bytes.
TEST(LiveLabels, AudienceAndSpeedTexts) {
  struct Online {
    int64_t count;
    const char* text;
  } online[] = {{12345, "1万"}, {15500, "2万"}, {9999, "9999"}, {0, "0"}};
  for (const auto& c : online) EXPECT_EQ(BaseRecordViewController::onlineText(c.count), c.text) << c.count;
  struct Speed {
    int64_t rate;
    const char* text;
  } speeds[] = {{1024, "1024B/s"}, {1025, "1K/s"}, {72000, "70K/s"}, {102399, "99K/s"}, {102400, "100K/s"},
                {1048575, "1023K/s"}, {1048576, "1048576B/s"}, {0, "0B/s"}};
  for (const auto& c : speeds) EXPECT_EQ(BaseRecordViewController::speedText(c.rate), c.text) << c.rate;
}

}  // namespace
}  // namespace livetest
