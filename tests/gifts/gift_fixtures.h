#pragma once
// Gifts and panel models for the gift view tests.

#include <memory>
#include <optional>
#include <string>

#include "danmaku/core/gift_panel_model.h"

namespace giftstest {

inline std::shared_ptr<ZVGiftModel> gift(const std::string& id, int type, double pc,
                                         std::optional<int> stayMs = std::nullopt, int ef = 0) {
  auto g = std::make_shared<ZVGiftModel>();
  g->id = id;
  g->name = "礼物" + id;
  g->type = ZVNumber(type);
  g->pc = ZVNumber(pc);
  if (stayMs) g->mobile_stay_time = ZVNumber(*stayMs);
  g->ef = ZVNumber(ef);
  return g;
}

inline std::shared_ptr<ZVGiftPanelModel> panel(std::optional<std::string> sender, std::shared_ptr<ZVGiftModel> g,
                                               int hits = 1) {
  auto p = std::make_shared<ZVGiftPanelModel>();
  p->senderId = std::move(sender);
  if (p->senderId) p->senderName = "观众" + *p->senderId;
  p->giftModel = std::move(g);
  p->hits = hits;
  return p;
}

}  // namespace giftstest
