#include "account/account_binding_screens.h"

#include "account/zv_person_center_bind_email_view_controller.h"
#include "account/zv_person_center_bind_qq_view_controller.h"
#include "foundation/ui/screen_registry.h"

void registerAccountBindingScreens() {
  auto& registry = ZVScreenRegistry::shared();
  registry.registerScreen(std::string(ZVPersonCenterBindEmailViewController::kClassName),
                          [] { return std::make_shared<ZVPersonCenterBindEmailViewController>(); });
  registry.registerScreen(std::string(ZVPersonCenterBindQQViewController::kClassName),
                          [] { return std::make_shared<ZVPersonCenterBindQQViewController>(); });
}
