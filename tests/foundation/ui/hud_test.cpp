/*
 * Exercises the kit's progress overlays on a 375 by 667 host view placed in the harness window:
 * the spinner, the success, failure and text message overlays, the loading overlay over a scrolled
 * table, and the lottery progress view. Each overlay is found by its tag, so the fixture's hud and
 * countTag helpers show whether a show call stacked a new overlay or reused the old one. Time
 * moves only through h.step on the harness's manual clock, so every stay and fade below is checked
 * at exact instants. Snapshots are taken after a short step.
 */
#include <gtest/gtest.h>

#include "foundation/ui/choujiang_progress_view.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "kit_fixture.h"
#include "platform/ui/table_view.h"

namespace {

using namespace platform::ui;
using namespace zv;

class HudTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // All overlays go on this host rather than on the window, so tag lookups and counts stay
    // within it.
    host = std::make_shared<View>(Rect(0, 0, 375, 667));
    host->setBackgroundColor(Color::white());
    h.window()->addSubview(host);
  }
  // Yields null both when nothing has the tag and when the tagged view is not a ProgressHud, so
  // tests assert non-null before reading fields.
  ProgressHud* hud(int64_t tag) { return dynamic_cast<ProgressHud*>(host->viewWithTag(tag)); }
  // Counts direct subviews only, which is enough to catch two overlays added side by side under
  // the same tag.
  int countTag(int64_t tag) {
    int n = 0;
    for (auto& s : host->subviews()) n += s->tag() == tag;
    return n;
  }
  std::shared_ptr<View> host;
};

TEST_F(HudTest, SpinnerNeverStacksAndKeepsItsFirstText) {
  showProgress(*host, true);
  // The second call, with other text, must neither add a spinner nor relabel the first one, which
  // keeps its default text.
  showProgress(*host, true, "另一段");
  ASSERT_NE(hud(kProgressSpinnerTag), nullptr);
  EXPECT_EQ(countTag(kProgressSpinnerTag), 1);
  EXPECT_EQ(hud(kProgressSpinnerTag)->labelText(), "请稍等");
  EXPECT_TRUE(hud(kProgressSpinnerTag)->dimBackground);
  h.step(0.4);
  h.snapshot("kit_spinner");
  // The spinner leaves synchronously on hide, and a second hide with nothing shown must not fail.
  showProgress(*host, false);
  EXPECT_EQ(host->viewWithTag(kProgressSpinnerTag), nullptr);  // at once, no animation
  showProgress(*host, false);
}

TEST_F(HudTest, MessageOverlaysStayTwoOrThreeSecondsByLength) {
  // Twenty characters still get the short 2 s stay; one more moves to 3 s, and empty text also
  // gets 2 s.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  struct Case {
    std::string text;
    double stays;
  };
  for (const Case& c : {Case{twenty, 2.0}, Case{twenty + "一", 3.0}, Case{"", 2.0}}) {
    showSuccessHUD(*host, c.text);
    // Just before the stay ends the overlay is up and not fading; 0.01 s later it is hiding, and
    // it is removed only after a further kFadeSeconds.
    h.step(c.stays - 0.01);
    ASSERT_NE(hud(kSuccessHudTag), nullptr) << c.text;
    EXPECT_FALSE(hud(kSuccessHudTag)->isHiding());
    h.step(0.01);
    ASSERT_NE(hud(kSuccessHudTag), nullptr);
    EXPECT_TRUE(hud(kSuccessHudTag)->isHiding());  // fading out
    h.step(ProgressHud::kFadeSeconds);
    EXPECT_EQ(hud(kSuccessHudTag), nullptr) << c.text;
  }
  // The pure delay function matches the timed runs, and even one extra ASCII character crosses
  // into the longer stay.
  EXPECT_DOUBLE_EQ(messageHudDelay(twenty), 2.0);
  EXPECT_DOUBLE_EQ(messageHudDelay(twenty + "a"), 3.0);
}

