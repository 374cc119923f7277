/*
 * Registers the danmaku assistant controller with the shared screen registry under its class name,
 * with a factory that makes a new controller on each request.
 */
#include "danmaku/assistant/danmaku_screens.h"

#include "danmaku/assistant/zv_danmaku_assistant_view_controller.h"
#include "foundation/ui/screen_registry.h"

void registerDanmakuScreens() {
  ZVScreenRegistry::shared().registerScreen(std::string(zvDanmakuAssistantViewController::kClassName),
                                            [] { return std::make_shared<zvDanmakuAssistantViewController>(); });
}
