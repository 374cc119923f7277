// Answers that keep a start from happening: the phone confirmation (error 10), a room that may
// not open yet (608), a stale room (605), a refused "start_liveroom", the cellular warning and
// no network at all.

#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

using platform::Json;

// The first tap's `get_rtmplist` is answered with the phone demand, so that one request is already
// counted once the overlay is up.
TEST_F(LiveFixture, PhoneConfirmationSendsThePhoneForThisStartOnly) {
  peers.api().setMobileRequired(testsupport::LivePeers::kUser, true);
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return screen->phoneConfirm && !screen->phoneConfirm->isHidden(); }));
  EXPECT_FALSE(hudUp(*screen));
  auto field = screen->phoneConfirm->phoneTF.lock();
  ASSERT_TRUE(field);
  ASSERT_TRUE(waitForPicture(*screen));
  h.snapshot("live_phone_overlay");

  // Empty: a toast and nothing else.
  ASSERT_TRUE(h.tapButton("确定开播"));
  EXPECT_EQ(toastText(*screen->view()), "手机号不能为空");
  // An empty number sends nothing: the only request is still the one that raised the overlay.
  EXPECT_EQ(count("get_rtmplist"), 1u);
  h.step(2.0);

  h.type(*field, "13800001111");
  EXPECT_EQ(screen->phoneConfirm->frame().y(), -100);  // lifted while typing
  ASSERT_TRUE(h.tapButton("确定开播"));
  EXPECT_TRUE(screen->phoneConfirm->isHidden());
  EXPECT_EQ(screen->phoneConfirm->frame().y(), 0);
  // The field is cleared on confirm, so a later overlay starts empty.
  EXPECT_EQ(field->text(), "");
  ASSERT_TRUE(waitFor([&] { return isLive(*screen); }));
  EXPECT_EQ(lastParam("get_rtmplist", "mobile"), "13800001111");
  EXPECT_EQ(lastParam("start_liveroom", "mobile"), "13800001111");
  ASSERT_TRUE(stopByButton(*screen));

  // The next start through the live button carries no phone (the summary covers the button).
  screen->liveClick(nullptr);
  // Three requests: the one refused for the phone, the confirmed one and this one; index 2 is
  // zero-based, so this third request is the one checked for the phone.
  ASSERT_TRUE(waitFor([&] { return count("get_rtmplist") == 3; }));
  EXPECT_FALSE(sentParam("get_rtmplist", 2, "mobile"));
}

// Cancelling clears the partly typed "139", sends no second request even after three seconds, and
// leaves the stream state unknown.
TEST_F(LiveFixture, CancelledPhoneConfirmationAbandonsTheStart) {
  peers.api().setMobileRequired(testsupport::LivePeers::kUser, true);
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return screen->phoneConfirm && !screen->phoneConfirm->isHidden(); }));
  h.type(*screen->phoneConfirm->phoneTF.lock(), "139");
  ASSERT_TRUE(h.tapButton("取消开播"));
  EXPECT_TRUE(screen->phoneConfirm->isHidden());
  EXPECT_EQ(screen->phoneConfirm->phoneTF.lock()->text(), "");
  h.step(3.0);
  EXPECT_EQ(count("get_rtmplist"), 1u);
  EXPECT_EQ(screen->streamState, KRStreamStateUnknow);
}

// Each case answers 608 with the data and message given. The combined open-time text appears only
// when both `open_time` and `reason` came; `open_time` alone gives the generic error text; with no
// data the message itself is shown.
TEST_F(LiveFixture, ClosedRoomToastsOpenTimeAndReasonOnlyWhenBothCame) {
  struct Case {
    Json data;
    std::string msg, toast;
  } cases[] = {
      // The platform sends the dictionary as the answer's data, without a message.
      {Json{{"open_time", "10分钟"}, {"reason", "违规"}}, "", "您的房间在10分钟后才能开启\n关闭原因：违规"},
      {Json{{"open_time", "10分钟"}}, "", "请求结果有误"},
      {Json(), "房间已关闭", "房间已关闭"},
  };
  auto screen = present();
  for (const auto& c : cases) {
    peers.api().setFault("get_rtmplist", {.error = 608, .msg = c.msg, .data = c.data});
    ASSERT_TRUE(h.tap(screen->live.get()));
    // The wait needs the HUD gone as well as a toast, so the toast read is the one for this case's
    // answer.
    ASSERT_TRUE(waitFor([&] { return !hudUp(*screen) && !toastText(*screen->view()).empty(); }));
    EXPECT_EQ(toastText(*screen->view()), c.toast) << c.data.dump();
    // Two seconds let the toast go, or the next case's wait would match the old toast at once.
    h.step(2.0);
  }
  // A 608 never closes the room.
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
}

// With `times = -1` every request gets 605. Each answer but the last closes the room and asks
// again, so three requests bring two closes, then the message as a toast. Ten more seconds bring
// no fourth request.
TEST_F(LiveFixture, StaleRoomIsClosedAtMostThreeTimesInVirtualTime) {
  peers.api().setFault("get_rtmplist", {.error = 605, .msg = "房间未关闭", .times = -1});
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  ASSERT_TRUE(waitFor([&] { return count("get_rtmplist") == 3 && !hudUp(*screen); }));
  EXPECT_EQ(count("zhubo_closeroom"), 2u);
  EXPECT_EQ(toastText(*screen->view()), "房间未关闭");
  h.step(10.0);
  EXPECT_EQ(count("get_rtmplist"), 3u);
}

// The refusal is shown at once; the close and the summary come only after the one-second step, and
// the start time stays 0.
TEST_F(LiveFixture, RefusedRoomOpeningStopsASecondLaterWithTheSummary) {
  peers.api().setFault("start_liveroom", {.error = 209, .msg = "开播参数错误"});
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return count("start_liveroom") == 1 && !hudUp(*screen); }));
  EXPECT_EQ(toastText(*screen->view()), "开播参数错误");
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return summaries(*screen) == 1; }));
  EXPECT_EQ(count("zhubo_closeroom"), 1u);
  EXPECT_EQ(screen->timeStartRecorder, 0);
}

TEST_F(LiveFixture, CellularAsksFirstAndNoNetworkAsksNothing) {
  probe->set(platform::net::ReachabilityStatus::Cellular);
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->alertTitle(), "提示");
  EXPECT_EQ(h.alert()->message(), "正在使用非wifi网络，\n开启直播可能会耗费流量资费");
  ASSERT_TRUE(h.pressAlertButton("取消直播"));
  h.step(1.0);
  EXPECT_EQ(count("get_rtmplist"), 0u);
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(h.pressAlertButton("继续直播"));
  ASSERT_TRUE(waitFor([&] { return isLive(*screen); }));
  ASSERT_TRUE(stopByButton(*screen));

  // With no network and an empty 500 answer, no warning is asked for and the start ends with the
  // HUD down and a toast.
  probe->set(std::nullopt);
  peers.api().setFault("get_rtmplist", {.body = zvsim::ApiFault::Body::Empty, .status = 500});
  auto offline = present();
  ASSERT_TRUE(h.tap(offline->live.get()));
  EXPECT_FALSE(h.alert());
  ASSERT_TRUE(waitFor([&] { return !hudUp(*offline) && !toastText(*offline->view()).empty(); }));
}

}  // namespace
}  // namespace livetest
