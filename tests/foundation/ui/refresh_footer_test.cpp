/*
 * Drives ZVRefreshFooter, the load-more footer, inside a 320 by 400 scroll view with its own 10-pt
 * bottom inset, and then the gif header and footer. The fixture counts every refreshing callback
 * in loads, so each test reads starts from that counter. attach sets the content height before
 * adding the footer, because the footer places itself below the content when it is added and then
 * follows content size changes. Scrolling goes through setContentOffset and drag, which the footer
 * observes, and h.settle runs the pending layout and drawing passes that some changes wait for.
 * Offline cases use the fixture's network probe and the toast count.
 */
#include <gtest/gtest.h>

#include "foundation/ui/refresh_control.h"
#include "foundation/ui/zv_toast.h"
#include "kit_fixture.h"
#include "platform/ui/table_view.h"

namespace {

using namespace platform::ui;

class FooterTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A shown view controller gives the window a root; the scroll view itself is added straight to
    // the window.
    h.show(std::make_shared<ViewController>());
    scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
    scroll->setContentInset({0, 0, 10, 0});
    h.window()->addSubview(scroll);
    footer = std::make_shared<ZVRefreshFooter>(Rect());
    // Every start of refreshing, whatever triggers it, bumps loads.
    footer->refreshingBlock = [this] { ++loads; };
  }
  void attach(double contentHeight) {
    // Content size comes first, so the frame taken on adding already reflects it.
    scroll->setContentSize({320, contentHeight});
    scroll->addSubview(footer);
  }
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<ZVRefreshFooter> footer;
  int loads = 0;
};

