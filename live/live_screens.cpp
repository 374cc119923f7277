#include "live/live_screens.h"

#include "foundation/ui/screen_registry.h"
#include "live/zv_landscape_record_view_controller.h"
#include "live/zv_portrait_record_view_controller.h"
#include "live/zv_screen_view_controller.h"

void registerLiveScreens() {
  auto& registry = ZVScreenRegistry::shared();
  registry.registerScreen("zvPortraitRecordViewController",
                          [] { return std::make_shared<zvPortraitRecordViewController>(); });
  registry.registerScreen("zvLandscapeRecordViewController",
                          [] { return std::make_shared<zvLandscapeRecordViewController>(); });
  // Nothing opens the screen-broadcast screen; it is registered so that it can be reached by name.
  registry.registerScreen("zvScreenViewController", [] { return std::make_shared<zvScreenViewController>(); });
}
