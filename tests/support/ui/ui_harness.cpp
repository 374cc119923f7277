#include "tests/support/ui/ui_harness.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/render.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

namespace testsupport {

using namespace platform::ui;
namespace dispatch = platform::dispatch;

UiHarness::UiHarness() {
  platform::Settings::resetForTests();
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
  Window* w = view->window();
  Point p = view->convertPointTo(view->bounds().center(), nullptr);
  View* hit = w->hitTest(p);
  bool landed = hit && hit->isDescendantOf(view);
  w->tap(p);
  settle();
  return landed;
}

namespace {
bool visibleInTree(const View* v) {
  for (; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

void walk(View* v, const std::function<bool(View*)>& fn) {
  if (!v || v->isHidden()) return;
  if (fn(v)) return;
  for (auto& s : std::vector<ViewPtr>(v->subviews())) walk(s.get(), fn);
}
}  // namespace

Button* UiHarness::findButton(const std::string& title) const {
  Button* found = nullptr;
  // The front-most match wins: later siblings and presented screens are drawn on top.
  walk(window_.get(), [&](View* v) {
    if (auto* b = dynamic_cast<Button*>(v); b && b->isEnabled() && b->currentTitle() == title && visibleInTree(b))
      found = b;
    return false;
  });
  return found;
}

bool UiHarness::tapButton(const std::string& title) {
  Button* b = findButton(title);
  return b && tap(b);
}

Label* UiHarness::findLabel(const std::string& text) const {
  Label* found = nullptr;
  walk(window_.get(), [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v); l && l->text() == text && visibleInTree(l) && !found) found = l;
    return found != nullptr;
  });
  return found;
}

std::vector<std::string> UiHarness::visibleTexts() const {
  std::vector<std::string> out;
  walk(window_.get(), [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty()) out.push_back(l->text());
    return false;
  });
  return out;
}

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
  bool pressed = false;
  if (auto a = alert()) pressed = a->press(title);
  if (!pressed) {
    auto views = AlertView::visibleAlertViews();
    if (!views.empty()) pressed = views.back()->press(title);
  }
  settle();
  return pressed;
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
