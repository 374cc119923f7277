/*
 * Creates the overlay only through its layout resource; the constructor sets nothing itself.
 */
#include "live/phone_confirm_view.h"

#include "platform/ui/view.h"

phoneConfirmView::phoneConfirmView(platform::ui::FromNib) {}

std::shared_ptr<phoneConfirmView> phoneConfirmView::loadFromNib() {
  return platform::ui::loadFromNib<phoneConfirmView>();
}
