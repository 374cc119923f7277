// The assistant hub against the simulator: the room's live state and audience, the entries
// and their pictures, the failure view, and the way into the presents page and the lottery.

#include "setup_home_fixture.h"

#include "foundation/ui/progress.h"

namespace setuphome {
namespace {

class HubTest : public SetHomeTest {};

constexpr const char* kNotLive = "当前PC直播还未开启，开启直播后进入";

// Each case writes show_status and online into the simulator's room, opens a fresh hub and checks
// its labels, colours, images and session room, then pops to the root so the next case starts from
// a clean stack.
TEST_F(HubTest, LiveStateAndAudienceDecideTheEntries) {
  struct Case {
    int status;
    int64_t online;
    const char* lucky;
  };
  // Only status 1 counts as live: 2 and 0 both give the not-live text. The online counts check the
  // audience wording: 9999 is shown as is, while 10000 and 12345 become 1.0万 and 1.2万, one decimal
  // in tens of thousands. A live room with 0 viewers drops the number from the sentence.
  const Case cases[] = {
      {1, 0, "直播进行中，来抽取您的幸运观众吧"},
      {1, 9999, "直播中，已有9999名观众参与互动，来抽取您的幸运观众吧"},
      {1, 10000, "直播中，已有1.0万名观众参与互动，来抽取您的幸运观众吧"},
      {1, 12345, "直播中，已有1.2万名观众参与互动，来抽取您的幸运观众吧"},
      {2, 12345, kNotLive},
      {0, 0, kNotLive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.online));
    sim_->setRoomField("anchor", "show_status", c.status);
    sim_->setRoomField("anchor", "online", c.online);
    auto hub = openHub();
    // Liveness comes from the status alone; the online count only changes the lucky label's text.
    const bool live = c.status == 1;
    EXPECT_EQ(nav_->topViewController()->title(), "直播助手");
    EXPECT_EQ(hub->danmuAssistLab->text(), live ? "直播进行中，进入看弹幕与观众互动吧" : kNotLive);
    EXPECT_EQ(hub->luckyLab->text(), c.lucky);
    // When not live, both entries refuse touches and turn grey (cccccc), and their pictures switch
    // to the greyed variants.
    EXPECT_EQ(hub->danmuAssistBtn->isUserInteractionEnabled(), live);
    EXPECT_EQ(hub->luckyBtn->isUserInteractionEnabled(), live);
    EXPECT_EQ(hub->danmuAssistBtn->backgroundColor(), hex(live ? "52c168" : "cccccc"));
    EXPECT_EQ(hub->luckyBtn->backgroundColor(), hex(live ? "fe9137" : "cccccc"));
    // The presents entry keeps the same colour and picture in every state.
    EXPECT_EQ(hub->presentBtn->backgroundColor(), hex("5baef5"));
    EXPECT_TRUE(sameImage(hub->danmuAssistImg->image(), live ? "弹幕助手" : "弹幕助手置灰"));
    EXPECT_TRUE(sameImage(hub->luckyImg->image(), live ? "幸运观众" : "幸运观众置灰"));
    EXPECT_TRUE(sameImage(hub->presentImg->image(), "我的礼物"));
    EXPECT_EQ(hub->historyBtn->backgroundColor(), hex("f8bc3b").withAlpha(0.8));
    EXPECT_TRUE(sameImage(hub->historyBtn->imageForState(ui::control_state::Normal), "历史"));
    // The lottery stays out of reach whatever the state.
    EXPECT_TRUE(hub->luckyBtn->isHidden());
    EXPECT_TRUE(hub->luckyImg->isHidden());
    EXPECT_TRUE(hub->luckyLab->isHidden());
    EXPECT_TRUE(hub->historyBtn->isHidden());
    // Every entry button gets the rounded, clipped corners, the hidden ones included.
    for (auto* button : {hub->presentBtn.get(), hub->danmuAssistBtn.get(), hub->luckyBtn.get(), hub->historyBtn.get()}) {
      EXPECT_EQ(button->cornerRadius(), 6.0);
      EXPECT_TRUE(button->clipsToBounds());
    }
    // Pointer equality: the hub and the session store share one room object rather than holding
    // copies.
    ASSERT_NE(hub->zvRoomModel, nullptr);
    EXPECT_EQ(ZVSessionStore::sharedInstance().zvRoomModel(), hub->zvRoomModel);
    // Only the 12345 cases take pictures, one live (status 1) and one not live (status 2), so each
    // picture is taken once.
    if (c.online == 12345) h.snapshot(live ? "setup_home_hub_live" : "setup_home_hub_not_live");
    nav_->popToRootViewController(false);
    h.settle();
  }
}

TEST_F(HubTest, EntriesPushTheirScreensAndRecordClicks) {
  sim_->setRoomField("anchor", "show_status", 2);
  auto hub = openHub();
  // Not live: the danmaku entry ignores the tap; the presents entry always works.
  h.tap(hub->danmuAssistBtn.get());
  // After a step, the hub still being on top shows that the tap pushed nothing.
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), hub.get());
  ASSERT_TRUE(h.tap(hub->presentBtn.get()));
  h.step(1);
  EXPECT_EQ(stackNames().back(), "zvMyPresentViewController");
  // The presents page itself: its first page comes from the platform with the session's token.
  ASSERT_TRUE(waitForRequests("applivecompanion/getDetailView", 1));
  EXPECT_TRUE(sim_->requestsFor("applivecompanion/getDetailView").back().accepted);
  EXPECT_EQ(lastParam("applivecompanion/getDetailView", "token"), sim_->tokenOf("anchor"));
  nav_->popViewController(false);
  h.step(1);
  // The danmaku assistant reaches the presents page through the hub's interface.
  static_cast<ZVLiveAssistantHub&>(*hub).toPresent();
  h.step(1);
  EXPECT_EQ(stackNames().back(), "zvMyPresentViewController");
  nav_->popToRootViewController(false);
  h.settle();

  sim_->setRoomField("anchor", "show_status", 1);
  hub = openHub();
  ASSERT_TRUE(h.tap(hub->danmuAssistBtn.get()));
  h.step(1);
  EXPECT_EQ(stackNames().back(), "zvDanmakuAssistantViewController");
  nav_->popViewController(false);  // its danmaku connection ends as it leaves
  h.step(1);
  // Both routes to the presents page record l_assist_present and then l_present_detail. The
  // ignored danmaku tap records nothing, and the live one records l_assist_danmu.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"ioslive_assist/l_assist_present", "ioslive_present/l_present_detail",
                                                "ioslive_assist/l_assist_present", "ioslive_present/l_present_detail",
                                                "ioslive_assist/l_assist_danmu"}));
}

