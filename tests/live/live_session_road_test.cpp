// The main road of a live screen against the simulator, the danmaku servers and nginx: the
// address list, the push, the room opened, labels and chat, then the stop and one summary.

#include "tests/live/live_fixture.h"

#include "platform/ui/image.h"

namespace livetest {
namespace {

using platform::Json;

TEST_F(LiveFixture, GoesLiveOverTheListAndStopsWithOneSummary) {
  auto screen = present();
  ASSERT_TRUE(screen->zvRecorderManager);
  EXPECT_EQ(screen->audience->text(), "0");  // the room's online count at loading

  ASSERT_TRUE(goLive(*screen)) << "state " << screen->streamState;
  EXPECT_EQ(count("get_rtmplist"), 1u);
  EXPECT_FALSE(sentParam("get_rtmplist", 0, "mobile"));
  ASSERT_EQ(count("start_liveroom"), 1u);
  EXPECT_EQ(lastParam("start_liveroom", "rtmp_id"), "3");
  EXPECT_EQ(lastParam("start_liveroom", "fms_val"), "fms" + peers.roomId());
  EXPECT_EQ(lastParam("start_liveroom", "is_vertical"), "0");
  EXPECT_FALSE(sentParam("start_liveroom", 0, "mobile"));
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/refreshroom") == 1; }));
  EXPECT_EQ(screen->live->backgroundImageForState(ui::control_state::Normal), ui::Image::named("停止直播"));
  EXPECT_EQ(screen->successToasts, 1);
  EXPECT_EQ(peers.api().room(testsupport::LivePeers::kUser)["show_status"], 1);

  // What nginx gets: the picture and the sound (else the push's lines say how it started).
  EXPECT_EQ(peers.probeStreams(), (std::vector<std::string>{"audio:aac", "video:h264"})) << pushLog();

  // The danmaku manager logged in once the room was open; the audience count comes from it.
  ASSERT_TRUE(waitFor([&] { return danmakuLoggedIn(); })) << danmakuLog();
  ASSERT_EQ(peers.danmaku().pushMessage(sim::DanmakuLink::Main, "keeplive", Json{{"uc", "15500"}}), 1);
  ASSERT_TRUE(waitFor([&] { return screen->audience->text() == "2万"; }));
  // The server's own keep-alive answers (its audience of 1280) may follow at any moment; the
  // text the summary gets is always the one on the label.
  EXPECT_EQ(screen->audienceNumberText, screen->audience->text());

  // The speed label ticks every second of the run loop.
  h.step(1.0);
  h.snapshot("live_screen_live");
  const std::string rate = screen->speed->text();
  EXPECT_TRUE(rate.size() > 3 && rate.substr(rate.size() - 2) == "/s") << rate;

  // The back button refuses while live; the live button asks before it stops.
  ASSERT_TRUE(h.tap(screen->back.get()));
  EXPECT_EQ(toastText(*screen->view()), BaseRecordViewController::kBackWhileLiveText);
  h.step(2.0);  // the toast goes
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->alertTitle(), "是否关闭直播？");
  ASSERT_TRUE(h.pressAlertButton("取消"));
  EXPECT_TRUE(isLive(*screen));
  ASSERT_TRUE(stopByButton(*screen));

  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  EXPECT_EQ(lastParam("zhubo_closeroom", "code"), "1");
  EXPECT_EQ(screen->speed->text(), "");
  EXPECT_EQ(screen->audience->text(), "");
  EXPECT_EQ(screen->live->backgroundImageForState(ui::control_state::Normal), ui::Image::named("开始直播"));
  EXPECT_EQ(screen->streamState, KRStreamStateDisconnected);
  ASSERT_TRUE(waitFor([&] { return danmakuLogins() == 0; }));
  EXPECT_EQ(summaries(*screen), 1);
  auto summary = std::dynamic_pointer_cast<ZVPortraitPlayEndView>(screen->liveEndView());
  ASSERT_TRUE(summary);
  // The last figure the label showed: ours, or a keep-alive answer that came after it.
  EXPECT_TRUE(summary->audienceNumberText == "2万" || summary->audienceNumberText == "1280")
      << summary->audienceNumberText;
  h.step(0.5);
  h.snapshot("live_portrait_summary");
  // The engine's late reports add nothing.
  h.step(2.0);
  EXPECT_EQ(summaries(*screen), 1);

  // Address outcomes name the masked address and the id; the key is nowhere.
  int outcomes = 0;
  for (const auto& record : clickRecords()) {
    if (record["p"] != "l_camera_rtmpindex") continue;
    ++outcomes;
    EXPECT_EQ(record["u"], "rtmp://127.0.0.1:" + std::to_string(peers.nginx().port()) + "/live/***");
    EXPECT_EQ(record["e"]["id"], "3");
    EXPECT_EQ(record["e"]["result"], "1");
  }
  EXPECT_EQ(outcomes, 1);
  ZVClickLog::clickPush();
  ASSERT_TRUE(waitFor([&] { return !peers.api().clickBatches().empty(); }));
  EXPECT_EQ(leaks(), std::vector<std::string>{});

  // The summary's done button closes the live screen.
  ASSERT_TRUE(summary->doneBtn.lock());
  ASSERT_TRUE(h.tap(summary->doneBtn.lock().get()));
  h.step(1.0);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace livetest
