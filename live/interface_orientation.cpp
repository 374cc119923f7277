#include "live/interface_orientation.h"

#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

namespace ui = platform::ui;

void forceInterfaceOrientation(const ui::ViewController& screen, ui::Orientation orientation) {
  if (ui::Device::current().systemVersionNumber() < 8.0) return;
  // The navigation controller decides what a screen may take, so the portrait screens stay
  // upright; going back to portrait is always allowed.
  const ui::ViewController* decider = screen.navigationController();
  if (!decider) decider = &screen;
  if (orientation == ui::Orientation::Portrait || (decider->supportedInterfaceOrientations() & ui::maskFor(orientation)))
    ui::Application::shared().setStatusBarOrientation(orientation, false);
  ui::Device::current().setOrientation(orientation);
}

double statusBarPickedScreenSide() {
  const ui::Orientation o = ui::Application::shared().statusBarOrientation();
  const ui::Rect b = ui::Screen::main().bounds();
  return o == ui::Orientation::Portrait || o == ui::Orientation::PortraitUpsideDown ? b.width() : b.height();
}
