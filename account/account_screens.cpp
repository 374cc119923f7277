/*
 * Registers the login, person centre and auth screens under each class's kClassName, each with a
 * factory that makes a new instance.
 */
#include "account/account_screens.h"

#include "account/login_view_controller.h"
#include "account/person_center_view_controller.h"
#include "account/web_view_controllers.h"
#include "foundation/ui/screen_registry.h"

namespace {

template <class Screen>
void add() {
  ZVScreenRegistry::shared().registerScreen(std::string(Screen::kClassName), [] { return std::make_shared<Screen>(); });
}

}  // namespace

void registerAccountScreens() {
  add<zvLoginViewController>();
  add<ZVPersonCenterViewController>();
  add<ZVPersonCenterAuthViewController>();
}
