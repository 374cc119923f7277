#pragma once
// Gifts and panel models for the gift view tests, and waits for gifts that a danmaku server's
// script sends in real time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "danmaku/core/gift_panel_model.h"
#include "gifts/gift_animation_view.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/ui/ui_harness.h"

namespace giftstest {

inline std::shared_ptr<ZVGiftModel> gift(const std::string& id, int type, double pc,
                                         std::optional<int> stayMs = std::nullopt, int ef = 0) {
  auto g = std::make_shared<ZVGiftModel>();
  g->id = id;
  g->name = zv::received::shown("礼物" + id, zv::received::Field::GiftName);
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

// Runs the main loop until `done` with virtual time held, bounded in real time. For peers that
// pace themselves in real time (a danmaku server's script, picture downloads): a wait that
// steps virtual time to the views' timers meanwhile lets banners run out between two gifts and
// effect frames run past their bound.
inline bool waitHeld(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto& loop = platform::dispatch::RunLoop::main();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    loop.runFor(platform::dispatch::Nanos(0));
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline bool inFlight(GiftAnimationView& v) {
  return (v.hasRocketView() && v.rocketView()->superview() == &v) ||
         (v.hasPlaneView() && v.planeView()->superview() == &v);
}

// Plays the effect queue out: each head's frames arrive with virtual time held, then its flight
// runs in virtual time (`flight` seconds, the longest flight of the variant). False when a head
// neither flew nor was left out within the bound.
inline bool playOutEffects(GiftAnimationView& v, testsupport::UiHarness& ui, double flight) {
  while (!v.arrayGift().empty()) {
    const auto head = v.arrayGift().front();
    if (!waitHeld([&] { return inFlight(v) || v.arrayGift().empty() || v.arrayGift().front() != head; })) return false;
    if (inFlight(v)) ui.step(flight);
  }
  return true;
}

}  // namespace giftstest
