/*
 * Checks the toasts of ZVToast and the kit's alert helpers on a window holding one shown screen.
 * Toasts are timed boxes added straight to the window; their fade start, removal, placement by
 * offset, spacing when several are up, and stacking above alerts are read from the window's
 * subview list and the manual clock. AlertTest records which handler ran in a log, so each case
 * checks both button order and the mapping of buttons to blocks, including the path taken when the
 * settings report a system version below 8. The last case drives showAlertViewWithCompleteBlock on
 * a bare AlertView.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_toast.h"
#include "kit_fixture.h"
#include "platform/base/settings.h"
#include "platform/ui/screen.h"

namespace {

using namespace platform::ui;

class ToastTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    auto screen = std::make_shared<ViewController>();
    h.show(screen);
  }
  // A toast counts as shown while its content view is a direct subview of the window; removal
  // after the fade detaches it.
  bool onWindow(const std::shared_ptr<ZVToast>& t) { return t->contentView()->superview() == h.window().get(); }
};

TEST_F(ToastTest, FadesAfterItsDurationAndLeavesAfterTheFade) {
  auto t = ZVToast::showWithText("已提交申请，请耐心等待审核");
  ASSERT_TRUE(onWindow(t));
  // A default toast is centred in the window and sized exactly to its label.
  EXPECT_EQ(t->contentView()->center(), h.window()->bounds().center());
  EXPECT_EQ(t->contentView()->alpha(), 1.0);
  Size label = t->label()->frame().size;
  EXPECT_EQ(t->contentView()->frame().size, label);
  EXPECT_GT(label.width, 12);
  EXPECT_EQ(t->contentView()->cornerRadius(), 5.0);
  h.snapshot("kit_toast");
  // The fade starts at exactly 2 s (no animation at 1.99, one at 2.0), and the box stays on the
  // window until the 0.3 s fade ends.
  h.step(1.99);
  EXPECT_FALSE(t->contentView()->hasAnimations());
  h.step(0.01);
  EXPECT_TRUE(t->contentView()->hasAnimations());
  EXPECT_TRUE(onWindow(t));
  h.step(0.3);
  EXPECT_FALSE(onWindow(t));
  EXPECT_EQ(ZVToast::liveCount(), 0u);
}

TEST_F(ToastTest, RotationFadesAtOnceAndToastsAreIndependent) {
  auto a = ZVToast::showWithText("第一条");
  h.step(1.0);
  auto b = ZVToast::showWithText("网络失去连接...", 1.0);
  EXPECT_TRUE(onWindow(a));
  EXPECT_EQ(ZVToast::liveCount(), 2u);
  h.step(1.3);  // both have faded: a at 2.0 + 0.3, b at 1.0 + 0.3 after its start
  EXPECT_FALSE(onWindow(a));
  EXPECT_FALSE(onWindow(b));
  auto c = ZVToast::showWithText("转屏");
  // Rotation starts the fade at once, and the toast is off 0.3 s later, long before its own
  // duration ends.
  h.rotate(Orientation::LandscapeLeft);
  EXPECT_TRUE(c->contentView()->hasAnimations());
  h.step(0.3);
  EXPECT_FALSE(onWindow(c));
  h.step(3);  // the original timer finds nothing left to do
  EXPECT_EQ(ZVToast::liveCount(), 0u);
}

TEST_F(ToastTest, OffsetsPlaceTheBoxFromTheTopOrBottom) {
  auto top = ZVToast::showWithTextTopOffset("上", 100);
  // A top offset sets the box's top edge; a bottom offset sets its bottom edge, measured up from
  // the 667-pt window height.
  EXPECT_EQ(top->contentView()->frame().y(), 100);
  auto bottom = ZVToast::showWithTextBottomOffset("下", 50);
  EXPECT_DOUBLE_EQ(bottom->contentView()->frame().maxY(), 667 - 50);
}

// Toasts that come together are each read (one past the other, at the middle or the foot), and a
// toast is never drawn under an alert, one shown before it nor one shown while it is up.
TEST_F(ToastTest, ToastsTogetherLieApartAndStayInFrontOfAnAlert) {
  auto a = ZVToast::showWithText("最多 4096 字", 1.5);
  auto b = ZVToast::showWithText("公告最多 200 字", 1.5);
  // Middle toasts stack downward without overlap, the later one below; bottom-offset toasts stack
  // upward instead.
  EXPECT_FALSE(a->contentView()->frame().intersects(b->contentView()->frame()));
  EXPECT_GT(b->contentView()->frame().minY(), a->contentView()->frame().maxY());
  auto low1 = ZVToast::showWithTextBottomOffset("下一", 50);
  auto low2 = ZVToast::showWithTextBottomOffset("下二", 50);
  EXPECT_LT(low2->contentView()->frame().maxY(), low1->contentView()->frame().minY());

  // The alert is shown before toast c, yet a, b and c must all come later in the window's subview
  // order than the alert's container.
  auto alert = AlertView::make("t", "m", std::string("取消"), {});
  alert->show();
  auto c = ZVToast::showWithText("后来的");
  const auto& subs = h.window()->subviews();
  // Index of a view among the window's direct subviews; later entries are drawn on top.
  auto place = [&](const View* v) {
    return std::find_if(subs.begin(), subs.end(), [&](const ViewPtr& s) { return s.get() == v; }) - subs.begin();
  };
  const auto layer = place(alert->superview());
  for (const auto& t : {a, b, c}) EXPECT_GT(place(t->contentView()), layer) << t->text();
  // Escape still reaches the alert, whatever toast lies at the window's middle.
  h.window()->cancelFront();
  EXPECT_FALSE(alert->isVisible());
}

// A text overlay asked for on a screen an alert covers is said in front, on the window, and keeps
// no touch from the alert; on a screen in front it stays the screen's.
TEST_F(ToastTest, ATextOverlayOnACoveredScreenIsSaidInFrontOfTheAlert) {
  auto screen = std::static_pointer_cast<ViewController>(h.window()->rootViewController());
  // With no alert up, the text overlay goes on the screen's own view under the failure tag.
  zv::showTextHUD(*screen->view(), "在前");
  EXPECT_TRUE(screen->view()->viewWithTag(zv::kFailureHudTag));
  h.step(2.0);
  auto question = AlertController::make("是否关闭直播？", "");
  question->addAction({"取消", AlertActionStyle::Cancel, nullptr});
  screen->presentViewController(question, false);
  h.settle();
  // With the alert covering the screen, the overlay goes on the window as its last subview instead
  // of on the screen's view.
  zv::showTextHUD(*screen->view(), "开播提醒发送成功");
  EXPECT_FALSE(screen->view()->viewWithTag(zv::kFailureHudTag));
  View* hud = h.window()->viewWithTag(zv::kFailureHudTag);
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->superview(), h.window().get());
  EXPECT_EQ(h.window()->subviews().back().get(), hud);
  EXPECT_TRUE(h.pressAlertButton("取消")) << "the overlay keeps the alert's buttons from no one";
  // On the window it leaves on the same timing as on a screen.
  h.step(2.0);
  EXPECT_FALSE(h.window()->viewWithTag(zv::kFailureHudTag));
}

class AlertTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    screen = std::make_shared<ViewController>();
    h.show(screen);
  }
  std::shared_ptr<ViewController> screen;
  std::vector<std::string> log;
  // Builds a handler that appends its name to log, so tests see which blocks ran and in what
  // order.
  ZVCompatibleAlertController::Handler note(const char* what) {
    return [this, what] { log.push_back(what); };
  }
};

TEST_F(AlertTest, OnCurrentSystemsCancelComesFirstAndEachButtonCallsItsOwnBlock) {
  // An empty title with both buttons; the alert is up after a 1 s step, cancel shown first.
  ZVCompatibleAlertController::showAlertViewWithTitle("", "确定要退出吗?", std::string("取消"), note("cancel"),
                                                      std::string("确定"), note("ok"), screen.get());
  h.step(1);
  auto alert = h.alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"取消", "确定"}));
  h.snapshot("kit_alert");
  EXPECT_TRUE(h.pressAlertButton("取消"));
  EXPECT_EQ(log, std::vector<std::string>{"cancel"});
  // No cancel button and no handlers: only one action is made, and pressing it just dismisses.
  ZVCompatibleAlertController::showAlertViewWithTitle("t", "m", std::nullopt, nullptr, std::string("好"), nullptr,
                                                      screen.get());
  h.step(1);
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->actions().size(), 1u);
  EXPECT_TRUE(h.pressAlertButton("好"));  // no block: nothing but the alert going away
  EXPECT_FALSE(h.alert());
}

TEST_F(AlertTest, BelowEightTheAlertViewMapsButtonsToTheirOwnBlocks) {
  // Reporting system version 7.1 sends the helper down the AlertView path instead of an alert
  // controller, so h.alert() stays empty.
  platform::Settings::patchForTests({{"app", {{"system_version", "7.1"}}}});
  ZVCompatibleAlertController::showAlertViewWithTitle("", "m", std::string("取消"), note("cancel"), std::string("确定"),
                                                      note("ok"), screen.get());
  EXPECT_FALSE(h.alert());
  ASSERT_EQ(AlertView::visibleAlertViews().size(), 1u);
  auto av = AlertView::visibleAlertViews().front();
  EXPECT_EQ(av->buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(av->buttonTitleAtIndex(1), "确定");
  EXPECT_TRUE(h.pressAlertButton("确定"));
  // Without a cancel button the default button is index 0 and still calls the default block.
  ZVCompatibleAlertController::showAlertViewWithTitle("", "m", std::nullopt, note("cancel"), std::string("确定"),
                                                      note("ok"), nullptr);
  EXPECT_TRUE(h.pressAlertButton("确定"));
  // Both presses ran the ok handler; the cancel handler never ran.
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "ok"}));
}

TEST(AlertViewBlock, TheBlockHearsTheIndexAndReplacesEarlierAssociations) {
  // A bare harness without the fixture suffices for a standalone AlertView.
  testsupport::UiHarness h;
  auto av = AlertView::make("t", "m", std::string("a"), {"b", "c"});
  av->associatedObjects["stale"] = 1;
  std::vector<int> got;
  // Setting the block clears earlier associations, here the stale key, and shows the view.
  zv::showAlertViewWithCompleteBlock(*av, [&](int i) { got.push_back(i); });
  EXPECT_EQ(av->associatedObjects.count("stale"), 0u);
  EXPECT_TRUE(av->isVisible());
  EXPECT_TRUE(av->press("c"));
  // Indices count the cancel button first: a is 0, b is 1, c is 2.
  EXPECT_EQ(got, std::vector<int>{2});
  auto plain = AlertView::make("t", "m", std::nullopt, {"x"});
  // A null block still shows the view, and pressing a button just dismisses it.
  zv::showAlertViewWithCompleteBlock(*plain, nullptr);
  EXPECT_TRUE(plain->isVisible());
  EXPECT_TRUE(plain->press("x"));
}

}  // namespace
