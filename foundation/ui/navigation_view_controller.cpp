/*
 * Sets up the application's navigation controller and answers its orientation questions from the
 * screen on top of its stack. The top screen is sorted into a few kinds by class name; the
 * screen-view kind is split further by the base controller's portrait flag. Each orientation
 * method then switches on that kind.
 */
#include "foundation/ui/navigation_view_controller.h"

#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/screen.h"

using namespace platform::ui;

namespace {

enum class TopKind { LandscapeRecord, ScreenPortrait, ScreenLandscape, DanmakuAssistant, Other };

TopKind kindOf(const ViewController* top) {
  // An empty stack counts as any other screen, so it is portrait.
  if (!top) return TopKind::Other;
  if (top->isKindOf("zvLandscapeRecordViewController")) return TopKind::LandscapeRecord;
  if (top->isKindOf("zvScreenViewController")) {
    auto* base = dynamic_cast<const ZVBaseViewController*>(top);
    // A screen-view controller that is not a base controller counts as landscape.
    return base && base->isPortrait() ? TopKind::ScreenPortrait : TopKind::ScreenLandscape;
  }
  if (top->isKindOf("zvDanmakuAssistantViewController")) return TopKind::DanmakuAssistant;
  return TopKind::Other;
}

}  // namespace

std::shared_ptr<zvNavigationViewController> zvNavigationViewController::make(std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<zvNavigationViewController>();
  // A null root leaves the stack empty; a root is pushed without animation.
  if (root) nav->pushViewController(root, false);
  return nav;
}

void zvNavigationViewController::viewDidLoad() {
  NavigationController::viewDidLoad();
  NavigationBar* bar = navigationBar();
  bar->setBarTintColor(zv::colorWithHexString("#DA5851"));
  bar->setTitleTextAttributes(zv::colorWithHexString("FFFFFF"), Font::system(18));
  bar->setTranslucent(false);
  // Swipe-back is off for every screen of this stack.
  setInteractivePopGestureEnabled(false);
  view()->setNeedsLayout();
}

unsigned zvNavigationViewController::supportedInterfaceOrientations() const {
  switch (kindOf(topViewController())) {
    case TopKind::LandscapeRecord:
    case TopKind::ScreenLandscape: return orientation_mask::Landscape;
    case TopKind::DanmakuAssistant: return orientation_mask::All;
    default: return orientation_mask::Portrait;
  }
}

Orientation zvNavigationViewController::preferredInterfaceOrientationForPresentation() const {
  switch (kindOf(topViewController())) {
    case TopKind::LandscapeRecord: return Orientation::LandscapeRight;
    case TopKind::ScreenLandscape: {
      const Device& d = Device::current();
      double v = d.systemVersionNumber();
      // A pad on 7.0 up to, but not including, 8.0 is presented landscape left; every other device
      // and version gets landscape right.
      bool oldPad = d.idiom() == Idiom::Pad && v >= 7.0 && v < 8.0;
      return oldPad ? Orientation::LandscapeLeft : Orientation::LandscapeRight;
    }
    default: return Orientation::Portrait;
  }
}
