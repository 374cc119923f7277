/*
 * Checks the lottery's standalone views on the LotteryTest fixture: the footer's fixed layout and
 * its winner list, which is rebuilt on each refresh; the result view, which hides from either of
 * two buttons; the drawing overlay's geometry and its dotted text advanced by the harness clock;
 * and the registry making the three lottery screens by name.
 */
#include "foundation/ui/choujiang_progress_view.h"
#include "foundation/ui/progress.h"
#include "lottery/choujiang_footer_view.h"
#include "lottery/choujiang_result_view.h"
#include "foundation/ui/zv_color.h"
#include "lottery_fixture.h"

namespace {

using namespace platform::ui;

using ChoujiangViewsTest = LotteryTest;

TEST_F(ChoujiangViewsTest, FooterLayoutAndWinnerList) {
  // The footer is built with an empty rect, yet every frame below assumes a 375-point width.
  choujiangFooterView f{Rect()};
  const double w = 375;
  EXPECT_EQ(f.titleLab->frame(), Rect(0, 32, w, 15));
  EXPECT_EQ(f.timeLab->frame(), Rect(0, 62, w, 18));
  // The 180-wide button is centred: (375 - 180) / 2 = 97.5.
  EXPECT_EQ(f.choujiangBtn->frame(), Rect((w - 180) / 2, 106, 180, 44));
  EXPECT_EQ(f.msgLab->frame(), Rect(26, 190, w - 52, 35));
  EXPECT_EQ(f.msgLab->frame().maxY(), 225);
  EXPECT_EQ(f.scrollView->frame().maxY(), 391);
  EXPECT_TRUE(f.clipsToBounds());
  auto extra = std::make_shared<View>(Rect(0, 0, 1, 1));
  f.scrollView->addSubview(extra);
  auto labels = [&] {
    std::vector<std::string> out;
    for (auto& v : f.scrollView->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get())) out.push_back(l->text());
    return out;
  };
  // Each name takes a 50-point row, so three names give a content height of 150, equal to the
  // visible list, so nothing scrolls.
  f.refreshZhongjiangList({"丙", "乙", "甲"});
  EXPECT_EQ(f.scrollView->contentSize(), Size(0, 150));  // as high as the list: no scrolling
  // The offset is moved before the refresh to show that a refresh resets it to zero.
  f.scrollView->setContentOffset({0, 30});
  f.refreshZhongjiangList({"丁", "丙", "乙", "甲"});
  EXPECT_EQ(f.scrollView->contentSize(), Size(0, 200));
  EXPECT_EQ(f.scrollView->contentOffset(), Point(0, 0));
  EXPECT_EQ(labels(), (std::vector<std::string>{"丁", "丙", "乙", "甲"}));
  auto* last = dynamic_cast<Label*>(f.scrollView->subviews().back().get());
  // The fourth label starts at 3 × 50 = 150, is inset 12 on each side (375 - 24 wide) and is 40
  // high.
  EXPECT_EQ(last->frame(), Rect(12, 150, w - 24, 40));
  f.refreshZhongjiangList({"戊"});
  EXPECT_EQ(labels(), (std::vector<std::string>{"戊"}));
  f.refreshZhongjiangList({});
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(f.scrollView->contentSize(), Size(0, 0));
  // A refresh removes only labels; the plain view added earlier stays in the scroll view.
  EXPECT_EQ(extra->superview(), f.scrollView.get());  // other views stay
}

TEST_F(ChoujiangViewsTest, ResultViewClosesFromBothButtons) {
  // One pass taps the dimmed ground button and the other the confirm button, each on a freshly
  // loaded view.
  for (bool ground : {true, false}) {
    auto v = loadFromNib<choujiangResultView>(Rect(0, 0, 375, 603));
    EXPECT_EQ(v->bgvBtn->backgroundColor(), Color(0, 0, 0, 0.8));
    EXPECT_EQ(v->bgvView->cornerRadius(), 6.0);
    EXPECT_EQ(v->confirmBtn->backgroundColor(), zv::colorWithHexString("4badee"));
    (ground ? v->bgvBtn : v->confirmBtn)->simulateTap();
    EXPECT_TRUE(v->isHidden());
  }
}

TEST_F(ChoujiangViewsTest, DrawingOverlayLayoutAndDots) {
  auto screen = std::make_shared<ViewController>();
  h.show(screen);
  screen->view()->setBackgroundColor(Color::white());
  auto host = std::make_shared<View>(Rect(0, 0, 375, 603));
  screen->view()->addSubview(host);
  zv::showChoujiangProgress(*host, true);
  // The overlay is found on the host by the success HUD tag, which is also how the hide call below
  // removes it.
  auto* p = dynamic_cast<choujiangProgressView*>(host->viewWithTag(zv::kSuccessHudTag));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->backgroundColor(), Color(0, 0, 0, 0.8));
  EXPECT_EQ(p->imageView()->frame().size, Size(114.5, 141.5));
  // The image sits 100 points above the host's centre (187.5, 301.5); the label sits 20 points
  // right of it.
  EXPECT_EQ(p->imageView()->center(), Point(187.5, 301.5 - 100));
  EXPECT_TRUE(p->imageView()->image());
  EXPECT_EQ(p->msglab->frame().size, Size(100, 18));
  EXPECT_EQ(p->msglab->center(), Point(187.5 + 20, 301.5));
  std::vector<std::string> seen{p->msglab->text()};
  h.snapshot("lottery_run_drawing");
  // Each half-second step adds a dot. After three dots the text wraps back to none, so six
  // readings give none, one, two, three, none, one.
  for (int i = 0; i < 5; ++i) {
    h.step(0.5);
    seen.push_back(p->msglab->text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"抽取中", "抽取中.", "抽取中..", "抽取中...", "抽取中", "抽取中."}));
  // timeCount leaves text that is not one of the dotted states unchanged.
  p->msglab->setText("抽取");
  p->timeCount();
  EXPECT_EQ(p->msglab->text(), "抽取");
  zv::showChoujiangProgress(*host, false);
  EXPECT_FALSE(host->viewWithTag(zv::kSuccessHudTag));
}

TEST_F(ChoujiangViewsTest, ScreensAreRegisteredByName) {
  // Each name must make a controller that reports that same class name.
  for (const char* name : {"zvChouJiangSetViewController", "zvChouJiangViewController", "zvChouJiangHistoryViewController"}) {
    auto vc = ZVScreenRegistry::shared().make(name);
    ASSERT_TRUE(vc) << name;
    EXPECT_TRUE(vc->isKindOf(name));
  }
}

}  // namespace