TEST_F(HudTest, FailureAndTextOverlaysReplaceEachOtherButNotTheSuccessOverlay) {
  // An empty failure text falls back to the default network message, shown with a custom view.
  showFailureHUD(*host, "");
  ASSERT_NE(hud(kFailureHudTag), nullptr);
  EXPECT_EQ(hud(kFailureHudTag)->labelText(), "网络异常");
  EXPECT_EQ(hud(kFailureHudTag)->mode, ProgressHud::Mode::CustomView);
  h.step(0.4);
  h.snapshot("kit_failure_hud");
  showSuccessHUD(*host, "保存成功");
  // The text overlay shares the failure tag, so it takes over the failure overlay (the count stays
  // 1) with bold 16 pt details and no custom view, while the success overlay under its own tag is
  // untouched.
  showTextHUD(*host, "请求结果有误");
  EXPECT_EQ(countTag(kFailureHudTag), 1);
  EXPECT_EQ(hud(kFailureHudTag)->detailsText(), "请求结果有误");
  EXPECT_EQ(hud(kFailureHudTag)->detailsFont(), Font::boldSystem(16));
  EXPECT_EQ(hud(kFailureHudTag)->customView(), nullptr);
  ASSERT_NE(hud(kSuccessHudTag), nullptr);
  h.step(0.4);
  h.snapshot("kit_success_and_text_hud");
  // A second success overlay replaces the first instead of stacking and carries the new label.
  showSuccessHUD(*host, "再次成功");
  EXPECT_EQ(countTag(kSuccessHudTag), 1);
  EXPECT_EQ(hud(kSuccessHudTag)->labelText(), "再次成功");
  // The text overlay goes after 1.5 s (and its fade); the newer success overlay is still up.
  h.step(1.1 + ProgressHud::kFadeSeconds);
  // The text overlay appeared at 0.4 s, and the clock now reads 0.4 + 0.4 + 1.1 = 1.9 s plus the
  // fade, exactly its 1.5 s stay plus kFadeSeconds.
  EXPECT_EQ(hud(kFailureHudTag), nullptr);
  EXPECT_NE(hud(kSuccessHudTag), nullptr);
}

TEST_F(HudTest, LoadingOverlayCoversTheVisibleAreaOfAScrolledTable) {
  // The table sits below a 64-pt bar and is 603 high; once scrolled to 500, the overlay must start
  // at y 500 in content coordinates to cover what is visible.
  auto table = std::make_shared<TableView>(Rect(0, 64, 375, 603));
  table->setContentSize({375, 3000});
  host->addSubview(table);
  table->setContentOffset({0, 500});
  showLoadingHud(*table, true);
  View* overlay = table->viewWithTag(kLoadingHudTag);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->frame(), Rect(0, 500, 375, 603));
  EXPECT_EQ(overlay->backgroundColor(), Color(0xF6 / 255.0, 0xF6 / 255.0, 0xF6 / 255.0, 1));
  auto gif = std::dynamic_pointer_cast<ImageView>(overlay->subviews().at(0));
  ASSERT_NE(gif, nullptr);
  EXPECT_TRUE(gif->isAnimating());
  EXPECT_DOUBLE_EQ(gif->animationDuration(), 0.3);
  // The gif is centred in the overlay's own bounds: half of 375 by 603.
  EXPECT_EQ(gif->center(), (Point{375 / 2.0, 603 / 2.0}));
  auto first = gif->displayedImage();
  // Half the 0.3 s cycle later the shown frame has changed, so the animation runs on the manual
  // clock.
  h.step(0.15);
  EXPECT_NE(gif->displayedImage(), first);
  h.snapshot("kit_loading_overlay");
  // A second show moves the same overlay and brings it to the front.
  auto cover = std::make_shared<View>(Rect(0, 0, 10, 10));
  table->addSubview(cover);
  table->setContentOffset({0, 900});
  showLoadingHud(*table, true);
  EXPECT_EQ(table->viewWithTag(kLoadingHudTag), overlay);
  EXPECT_EQ(overlay->frame().y(), 900);
  EXPECT_EQ(table->subviews().back().get(), overlay);
  // Hiding removes the overlay and stops the gif, which the test still holds.
  showLoadingHud(*table, false);
  EXPECT_EQ(table->viewWithTag(kLoadingHudTag), nullptr);
  EXPECT_FALSE(gif->isAnimating());
}

TEST_F(HudTest, LotteryProgressCyclesItsDotsAndStopsWithTheView) {
  showChoujiangProgress(*host, true);
  // The lottery view is found under the success overlay's tag and fills the host's bounds.
  auto* v = dynamic_cast<choujiangProgressView*>(host->viewWithTag(kSuccessHudTag));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame(), host->bounds());
  std::vector<std::string> seen{v->msglab->text()};
  // Every 0.5 s one more dot appears, up to three, then the text wraps back to none; four steps
  // cover one full cycle.
  for (int i = 0; i < 4; ++i) {
    h.step(0.5);
    seen.push_back(v->msglab->text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"抽取中", "抽取中.", "抽取中..", "抽取中...", "抽取中"}));
  h.snapshot("kit_lottery_progress");
  showChoujiangProgress(*host, true);  // already there: nothing new
  EXPECT_EQ(countTag(kSuccessHudTag), 1);
  // Keeps the view alive after removal, so its timer and label can still be read once it has left
  // the host.
  auto keep = std::static_pointer_cast<choujiangProgressView>(v->shared_from_this());
  showChoujiangProgress(*host, false);
  EXPECT_EQ(host->viewWithTag(kSuccessHudTag), nullptr);
  // Hiding clears the timer, so a later second on the clock leaves the label at its plain text.
  EXPECT_EQ(keep->animateTimer, nullptr);
  h.step(1.0);
  EXPECT_EQ(keep->msglab->text(), "抽取中");
}

}  // namespace
