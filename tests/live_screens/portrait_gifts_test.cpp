// The portrait camera screen live against the real peers (API simulator, danmaku servers, nginx
// with its RTMP module) with the synthetic camera, started from its start panel, playing the
// simulator's gift and rank script: short combo banners at their fixed place, the portrait
// flights with the compact banner, and the day-rank avatars; snapshots over the camera picture.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "gifts/zv_portrait_rank_list.h"
#include "gifts/zv_rank_day_icon_list_view.h"
#include "live/zv_portrait_record_view_controller.h"
#include "tests/live_screens/camera_live_fixture.h"

namespace ui = platform::ui;

namespace {

class PortraitGiftsTest : public livetest::CameraLiveFixture<zvPortraitRecordViewController> {
 protected:
  void SetUp() override {
    CameraLiveFixture::SetUp();
    // An accepted cover lets the panel's start through.
    peers.api().setCoverStatus(testsupport::LivePeers::kUser, 1);
    ZVClickLog::initClickDataWhenAppDidFinishLaunching();
    ZVPreferences::setBool(true, zvPortraitRecordViewController::kTipShownKey);
  }
  // Presented as the set-up screen does, started from the panel once its cover status and
  // chips are in; live with the count-down played and the danmaku connection's rank lists in.
  bool goLive() {
    present(ZVVideoParam::make(300, 240, 320, 15, 1.0f));
    auto& panel = *screen_->portraitCameraLiveSetView;
    if (!waitFor([&] {
          return panel.requestedCoverStatus != PortraitCameraLiveSetView::kCoverRequesting &&
                 panel.portraitLiveCategoryCollectionView->selectedPortraitLiveCategoryID.has_value();
        }))
      return false;
    if (!h.tap(panel.startLiveButton.get())) return false;
    if (!waitFor([&] { return screen_->streamState == KRStreamStateConnected && screen_->timeStartRecorder != 0; }))
      return false;
    h.step(3.5);  // the count-down
    return waitFor([&] { return screen_->hasRankLists; }) && danmakuReady();
  }
  std::map<std::string, int> rows() const { return CameraLiveFixture::rows(*screen_->comboListView()); }
  GiftAnimationView& effects() const { return *screen_->giftEffectView()->viewGiftAnimation(); }
  bool flying(const std::shared_ptr<ui::ImageView>& v) const { return CameraLiveFixture::flying(effects(), v); }
};

TEST_F(PortraitGiftsTest, GiftScriptPlaysShortBannersPortraitEffectsAndTheDayRanks) {
  prepareGifts();
  ASSERT_TRUE(goLive());
  std::string error;
  ASSERT_TRUE(peers.danmaku().playScript(scriptFile("gift_script.json"), &error)) << error;
  // The script's rank lists come after its last gift; virtual time stays put meanwhile.
  ASSERT_TRUE(giftstest::waitHeld([&] { return screen_->arrayRankDay.size() == 31; }));

  // Short banners at their fixed place, rows stacked downwards, all on the short background;
  // the free gift that came while three paid ones held the rows got none.
  auto list = screen_->comboListView();
  EXPECT_EQ(list->frame(), ui::Rect(0, 287, 300, 122));
  EXPECT_TRUE(list->isShort());
  EXPECT_EQ(rows(), (std::map<std::string, int>{{"远山", 2}, {"青禾", 1}, {"小满", 1}}));
  std::set<std::string> built;
  for (const auto& v : list->subviews())
    if (auto* b = dynamic_cast<zvGiftComboView*>(v.get())) {
      built.insert(b->senderName());
      EXPECT_EQ(b->giftBackground(), "bg_gift_short") << b->senderName();
    }
  EXPECT_EQ(built, (std::set<std::string>{"听风的鱼", "夜航船", "小满", "远山", "青禾"}));
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(list->arrayComboView()[i]);
    EXPECT_EQ(list->arrayComboView()[i]->frame().y(), 14.0 + 54.0 * static_cast<double>(i)) << i;
  }
  // The day-rank avatars show the first 30 of the day list.
  EXPECT_EQ(screen_->viewRankIconList()->rankDayData().size(), ZVRankDayIconListView::kMaxEntries);
  EXPECT_EQ(screen_->viewRank()->arrayWeekRank().size(), 5u);

  // The effects in their portrait variant with the compact banner: the plane first.
  EXPECT_TRUE(effects().isPortrait());
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects().planeView()); }));
  h.step(1.0);
  auto compact = effects().landscapeSenderView();
  ASSERT_TRUE(compact);
  EXPECT_FALSE(compact->isHidden());
  EXPECT_EQ(compact->labelSender()->text(), "小满");
  EXPECT_EQ(compact->labelContent()->text(), "送出飞机");
  EXPECT_TRUE(effects().senderView() == nullptr || effects().senderView()->isHidden());
  h.snapshot("live_portrait_gifts_plane");

  // Then 远山's rocket rises.
  h.step(1.25);
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects().rocketView()); }));
  h.step(1.0);
  EXPECT_EQ(compact->labelSender()->text(), "远山");
  EXPECT_EQ(compact->labelContent()->text(), "送出火箭");
  h.snapshot("live_portrait_gifts_rocket");

  ASSERT_TRUE(giftstest::playOutEffects(effects(), h, 2.3));
  EXPECT_EQ(logCount("飞机动画 竖屏"), 1);
  EXPECT_EQ(logCount("火箭动画 竖屏"), 3);
  EXPECT_EQ(logCount("gift effect of \"小火箭\" left out"), 1);
  EXPECT_EQ(logCount("火箭动画 横屏") + logCount("飞机动画 横屏"), 0);
}

}  // namespace
