/*
 * Finds the login screen as the top controller of the navigation controller in front of the
 * window. Once its view is loaded, it either presses the named outside-account button or types
 * into both fields and presses sign-in, all through the screen's own controls.
 */
#include "app/login_driver.h"

#include "account/login_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

using namespace platform::ui;

bool driveLoginScreen(Window& window, const std::string& account, const std::string& password,
                      const std::string& outsidePlatform) {
  auto* nav = dynamic_cast<NavigationController*>(window.topViewController());
  auto* login = nav ? dynamic_cast<zvLoginViewController*>(nav->topViewController()) : nullptr;
  if (!login || !login->isViewLoaded()) return false;
  if (!outsidePlatform.empty()) {
    // Any non-empty name other than "sina" or "qq" picks the weixin button.
    Button* button = outsidePlatform == "sina" ? login->sinaButton.get()
                     : outsidePlatform == "qq" ? login->qqButton.get()
                                               : login->weixinButton.get();
    if (!button || button->isHidden()) return false;
    button->sendActions(TouchUpInside);
    return true;
  }
  // Each field takes focus and is emptied before insertText, so its text replaces any earlier
  // text: the account first, then the password.
  for (auto& [field, text] : {std::pair{login->accountTF.get(), account}, std::pair{login->passwordTF.get(), password}}) {
    field->becomeFirstResponder();
    field->setText("");
    field->insertText(text);
  }
  login->loginBtn->sendActions(TouchUpInside);
  return true;
}
