// A failure that ends the broadcast, in each state the live screen can be in when it comes: the
// stop question up, the question cancelled, "关闭" pressed and the stop under way, the summary
// shown, the reminder's alert or a popup over the screen. Whatever is up, the failure is said on
// top of it, a stop question goes, the room is closed once and one summary ends the attempt.

#include "tests/live/live_fixture.h"

#include "platform/store/notification_center.h"
#include "platform/ui/finders.h"
#include "platform/ui/popup.h"

namespace livetest {
namespace {

using platform::Json;

enum class State { Question, QuestionCancelled, StopUnderWay, Summary, ReminderUp, PopupUp };
enum class Event { PushFailed, RoomClosedByPlatform, NetworkLost };

const char* stateName(State s) {
  switch (s) {
    case State::Question: return "the stop question up";
    case State::QuestionCancelled: return "the stop question cancelled";
    case State::StopUnderWay: return "the question answered 关闭, the stop under way";
    case State::Summary: return "the summary shown";
    case State::ReminderUp: return "the reminder's alert up";
    case State::PopupUp: return "a popup over the screen";
  }
  return "";
}

struct EventCase {
  Event event;
  const char* name;
  const char* shown;  // what the streamer must see of it
};
const EventCase kFailureEvents[] = {
    {Event::PushFailed, "the push failed for good", "直播错误啦，请重新开始！"},
    {Event::RoomClosedByPlatform, "the platform closed the room", "房间被超管关闭"},
    {Event::NetworkLost, "the network went", BaseRecordViewController::kNetworkLostText},
};

class LiveFailureStatesTest : public LiveFixture, public ::testing::WithParamInterface<State> {
 protected:
  // What the streamer sees on top: the alert drawn in front (its texts as drawn), else a popup on
  // the window, else the toast on the screen.
  std::string onTop(LiveTestScreen& screen) {
    if (ui::View* alert = ui::frontAlert(*h.window())) {
      std::string texts;
      for (const auto& t : ui::visibleTexts(*alert)) texts += t + " ";
      return texts;
    }
    for (const auto& sub : screen.view()->window()->subviews())
      if (auto* popup = dynamic_cast<ui::Popup*>(sub.get()); popup && popup->isShowing()) return "(popup)";
    return toastText(*screen.view());
  }

  void bringAbout(State state, LiveTestScreen& screen) {
    switch (state) {
      case State::Question:
      case State::QuestionCancelled:
      case State::StopUnderWay:
        ASSERT_TRUE(h.tap(screen.live.get()));
        h.settle();
        ASSERT_TRUE(h.alert() && h.alert()->alertTitle() == BaseRecordViewController::kStopQuestionText);
        if (state == State::QuestionCancelled) {
          ASSERT_TRUE(h.pressAlertButton("取消"));
        }
        // No turn of the main loop after the answer: the failure may come before or after the
        // engine's report of the end.
        if (state == State::StopUnderWay) {
          ASSERT_TRUE(h.pressAlertButton("关闭"));
        }
        break;
      case State::Summary:
        ASSERT_TRUE(stopByButton(screen));
        break;
      case State::ReminderUp:
        screen.reminder->showNoticeAlert();
        break;
      case State::PopupUp: {
        auto card = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 120));
        card->setBackgroundColor(ui::Color::white());
        popup_ = ui::Popup::wrap(card);
        popup_->show(screen.view()->window());
        h.settle();
        break;
      }
    }
  }

  // Each as its own peer brings it: the engine's report of a push that failed for good, the chat
  // view's notice of a room the platform closed, the system's network notice.
  void fire(Event event, LiveTestScreen& screen) {
    switch (event) {
      case Event::PushFailed:
        screen.captureManager(screen.zvRecorderManager.get(), KRStreamStateError, 0, false,
                              std::string("the push failed on every address"));
        break;
      case Event::RoomClosedByPlatform:
        screen.danmuNoticationCloseRoom(2, "房间被超管关闭");
        break;
      case Event::NetworkLost:
        platform::NotificationCenter::defaultCenter().post(kNetworkChangeNotificationName, nullptr,
                                                           Json{{"status", 2}});
        break;
    }
    h.settle();
  }

  std::shared_ptr<ui::Popup> popup_;
};

