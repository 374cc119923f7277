#include "tests/support/ui/ui_harness.h"

#include <cstdlib>
#include <filesystem>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/render.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

namespace testsupport {

using namespace platform::ui;
namespace dispatch = platform::dispatch;

UiHarness::UiHarness() {
  platform::Settings::resetForTests();
  // A wait on the run loop steps the manual clock whenever the main queue is quiet for a moment,
  // while the web engine works in real time: a web view's bound on a load would pass in virtual
  // time before a page on the engine could finish. It is put out of the waits' reach; a test of
  // the bound sets its own and steps to it.
  // Nor does a screen start the engine in the background for pages the test never opens.
  platform::Settings::patchForTests({{"web", {{"load_timeout_seconds", 3600}, {"warm_up", false}}}});
  clock_ = std::make_shared<dispatch::ManualClock>();
  dispatch::setClock(clock_);
  dispatch::RunLoop::resetForTests();
  Application::shared().resetForTests();
  AlertView::dismissAllForTests();
  window_ = Window::make();
  window_->makeKeyAndVisible();
}

UiHarness::~UiHarness() {
  // Screens go with the window, without a last life-cycle round into the test's dead locals.
  AlertView::dismissAllForTests();
  Application::shared().resetForTests();
  window_.reset();
  dispatch::RunLoop::resetForTests();
  dispatch::setClock(nullptr);
  platform::Settings::resetForTests();
}

void UiHarness::show(const std::shared_ptr<ViewController>& screen) {
  window_->setRootViewController(screen);
  settle();
}

void UiHarness::step(double seconds) {
  dispatch::RunLoop::main().runFor(dispatch::secondsToNanos(seconds));
  runUpdatePass();
}

void UiHarness::settle() {
  dispatch::RunLoop::main().runFor(dispatch::Nanos(0));
  runUpdatePass();
  dispatch::RunLoop::main().runFor(dispatch::Nanos(0));
}

bool UiHarness::tap(View* view) {
  if (!view || !view->window()) return false;
  settle();
  bool landed = tapThroughHitTest(view);
  settle();
  return landed;
}

Button* UiHarness::findButton(const std::string& title) const { return platform::ui::findButton(*window_, title); }

bool UiHarness::tapButton(const std::string& title) {
  Button* b = findButton(title);
  return b && tap(b);
}

Label* UiHarness::findLabel(const std::string& text) const { return platform::ui::findLabel(*window_, text); }

std::vector<std::string> UiHarness::visibleTexts() const { return platform::ui::visibleTexts(*window_); }

void UiHarness::type(TextField& field, const std::string& text) {
  field.becomeFirstResponder();
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    field.insertText(text.substr(i, len));
    i += len;
  }
  settle();
}

void UiHarness::type(TextView& view, const std::string& text) {
  view.becomeFirstResponder();
  view.insertText(text);
  settle();
}

std::shared_ptr<AlertController> UiHarness::alert() const { return visibleAlertController(); }

bool UiHarness::pressAlertButton(const std::string& title) {
  settle();
  View* front = frontAlert(*window_);
  Button* button = front ? platform::ui::findButton(*front, title) : nullptr;
  return button && tap(button);
}

void UiHarness::rotate(Orientation o) {
  Device::current().setOrientation(o);
  settle();
}

std::string UiHarness::snapshotDir() {
  // Tests run with ZVLIVE_HOME=<build>/testhome/<name>.
  if (const char* home = std::getenv("ZVLIVE_HOME"); home && *home) {
    std::filesystem::path p(home);
    return (p.parent_path().parent_path() / "snapshots").string();
  }
  return (std::filesystem::temp_directory_path() / "zv-snapshots").string();
}

std::string UiHarness::snapshot(const std::string& name) {
  settle();
  return platform::render::snapshot(*window_, snapshotDir(), name);
}

}  // namespace testsupport
