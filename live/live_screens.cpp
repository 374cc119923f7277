#include "live/live_screens.h"

#include "foundation/ui/screen_registry.h"
#include "live/zv_landscape_record_view_controller.h"
#include "live/zv_screen_view_controller.h"

void registerLiveScreens() {
  // The camera screens register themselves here as they are added.
  ZVScreenRegistry::shared().registerScreen("zvLandscapeRecordViewController",
                                            [] { return std::make_shared<zvLandscapeRecordViewController>(); });
  // Nothing opens the screen-broadcast screen; it is registered so that it can be reached by name.
  ZVScreenRegistry::shared().registerScreen("zvScreenViewController",
                                            [] { return std::make_shared<zvScreenViewController>(); });
}
