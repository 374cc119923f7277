/*
 * Draws the simulator's pictures on demand and answers picture requests with each path's fault
 * applied. serve counts the request, rejects paths with "..", then returns what picture() draws
 * from the path's prefix and number: PNG text badges, effect frames, or a coloured JPEG square for
 * anything else, avatars included.
 */
#include "sim/api/sim_pictures.h"

#include <cairo.h>

#include <cstdlib>
#include <optional>

#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "sim/api/sim_gift_effects.h"

namespace zvsim {
namespace {

using platform::ui::Color;
using platform::ui::ImageContext;

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The number in ".../<n>.png" or ".../<n>_big.jpg" (0 when none).
int numberIn(const std::string& path) {
  // atoi stops at the first non-digit: "pic/level/12.png" gives 12.
  size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return std::atoi(name.c_str());
}

// Bands of ten: n 12 gives index 1, n 55 gives 0, so colours repeat every 50.
Color hue(int n) {
  static const Color colours[] = {Color::rgb255(67, 160, 71), Color::rgb255(30, 136, 229), Color::rgb255(142, 36, 170),
                                  Color::rgb255(239, 108, 0), Color::rgb255(229, 57, 53)};
  return colours[(n / 10) % 5];
}

std::string badge(const std::string& text, double w, double h, Color ground, double radius) {
  ImageContext ctx({w, h}, false, 2.0);
  ctx.clipRoundedRect({0, 0, w, h}, radius);
  ctx.fill({0, 0, w, h}, ground);
  platform::ui::TextStyle style;
  style.font = platform::ui::Font::boldSystem(h * 0.7);
  style.alignment = platform::ui::TextAlignment::Center;
  cairo_set_source_rgb(ctx.cairo(), 1, 1, 1);
  platform::ui::drawText(ctx.cairo(), text, style, {0, 0, w, h}, true);
  auto bytes = ctx.image()->pngData();
  return std::string(bytes.begin(), bytes.end());
}

std::string picture(const std::string& path, std::string* type) {
  *type = "image/png";
  int n = numberIn(path);
  if (startsWith(path, "pic/level/")) return badge("Lv" + std::to_string(n), 40, 12, hue(n), 3);
  if (startsWith(path, "pic/honor/")) {
    // Honour 3 and above, 2, and 1 or a missing number (0) each get their own colour.
    Color c = n >= 3 ? Color::rgb255(249, 168, 37) : n == 2 ? Color::rgb255(158, 158, 158) : Color::rgb255(161, 102, 47);
    return badge(std::to_string(n), 20, 20, c, 10);
  }
  // Checked before the "pic/gift/" prefix, so an effect frame path never gets the plain gift
  // badge.
  if (isEffectFramePath(path)) return effectFramePicture(path);
  if (startsWith(path, "pic/gift/")) return badge("礼", 17, 17, Color::rgb255(236, 64, 122), 4);
  *type = "image/jpeg";
  ImageContext ctx({30, 30}, true, 2.0);
  ctx.fill({0, 0, 30, 30}, hue(static_cast<int>(path.size())));
  auto bytes = ctx.image()->jpegData(0.8);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool SimPictures::isPicturePath(const std::string& path) {
  return startsWith(path, "pic/") || startsWith(path, "avatar/");
}

SimPictures::Answer SimPictures::serve(const std::string& path) {
  // Counted before any check, so rejected requests show in downloadCount too.
  ++counts_[path];
  Answer answer;
  if (path.find("..") != std::string::npos) {
    answer.status = 404;
    return answer;
  }
  std::optional<PictureFault> fault;
  auto it = faults_.find(path);
  if (it != faults_.end()) {
    // Copied before the count runs down, so the request using the last turn still gets the fault;
    // -1 never runs down.
    fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
  }
  if (fault && fault->kind == PictureFault::Kind::NotFound) {
    answer.status = 404;
    answer.contentType = "text/plain";
    answer.body = "not found";
    return answer;
  }
  answer.body = picture(path, &answer.contentType);
  if (!fault) return answer;
  switch (fault->kind) {
    case PictureFault::Kind::Slow: answer.delayMs = fault->delayMs; break;
    // Starts like the real picture, then ends in filler bytes.
    case PictureFault::Kind::Broken: answer.body = answer.body.substr(0, 40) + std::string(64, '\x5a'); break;
    case PictureFault::Kind::Oversize: answer.body += std::string(3u * 1024u * 1024u, '\0'); break;
    default: break;
  }
  return answer;
}

int SimPictures::downloadCount(const std::string& path) const {
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace zvsim
