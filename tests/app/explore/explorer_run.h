#pragma once
// One run of the explorer in this process over a screen the test builds, shown in a fresh window
// inside a navigation stack with its bar hidden: the walk (no random taps), or the replay of a
// path file. The live pass starts only the cameras given.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/explore/session.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/ui/ui_harness.h"

namespace testsupport {

// A button of a test's screen, in the row-th place down the screen.
inline std::shared_ptr<platform::ui::Button> addButton(platform::ui::ViewController& vc, const std::string& id,
                                                       const std::string& title, int row, std::function<void()> action) {
  auto b = platform::ui::Button::make(platform::ui::Rect(40, 80 + 60 * row, 240, 44));
  b->setIdentifier(id);
  b->setTitle(title);
  b->addAction(platform::ui::TouchUpInside, [action = std::move(action)](platform::ui::Control&) { action(); });
  vc.view()->addSubview(b);
  return b;
}

struct ExplorerRun {
  int status = 0;
  std::string out;  // what the explorer printed
};

inline ExplorerRun runExplorer(const std::shared_ptr<platform::ui::ViewController>& root, const std::string& rootClass,
                               const std::string& dir, int tapsPerScreen, const std::string& replay = "",
                               bool memoryPass = false, std::vector<explore::LiveCamera> cameras = {}) {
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
  run.status = explore::Explorer(options, {rootClass, false, memoryPass, std::move(cameras)}).run();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

}  // namespace testsupport
