#pragma once
// Storyboards by name. A storyboard here is the class name of its initial screen; the screen
// itself comes from the screen registry, where the screen layer above registers it, so the
// shell instantiates the login screen of "Main" without knowing the account screens.

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

class ZVStoryboard {
 public:
  // The class name of the storyboard's initial screen ("" for an unknown storyboard).
  static std::string initialClassName(const std::string& storyboard);
  // A new navigation controller with a new instance of the initial screen as its root; null
  // (with a log line) when the storyboard is unknown or its screen is not registered.
  static std::shared_ptr<platform::ui::ViewController> instantiateInitialViewController(
      const std::string& storyboard);
};
