#include "live/live_screens.h"

#include "foundation/ui/screen_registry.h"

void registerLiveScreens() {
  // The camera screens register themselves here as they are added.
}
