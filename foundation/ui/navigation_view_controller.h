#pragma once
// The application's navigation controller: its bar's look, no swipe-back, and the interface
// orientations of the screen on top (tested by class name, so the live screens need not be
// known here).

#include <memory>

#include "platform/ui/navigation_controller.h"

class zvNavigationViewController : public platform::ui::NavigationController {
  PLATFORM_CLASS(zvNavigationViewController, NavigationController)
 public:
  static std::shared_ptr<zvNavigationViewController> make(std::shared_ptr<platform::ui::ViewController> root);

  void viewDidLoad() override;
  bool shouldAutorotate() const override { return true; }
  platform::ui::StatusBarStyle preferredStatusBarStyle() const override {
    return platform::ui::StatusBarStyle::LightContent;
  }
  unsigned supportedInterfaceOrientations() const override;
  platform::ui::Orientation preferredInterfaceOrientationForPresentation() const override;
};
