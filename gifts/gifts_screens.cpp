/*
 * Registers a factory under zvMyPresentViewController's class name, so the screen registry can
 * build a new controller for each request.
 */
#include "gifts/gifts_screens.h"

#include "foundation/ui/screen_registry.h"
#include "gifts/zv_my_present_view_controller.h"

void registerGiftsScreens() {
  ZVScreenRegistry::shared().registerScreen(std::string(zvMyPresentViewController::kClassName),
                                            [] { return std::make_shared<zvMyPresentViewController>(); });
}
