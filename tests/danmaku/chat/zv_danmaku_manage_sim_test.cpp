// The sender popup's actions behind the real danmaku manager and the simulator: the manager
// change shows only once the server confirmed it, and a report goes out before the list
// claims it (and not at all, with the row kept, when the manager is stopped).
#include "danmaku/chat/zv_danmaku_manage_view.h"
#include "tests/danmaku/chat/manage_popup_fixture.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace managetest {
namespace {

using namespace std::chrono_literals;

class ManageSimTest : public ManagerFixture {
 protected:
  // The order matters: fixture servers and manager, then the popup world, then a login on server
  // 0, and only then does the world's chat view become the manager's delegate.
  void SetUp() override {
    ManagerFixture::SetUp();
    world_.setUp();
    startAndLogIn(0);
    manager_->setDelegate(world_.chat_);
  }
  // The manager is stopped and its callbacks settled before the world and fixture are torn down.
  void TearDown() override {
    manager_->stop();
    settle();
    world_.tearDown();
    ManagerFixture::TearDown();
  }

  // A viewer's chat line pushed by the server, once it is a row of the list.
  ZVDanMuModelPtr pushChat(const std::string& uid, const std::string& text) {
    // cid is built from uid and text, so the report test can check the exact chatmsgid the server
    // receives.
    platform::Json fields = {{"txt", text}, {"uid", uid}, {"nn", "观众" + uid}, {"col", 0}, {"rg", 1},
                             {"pg", 1}, {"cmt", 0}, {"level", 25}, {"bdlv", 0}, {"dlv", 0}, {"gt", 0},
                             {"cid", "c-" + uid + "-" + text}, {"ic", "avatar/" + uid}};
    EXPECT_EQ(servers_[0]->pushMessage(sim::DanmakuLink::Main, "chatmsg", fields), 1);
    ZVDanMuModelPtr found;
    // Waits for the type-2 row with this text, then steps one 0.2 s tick so the row is drawn and
    // has a row index for the popup.
    until([&] {
      for (const auto& m : world_.chat_->arrayDanmuModel)
        if (m->type == 2 && m->content == text) found = m;
      return found != nullptr;
    });
    harness_.step(0.2);
    return found;
  }
  bool hasNotice(const std::string& text) const {
    for (const auto& m : world_.chat_->arrayDanmuModel)
      if (m->type == 0 && m->content == text) return true;
    return false;
  }
  // Opens the popup on the row now holding this model; false if it fails to open.
  bool openOn(const ZVDanMuModelPtr& model) { return world_.open(world_.rowIndexOf(model)) != nullptr; }
  // Counts the report requests the server has received so far.
  size_t reportsReceived() { return requests(*servers_[0], "chatmsgrep").size(); }

