#pragma once
// The full-screen overlay that asks for a phone number before the room may be opened: a button
// covering the screen with a text field and the confirm and cancel buttons.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/text_input.h"

class phoneConfirmView : public platform::ui::Button {
  PLATFORM_CLASS(phoneConfirmView, Button)
 public:
  explicit phoneConfirmView(platform::ui::FromNib);
  // The first object of the layout resource "phoneConfirmView".
  static std::shared_ptr<phoneConfirmView> loadFromNib();

  std::weak_ptr<platform::ui::TextField> phoneTF;
  std::weak_ptr<platform::ui::Button> phoneConfirm;
  std::weak_ptr<platform::ui::Button> phoneCancel;

  // Escape: as 取消开播.
  bool takeCancelAction() override {
    auto cancel = phoneCancel.lock();
    if (!cancel) return false;
    cancel->sendActions(platform::ui::TouchUpInside);
    return true;
  }
};
