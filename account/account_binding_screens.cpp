/*
 * Registers the binding screens with the shared screen registry under their class names, each with
 * a factory that makes a new instance.
 */
#include "account/account_binding_screens.h"

#include "account/web_view_controllers.h"
#include "account/zv_person_center_bind_email_view_controller.h"
#include "account/zv_person_center_bind_phone_view_controller.h"
#include "account/zv_person_center_bind_qq_view_controller.h"
#include "account/zv_verify_phone_view_controller.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/web_page_screen.h"

namespace {

// The page screen as screens of other folders make it by name: they give it its page through
// ZVWebPageScreen. It keeps the class name of the page screen it is.
class NamedWebPage final : public ZVPersonCenterWebViewController, public ZVWebPageScreen {
 public:
  // Both setters write the fields the page screen reads, so a caller holding only a
  // ZVWebPageScreen can set the page and the title.
  void setUrlstr(const std::string& url) override { urlstr = url; }
  void setTitleStr(const std::string& title) override { titleStr = title; }
};

}  // namespace

void registerAccountBindingScreens() {
  auto& registry = ZVScreenRegistry::shared();
  registry.registerScreen(std::string(ZVPersonCenterBindEmailViewController::kClassName),
                          [] { return std::make_shared<ZVPersonCenterBindEmailViewController>(); });
  registry.registerScreen(std::string(ZVPersonCenterBindQQViewController::kClassName),
                          [] { return std::make_shared<ZVPersonCenterBindQQViewController>(); });
  registry.registerScreen(std::string(ZVPersonCenterBindPhoneViewController::kClassName),
                          [] { return std::make_shared<ZVPersonCenterBindPhoneViewController>(); });
  registry.registerScreen(std::string(ZVVerifyPhoneViewController::kClassName),
                          [] { return std::make_shared<ZVVerifyPhoneViewController>(); });
  const std::string page(ZVPersonCenterWebViewController::kClassName);
  // The web page is registered only when no factory has that name yet, so one registered earlier
  // is kept; the four binding screens above are registered on every call.
  if (!registry.contains(page)) registry.registerScreen(page, [] { return std::make_shared<NamedWebPage>(); });
}