  testsupport::UiHarness harness_;
  ManagePopupWorld world_{harness_};
};

TEST_F(ManageSimTest, AManagerChangeShowsOnlyOnceTheServerConfirmedIt) {
  auto line = pushChat("2001", "想当房管");
  ASSERT_TRUE(line);
  // The server takes the request but does not answer yet: the popup still offers the appointment.
  servers_[0]->setSilent(true);
  ASSERT_TRUE(openOn(line));
  ASSERT_TRUE(harness_.tapButton("任命房管"));
  ASSERT_TRUE(servers_[0]->waitFor([&] { return requests(*servers_[0], "setadminreq").size() == 1; }, 5000ms));
  settle();
  world_.settleAnimations();
  EXPECT_FALSE(zvDanmukuManagerDictionary::sharedInstance().isManagerForRecordWithSuid(std::string("2001")));
  servers_[0]->setSilent(false);
  ASSERT_TRUE(openOn(line));
  ASSERT_TRUE(harness_.tapButton("任命房管"));
  ASSERT_TRUE(servers_[0]->waitFor([&] { return requests(*servers_[0], "setadminreq").size() == 2; }, 5000ms));
  // Both appointment requests name user 2001 and ask for group 4.
  for (const auto& request : requests(*servers_[0], "setadminreq")) {
    EXPECT_EQ(field(request, "userid"), "2001");
    EXPECT_EQ(field(request, "group"), "4") << "a viewer is appointed";
  }

  // Only the server's confirmation adds the notice and turns the popup's button to removal.
  ASSERT_TRUE(until([&] { return hasNotice("user2001被任命管理员身份。"); }));
  world_.settleAnimations();
  ASSERT_TRUE(openOn(line));
  EXPECT_NE(harness_.findButton("取消房管"), nullptr);
  ASSERT_TRUE(harness_.tapButton("取消房管"));
  ASSERT_TRUE(servers_[0]->waitFor([&] { return requests(*servers_[0], "setadminreq").size() == 3; }, 5000ms));
  // The third request, the removal, asks for group 1; after its confirmation the popup offers
  // appointment again.
  EXPECT_EQ(field(requests(*servers_[0], "setadminreq")[2], "group"), "1") << "a manager is removed";
  ASSERT_TRUE(until([&] { return hasNotice("user2001被罢免管理员身份。"); }));
  world_.settleAnimations();
  ASSERT_TRUE(openOn(line));
  EXPECT_NE(harness_.findButton("任命房管"), nullptr);
}

TEST_F(ManageSimTest, AReportGoesOutBeforeTheSuccessAlertAndTheRowLeaves) {
  auto before = pushChat("2002", "前一句");
  auto line = pushChat("2003", "违规的一句");
  ASSERT_TRUE(before && line);
  ASSERT_TRUE(openOn(line));
  ASSERT_TRUE(harness_.tapButton("举报"));
  world_.settleAnimations();
  ASSERT_NE(harness_.alert(), nullptr);
  EXPECT_EQ(harness_.alert()->message(), "是否举报[观众2003]发送的弹幕:[违规的一句]?");
  // Turning the device under the question keeps it and its action.
  harness_.rotate(platform::ui::Orientation::LandscapeLeft);
  ASSERT_NE(harness_.alert(), nullptr);
  ASSERT_TRUE(harness_.pressAlertButton("举报"));

  ASSERT_NE(harness_.alert(), nullptr);
  EXPECT_EQ(harness_.alert()->alertTitle(), "您已成功举报弹幕");
  EXPECT_EQ(harness_.alert()->message(), "超管在后台确认该弹幕违规后，会对弹幕发言人进行相应处理。");
  EXPECT_EQ(harness_.alert()->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"确定"}));
  // When the success alert shows, the row is already gone and both arrays still match in size.
  EXPECT_EQ(world_.rowIndexOf(line), -1) << "the reported line left the list";
  EXPECT_NE(world_.rowIndexOf(before), -1);
  EXPECT_EQ(world_.chat_->arrayChat.size(), world_.chat_->arrayDanmuModel.size());
  // The report reaches the server while the alert is still open; its suid and chatmsgid come from
  // the pushed fields.
  ASSERT_TRUE(servers_[0]->waitFor([&] { return reportsReceived() == 1; }, 5000ms))
      << "already on its way while the alert is up";
  auto report = requests(*servers_[0], "chatmsgrep")[0];
  EXPECT_EQ(field(report, "suid"), "2003");
  EXPECT_EQ(field(report, "chatmsgid"), "c-2003-违规的一句");

  ASSERT_TRUE(harness_.pressAlertButton("确定"));
  settle();
  // An empty task run and awaited on the manager's work queue flushes any send queued ahead of it
  // before counting.
  manager_->workQueue()->executeAndWait([] {});
  EXPECT_EQ(reportsReceived(), 1u) << "closing the alert sends nothing more";
  harness_.rotate(platform::ui::Orientation::Portrait);
}

TEST_F(ManageSimTest, AReportWhileTheManagerIsStoppedKeepsTheRow) {
  auto line = pushChat("2004", "停了再举报");
  ASSERT_TRUE(line);
  // With the manager stopped, the report must fail: the network notice label shows instead of the
  // success alert, and the row stays.
  manager_->stop();
  settle();
  world_.settleAnimations();
  ASSERT_TRUE(openOn(line));
  ASSERT_TRUE(harness_.tapButton("举报"));
  world_.settleAnimations();
  ASSERT_TRUE(harness_.pressAlertButton("举报"));
  EXPECT_EQ(harness_.alert(), nullptr) << "no success claimed";
  EXPECT_NE(harness_.findLabel("网络断开连接,请稍候再试"), nullptr);
  EXPECT_NE(world_.rowIndexOf(line), -1);
  // Flushing the work queue shows that no report was left queued to go out later.
  manager_->workQueue()->executeAndWait([] {});
  EXPECT_EQ(reportsReceived(), 0u);
}

}  // namespace
}  // namespace managetest