TEST_P(LiveFailureStatesTest, TheFailureIsSaidOnTopAndTheRoomClosesOnceWithOneSummary) {
  const State state = GetParam();
  for (const auto& e : kFailureEvents) {
    SCOPED_TRACE(std::string(e.name) + " with " + stateName(state));
    peers.api().clearRequests();
    auto screen = present();
    ASSERT_TRUE(goLive(*screen));
    // The success toast has gone: what is on top afterwards is the failure's.
    ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()).empty(); }));
    bringAbout(state, *screen);
    if (HasFatalFailure()) return;
    // Once its summary is up (the stop under way may have ended already) the screen no longer
    // follows the network: nothing of its broadcast is left to lose.
    const bool saysIt = e.event != Event::NetworkLost || summaries(*screen) == 0;
    fire(e.event, *screen);

    const std::string top = onTop(*screen);
    if (saysIt) {
      EXPECT_NE(top.find(e.shown), std::string::npos) << "on top: " << top;
    }
    if (e.event == Event::RoomClosedByPlatform && (state == State::ReminderUp || state == State::PopupUp))
      h.snapshot(state == State::ReminderUp ? "live_close_notice_over_reminder" : "live_close_notice_over_popup");
    // A question about a broadcast that has ended is not left to be answered.
    EXPECT_FALSE(h.pressAlertButton("关闭"));

    // The failure's alerts, the reminder and the popup are answered or closed as a streamer would.
    while (h.pressAlertButton("确定")) h.settle();
    h.pressAlertButton("暂不发送");
    if (popup_) popup_->dismiss();
    popup_.reset();
    h.step(2.0);
    ASSERT_TRUE(waitFor([&] {
      // A late failure after the end leaves its own state: either way nothing is under way.
      const bool ended = screen->streamState != KRStreamStateConnected && screen->streamState != KRStreamStateConnecting;
      return count("zhubo_closeroom") == 1 && summaries(*screen) == 1 && ended &&
             !BaseRecordViewController::broadcastInProgress();
    })) << "closes " << count("zhubo_closeroom") << ", summaries " << summaries(*screen) << ", state "
        << screen->streamState;
    h.step(2.0);
    EXPECT_EQ(count("zhubo_closeroom"), 1u);
    EXPECT_EQ(summaries(*screen), 1);
    EXPECT_EQ(onTop(*screen).find("直播错误"), std::string::npos) << "a second stop's alert";
  }
}

// The landscape camera screen itself, its question up when the room's danmaku server says the
// platform closed the room.
TEST_F(LiveFixture, TheLandscapeScreensStopQuestionGivesWayToTheRoomsCloseNotice) {
  auto screen = presentLandscape();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(h.tap(screen->btnLive.lock().get()));
  ASSERT_TRUE(waitFor([&] {
    return screen->streamState == KRStreamStateConnected && screen->timeStartRecorder != 0 &&
           toastText(*screen->view()).empty();
  }));
  ASSERT_TRUE(waitFor([&] { return danmakuLoggedIn(); })) << danmakuLog();
  ASSERT_TRUE(h.tap(screen->btnLive.lock().get()));
  h.settle();
  ASSERT_TRUE(h.alert() && h.alert()->alertTitle() == BaseRecordViewController::kStopQuestionText);
  ASSERT_EQ(peers.danmaku().pushMessage(sim::DanmakuLink::Main, "rss",
                                        Json{{"rid", peers.roomId()}, {"rt", "0"}, {"ss", "0"}, {"code", "2"}}),
            1);
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == "房间被超管关闭"; }));
  EXPECT_EQ(h.alert(), nullptr) << "the question stays over the notice";
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1 && summaries(*screen) == 1; }));
  EXPECT_TRUE(std::dynamic_pointer_cast<RecorderEndCountView>(screen->liveEndView()));
  EXPECT_FALSE(h.pressAlertButton("关闭"));
  h.step(2.0);
  EXPECT_EQ(count("zhubo_closeroom"), 1u);
  EXPECT_EQ(summaries(*screen), 1);
}

std::string stateTestName(const ::testing::TestParamInfo<State>& info) {
  static const char* const names[] = {"Question", "QuestionCancelled", "StopUnderWay",
                                      "Summary", "ReminderUp", "PopupUp"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryState, LiveFailureStatesTest,
                         ::testing::Values(State::Question, State::QuestionCancelled, State::StopUnderWay,
                                           State::Summary, State::ReminderUp, State::PopupUp),
                         stateTestName);

}  // namespace
}  // namespace livetest