TEST_F(HubTest, LotteryOpensTheRunScreenOverItsSetUpWhenOneIsOnRecord) {
  auto hub = openHub();
  // With no lottery timestamp stored for this user, only the set-up screen is pushed.
  hub->toChouJiang();
  h.step(1);
  EXPECT_EQ(stackNames(),
            (std::vector<std::string>{"SimRootStandIn", "zvLiveAssistantViewController", "zvChouJiangSetViewController"}));
  nav_->popToViewController(hub.get(), false);
  h.settle();

  // With any value stored under CHOUJIANG_TIMESTAMP plus the user id, the run screen is pushed
  // above the set-up screen, so going back from it lands on the set-up screen.
  ZVPreferences::setObject(Json("1700000000"), "CHOUJIANG_TIMESTAMP" + uid_);
  hub->toChouJiang();
  h.step(1);
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"SimRootStandIn", "zvLiveAssistantViewController",
                                                    "zvChouJiangSetViewController", "zvChouJiangViewController"}));
  nav_->popToViewController(hub.get(), false);
  h.settle();
  hub->toHistory();
  h.step(1);
  EXPECT_EQ(stackNames().back(), "zvChouJiangHistoryViewController");
  // l_assist_luck is recorded on every toChouJiang, whichever screens it pushes.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"ioslive_assist/l_assist_luck", "ioslive_assist/l_assist_luck",
                                                "ioslive_assist/l_assist_luckhistory"}));
}

TEST_F(HubTest, FailedRoomLeavesTheFailureViewAndItsRetryLoadsAgain) {
  sim_->setRoomField("anchor", "show_status", 1);
  // my_room fails with error 1 and "busy": the hub shows the message, keeps no room model and
  // leaves the entries grey.
  sim_->setFault("my_room", zvsim::ApiFault{.error = 1, .msg = "busy"});
  auto hub = openHub();
  auto* fail = hub->view()->viewWithTag(zv::kFailViewTag);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(hudText(*hub->view()), std::optional<std::string>("busy"));
  EXPECT_EQ(hub->zvRoomModel, nullptr);
  EXPECT_EQ(hub->danmuAssistBtn->backgroundColor(), hex("cccccc"));
  h.step(0.5);  // the message has faded in
  h.snapshot("setup_home_hub_failed");
  h.step(2);  // the message goes away
  // The retry in the failure view sends a second my_room request. Its success removes the failure
  // view and turns the danmaku entry green.
  ASSERT_TRUE(h.tapButton("点击重试"));
  ASSERT_TRUE(waitIdle(*hub->view()));
  EXPECT_EQ(hub->view()->viewWithTag(zv::kFailViewTag), nullptr);
  EXPECT_EQ(hub->danmuAssistBtn->backgroundColor(), hex("52c168"));
  EXPECT_EQ(count("my_room"), 2u);
}

TEST_F(HubTest, WithoutATokenNoSpinnerWaitsForever) {
  // Without a token, no my_room request is sent and no progress spinner is left behind.
  ZVSessionStore::sharedInstance().userModel()->token.reset();
  auto hub = openHub(false);
  EXPECT_EQ(hub->view()->viewWithTag(zv::kProgressSpinnerTag), nullptr);
  EXPECT_EQ(count("my_room"), 0u);
}

}  // namespace
}  // namespace setuphome
