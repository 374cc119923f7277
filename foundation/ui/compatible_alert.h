#pragma once
// The one confirmation and error alert: an alert controller on systems with them (8.0 and
// later), else the stand-alone alert view; and the block form of the alert view.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"

class ZVCompatibleAlertController {
 public:
  using Handler = std::function<void()>;
  // The alert an owner may have to take down once what it asks has become moot.
  class Shown {
   public:
    bool isUp() const;
    // Takes it down without running any of its blocks.
    void dismiss();

   private:
    friend class ZVCompatibleAlertController;
    std::weak_ptr<platform::ui::AlertController> controller_;
    std::weak_ptr<platform::ui::AlertView> view_;
  };
  // A missing text leaves that button out; a missing block does nothing when tapped. The alert
  // is never dropped: one that comes while an alert, a sheet or a picker is up stands over it,
  // and where no screen can present it, it shows as a stand-alone alert.
  static Shown showAlertViewWithTitle(const std::string& title, const std::string& message,
                                      const std::optional<std::string>& cancelText, Handler cancelHandler,
                                      const std::optional<std::string>& defaultText, Handler defaultHandler,
                                      platform::ui::ViewController* inViewController);
};

namespace zv {
// Keeps the block with the alert and makes the alert tell it the tapped button's index; then
// shows the alert. A null block only shows it.
void showAlertViewWithCompleteBlock(platform::ui::AlertView& alert, std::function<void(int)> block);
}  // namespace zv
