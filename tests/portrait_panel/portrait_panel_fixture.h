#pragma once
// The portrait start panel on a stand-in of the portrait camera screen (only what the panel
// asks of it: its class name, the click recording and the two blocks), against the simulator
// in virtual time.

#include <string>
#include <vector>

#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_toast.h"
#include "platform/ui/remote_image_loader.h"
#include "setup/portrait/portrait_camera_live_set_view.h"
#include "tests/share/share_fixture.h"

namespace portraittest {

using Json = platform::Json;
namespace ui = platform::ui;

// The portrait camera screen's part: it makes the panel when its view loads, lays it over its
// whole view and wires the two blocks.
class PortraitScreenStandIn : public ZVBaseViewController, public PortraitCameraLiveSetOwner {
 public:
  const char* className() const override { return "zvPortraitRecordViewController"; }
  bool isKindOf(std::string_view n) const override {
    return n == "zvPortraitRecordViewController" || ZVBaseViewController::isKindOf(n);
  }
  void viewDidLoad() override {
    ZVBaseViewController::viewDidLoad();
    showNavigationBar = false;
    panel = PortraitCameraLiveSetView::initWithViewController(this);
    panel->setFrame(view()->bounds());
    panel->setAutoresizingMask(ui::autoresizing::FlexibleWidth | ui::autoresizing::FlexibleHeight);
    view()->addSubview(panel);
    view()->setBackgroundColor(ui::Color::rgb255(52, 73, 94));  // the camera picture's place
    panel->closeButtonCompletionBlock = [this] { ++backClicks; };
    panel->startLiveButtonCompletionBlock = [this] { ++liveClicks; };
  }
  void addClickObjectWithPSubStr(const std::string& word) override { clickWords.push_back(word); }

  std::shared_ptr<PortraitCameraLiveSetView> panel;
  std::vector<std::string> clickWords;
  int backClicks = 0, liveClicks = 0;
};

// Any other screen that owns a panel.
class OtherScreenStandIn : public ZVBaseViewController, public PortraitCameraLiveSetOwner {
  PLATFORM_CLASS(OtherScreenStandIn, ZVBaseViewController)
 public:
  void addClickObjectWithPSubStr(const std::string& word) override { clickWords.push_back(word); }
  std::vector<std::string> clickWords;
};

class PortraitPanelTest : public sharetest::ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    ui::RemoteImageLoader::resetSharedForTests();
  }
  void TearDown() override {
    if (screen) screen->dismissViewController(false);
    screen.reset();
    ui::AlertView::dismissAllForTests();
    ui::RemoteImageLoader::resetSharedForTests();
    ShareTest::TearDown();
  }

  // The portrait screen on top of the stack with its panel; waits for the panel's two requests.
  PortraitCameraLiveSetView& showScreen(bool waitForAnswers = true) {
    screen = std::make_shared<PortraitScreenStandIn>();
    nav_->pushViewController(screen, false);
    h.settle();
    auto& p = *screen->panel;
    if (waitForAnswers) {
      EXPECT_TRUE(waitFor([&] { return p.requestedCoverStatus != PortraitCameraLiveSetView::kCoverRequesting; }));
      EXPECT_TRUE(waitIdle(*p.portraitLiveCategoryCollectionView));
    }
    return p;
  }
  PortraitCameraLiveSetView& panel() { return *screen->panel; }
  // Waits for the cover picture's load to end (the cover view shows, whether it came or not).
  bool waitForCoverShown() { return waitFor([&] { return !panel().updateCoverView->isHidden(); }); }
  std::optional<std::string> panelHud() { return hudText(panel()); }

  std::shared_ptr<PortraitScreenStandIn> screen;
};

}  // namespace portraittest
