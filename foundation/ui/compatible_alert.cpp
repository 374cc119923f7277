#include "foundation/ui/compatible_alert.h"

#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/ui/screen.h"

using namespace platform::ui;

namespace zv {
namespace {
class BlockDelegate : public AlertViewDelegate {
 public:
  explicit BlockDelegate(std::function<void(int)> block) : block_(std::move(block)) {}
  void alertViewClickedButton(AlertView&, int index) override {
    if (block_) block_(index);
  }

 private:
  std::function<void(int)> block_;
};
}  // namespace

void showAlertViewWithCompleteBlock(AlertView& alert, std::function<void(int)> block) {
  if (block) {
    alert.associatedObjects.clear();
    auto delegate = std::make_shared<BlockDelegate>(std::move(block));
    alert.associatedObjects["block"] = std::shared_ptr<AlertViewDelegate>(delegate);
    alert.setDelegate(delegate);
  }
  alert.show();
}
}  // namespace zv

void ZVCompatibleAlertController::showAlertViewWithTitle(const std::string& title, const std::string& message,
                                                         const std::optional<std::string>& cancelText,
                                                         Handler cancelHandler,
                                                         const std::optional<std::string>& defaultText,
                                                         Handler defaultHandler, ViewController* inViewController) {
  if (Device::current().systemVersionNumber() >= 8.0) {
    if (!inViewController) {
      platform::logf("[ZVCompatibleAlertController] no screen to present \"%s\"",
                     zv::received::logExcerpt(message).c_str());
      return;
    }
    auto alert = AlertController::make(title, message);
    if (cancelText)
      alert->addAction({*cancelText, AlertActionStyle::Cancel, [cancelHandler](const AlertAction&) {
                          if (cancelHandler) cancelHandler();
                        }});
    if (defaultText)
      alert->addAction({*defaultText, AlertActionStyle::Default, [defaultHandler](const AlertAction&) {
                          if (defaultHandler) defaultHandler();
                        }});
    inViewController->presentViewController(alert, true);
    return;
  }
  std::vector<std::string> others;
  if (defaultText) others.push_back(*defaultText);
  auto alert = AlertView::make(title, message, cancelText, others);
  // Each button calls its own block: without a cancel button the default button is index 0.
  int cancelIndex = alert->cancelButtonIndex();
  int defaultIndex = defaultText ? (cancelText ? 1 : 0) : -1;
  zv::showAlertViewWithCompleteBlock(*alert, [cancelIndex, defaultIndex, cancelHandler, defaultHandler](int index) {
    if (index == cancelIndex && cancelHandler) cancelHandler();
    else if (index == defaultIndex && defaultHandler) defaultHandler();
  });
}
