/*
 * Shows a two-button alert by whichever mechanism the system offers: from version 8 an alert
 * controller presented over the front screen, otherwise an alert view whose taps go to a block
 * delegate. The alert view is also used when no screen takes the controller. The returned Shown
 * keeps a weak reference to the alert that went up, so it can tell whether that alert is still
 * visible and close it without running a handler.
 */
#include "foundation/ui/compatible_alert.h"

#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace platform::ui;

namespace zv {
namespace {
class BlockDelegate : public AlertViewDelegate {
 public:
  explicit BlockDelegate(std::function<void(int)> block) : block_(std::move(block)) {}
  void alertViewClickedButton(AlertView&, int index) override {
    // Called with the tapped button's index; an empty block ignores taps.
    if (block_) block_(index);
  }

 private:
  std::function<void(int)> block_;
};
}  // namespace

void showAlertViewWithCompleteBlock(AlertView& alert, std::function<void(int)> block) {
  if (block) {
    // Clears earlier associated objects, then keeps the delegate under "block" so that it lives as
    // long as the alert.
    alert.associatedObjects.clear();
    auto delegate = std::make_shared<BlockDelegate>(std::move(block));
    alert.associatedObjects["block"] = std::shared_ptr<AlertViewDelegate>(delegate);
    alert.setDelegate(delegate);
  }
  // Without a block the alert keeps whatever delegate it had.
  alert.show();
}
}  // namespace zv

namespace {

// The front of what `screen` (else the key window's root) presents: an alert goes over it.
ViewController* frontOf(ViewController* screen) {
  if (!screen) {
    auto window = Application::shared().keyWindow();
    screen = window ? window->rootViewController().get() : nullptr;
  }
  // Climbs to the outermost parent, then follows each presented screen to the last one.
  if (!screen) return nullptr;
  while (screen->parentViewController()) screen = screen->parentViewController();
  while (auto presented = screen->presentedViewController()) screen = presented.get();
  return screen;
}

}  // namespace

bool ZVCompatibleAlertController::Shown::isUp() const {
  // The controller form counts as up while some screen presents it, the view form while it is
  // visible.
  if (auto alert = controller_.lock()) return alert->presentingViewController() != nullptr;
  if (auto alert = view_.lock()) return alert->isVisible();
  return false;
}

void ZVCompatibleAlertController::Shown::dismiss() {
  if (auto alert = controller_.lock(); alert && alert->presentingViewController()) alert->dismissViewController(false);
  // Dismissed without a delegate, so no block runs.
  if (auto alert = view_.lock(); alert && alert->isVisible()) {
    alert->setDelegate({});
    alert->dismiss(alert->cancelButtonIndex());
  }
}

ZVCompatibleAlertController::Shown ZVCompatibleAlertController::showAlertViewWithTitle(
    const std::string& title, const std::string& message, const std::optional<std::string>& cancelText,
    Handler cancelHandler, const std::optional<std::string>& defaultText, Handler defaultHandler,
    ViewController* inViewController) {
  Shown shown;
  if (Device::current().systemVersionNumber() >= 8.0) {
    auto alert = AlertController::make(title, message);
    if (cancelText)
      alert->addAction({*cancelText, AlertActionStyle::Cancel, [cancelHandler](const AlertAction&) {
                          if (cancelHandler) cancelHandler();
                        }});
    if (defaultText)
      alert->addAction({*defaultText, AlertActionStyle::Default, [defaultHandler](const AlertAction&) {
                          if (defaultHandler) defaultHandler();
                        }});
    ViewController* front = frontOf(inViewController);
    // front is null when no screen was given and the key window has no root.
    if (front) front->presentViewController(alert, true);
    // A presentation can be refused (the screen presents something already): checked, never assumed.
    if (alert->presentingViewController()) {
      shown.controller_ = alert;
      return shown;
    }
    // Said all the same, in a layer of its own.
    platform::logf("[ZVCompatibleAlertController] no screen could present \"%s\"; shown on its own",
                   zv::received::logExcerpt(title).c_str());
  }
  std::vector<std::string> others;
  if (defaultText) others.push_back(*defaultText);
  auto alert = AlertView::make(title, message, cancelText, others);
  // Each button calls its own block: without a cancel button the default button is index 0.
  int cancelIndex = alert->cancelButtonIndex();
  // -1 when there is no default button, so no tap can match it.
  int defaultIndex = defaultText ? (cancelText ? 1 : 0) : -1;
  zv::showAlertViewWithCompleteBlock(*alert, [cancelIndex, defaultIndex, cancelHandler, defaultHandler](int index) {
    if (index == cancelIndex && cancelHandler) cancelHandler();
    else if (index == defaultIndex && defaultHandler) defaultHandler();
  });
  shown.view_ = alert;
  return shown;
}
