/*
 * Registers one factory for each of the three lottery screens under its class name, so the
 * registry can build a fresh set-up, run or history controller on every request.
 */
#include "lottery/lottery_screens.h"

#include "foundation/ui/screen_registry.h"
#include "lottery/zv_chou_jiang_history_view_controller.h"
#include "lottery/zv_chou_jiang_set_view_controller.h"
#include "lottery/zv_chou_jiang_view_controller.h"

void registerLotteryScreens() {
  auto& registry = ZVScreenRegistry::shared();
  registry.registerScreen(std::string(zvChouJiangSetViewController::kClassName),
                          [] { return std::make_shared<zvChouJiangSetViewController>(); });
  registry.registerScreen(std::string(zvChouJiangViewController::kClassName),
                          [] { return std::make_shared<zvChouJiangViewController>(); });
  registry.registerScreen(std::string(zvChouJiangHistoryViewController::kClassName),
                          [] { return std::make_shared<zvChouJiangHistoryViewController>(); });
}