TEST_F(FooterTest, StatesShowTheirOwnSubviewAndTitles) {
  EXPECT_EQ(footer->state(), ZVRefreshFooterStateIdle);
  EXPECT_EQ(footer->loadMoreButton()->currentTitle(), "点击加载更多");
  EXPECT_EQ(footer->stateLabel()->text(), "正在加载更多的数据...");
  EXPECT_EQ(footer->noMoreLabel()->text(), "已经全部加载完毕");
  EXPECT_TRUE(footer->isAutomaticallyRefresh());
  EXPECT_EQ(footer->appearencePercentTriggerAutoRefresh, 1.0);
  // Visibility of the button, the refreshing label and the no-more label, in that order; each
  // state shows one of them.
  auto shown = [&] {
    return std::vector<bool>{!footer->loadMoreButton()->isHidden(), !footer->stateLabel()->isHidden(),
                             !footer->noMoreLabel()->isHidden()};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  footer->beginRefreshing();
  EXPECT_TRUE(footer->isRefreshing());
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
  // A repeat beginRefreshing in the refreshing state changes nothing and calls no block.
  footer->beginRefreshing();
  EXPECT_EQ(loads, 1);  // no second callback for the same state
  footer->noticeNoMoreData();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  footer->endRefreshing();
  // With the state views hidden, even the refreshing state shows none of the three.
  footer->setStateHidden(true);
  footer->beginRefreshing();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
  // A null title and an unknown state value 7 are both ignored, leaving the idle title as it was.
  footer->setTitle(std::nullopt, ZVRefreshFooterStateIdle);
  footer->setTitle(std::string("更多"), 7);
  EXPECT_EQ(footer->loadMoreButton()->currentTitle(), "点击加载更多");
  footer->setTitle(std::string("没有了"), ZVRefreshFooterStateNoMoreData);
  EXPECT_EQ(footer->noMoreLabel()->text(), "没有了");
  // One colour call reaches both the button's normal title colour and the no-more label.
  footer->setTextColor(Color::red());
  EXPECT_EQ(footer->loadMoreButton()->titleColorForState(control_state::Normal), Color::red());
  EXPECT_EQ(footer->noMoreLabel()->textColor(), Color::red());
}

TEST_F(FooterTest, AttachingAddsItsHeightBelowTheContentAndFollowsTheContentSize) {
  attach(1000);
  // The footer sits at the content bottom at its 44-pt height and adds that height to the existing
  // inset: 10 + 44 = 54.
  EXPECT_EQ(footer->frame(), Rect(0, 1000, 320, 44));
  EXPECT_EQ(scroll->contentInset().bottom, 54);
  scroll->setContentSize({320, 1500});
  EXPECT_EQ(footer->frame().y(), 1500);
  footer->noticeNoMoreData();
  scroll->setContentSize({320, 1600});
  EXPECT_EQ(footer->frame().y(), 1600);  // in every state
  footer->endRefreshing();
  // Moving the footer out of the scroll view detaches it, so it no longer follows content size
  // changes.
  h.window()->addSubview(footer);
  EXPECT_EQ(footer->scrollView(), nullptr);
  scroll->setContentSize({320, 1700});
  EXPECT_EQ(footer->frame().y(), 1600);
}

TEST_F(FooterTest, AutomaticStartWhenFooterAndOldBottomInsetAreInView) {
  attach(1000);
  // Threshold: 1000 - 400 + 44 * 1.0 + 54 - 44 = 654.
  scroll->setContentOffset({0, 654});
  EXPECT_EQ(loads, 0);
  // The offset must pass the threshold strictly; being equal to it starts nothing.
  scroll->setContentOffset({0, 654.5});
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(footer->isRefreshing());
  scroll->setContentOffset({0, 700});  // refreshing: scrolling starts nothing
  footer->endRefreshing();
  // Halving the percent lowers the threshold by 22 to 632 (1000 - 400 + 22 + 54 - 44), so 633
  // starts a second load.
  footer->appearencePercentTriggerAutoRefresh = 0.5;
  scroll->setContentOffset({0, 633});
  EXPECT_EQ(loads, 2);
  h.snapshot("kit_refresh_footer_refreshing");
}

TEST_F(FooterTest, ShortContentStartsOnlyByADragPastItsRestingPlace) {
  attach(200);
  // With content shorter than the view the offset rule does not apply: an offset of 50 starts
  // nothing.
  scroll->setContentOffset({0, 50});
  EXPECT_EQ(loads, 0);
  footer->setAutomaticallyRefresh(false);
  scroll->setContentOffset({0, 0});
  // Turning automatic refresh off still leaves the drag path; only an upward drag past the resting
  // offset starts a load.
  scroll->drag(0, -30);  // pulled down: the offset ends below 0
  EXPECT_EQ(loads, 0);
  h.settle();
  scroll->drag(0, 20);
  EXPECT_EQ(loads, 1);
}

TEST_F(FooterTest, OfflineEveryUserStartShowsOneMoreToastAndChangesNothing) {
  attach(1000);
  // While offline, each offset past the 654 threshold counts as a user start and only shows a
  // toast; loads and state stay idle.
  offline();
  scroll->setContentOffset({0, 660});
  EXPECT_EQ(ZVToast::liveCount(), 1u);
  scroll->setContentOffset({0, 670});
  EXPECT_EQ(ZVToast::liveCount(), 2u);
  h.settle();  // lays the button out over the footer
  EXPECT_EQ(footer->loadMoreButton()->frame(), footer->bounds());
  // A tap on the load-more button is a third user start and adds a third toast.
  footer->loadMoreButton()->simulateTap();
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(footer->state(), ZVRefreshFooterStateIdle);
  EXPECT_EQ(ZVToast::liveCount(), 3u);
  h.snapshot("kit_refresh_footer_offline");
  // All three toasts are gone within 1.3 s of being shown.
  h.step(1.3);
  EXPECT_EQ(ZVToast::liveCount(), 0u);
  footer->beginRefreshing();  // code is not guarded
  EXPECT_EQ(loads, 1);
}

TEST_F(FooterTest, HidingChangesTheInsetOneDrawingPassLaterAndOnlyOnce) {
  attach(1000);
  footer->beginRefreshing();
  // Each setHidden queues a block for the next drawing pass, so two calls leave two blocks and the
  // inset unchanged until settle.
  footer->setHidden(true);
  footer->setHidden(true);
  EXPECT_EQ(footer->willExecuteBlocks().size(), 2u);
  EXPECT_EQ(scroll->contentInset().bottom, 54);
  // After the pass the inset drops by 44, once despite the two blocks, and the refreshing footer
  // is back to idle.
  h.settle();
  EXPECT_TRUE(footer->willExecuteBlocks().empty());
  EXPECT_EQ(scroll->contentInset().bottom, 10);
  EXPECT_EQ(footer->state(), ZVRefreshFooterStateIdle);
  scroll->setContentSize({320, 1200});
  EXPECT_EQ(footer->frame().y(), 1000);  // hidden: observations are ignored
  footer->setHidden(false);
  h.settle();
  EXPECT_EQ(scroll->contentInset().bottom, 54);
  EXPECT_EQ(footer->frame().y(), 1200);
  // An alpha of 0.01 is treated like hidden: the content size change is not followed.
  footer->setAlpha(0.01);
  scroll->setContentSize({320, 1300});
  EXPECT_EQ(footer->frame().y(), 1200);
}

TEST_F(FooterTest, TheRefreshingTargetIsHeldWeakly) {
  struct Screen {
    int pages = 0;
  };
  auto screen = std::make_shared<Screen>();
  // The target is held weakly: while the screen lives its action runs alongside refreshingBlock,
  // and after it is destroyed beginRefreshing runs only the block.
  footer->setRefreshingTarget<Screen>(screen, [](Screen& s, ZVRefreshComponent&) { ++s.pages; });
  footer->beginRefreshing();
  EXPECT_EQ(screen->pages, 1);
  EXPECT_EQ(loads, 1);
  std::weak_ptr<Screen> weak = screen;
  screen.reset();
  EXPECT_TRUE(weak.expired());
  footer->endRefreshing();
  footer->beginRefreshing();
  EXPECT_EQ(loads, 2);
}

TEST_F(FooterTest, AnimatedHeaderAndFooterUseTheApplicationsPictures) {
  auto header = std::make_shared<ZVRefreshGifHeader>();
  // Fills the header's states with the app's named pictures: one idle image, a pulling image and
  // four refreshing frames.
  zv::setRefreshHeaderZVGif(*header);
  EXPECT_EQ(header->imagesForState(ZVRefreshHeaderStateIdle).size(), 1u);
  EXPECT_EQ(header->imagesForState(ZVRefreshHeaderStatePulling).at(0), Image::named("img_mj_statePulling"));
  ASSERT_EQ(header->imagesForState(ZVRefreshHeaderStateRefreshing).size(), 4u);
  EXPECT_EQ(header->imagesForState(ZVRefreshHeaderStateRefreshing).at(3), Image::named("img_mj_stateRefreshing_04"));
  int refreshes = 0;
  header->refreshingBlock = [&] { ++refreshes; };
  scroll->setContentSize({320, 1000});
  scroll->addSubview(header);
  // The header sits above the content, at minus its 54-pt height.
  EXPECT_EQ(header->frame(), Rect(0, -54, 320, 54));
  // An 80-pt pull in 4 steps, past the 54-pt header, starts refreshing and the gif.
  scroll->drag(0, -80, 4);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(header->gifView()->isAnimating());
  h.settle();
  // Once settled while refreshing, the scroll view rests with the header in view at -54; ending
  // the refresh takes the added top inset away.
  EXPECT_EQ(scroll->contentOffset().y, -54);
  h.snapshot("kit_refresh_header");
  header->endRefreshing();
  EXPECT_EQ(scroll->contentInset().top, 0);

  auto gif = std::make_shared<ZVRefreshGifFooter>();
  // The gif footer animates in the refreshing state it has images for and stops when refreshing
  // ends.
  gif->setImages(header->imagesForState(ZVRefreshHeaderStateRefreshing), ZVRefreshFooterStateRefreshing);
  gif->beginRefreshing();
  EXPECT_TRUE(gif->gifView()->isAnimating());
  gif->endRefreshing();
  EXPECT_FALSE(gif->gifView()->isAnimating());
}

}  // namespace
