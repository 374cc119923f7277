// The set-up screen against the simulator: loading, the room header and catalogue, the room
// not active, signing out, the guide, starting a broadcast and the way to the other screens.

#include "setup_home_fixture.h"

#include <chrono>

#include "foundation/ui/progress.h"
#include "live/anchor_info_view.h"
#include "platform/ui/popup.h"
#include "tests/support/ui/hostile_text.h"
#include "platform/ui/finders.h"
#include "platform/ui/navigation_controller.h"
#include "setup/zv_apply_room_info_view_controller.h"
#include "setup/zv_room_text_edit_view_controller.h"

namespace setuphome {
namespace {

class SetScreenTest : public SetHomeTest {};

TEST_F(SetScreenTest, LoadingAsksForTheRoomOnceAndFillsHeaderAndCatalogue) {
  struct Case {
    int64_t fans;
    const char* expected;
  };
  const Case cases[] = {{9999, "关注数: 9999"}, {10000, "关注数: 1.0万"}, {12345, "关注数: 1.2万"}, {0, "关注数: 0"}};
  sim_->setRoomField("anchor", "room_name", "鱼&amp;熊的直播间");
  sim_->setRoomField("anchor", "nickname", "鱼&amp;熊");
  ZVPreferences::setObject(Json("2"), "BACKGROUNDRECEIVEDANMUTAG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fans);
    sim_->setRoomField("anchor", "fans", c.fans);
    sim_->clearRequests();
    auto vc = openSet(false);
    // Loading ran through: the settings are in place and the background alerts are back to
    // every message.
    EXPECT_EQ(pref("BACKGROUNDRECEIVEDANMUTAG"), Json("0"));
    EXPECT_EQ(vc->bpsBtn->currentTitle(), "1024");
    ASSERT_TRUE(waitIdle(*vc->view()));
    EXPECT_EQ(vc->onlineLab->text(), c.expected);
    EXPECT_EQ(vc->roomTitleLab->text(), "鱼&熊的直播间");
    EXPECT_EQ(vc->userNameLab->text(), "鱼&熊");
    EXPECT_EQ(vc->roomNumLab->text(), "房间号: " + sim_->room("anchor")["room_id"].get<std::string>());
    EXPECT_EQ(vc->weightLab->text(), "体重: 12.5kg");
    // The session holds the very room object, and its gifts by id.
    ASSERT_NE(vc->zvRoomModel, nullptr);
    EXPECT_EQ(ZVSessionStore::sharedInstance().zvRoomModel(), vc->zvRoomModel);
    for (const char* id : {"1", "2", "3"}) EXPECT_NE(ZVSessionStore::sharedInstance().giftForId(id), nullptr) << id;
    // Appearing again does not ask again.
    push<ZVBaseViewController>("ZVPersonCenterViewController");
    nav_->popViewController(false);
    h.settle();
    EXPECT_EQ(count("my_room"), 1u);
    nav_->popToRootViewController(false);
    h.settle();
  }
  // Every gift icon was fetched into the picture cache.
  EXPECT_TRUE(waitFor([&] {
    return sim_->pictureDownloads("pic/gift/1.png") >= 1 && sim_->pictureDownloads("pic/gift/2.png") >= 1 &&
           sim_->pictureDownloads("pic/gift/3.png") >= 1;
  }));
  h.snapshot("setup_home_set_screen_loaded");
}

TEST_F(SetScreenTest, RoomNotActiveAlertsAndSignsOutByOnePop) {
  for (const char* version : {"9.3", "7.1"}) {
    SCOPED_TRACE(version);
    platform::Settings::patchForTests(Json{{"app", {{"system_version", version}}}});
    ZVPreferences::setObject(Json("anchor"), "LASTUSERNAME");
    ZVPreferences::setObject(Json("digest"), "LASTPASSWORD");
    ZVPreferences::setObject(Json("weibo"), "SinaWeiboToken");
    auto user = std::make_shared<ZVUserModel>();
    user->uid = uid_;
    user->token = sim_->signIn("anchor");
    ZVSessionStore::sharedInstance().setUserModel(user);
    sim_->setFault("my_room", zvsim::ApiFault{.error = 102, .msg = "房间未激活"});
    auto vc = openSet();
    if (std::string(version) == "9.3") {
      ASSERT_NE(h.alert(), nullptr);
      EXPECT_EQ(h.alert()->alertTitle(), "房间未激活，请先去网站激活");
      EXPECT_EQ(h.alert()->actions().size(), 1u);
      EXPECT_EQ(h.alert()->actions()[0].style, ui::AlertActionStyle::Cancel);
    } else {
      auto views = ui::AlertView::visibleAlertViews();
      ASSERT_EQ(views.size(), 1u);
      EXPECT_EQ(views[0]->title(), "房间未激活，请先去网站激活");
    }
    EXPECT_EQ(stackNames().back(), "zvSetViewController");
    ASSERT_TRUE(h.pressAlertButton("确定"));
    h.step(1);
    EXPECT_EQ(stackNames(), std::vector<std::string>{"SimRootStandIn"});
    EXPECT_EQ(ZVSessionStore::sharedInstance().userModel(), nullptr);
    EXPECT_EQ(ZVSessionStore::sharedInstance().zvRoomModel(), nullptr);
    EXPECT_EQ(pref("LASTUSERNAME"), Json("anchor"));
    EXPECT_TRUE(pref("LASTPASSWORD").is_null());
    EXPECT_TRUE(pref("SinaWeiboToken").is_null());
  }
}

TEST_F(SetScreenTest, SignOutAsksThenClearsTheSessionAndPopsToTheLogin) {
  ZVPreferences::setObject(Json("anchor"), "LASTUSERNAME");
  ZVPreferences::setObject(Json("digest"), "LASTPASSWORD");
  ZVPreferences::setObject(Json("weibo"), "SinaWeiboToken");
  auto vc = openSet();
  // Something above the set-up screen: sign-out still goes to the root.
  nav_->pushViewController(std::make_shared<ZVBaseViewController>(), false);
  h.settle();
  nav_->popViewController(false);
  h.settle();
  ASSERT_TRUE(h.tap(vc->backBtn.get()));
  ASSERT_NE(h.alert(), nullptr);
  EXPECT_EQ(h.alert()->alertTitle(), "是否退出当前账号？");
  ASSERT_TRUE(h.pressAlertButton("取消"));
  h.step(1);
  EXPECT_NE(ZVSessionStore::sharedInstance().userModel(), nullptr);
  EXPECT_EQ(pref("LASTPASSWORD"), Json("digest"));

  ASSERT_TRUE(h.tap(vc->backBtn.get()));
  ASSERT_TRUE(h.pressAlertButton("退出"));
  h.step(1);
  EXPECT_EQ(stackNames(), std::vector<std::string>{"SimRootStandIn"});
  EXPECT_EQ(ZVSessionStore::sharedInstance().userModel(), nullptr);
  EXPECT_EQ(ZVSessionStore::sharedInstance().zvRoomModel(), nullptr);
  EXPECT_EQ(pref("LASTUSERNAME"), Json("anchor"));
  EXPECT_TRUE(pref("LASTPASSWORD").is_null());
  EXPECT_TRUE(pref("SinaWeiboToken").is_null());
  EXPECT_TRUE(clicked("ioslive_home/l_home_quit"));
}

TEST_F(SetScreenTest, FailedRoomShowsTheMessageAndTheScreenStillWorks) {
  sim_->setFault("my_room", zvsim::ApiFault{.error = 1, .msg = "busy"});
  auto vc = openSet();
  EXPECT_EQ(hudText(*vc->view()), std::optional<std::string>("busy"));
  EXPECT_EQ(vc->roomTitleLab->text(), "");
  EXPECT_EQ(vc->onlineLab->text(), "关注数: 0");
  h.step(0.5);  // the message has faded in
  h.snapshot("setup_home_set_screen_failed_room");
  h.step(2);  // the message goes away
  ASSERT_TRUE(h.tap(vc->liveStartBtn.get()));
  h.step(1);
  EXPECT_NE(nav_->presentedViewController(), nullptr);
}

TEST_F(SetScreenTest, WithoutATokenNoSpinnerWaitsForever) {
  ZVSessionStore::sharedInstance().userModel()->token.reset();
  auto vc = openSet(false);
  EXPECT_EQ(vc->view()->viewWithTag(zv::kProgressSpinnerTag), nullptr);
  EXPECT_EQ(count("my_room"), 0u);
}

TEST_F(SetScreenTest, GuideShowsOnFirstCreationOnlyAndStepsThreeTimes) {
  ZVPreferences::removeObjectForKey("SetViewControllerIn");
  auto vc = openSet();
  ASSERT_NE(vc->guideView, nullptr);
  auto& guide = *vc->guideView;
  EXPECT_EQ(pref("SetViewControllerIn"), Json("in"));
  EXPECT_EQ(guide.superview(), vc->view());
  EXPECT_EQ(guide.frame(), vc->view()->bounds());
  EXPECT_EQ(guide.backgroundColor(), ui::Color(0, 0, 0, 0.8));
  struct Step {
    bool live, person, portrait, guide;
  };
  const Step steps[] = {{true, false, false, true},
                        {false, true, false, true},
                        {false, false, true, true},
                        {false, false, true, false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(!guide.liveSetGuideView->isHidden(), steps[i].live);
    EXPECT_EQ(!guide.personGuideView->isHidden(), steps[i].person);
    EXPECT_EQ(!guide.potraitGuideView->isHidden(), steps[i].portrait);
    EXPECT_EQ(!guide.isHidden(), steps[i].guide);
    if (i == 0) h.snapshot("setup_home_set_screen_guide");
    if (i == 2) {
      // The portrait step stands above the portrait choice, its arrow's tip (110, 144 in the
      // picture) just over the button: its drawing leaves the button uncovered.
      h.snapshot("setup_home_set_screen_guide_portrait");
      auto* choice = platform::ui::findIdentified(*vc->cameraLiveView, "portraitBtn");
      ASSERT_NE(choice, nullptr);
      const ui::Rect button = choice->convertRectTo(choice->bounds(), &guide);
      const ui::Rect step = guide.potraitGuideView->frame();
      EXPECT_LE(step.y() + 144, button.y());
      EXPECT_GE(step.y() + 144, button.y() - 4);
      EXPECT_GE(step.x() + 110, button.x());
      EXPECT_LE(step.x() + 110, button.maxX());
    }
    if (i < 3) {
      ASSERT_TRUE(h.tap(&guide));
    }
  }
  EXPECT_EQ(guide.superview(), vc->view());  // kept, hidden

  nav_->popToRootViewController(false);
  h.settle();
  auto second = openSet();
  EXPECT_EQ(second->guideView, nullptr);
}

TEST_F(SetScreenTest, StartPresentsTheChosenCameraScreenWithTheParameterObjectItself) {
  auto vc = openSet();
  ASSERT_TRUE(h.tap(vc->liveStartBtn.get()));
  h.step(1);
  auto presented = std::dynamic_pointer_cast<zvNavigationViewController>(nav_->presentedViewController());
  ASSERT_NE(presented, nullptr);
  EXPECT_TRUE(presented->isNavigationBarHidden());
  auto landscape = std::dynamic_pointer_cast<BaseRecordViewController>(presented->viewControllers().back());
  ASSERT_NE(landscape, nullptr);
  EXPECT_STREQ(landscape->className(), "zvLandscapeRecordViewController");
  EXPECT_EQ(landscape->mZvVideoParam, vc->currentVideoParam);
  EXPECT_EQ(landscape->mZvVideoParam->mbps, 1024);
  EXPECT_EQ(landscape->mZvVideoParam->mSize->toString(), "1280x720");
  EXPECT_EQ(landscape->mZvVideoParam->mfps, 20);
  EXPECT_FALSE(landscape->isPortrait());
  EXPECT_FALSE(landscape->isSaveDisk);
  EXPECT_TRUE(clicked("ioslive_home/l_home_live"));
  presented->dismissViewController(false);
  h.step(1);

  ASSERT_TRUE(h.tap(vc->cameraLiveView->portraitBtn.get()));
  ASSERT_TRUE(h.tap(vc->cameraLiveView->recordBtn.get()));
  ASSERT_TRUE(h.tap(vc->liveStartBtn.get()));
  h.step(1);
  presented = std::dynamic_pointer_cast<zvNavigationViewController>(nav_->presentedViewController());
  ASSERT_NE(presented, nullptr);
  auto portrait = std::dynamic_pointer_cast<BaseRecordViewController>(presented->viewControllers().back());
  ASSERT_NE(portrait, nullptr);
  EXPECT_STREQ(portrait->className(), "zvPortraitRecordViewController");
  EXPECT_EQ(portrait->mZvVideoParam, ZVVideoParamPresets::sharedInstance().mPortraitCameraParam);
  EXPECT_EQ(portrait->mZvVideoParam->mbps, 750);
  EXPECT_EQ(portrait->mZvVideoParam->mSize->toString(), "368x640");
  EXPECT_EQ(portrait->mZvVideoParam->mfps, 25);
  EXPECT_TRUE(portrait->isPortrait());
  EXPECT_TRUE(portrait->isSaveDisk);
}

TEST_F(SetScreenTest, ATitleEditedAfterAHubVisitStaysInTheHeader) {
  auto vc = openSet();
  ASSERT_TRUE(h.tap(vc->liveAssistantButton.get()));
  h.step(1);
  ASSERT_TRUE(waitIdle(*nav_->topViewController()->view()));
  nav_->popViewController(false);
  h.step(1);

  ASSERT_TRUE(h.tap(vc->roomTitleBgBtn.get()));
  h.step(1);
  auto editor = topScreenWhenIdle<ZVRoomTextEditViewController>();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(h.tapButton("修改"));
  editor->tvInput->setText("");
  h.type(*editor->tvInput, "改过的好标题");
  ASSERT_TRUE(h.tapButton("提交"));
  ASSERT_TRUE(waitFor([&] { return !editor->edit(); }));
  nav_->popViewController(false);
  h.step(1);
  EXPECT_EQ(vc->roomTitleLab->text(), "改过的好标题");
  EXPECT_EQ(vc->zvRoomModel, ZVSessionStore::sharedInstance().zvRoomModel());
}

TEST_F(SetScreenTest, OpensTheOtherScreensAndHidesTheBarAgainOnReturn) {
  auto vc = openSet();
  EXPECT_TRUE(nav_->isNavigationBarHidden());

  ASSERT_TRUE(h.tap(vc->liveAssistantButton.get()));
  h.step(1);
  EXPECT_EQ(stackNames().back(), "zvLiveAssistantViewController");
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  EXPECT_TRUE(clicked("ioslive_home/l_home_assist"));
  ASSERT_TRUE(waitIdle(*nav_->topViewController()->view()));
  nav_->popViewController(false);
  h.step(1);
  EXPECT_TRUE(nav_->isNavigationBarHidden());

  ASSERT_TRUE(h.tap(vc->roomTitleBgBtn.get()));
  h.step(1);
  auto editor = std::dynamic_pointer_cast<ZVRoomTextEditViewController>(nav_->viewControllers().back());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->textType, 0u);
  EXPECT_TRUE(clicked("ioslive_home/l_home_title"));
  vc->ZVRoomTextEditViewController_finishWithText(*editor,
                                                  zv::received::shown("新标题", zv::received::Field::Broadcast));
  EXPECT_EQ(vc->roomTitleLab->text(), "新标题");
  nav_->popViewController(false);
  h.step(1);

  ASSERT_TRUE(h.tap(vc->configBtn.get()));
  h.step(1);
  EXPECT_EQ(stackNames().back(), "ZvApplyRoomInfoViewController");
  nav_->popViewController(false);
  h.step(1);

  ASSERT_TRUE(h.tap(vc->personCenterBtn.get()));
  h.step(1);
  EXPECT_EQ(stackNames().back(), "ZVPersonCenterViewController");
}

// The platform's answer as a hostile server sends it: floods in the nickname, the room title and
// the notice reach the set-up header and the anchor card as one bounded line each, at the cost
// of a short name. The wall time of each step is recorded (a bound on any main-thread stretch
// in it) for the Release build's figures; the verdict is the shown text only.
TEST_F(SetScreenTest, AHostileAnswerShowsOneBoundedLinePerNameTitleAndNotice) {
  using zv::received::Field;
  using Wall = std::chrono::steady_clock;
  auto ms = [](Wall::time_point since) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now() - since).count());
  };
  for (const auto& hostile : testsupport::hostileTexts()) {
    SCOPED_TRACE(hostile.name);
    // The nickname and the title in the room's answer (a third flood would put it over the
    // answer bound, refused whole), the notice in its own answer.
    for (const char* field : {"nickname", "room_name"}) sim_->setRoomField("anchor", field, hostile.text);
    sim_->setRoomField("anchor", "show_details", "今晚八点开播");
    auto start = Wall::now();
    auto vc = openSet();
    RecordProperty(std::string("set_screen_ms ") + hostile.name, ms(start));
    EXPECT_TRUE(testsupport::isOneBoundedLine(vc->roomTitleLab->text(), Field::Broadcast));
    EXPECT_TRUE(testsupport::isOneBoundedLine(vc->userNameLab->text(), Field::Name));
    if (hostile.text[0] == '&') {
      EXPECT_EQ(vc->userNameLab->text(), std::string(zv::received::limit(Field::Name) - 1, '&') + "\u2026");
    } else {
      EXPECT_EQ(vc->userNameLab->text().rfind("主播 名 主播 名", 0), 0u) << vc->userNameLab->text();
    }

    // The anchor card reads the room the set-up screen left in the session, and asks for the
    // notice.
    sim_->setRoomField("anchor", "show_details", hostile.text);
    start = Wall::now();
    auto card = AnchorInfoView::make();
    ASSERT_TRUE(card);
    auto popup = ui::Popup::wrap(card);
    popup->show(vc->view());
    ASSERT_TRUE(waitFor([&] { return !card->roomDetailLabel->text().empty(); }));
    RecordProperty(std::string("anchor_card_ms ") + hostile.name, ms(start));
    EXPECT_TRUE(testsupport::isOneBoundedLine(card->roomTitleLabel->text(), Field::Broadcast));
    EXPECT_TRUE(testsupport::isOneBoundedLine(card->roomDetailLabel->text(), Field::Broadcast));
    ASSERT_TRUE(card->anchorNameLabel->attributedText());
    const auto& runs = card->anchorNameLabel->attributedText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "主播: ");
    EXPECT_TRUE(testsupport::isOneBoundedLine(runs[1].text, Field::Name));
    EXPECT_TRUE(runs[1].isolated);
    popup->dismiss();
    h.step(1);
    nav_->popToRootViewController(false);
    h.settle();
  }
}

}  // namespace
}  // namespace setuphome
