// The sender popup of the chat list in virtual time: which rows open it, what it shows for the
// registry's state, hiding a sender from it, its two looks, the report without a logged-in
// link, and local deletion by identity.
#include "danmaku/chat/zv_danmaku_manage_view.h"

#include <gtest/gtest.h>

#include "danmaku/core/danmu_manager.h"
#include "foundation/ui/zv_color.h"
#include "tests/danmaku/chat/manage_popup_fixture.h"

namespace managetest {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Colours are compared per component within 0.002, about half of one 8-bit step (1/255 ≈ 0.0039).
// This lets a colour parsed from a hex string match the view's colour despite rounding.
bool sameColor(const Color& a, const Color& b) {
  auto near = [](double x, double y) { return std::abs(x - y) < 0.002; };
  return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

class ManagePopupTest : public ::testing::Test {
 protected:
  // The danmu manager is reset before the world is set up and again after it is torn down, so no
  // test sees another test's manager state.
  void SetUp() override {
    ZVDanmuManager::resetForTests();
    world_.setUp();
  }
  void TearDown() override {
    world_.tearDown();
    ZVDanmuManager::resetForTests();
  }
  // This is the shared registry that records which senders are managers and which are hidden; the
  // tests check the popup's actions through it.
  static zvDanmukuManagerDictionary& registry() { return zvDanmukuManagerDictionary::sharedInstance(); }
  ZVChatView& chat() { return *world_.chat_; }
  // Returns null while no popup is open. The portrait popup is read through this too, as its
  // zvDanmakuManageView base.
  zvDanmakuManageView* popupView() {
    auto* p = world_.popup();
    return p ? platform::ui::viewAs<zvDanmakuManageView>(p->content()) : nullptr;
  }
  bool opens(int index) { return world_.open(index) != nullptr; }
  void closeWithTheCloseButton() {
    ASSERT_NE(popupView(), nullptr);
    ASSERT_TRUE(harness_.tap(popupView()->closeButton.get()));
    // Settling the animations lets the popup finish closing, so the next checks see it gone and
    // the chat's state restored.
    world_.settleAnimations();
  }

  testsupport::UiHarness harness_;
  // Members are built in declaration order, so harness_ exists before world_ is given it.
  ManagePopupWorld world_{harness_};
};

TEST_F(ManagePopupTest, OnlyManageableSendersWithAnIdOpenThePopup) {
  auto ownRefused = row("", "发送失败的一句");
  ownRefused->isSelf = true;
  ownRefused->userName = "我自己";
  struct Case {
    const char* what;
    ZVDanMuModelPtr model;
    bool opens;
    bool reportShown;
  };
  const Case cases[] = {
      {"a viewer's chat line", row("11", "你好"), true, true},
      {"a room manager's chat line", row("12", "我是房管", 2, 1), true, true},
      {"a gift", row("13", "", 1), true, false},
      {"an entry", row("14", "欢迎观众14进入直播间", 3), true, false},
      {"a super manager", row("15", "超管在此", 2, 2), false, false},
      {"the anchor", row("16", "主播说话", 2, 3), false, false},
      {"a notice", row("", "弹幕连接成功", 0), false, false},
      {"a level-up", row("17", "", 8), false, false},
      {"a rank rise", row("18", "", 6), false, false},
      {"the user's own refused line", ownRefused, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the list before each case makes the case's row the only one, at index 0.
    chat().cleanChats();
    world_.show({c.model});
    ASSERT_EQ(chat().arrayDanmuModel.size(), 1u);
    // Scrolling is switched on first, so both its pause while the popup is open and its return
    // after closing can be seen.
    chat().isAutoScrolling = true;
    EXPECT_EQ(opens(0), c.opens);
    EXPECT_EQ(chat().hasDanmakuManageView(), c.opens);
    if (!c.opens) {
      // A row that opens nothing leaves scrolling as it was.
      EXPECT_TRUE(chat().isAutoScrolling);
      continue;
    }
    EXPECT_EQ(chat().selectedDanmuModel, c.model);
    EXPECT_EQ(chat().selectedTextData, chat().arrayChat[0]);
    EXPECT_FALSE(chat().isAutoScrolling) << "no scrolling while the popup is open";
    // lastIsAutoScrolling keeps the value from before the tap, and closing the popup puts it back.
    EXPECT_TRUE(chat().lastIsAutoScrolling);
    // Only the two chat lines, from a viewer and from a room manager, show the report button;
    // gifts and entries hide it.
    EXPECT_EQ(popupView()->reportDanmakuButton->isHidden(), !c.reportShown);
    closeWithTheCloseButton();
    EXPECT_EQ(world_.popup(), nullptr);
    EXPECT_FALSE(chat().hasDanmakuManageView()) << "released once closed";
    EXPECT_TRUE(chat().isAutoScrolling) << "restored";
  }

  // Auto-scrolling that was off stays off after the popup.
  chat().cleanChats();
  world_.show({row("21", "再来")});
  chat().isAutoScrolling = false;
  ASSERT_TRUE(opens(0));
  closeWithTheCloseButton();
  EXPECT_FALSE(chat().isAutoScrolling);
}

TEST_F(ManagePopupTest, WithoutNetworkATapShowsTheToastAndNoPopup) {
  world_.show({row("11", "你好")});
  // While the probe reports no network, a tap opens nothing, shows the toast and leaves scrolling
  // alone.
  world_.probe_->set(platform::net::ReachabilityStatus::NotReachable);
  EXPECT_FALSE(opens(0));
  EXPECT_NE(harness_.findLabel("网络断开连接,请稍候再试"), nullptr);
  EXPECT_TRUE(chat().isAutoScrolling);
  // After two seconds of virtual time the toast has gone.
  harness_.step(2.0);
  EXPECT_EQ(harness_.findLabel("网络断开连接,请稍候再试"), nullptr) << "the toast goes by itself";
  // Once the probe reports a cellular link, the same row opens again.
  world_.probe_->set(platform::net::ReachabilityStatus::Cellular);
  EXPECT_TRUE(opens(0));
}

TEST_F(ManagePopupTest, ButtonTextsFollowTheRegistryAndHidingWorksFromTheNextLineOn) {
  auto bossLine = row("boss", "我是房管", 2, 0);
  bossLine->isNotManager = false;  // the registry records the sender as a manager
  auto trollLine = row("troll", "刷屏");
  world_.show({bossLine, trollLine});
  ASSERT_TRUE(registry().isManagerForRecordWithSuid(std::string("boss")));

  // Row 0 is the manager, so its popup offers 取消房管; row 1 is a viewer and gets 任命房管.
  ASSERT_TRUE(opens(0));
  EXPECT_NE(harness_.findButton("取消房管"), nullptr);
  EXPECT_NE(harness_.findButton("屏蔽用户"), nullptr);
  // The row was built with identity 0; opening the popup gives it the registry's role, 1.
  EXPECT_EQ(bossLine->identity, 1u) << "the row takes the registry's role";
  closeWithTheCloseButton();

  ASSERT_TRUE(opens(1));
  EXPECT_NE(harness_.findButton("任命房管"), nullptr);
  ASSERT_TRUE(harness_.tapButton("屏蔽用户"));
  world_.settleAnimations();
  EXPECT_EQ(world_.popup(), nullptr) << "an action closes the popup";
  EXPECT_TRUE(registry().isHiddenForRecordWithSuid(std::string("troll")));

  // The sender's next chat line is dropped; its gift and its older line stay.
  auto dropped = row("troll", "又刷屏");
  auto gift = row("troll", "", 1);
  // Before this call the rows are boss at 0 and trollLine at 1. The hidden sender's new chat line
  // is dropped, while the gift is appended at 2.
  world_.show({dropped, gift});
  EXPECT_EQ(world_.rowIndexOf(dropped), -1);
  EXPECT_EQ(world_.rowIndexOf(gift), 2);
  EXPECT_EQ(world_.rowIndexOf(trollLine), 1);

  // Row 1 is still the hidden sender's older line, and its popup now offers 取消屏蔽 in place of 屏蔽用户.
  ASSERT_TRUE(opens(1));
  EXPECT_NE(harness_.findButton("取消屏蔽"), nullptr);
  ASSERT_TRUE(harness_.tapButton("取消屏蔽"));
  world_.settleAnimations();
  EXPECT_FALSE(registry().isHiddenForRecordWithSuid(std::string("troll")));
  auto shown = row("troll", "我回来了");
  world_.show({shown});
  // After unhiding, a new line from the same sender is added again, after the gift, at index 3.
  EXPECT_EQ(world_.rowIndexOf(shown), 3);
}

TEST_F(ManagePopupTest, TheLiveListsPopupIsThePortraitOneOverAClearMaskThatBlocksTheList) {
  world_.show({row("11", "你好"), row("12", "第二行")});
  ASSERT_TRUE(opens(0));
  auto* view = popupView();
  ASSERT_TRUE(view->isMemberOf("ZVPortraitLiveDanmakuManageView"));
  // The mask is fully clear (alpha 0), unlike the 0.5 mask of the subclass's popup.
  EXPECT_EQ(world_.popup()->backgroundColor().a, 0.0);
  EXPECT_EQ(view->cornerRadius(), 4);
  EXPECT_TRUE(view->clipsToBounds());

  auto* portrait = platform::ui::viewAs<ZVPortraitLiveDanmakuManageView>(view);
  EXPECT_DOUBLE_EQ(portrait->avatarImageView->cornerRadius(), portrait->avatarImageView->bounds().width() / 2);
  ASSERT_EQ(portrait->userInfoView->subviews().size(), 1u) << "the rich-text user line";
  EXPECT_DOUBLE_EQ(portrait->frameParserConfig().fontSize, 12);
  // The rich-text user line is laid out 10 points narrower than the popup.
  EXPECT_DOUBLE_EQ(portrait->frameParserConfig().width, view->bounds().width() - 10);
  // The portrait popup has no name label; the name is part of the rich-text line instead.
  EXPECT_EQ(portrait->userNameLabel, nullptr);

  // Buttons: radius 6; the two outlined ones turn orange while touched.
  auto& hide = *view->hideUserButton;
  EXPECT_EQ(hide.cornerRadius(), 6);
  EXPECT_TRUE(sameColor(hide.borderColor(), zv::colorWithHexString("#999999")));
  EXPECT_TRUE(sameColor(hide.titleColorForState(platform::ui::control_state::Highlighted),
                        zv::colorWithHexString("#FF5500")));
  EXPECT_NE(view->setAdministratorButton->backgroundImageForState(platform::ui::control_state::Normal), nullptr);
  EXPECT_NE(view->setAdministratorButton->backgroundImageForState(platform::ui::control_state::Highlighted), nullptr);
  // Takes the button's centre in window coordinates, because the touches below are sent through
  // the window.
  auto centre = hide.convertPointTo(hide.bounds().center(), nullptr);
  harness_.window()->touchDown(centre);
  EXPECT_TRUE(sameColor(hide.borderColor(), zv::colorWithHexString("#FF5500")));
  // Moving the touch 300 points down takes it off the button, which drops the highlight.
  harness_.window()->touchMove({centre.x, centre.y + 300});
  EXPECT_TRUE(sameColor(hide.borderColor(), zv::colorWithHexString("#999999"))) << "dragged out";
  harness_.window()->touchUp({centre.x, centre.y + 300});
  harness_.settle();
  EXPECT_NE(world_.popup(), nullptr) << "a touch lifted outside the button does nothing";

  // A touch inside the content keeps it; one on the clear mask closes it and reaches no row.
  ASSERT_TRUE(harness_.tap(portrait->userInfoView.get()));
  world_.settleAnimations();
  EXPECT_NE(world_.popup(), nullptr);
  // The point (20, 10) lies on the mask, outside the popup's content.
  harness_.window()->tap({20, 10});
  world_.settleAnimations();
  EXPECT_EQ(world_.popup(), nullptr);
  EXPECT_FALSE(chat().hasDanmakuManageView()) << "the touch on the mask opened no new popup";
}

// The assistant's chat pane is a subclass of the chat view.
class AssistantPane : public ZVChatView {
  PLATFORM_CLASS(AssistantPane, ZVChatView)
 public:
  using ZVChatView::ZVChatView;
};

class AssistantManagePopupTest : public ManagePopupTest {
 protected:
  // Replaces the base SetUp rather than calling it, so the world is set up only once, around
  // AssistantPane instead of the plain ZVChatView.
  void SetUp() override {
    ZVDanmuManager::resetForTests();
    world_.setUp<AssistantPane>();
  }
};

TEST_F(AssistantManagePopupTest, ASubclassOpensThePlainPopupOverADimmedMask) {
  auto manager = row("12", "房管", 2, 1);
  manager->isNotManager = false;
  world_.show({manager});
  ASSERT_TRUE(opens(0));
  auto* view = popupView();
  ASSERT_TRUE(view->isMemberOf("zvDanmakuManageView"));
  EXPECT_DOUBLE_EQ(world_.popup()->backgroundColor().a, 0.5);
  // The plain popup names the sender in a label: 观众 followed by the uid, here 12.
  EXPECT_EQ(view->userNameLabel->text(), "观众12");
  EXPECT_NE(harness_.findButton("取消房管"), nullptr);
  EXPECT_EQ(view->setAdministratorButton->cornerRadius(), 4);
  EXPECT_TRUE(sameColor(view->hideUserButton->borderColor(), zv::colorWithHexString("#DDDDDD")));
  EXPECT_TRUE(sameColor(view->hideUserButton->titleColorForState(platform::ui::control_state::Normal),
                        zv::colorWithHexString("#333333")));
  EXPECT_TRUE(sameColor(view->setAdministratorButton->titleColorForState(platform::ui::control_state::Normal),
                        Color::white()));
  EXPECT_EQ(view->userLevelImageViewWidthConstraint->constant(), 0) << "no badge picture without the level rule";
  // A tap at (5, 5) lands on the dimmed mask and closes the popup.
  harness_.window()->tap({5, 5});
  world_.settleAnimations();
  EXPECT_EQ(world_.popup(), nullptr);
}

TEST_F(ManagePopupTest, AReportThatCannotGoOutKeepsTheRowAndClaimsNothing) {
  auto line = row("11", "违规内容");
  world_.show({row("10", "前一行"), line, row("12", "后一行")});

  // Cancelling the question does nothing.
  ASSERT_TRUE(opens(1));
  ASSERT_TRUE(harness_.tapButton("举报"));
  world_.settleAnimations();
  // The question names the sender and the reported text, each in brackets; cancel is listed before
  // the report.
  ASSERT_NE(harness_.alert(), nullptr);
  EXPECT_EQ(harness_.alert()->alertTitle(), "");
  EXPECT_EQ(harness_.alert()->message(), "是否举报[观众11]发送的弹幕:[违规内容]?");
  EXPECT_EQ(harness_.alert()->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"取消", "举报"}));
  // Cancelling leaves the row where it was, at index 1.
  ASSERT_TRUE(harness_.pressAlertButton("取消"));
  EXPECT_EQ(world_.rowIndexOf(line), 1);

  // The manager has no logged-in link: the toast, no success, the row stays.
  ASSERT_TRUE(opens(1));
  ASSERT_TRUE(harness_.tapButton("举报"));
  world_.settleAnimations();
  // Confirming without a logged-in link shows the network toast and no further alert, and keeps
  // all three rows.
  ASSERT_TRUE(harness_.pressAlertButton("举报"));
  EXPECT_NE(harness_.findLabel("网络断开连接,请稍候再试"), nullptr);
  EXPECT_EQ(harness_.alert(), nullptr) << "no success claimed";
  EXPECT_EQ(world_.rowIndexOf(line), 1);
  EXPECT_EQ(chat().arrayChat.size(), 3u);

  // Without an owning screen the report button only closes the popup.
  harness_.step(2.0);  // the toast covers the list until it goes
  chat().ownerViewController.reset();
  ASSERT_TRUE(opens(1));
  ASSERT_TRUE(harness_.tapButton("举报"));
  world_.settleAnimations();
  EXPECT_EQ(harness_.alert(), nullptr);
  EXPECT_EQ(world_.popup(), nullptr);
}

TEST_F(ManagePopupTest, LocalDeletionFindsTheRowByIdentity) {
  auto a = row("1", "一"), b = row("2", "二"), c = row("3", "三");
  world_.show({a, b, c});
  // The read mark starts at 2. After a row is removed before it, it must still be at least 1.
  chat().maxReadDanmakuIndex = 2;
  // Opening row 1 selects b, which is the model the deletion later removes.
  ASSERT_TRUE(opens(1));
  closeWithTheCloseButton();
  // Rows come and the list is laid out again at another width before the deletion.
  auto d = row("4", "四");
  world_.show({d});
  chat().setFrame(Rect(0, 0, 300, 400));
  harness_.settle();
  // This is c's layout, at index 2 of a, b, c, d; after the deletion it has to sit at index 1
  // beside its model.
  auto layoutOfC = chat().arrayChat[2];
  // Removes the row whose model is the selected b, found by identity after the relayout, leaving
  // a, c, d.
  chat().deleteIllegalDanmuInLocal();
  ASSERT_EQ(chat().arrayDanmuModel.size(), 3u);
  ASSERT_EQ(chat().arrayChat.size(), 3u);
  EXPECT_EQ(chat().arrayDanmuModel[0], a);
  EXPECT_EQ(chat().arrayDanmuModel[1], c);
  EXPECT_EQ(chat().arrayChat[1], layoutOfC) << "the layouts stay in step with the models";
  EXPECT_EQ(chat().tableView->numberOfRows(0), 3);
  EXPECT_GE(chat().maxReadDanmakuIndex, 1);

  // A selected row already pushed out of the list removes nothing.
  chat().selectedDanmuModel = b;
  // b was removed above and is found nowhere, so neither the rows nor the read mark may change.
  auto before = chat().arrayDanmuModel;
  int64_t read = chat().maxReadDanmakuIndex;
  chat().deleteIllegalDanmuInLocal();
  EXPECT_EQ(chat().arrayDanmuModel, before);
  EXPECT_EQ(chat().maxReadDanmakuIndex, read);
}

}  // namespace
}  // namespace managetest
