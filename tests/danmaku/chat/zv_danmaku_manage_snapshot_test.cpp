// Both sender popups with their pictures from the simulator (level badge, avatar), over the
// chat list on a dark ground, written as snapshots for people to look at.
#include "danmaku/chat/zv_danmaku_manage_view.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/shell/rank_manager.h"
#include "platform/store/preferences_store.h"
#include "tests/danmaku/chat/manage_popup_fixture.h"
#include "tests/danmaku/richtext/sim_badges.h"
#include "tests/platform/remote_images/remote_images_fixture.h"

namespace managetest {
namespace {

// A subclass of the chat view; as the second test checks, opening a row from it gives the plain
// zvDanmakuManageView rather than the portrait popup.
class PlainPopupList : public ZVChatView {
  PLATFORM_CLASS(PlainPopupList, ZVChatView)
 public:
  using ZVChatView::ZVChatView;
};

class ManagePopupSnapshots : public remotetest::RemoteImages {
 protected:
  // RemoteImages::SetUp comes first because it provides sim_ and harness_. The world is built
  // last, after the window has its dark background and the avatar preference is set.
  void SetUp() override {
    RemoteImages::SetUp();
    remotetest::useSimulatorBadges(*sim_);
    // The avatar base URL points at the simulator, so the popup's avatar request is counted there:
    // for sender 2001 it is avatar/upload/avatar/2001_big.jpg.
    platform::PreferencesStore::standard()->set(ZVPreferenceKeys::kAvatarUrl, platform::Value(sim_->pictureURL("avatar/")));
    harness_->window()->setBackgroundColor(platform::ui::Color::rgb255(0x1b, 0x1d, 0x24));
    world_ = std::make_unique<ManagePopupWorld>(*harness_);
  }
  // Undoes SetUp in reverse order. The world goes before the harness that RemoteImages holds, and
  // the preference and rank state are cleared so the next test starts without them.
  void TearDown() override {
    world_->tearDown();
    world_.reset();
    platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl);
    ZVRankManager::resetForTests();
    RemoteImages::TearDown();
  }
  void fillList() {
    world_->owner_->view()->setBackgroundColor(platform::ui::Color::rgb255(0x1b, 0x1d, 0x24));
    // This is index 1 of the list. With isNotManager false it is shown as a manager, so its popup
    // offers 取消房管.
    auto manager = row("2001", "大家好，我是房管", 2, 1);
    manager->isNotManager = false;
    // Index 2 (sender 2002) is a plain viewer line and is the one the second test opens, so its
    // popup names 观众2002 and offers 任命房管.
    world_->show({row("", "弹幕连接成功", 0), manager, row("2002", "主播这波操作太秀了"), row("2003", "", 1),
                  row("2004", "欢迎观众2004进入直播间", 3), row("2005", "前排围观[emot:ab001]")});
  }

  std::unique_ptr<ManagePopupWorld> world_;
};

TEST_F(ManagePopupSnapshots, ThePortraitPopupShowsTheAvatarAndTheUserLine) {
  world_->setUp();
  fillList();
  auto* view = platform::ui::viewAs<ZVPortraitLiveDanmakuManageView>(world_->open(1));
  ASSERT_NE(view, nullptr);
  auto placeholder = platform::ui::Image::named("avatar_placeholder");
  // The placeholder counts as no picture, so the wait ends only once the downloaded avatar has
  // replaced it.
  ASSERT_TRUE(runUntil([&] { return view->avatarImageView->image() && view->avatarImageView->image() != placeholder; }));
  EXPECT_EQ(sim_->pictureDownloads("avatar/upload/avatar/2001_big.jpg"), 1) << "the big avatar";
  EXPECT_NE(harness_->findButton("取消房管"), nullptr);
  // Let the user line's badges arrive before the picture is taken.
  harness_->step(0.5);
  // The wait ends once the level badge picture has been fetched at least once; the step after it
  // gives the badge time to appear in the snapshot.
  ASSERT_TRUE(runUntil([&] { return sim_->pictureDownloads("pic/level/25.png") >= 1; }));
  harness_->step(0.5);
  EXPECT_FALSE(harness_->snapshot("danmaku_manage_popup_portrait").empty());
}

TEST_F(ManagePopupSnapshots, ThePlainPopupShowsTheNameWithTheLevelBadge) {
  world_->setUp<PlainPopupList>();
  fillList();
  auto* view = world_->open(2);
  ASSERT_TRUE(view && view->isMemberOf("zvDanmakuManageView"));
  ASSERT_TRUE(runUntil([&] { return view->userLevelImageView->image() != nullptr; }));
  EXPECT_EQ(view->userLevelImageViewWidthConstraint->constant(), 40);
  EXPECT_EQ(view->userLevelImageViewHeightConstraint->constant(), 12);
  // Settling lays the popup out, so the frame now reflects the 40-point width constraint.
  harness_->settle();
  EXPECT_DOUBLE_EQ(view->userLevelImageView->frame().size.width, 40);
  EXPECT_EQ(view->userNameLabel->text(), "观众2002");
  EXPECT_NE(harness_->findButton("任命房管"), nullptr);
  EXPECT_FALSE(harness_->snapshot("danmaku_manage_popup_plain").empty());
}

}  // namespace
}  // namespace managetest
