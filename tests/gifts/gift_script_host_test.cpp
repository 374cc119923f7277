// The simulator's gift and rank script through the real danmaku manager and chat view into the
// gift views on a plain host view laid out like the portrait camera screen: combo banners,
// effects (the rocket without frames left out), the day strip and the contribution popup.
#include <fstream>

#include "danmaku/chat/zv_chat_view.h"
#include "foundation/app/zv_preference_keys.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "gifts/zv_portrait_rank_list.h"
#include "gifts/zv_rank_day_icon_list_view.h"
#include "tests/gifts/gift_fixtures.h"
#include "platform/ui/remote_image_loader.h"
#include "tests/danmaku/core/manager_fixture.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

// Stands where the camera screen will: hands gifts and rank lists to the views as the screen does.
struct GiftHost : ZVChatViewDelegate {
  std::shared_ptr<zvComboListView> combo;
  std::shared_ptr<GiftEffectContainerView> effects;
  std::shared_ptr<ZVRankDayIconListView> strip;
  std::shared_ptr<ZVPortraitRankList> ranks;
  std::set<std::string> bannerSenders;
  std::map<std::string, int> lastHits;
  int gifts = 0, effectGifts = 0, rankMessages = 0;

  void userSendGift(const ZVGiftPanelModel& gift) override {
    ++gifts;
    auto panel = std::make_shared<ZVGiftPanelModel>(gift);
    if (gift.giftModel && intValueOf(gift.giftModel->ef) != 0) {
      ++effectGifts;
      effects->fireGift(panel);
    }
    combo->showGift(panel);
    for (const auto& b : combo->arrayComboView())
      if (b) bannerSenders.insert(b->senderName());
    lastHits[gift.senderName.value_or("")] = gift.hits;
  }
  void socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) override {
    ++rankMessages;
    ranks->refreshWeekRank(week, total);
    strip->refreshViewWithData(day);
  }
};

TEST_F(ManagerFixture, GiftAndRankScriptPlaysOnTheGiftViews) {
  testsupport::UiHarness ui;
  patch(platform::Json::object());  // the harness went back to the default settings
  platform::ui::RemoteImageLoader::resetSharedForTests();
  platform::PreferencesStore::standard()->set(ZVPreferenceKeys::kAvatarUrl, platform::Value(api_->baseURL() + "avatar/"));
  for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);
  // The room's gift catalogue, as the screens store it before going live.
  bool stored = false;
  ZVAPIService::getMyRoom([&](bool ok, const std::string&, const ZVAPIData& data) {
    auto room = ok ? data.model<ZVRoomModel>() : nullptr;
    if (room && room->gift) ZVSessionStore::sharedInstance().setGiftList(&*room->gift);
    stored = room != nullptr;
  });
  ASSERT_TRUE(until([&] { return stored; }));
  ASSERT_TRUE(ZVSessionStore::sharedInstance().giftForId("4"));

  auto screen = std::make_shared<platform::ui::ViewController>();
  ui.show(screen);
  auto* root = screen->view();
  root->setBackgroundColor(platform::ui::Color(0.15, 0.17, 0.2));
  auto host = std::make_shared<GiftHost>();
  host->effects = std::make_shared<GiftEffectContainerView>(root->bounds());
  host->effects->viewGiftAnimation()->setIsPortrait(true);
  root->addSubview(host->effects);
  host->combo = std::make_shared<zvComboListView>(Rect(0, 287, 300, 122));
  host->combo->setIsShort(true);
  host->combo->setUserInteractionEnabled(false);
  root->addSubview(host->combo);
  host->strip = ZVRankDayIconListView::make();
  host->strip->setFrame(Rect(110, 28, 210, 32));
  host->strip->ownerViewController = screen;
  root->addSubview(host->strip);
  host->ranks = ZVPortraitRankList::loadFromNib();
  host->ranks->ownerViewController = screen;

  auto chat = std::make_shared<ZVChatView>(Rect(0, 420, 300, 200));
  chat->danmuDelegate = host;
  root->addSubview(chat);
  startAndLogIn(0);
  manager_->setDelegate(chat);

  std::ifstream file(std::string(ZV_SOURCE_DIR) + "/resources/sim/gift_script.json");
  platform::Json script = platform::Json::parse(file, nullptr, false);
  ASSERT_FALSE(script.is_discarded());
  ASSERT_TRUE(servers_[0]->playScript(script));
  // Virtual time stays put while the script plays, as it would on a phone where it moves with
  // the script: no banner runs out between two gifts.
  ASSERT_TRUE(giftstest::waitHeld([&] { return host->rankMessages == 1; })) << host->gifts << " gifts";
  EXPECT_EQ(host->gifts, 12);
  EXPECT_EQ(host->effectGifts, 4);
  // Every sender got a banner except the one whose free gift came while three paid ones held
  // the rows; the running combos ended at their last hits.
  EXPECT_EQ(host->bannerSenders, (std::set<std::string>{"听风的鱼", "夜航船", "小满", "远山", "青禾"}));
  EXPECT_EQ(host->lastHits["听风的鱼"], 5);
  EXPECT_EQ(host->lastHits["远山"], 2);
  EXPECT_EQ(host->strip->rankDayData().size(), 30u);
  EXPECT_EQ(host->ranks->arrayWeekRank().size(), 5u);
  EXPECT_EQ(host->ranks->arryTotalRank().size(), 4u);
  // The banners in place and the plane on its way.
  auto* anim = host->effects->viewGiftAnimation().get();
  ASSERT_TRUE(giftstest::waitHeld([&] { return giftstest::inFlight(*anim); }));
  ui.step(1.0);
  ui.snapshot("gifts_script_on_host");

  // The effects play out: plane and rocket with their own frames, the frameless rocket left out.
  ASSERT_TRUE(giftstest::playOutEffects(*anim, ui, 2.3));
  for (const char* id : {"2", "3"})
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(api_->pictureDownloads(std::string("pic/effect/") + id + "_" + std::to_string(n) + ".png"), 1) << id << n;
  EXPECT_EQ(logCount("gift effect of \"小火箭\" left out"), 1);
  EXPECT_EQ(logCount("飞机动画 竖屏"), 1);
  EXPECT_EQ(logCount("火箭动画 竖屏"), 3);

  host->ranks->showInView(root);
  ui.step(0.5);
  EXPECT_EQ(host->ranks->tableView()->numberOfRows(0), 5);
  ui.snapshot("gifts_script_rank_popup");
  manager_->stop();
  platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl);
}

}  // namespace
