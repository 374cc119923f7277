/*
 * Adds a factory for each of the five set-up screens to the shared screen registry, keyed by each
 * class's kClassName. Code that knows only a name, such as the phone screen's backToSet, can then
 * make one; lookups by these names find nothing until this has run.
 */
#include "setup/setup_screens.h"

#include "foundation/ui/screen_registry.h"
#include "setup/zv_apply_room_info_view_controller.h"
#include "setup/zv_apply_room_phone_view_controller.h"
#include "setup/zv_live_assistant_view_controller.h"
#include "setup/zv_room_text_edit_view_controller.h"
#include "setup/zv_set_view_controller.h"

void registerSetupScreens() {
  auto& registry = ZVScreenRegistry::shared();
  // Each lambda makes a new instance every time the registry is asked, so no screen object is
  // shared between two pushes.
  registry.registerScreen(std::string(ZVRoomTextEditViewController::kClassName),
                          [] { return std::make_shared<ZVRoomTextEditViewController>(); });
  registry.registerScreen(std::string(ZVApplyRoomPhoneViewController::kClassName),
                          [] { return std::make_shared<ZVApplyRoomPhoneViewController>(); });
  registry.registerScreen(std::string(ZvApplyRoomInfoViewController::kClassName),
                          [] { return std::make_shared<ZvApplyRoomInfoViewController>(); });
  registry.registerScreen(std::string(zvSetViewController::kClassName),
                          [] { return std::make_shared<zvSetViewController>(); });
  registry.registerScreen(std::string(zvLiveAssistantViewController::kClassName),
                          [] { return std::make_shared<zvLiveAssistantViewController>(); });
}
