// The set-up screen against the simulator: loading, the room header and catalogue, the room
// not active, signing out, the guide, starting a broadcast and the way to the other screens.

#include "setup_home_fixture.h"

#include <chrono>
#include <thread>

#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "live/anchor_info_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"
#include "tests/support/net/silent_peer.h"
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
      // Drawn in front, where its one button is tapped.
      ui::View* alert = ui::frontAlert(*h.window());
      ASSERT_TRUE(alert);
      EXPECT_TRUE(ui::findLabel(*alert, "房间未激活，请先去网站激活"));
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

// The text after the label's own words ("房间号: 10086" shows "10086").
std::string after(const std::string& shown, const std::string& words) {
  EXPECT_EQ(shown.rfind(words, 0), 0u) << shown;
  return shown.rfind(words, 0) == 0 ? shown.substr(words.size()) : shown;
}

// The platform's answer as a hostile server sends it: floods and line breaks in the nickname, the
// room title, the room number and the weight reach the set-up header and the anchor card as one
// bounded line each, at the cost of a short name; the notice comes in its own answer. The wall
// time of each step is recorded (a bound on any main-thread stretch in it) for the Release
// build's figures; the verdict is the shown text only.
TEST_F(SetScreenTest, AHostileAnswerShowsOneBoundedLinePerNameTitleNumberAndNotice) {
  using zv::received::Field;
  using Wall = std::chrono::steady_clock;
  auto ms = [](Wall::time_point since) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now() - since).count());
  };
  struct Case {
    std::string name;
    std::vector<std::string> fields;  // flooded or broken in the room's answer
    std::string text;
  };
  // Two floods at most per answer: a third would put it over the answer bound, refused whole.
  std::vector<Case> cases;
  for (const auto& hostile : testsupport::hostileTexts())
    cases.push_back({hostile.name, {"nickname", "room_name"}, hostile.text});
  cases.push_back({"a room number and a weight holding line breaks", {"room_id", "owner_weight"},
                   "10086\n系统消息: 房间已关闭\r\n\u2028再见"});
  cases.push_back({"1 MiB of digits in the room number", {"room_id"}, std::string(1u << 20, '7')});
  cases.push_back({"1 MiB of digits in the weight", {"owner_weight"}, std::string(1u << 20, '7')});
  const Json original = sim_->room("anchor");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* field : {"nickname", "room_name", "room_id", "owner_weight"})
      sim_->setRoomField("anchor", field, original[field]);
    for (const auto& field : c.fields) sim_->setRoomField("anchor", field, c.text);
    sim_->setRoomField("anchor", "show_details", "今晚八点开播");
    auto flooded = [&](const char* field) {
      return c.text.size() > 100'000 && std::find(c.fields.begin(), c.fields.end(), field) != c.fields.end();
    };
    // A flooded field shows its first characters and the ellipsis; every field one clean line.
    auto oneLine = [&](const std::string& shown, Field field, const char* key) {
      if (flooded(key)) {
        EXPECT_TRUE(testsupport::isOneBoundedLine(shown, field)) << key;
      }
      EXPECT_TRUE(testsupport::isOneCleanLine(shown, field)) << key;
    };
    auto start = Wall::now();
    auto vc = openSet();
    RecordProperty("set_screen_ms " + c.name, ms(start));
    oneLine(vc->roomTitleLab->text(), Field::Broadcast, "room_name");
    oneLine(vc->userNameLab->text(), Field::Name, "nickname");
    oneLine(after(vc->roomNumLab->text(), "房间号: "), Field::Name, "room_id");
    oneLine(after(vc->weightLab->text(), "体重: "), Field::Name, "owner_weight");
    if (c.text[0] == '&') {
      EXPECT_EQ(vc->userNameLab->text(), std::string(zv::received::limit(Field::Name) - 1, '&') + "\u2026");
    } else if (flooded("nickname")) {
      EXPECT_EQ(vc->userNameLab->text().rfind("主播 名 主播 名", 0), 0u) << vc->userNameLab->text();
    } else if (c.fields[0] == "room_id" && !flooded("room_id")) {
      // The break is a space: the room's notice does not stand on a line of its own.
      EXPECT_EQ(vc->roomNumLab->text(), "房间号: 10086 系统消息: 房间已关闭 再见");
      EXPECT_EQ(vc->weightLab->text(), "体重: 10086 系统消息: 房间已关闭 再见");
    }

    // The anchor card reads the room the set-up screen left in the session, and asks for the
    // notice.
    sim_->setRoomField("anchor", "show_details", c.fields[0] == "nickname" ? c.text : "今晚八点开播");
    start = Wall::now();
    auto card = AnchorInfoView::make();
    ASSERT_TRUE(card);
    auto popup = ui::Popup::wrap(card);
    popup->show(vc->view());
    ASSERT_TRUE(waitFor([&] { return !card->roomDetailLabel->text().empty(); }));
    RecordProperty("anchor_card_ms " + c.name, ms(start));
    oneLine(card->roomTitleLabel->text(), Field::Broadcast, "room_name");
    if (c.fields[0] == "nickname") {
      EXPECT_TRUE(testsupport::isOneBoundedLine(card->roomDetailLabel->text(), Field::Broadcast));
    }
    oneLine(after(card->roomNumberLabel->text(), "房间号: "), Field::Name, "room_id");
    oneLine(card->weightLabel->text(), Field::Name, "owner_weight");
    ASSERT_TRUE(card->anchorNameLabel->attributedText());
    const auto& runs = card->anchorNameLabel->attributedText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "主播: ");
    oneLine(runs[1].text, Field::Name, "nickname");
    EXPECT_TRUE(runs[1].isolated);
    popup->dismiss();
    h.step(1);
    nav_->popToRootViewController(false);
    h.settle();
  }
}

