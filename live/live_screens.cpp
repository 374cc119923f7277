#include "live/live_screens.h"

#include "foundation/ui/screen_registry.h"
#include "live/zv_portrait_record_view_controller.h"

void registerLiveScreens() {
  // The camera screens register themselves here as they are added.
  ZVScreenRegistry::shared().registerScreen("zvPortraitRecordViewController", [] { return std::make_shared<zvPortraitRecordViewController>(); });
}
