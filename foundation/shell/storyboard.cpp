/*
 * Maps a storyboard name to its initial screen's class name, builds that screen through the screen
 * registry and wraps it in a new navigation controller; "Main" is the only name known.
 */
#include "foundation/shell/storyboard.h"

#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/screen_registry.h"
#include "platform/base/log.h"

std::string ZVStoryboard::initialClassName(const std::string& storyboard) {
  if (storyboard == "Main") return "zvLoginViewController";
  return {};
}

std::shared_ptr<platform::ui::ViewController> ZVStoryboard::instantiateInitialViewController(
    const std::string& storyboard) {
  const std::string className = initialClassName(storyboard);
  // An unknown name skips the registry, so both failures end at the same log line.
  auto vc = className.empty() ? nullptr : ZVScreenRegistry::shared().make(className);
  if (!vc) {
    platform::logf("[storyboard] no initial screen for \"%s\"", storyboard.c_str());
    return nullptr;
  }
  // The initial screen of "Main" is the root of the application's navigation controller.
  return zvNavigationViewController::make(vc);
}
