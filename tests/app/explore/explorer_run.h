#pragma once
// One run of the explorer in this process over a screen the test builds, shown in a fresh window
// inside a navigation stack with its bar hidden: the walk (no random taps), or the replay of a
// path file.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/explore/session.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/ui/ui_harness.h"

namespace testsupport {

struct ExplorerRun {
  int status = 0;
  std::string out;  // what the explorer printed
};

inline ExplorerRun runExplorer(const std::shared_ptr<platform::ui::ViewController>& root, const std::string& rootClass,
                               const std::string& dir, int tapsPerScreen, const std::string& replay = "") {
  UiHarness ui;
  auto nav = platform::ui::NavigationController::make(root);
  nav->setNavigationBarHidden(true, false);
  ui.show(nav);
  ExplorerOptions options;
  options.snapshotDir = dir;
  options.randomMinutes = 0;
  options.tapsPerScreen = tapsPerScreen;
  options.replayFile = replay;
  explore::stopRequested = false;
  testing::internal::CaptureStdout();
  ExplorerRun run;
  run.status = explore::Explorer(options, {rootClass, false}).run();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

}  // namespace testsupport
