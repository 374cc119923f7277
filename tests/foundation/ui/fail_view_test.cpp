/*
 * Tests the failure and no-data overlays that zv places inside a host view. The fixture puts an
 * oversized, scrollable table in the window, and retryButton finds the failure view by its tag and
 * then the first Button inside it. Retrying claims to handle retry and hides the overlay on each
 * retry. Silent implements reqAagin but does not claim it, so the overlay must leave its button
 * unwired.
 */
#include <gtest/gtest.h>

#include "foundation/ui/fail_view.h"
#include "kit_fixture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace {

using namespace platform::ui;
using namespace zv;

struct Retrying : ZVFailViewDelegate {
  // Held weakly so the delegate does not keep its host alive.
  std::weak_ptr<View> host;
  int retries = 0;
  // Answering true is what makes the failure view wire its button to reqAagin.
  bool answersReqAagin() const override { return true; }
  // As the screens do: hide the failure view and ask again.
  void reqAagin(Button*) override {
    ++retries;
    if (auto v = host.lock()) showFailView(*v, false, nullptr);
  }
};
struct Silent : ZVFailViewDelegate {
  int calls = 0;
  void reqAagin(Button*) override { ++calls; }
};

class FailViewTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    table = std::make_shared<TableView>(Rect(0, 0, 375, 600));
    // The content is larger than the table in both directions, so the offsets below are reachable.
    table->setContentSize({750, 2000});
    h.window()->addSubview(table);
  }
  Button* retryButton() {
    View* fail = table->viewWithTag(kFailViewTag);
    return fail ? dynamic_cast<Button*>(fail->findKindOf("Button")) : nullptr;
  }
  std::shared_ptr<TableView> table;
};

TEST_F(FailViewTest, SitsAtTheTopOfTheContentAndFollowsOnlyTheHorizontalOffset) {
  // The horizontal offset 100 becomes the view's x, while the vertical offset 400 is ignored. The
  // view sits at y 0, the top of the content, with the table's size.
  table->setContentOffset({100, 400});
  auto d = std::make_shared<Retrying>();
  d->host = table;
  showFailView(*table, true, d);
  View* fail = table->viewWithTag(kFailViewTag);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->frame(), Rect(100, 0, 375, 600));
  View* container = fail->subviews().at(0).get();
  // The 190x259 container is centred in the 375x600 frame at (187.5, 300). It holds a 190x206
  // image at its top and a 140x35 retry button at y 224.
  EXPECT_EQ(container->frame().size, (Size{190, 259}));
  EXPECT_EQ(container->center(), (Point{187.5, 300}));
  EXPECT_EQ(container->subviews().at(0)->frame(), Rect(0, 0, 190, 206));
  EXPECT_EQ(retryButton()->frame(), Rect(25, 224, 140, 35));
  EXPECT_EQ(retryButton()->currentTitle(), "点击重试");
  table->setContentOffset({0, 0});
  h.snapshot("kit_fail_view");
  // Showing again re-frames the same view and brings it to the front.
  auto other = std::make_shared<View>();
  table->addSubview(other);
  table->setContentOffset({50, 0});
  showFailView(*table, true, d);
  EXPECT_EQ(table->viewWithTag(kFailViewTag), fail);
  EXPECT_EQ(fail->frame().x(), 50);
  EXPECT_EQ(table->subviews().back().get(), fail);
  // A tap calls the delegate, which hides the overlay by calling showFailView with false.
  retryButton()->simulateTap();
  EXPECT_EQ(d->retries, 1);
  EXPECT_EQ(table->viewWithTag(kFailViewTag), nullptr);
}

TEST_F(FailViewTest, ADelegateWithoutTheRetryAnswerGetsADeadButtonAndIsNotKept) {
  auto d = std::make_shared<Silent>();
  std::weak_ptr<Silent> weak = d;
  showFailView(*table, true, d);
  // Without the retry answer no touch-up action is attached, so a tap never reaches reqAagin.
  EXPECT_FALSE(retryButton()->hasActions(TouchUpInside));
  retryButton()->simulateTap();
  EXPECT_EQ(d->calls, 0);
  auto r = std::make_shared<Retrying>();
  // After hiding, the overlay is shown again with a Retrying delegate. Once the last strong
  // reference is dropped the weak pointer expires, which shows the overlay does not keep its
  // delegate.
  showFailView(*table, false, nullptr);
  showFailView(*table, true, r);
  std::weak_ptr<Retrying> weakRetry = r;
  r.reset();
  d.reset();
  EXPECT_TRUE(weakRetry.expired());
  // A tap after the delegate is gone does nothing, and the overlay stays in place.
  retryButton()->simulateTap();  // the delegate is gone: nothing happens
  EXPECT_NE(table->viewWithTag(kFailViewTag), nullptr);
}

TEST_F(FailViewTest, NoDataViewsByTypeAndText) {
  auto box = std::make_shared<View>(Rect(0, 0, 320, 400));
  h.window()->addSubview(box);
  struct Case {
    int type;
    bool image;
    std::string text;
  };
  // Each row gives whether an image appears and what the label says. Type 12 shows no image, and
  // only type 5 sets an autoresizing mask. The label always sits 10 points below the image.
  for (const Case& c : {Case{0, true, ""}, Case{5, true, "暂无数据"}, Case{8, true, ""},
                        Case{9, true, "暂无直播，去其它栏目看看吧~"}, Case{12, false, ""}}) {
    showNoDataViewType(*box, true, c.type);
    View* nd = box->viewWithTag(kNoDataViewTag);
    ASSERT_NE(nd, nullptr);
    auto* iv = dynamic_cast<ImageView*>(nd->subviews().at(0).get());
    auto* label = dynamic_cast<Label*>(nd->subviews().at(1).get());
    EXPECT_EQ(iv->image() != nullptr, c.image) << c.type;
    EXPECT_EQ(label->text(), c.text) << c.type;
    EXPECT_EQ(label->frame().y(), iv->frame().maxY() + 10);
    EXPECT_EQ(nd->autoresizingMask() != 0, c.type == 5);
    if (c.type == 5) h.snapshot("kit_no_data_rank");
    // Hiding removes the view by its tag, so the next row starts with none.
    showNoDataView(*box, false);
    EXPECT_EQ(box->viewWithTag(kNoDataViewTag), nullptr);
  }
  // A present no-data view is left alone by the text variant; hiding removes either kind.
  showNoDataView(*box, true);
  showNoDataViewTips(*box, true, "暂无记录~\n更多精彩直播将会收到更多礼物喔");
  EXPECT_TRUE(dynamic_cast<Label*>(box->viewWithTag(kNoDataViewTag)->subviews().at(1).get())->text().empty());
  showNoDataView(*box, false);
  showNoDataViewTips(*box, true, "暂无记录~\n更多精彩直播将会收到更多礼物喔");
  View* nd = box->viewWithTag(kNoDataViewTag);
  auto* label = dynamic_cast<Label*>(nd->subviews().at(0).get());
  // The tips variant holds only the label, centred in the 320x400 host at (160, 200); the newline
  // makes it two lines.
  EXPECT_EQ(label->center(), (Point{160, 200}));
  EXPECT_GT(label->frame().height(), 30);  // two lines
  h.snapshot("kit_no_data_tips");
  // Rotation resizes the text variant with its host.
  box->setFrame(Rect(0, 0, 400, 320));
  EXPECT_EQ(nd->frame().size, (Size{400, 320}));
  EXPECT_EQ(label->center(), (Point{200, 160}));
}

}  // namespace
