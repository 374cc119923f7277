/*
 * Draws the frames of the simulated full-screen gift effects and wires them into the gift
 * catalogue. isEffectFramePath picks out picture paths below "pic/effect/". effectFramePicture
 * reads the gift id and frame from such a path and returns a freshly drawn rocket or plane as PNG
 * bytes. addEffectGifts writes paths of that same form into the catalogue, so the addresses it
 * hands out are ones the other two answer.
 */
#include "sim/api/sim_gift_effects.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/ui/image.h"

namespace zvsim {
namespace {

using platform::Json;
using platform::ui::Color;
using platform::ui::ImageContext;

// Gift "4": a rocket the catalogue gives no frame addresses.
constexpr const char* kFramelessGift = "4";

// The scale turns the unit circle into an ellipse with radii rx and ry. Restoring before the fill
// keeps the path already built but drops the scale, so later drawing is not stretched.
void fillEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

// cairo_fill closes the path, so the last point joins the first without being repeated.
void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (auto [x, y] : points) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_fill(cr);
}

std::string png(ImageContext& ctx) {
  auto bytes = ctx.image()->pngData();
  return std::string(bytes.begin(), bytes.end());
}

// A rocket pointing up, its flame longer on each frame.
std::string rocket(int frame) {
  ImageContext ctx({100, 234}, false, 2.0);
  cairo_t* cr = ctx.cairo();
  // Frame 1 gives a flame of 54 and frame 3 one of 82; the inner flame is 60% of that length.
  double flame = 40 + 14 * frame;
  cairo_set_source_rgba(cr, 1.0, 0.55, 0.1, 0.9);
  polygon(cr, {{36, 150}, {50, 150 + flame}, {64, 150}});
  cairo_set_source_rgba(cr, 1.0, 0.9, 0.3, 0.9);
  polygon(cr, {{43, 150}, {50, 150 + flame * 0.6}, {57, 150}});
  cairo_set_source_rgb(cr, 0.85, 0.2, 0.2);  // fins
  polygon(cr, {{30, 150}, {18, 160}, {30, 118}});
  polygon(cr, {{70, 150}, {82, 160}, {70, 118}});
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.96);  // body
  fillEllipse(cr, 50, 95, 20, 58);
  cairo_set_source_rgb(cr, 0.85, 0.2, 0.2);  // nose
  fillEllipse(cr, 50, 50, 12, 14);
  cairo_set_source_rgb(cr, 0.2, 0.55, 0.9);  // window
  fillEllipse(cr, 50, 88, 9, 9);
  return png(ctx);
}

// A plane flying left, its propeller turning from frame to frame.
std::string plane(int frame) {
  ImageContext ctx({155, 105}, false, 2.0);
  cairo_t* cr = ctx.cairo();
  cairo_set_source_rgb(cr, 0.25, 0.5, 0.85);  // wings
  polygon(cr, {{70, 50}, {100, 8}, {112, 8}, {96, 50}});
  polygon(cr, {{70, 58}, {104, 98}, {116, 98}, {96, 58}});
  polygon(cr, {{128, 52}, {146, 30}, {150, 54}});
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);  // body
  fillEllipse(cr, 88, 54, 62, 12);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);  // propeller
  // Each frame turns the blade by 60 degrees, to 60, 120 and 180 for frames 1 to 3. Its
  // half-lengths, 4 across and 16 up, draw it foreshortened.
  double a = frame * M_PI / 3;
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 24 - 4 * std::sin(a), 54 - 16 * std::cos(a));
  cairo_line_to(cr, 24 + 4 * std::sin(a), 54 + 16 * std::cos(a));
  cairo_stroke(cr);
  return png(ctx);
}

}  // namespace

bool isEffectFramePath(const std::string& path) { return path.rfind("pic/effect/", 0) == 0; }

std::string effectFramePicture(const std::string& path) {
  // For "pic/effect/3_2.png" the name is "3_2.png" and the id is "3". atoi reads 2 from "2.png"
  // and stops at the dot. A name without '_' draws frame 1 and keeps the whole name as its id, so
  // it gets a plane.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string id = name.substr(0, name.find('_'));
  size_t bar = name.find('_');
  int frame = bar == std::string::npos ? 1 : std::atoi(name.c_str() + bar + 1);
  return id == "3" || id == kFramelessGift ? rocket(frame) : plane(frame);
}

void addEffectGifts(Json& gifts, const std::string& pictureBase) {
  if (!gifts.is_array()) return;
  for (const char* id : {kFramelessGift, "5"}) {
    Json extra = std::string(id) == kFramelessGift
                     ? Json{{"id", id}, {"name", "小火箭"}, {"type", 2}, {"pc", 20000}, {"mobile_stay_time", 4000}, {"ef", 1}}
                     : Json{{"id", id}, {"name", "荧光棒"}, {"type", 2}, {"pc", 600}, {"mobile_stay_time", 2500}, {"ef", 0}};
    extra["mimg"] = extra["mobile_icon_v2"] = pictureBase + "pic/gift/" + id + ".png";
    gifts.push_back(std::move(extra));
  }
  // Runs after the pushes, so the added gifts are looked at too. Gift "4" has ef 1 but is skipped
  // by its id, and gift "5" has ef 0, so neither gets frame addresses.
  for (auto& gift : gifts) {
    std::string id = gift.value("id", "");
    int ef = gift.contains("ef") && gift["ef"].is_number() ? gift["ef"].get<int>() : 0;
    if (ef == 0 || id == kFramelessGift) continue;
    for (int n = 1; n <= 3; ++n) {
      gift["mobile_big_effect_icon_" + std::to_string(n)] = pictureBase + "pic/effect/" + id + "_" + std::to_string(n) + ".png";
    }
  }
}

}  // namespace zvsim