// A room answer with thousands of gifts whose icons sit on a host that never answers: the
// screen fetches ahead only the first icons, and the API, the preferences and the secure store
// go on working while those hang. (The hanging downloads hold the manual clock, so the waits
// here are for answers only, and the downloads are dropped before the screen is settled.)
TEST_F(SetScreenTest, ALongGiftListPreloadsOnlyTheFirstIconsAndLeavesTheApiServed) {
  testsupport::SilentPeer silent;
  ASSERT_TRUE(silent.listening());
  constexpr int kGifts = 3000;
  Json gifts = Json::array();
  std::vector<std::string> icons;
  for (int i = 0; i < kGifts; ++i) {
    icons.push_back(silent.url("gift/" + std::to_string(i) + ".png"));
    gifts.push_back(Json{{"id", std::to_string(10000 + i)}, {"name", "礼物" + std::to_string(i)}, {"type", 1},
                         {"pc", 100}, {"mimg", icons.back()}, {"mobile_icon_v2", icons.back()}});
  }
  sim_->setRoomField("anchor", "extra_gifts", gifts);
  sim_->setRoomField("anchor", "show_details", "今晚八点开播");
  auto& loop = platform::dispatch::RunLoop::main();
  const int descriptorsBefore = testsupport::openDescriptors();
  auto vc = push<zvSetViewController>("zvSetViewController");
  ASSERT_TRUE(loop.runUntil([&] { return vc->zvRoomModel != nullptr; }, std::chrono::seconds(20)));
  ASSERT_TRUE(vc->zvRoomModel->gift);
  ASSERT_GE(vc->zvRoomModel->gift->size(), static_cast<size_t>(kGifts));
  auto& loader = ui::RemoteImageLoader::shared();
  size_t asked = 0;
  for (const auto& icon : icons) asked += loader.isInFlight(icon);
  EXPECT_GT(asked, 0u);
  EXPECT_LE(asked, zvSetViewController::kGiftIconsPreloaded);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (silent.connections() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(silent.connections(), 0);

  // The API answers while the icons hang.
  std::optional<std::string> notice;
  ZVAPIService::getRoomShowDetails([&](bool ok, const std::string& message, const ZVAPIData& data) {
    notice = ok ? data.string() : "failed: " + message;
  });
  ASSERT_TRUE(loop.runUntil([&] { return notice.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(*notice, "今晚八点开播");
  // The stores read and write.
  for (const char* key : {"ALongGiftListProbe", "LASTPASSWORD"}) {  // a plain preference, a secret
    ZVPreferences::setObject(Json("kept"), key);
    EXPECT_EQ(pref(key), Json("kept")) << key;
    ZVPreferences::removeObjectForKey(key);
    EXPECT_TRUE(pref(key).is_null()) << key;
  }
  EXPECT_LE(silent.connections(), static_cast<int>(ui::RemoteImageLimits{}.downloadsPerSite));
  const int added = testsupport::openDescriptors() - descriptorsBefore;
  RecordProperty("descriptors_added", added);
  EXPECT_LE(added, 64);
  ui::RemoteImageLoader::resetSharedForTests();
}

}  // namespace
}  // namespace setuphome
