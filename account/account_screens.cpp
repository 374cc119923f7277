#include "account/account_screens.h"

#include "account/login_view_controller.h"
#include "foundation/ui/screen_registry.h"

void registerAccountScreens() {
  ZVScreenRegistry::shared().registerScreen(std::string(zvLoginViewController::kClassName),
                                            [] { return std::make_shared<zvLoginViewController>(); });
}
