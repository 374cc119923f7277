// Draws the gift views' pictures: the combo banner grounds "bg_gift_short", "bg_low_gift",
// "bg_plane_gift", "bg_rocket_gift", the count's times sign "live_combo_x" and digits
// "live_combo_0" to "live_combo_9", the membership gift icons "low_jiahu", "mid_jiahu",
// "high_jiahu", the contribution places "levelicon_f", "levelicon_s", "levelicon_t" and the rank
// arrows "Image_rank_up", "Image_rank_fair", "Image_rank_down". Shapes and text only; run
// scripts/draw-gift-pictures.
//   gift_pictures <resources folder>

#include "picture_tools.h"

#include <string>

namespace {

using namespace pictures;

// Text centred on (cx, cy), filled, with an optional dark outline for legibility on video.
void text(cairo_t* cr, const char* s, double cx, double cy, double size, unsigned rgb, double outline = 0,
          const char* family = "Liberation Sans Bold Italic") {
  PangoLayout* layout = textLayout(cr, s, size, family);
  moveToCentre(cr, layout, cx, cy);
  pango_cairo_layout_path(cr, layout);
  if (outline > 0) {
    colour(cr, 0x5a2d00);
    cairo_set_line_width(cr, outline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  colour(cr, rgb);
  cairo_fill(cr);
  g_object_unref(layout);
}

// A banner ground: a pill fading from the colour on the left to clear on the right.
void banner(const std::string& name, double w, unsigned left, unsigned right, double alpha) {
  write(name, w, 40, [=](cairo_t* cr) {
    roundedRect(cr, 0, 4, w, 32, 16);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, ((left >> 16) & 255) / 255.0, ((left >> 8) & 255) / 255.0, (left & 255) / 255.0, alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, ((right >> 16) & 255) / 255.0, ((right >> 8) & 255) / 255.0, (right & 255) / 255.0, 0.05);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  });
}

void medal(const std::string& name, unsigned rgb, const char* digit) {
  write(name, 28, 28, [=](cairo_t* cr) {
    colour(cr, 0xd23c3c);  // ribbon
    cairo_move_to(cr, 8, 0);
    cairo_line_to(cr, 14, 10);
    cairo_line_to(cr, 20, 0);
    cairo_fill(cr);
    cairo_arc(cr, 14, 16, 11, 0, 2 * M_PI);
    colour(cr, rgb);
    cairo_fill_preserve(cr);
    colour(cr, 0xffffff, 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    text(cr, digit, 14, 16.5, 13, 0xffffff, 0, "Liberation Sans Bold");
  });
}

void arrow(const std::string& name, unsigned rgb, int direction) {
  write(name, 14, 14, [=](cairo_t* cr) {
    colour(cr, rgb);
    if (direction == 0) {
      cairo_rectangle(cr, 2, 5.5, 10, 3);
    } else {
      double tip = direction > 0 ? 2 : 12, base = direction > 0 ? 8 : 6;
      cairo_move_to(cr, 7, tip);
      cairo_line_to(cr, 12, base);
      cairo_line_to(cr, 2, base);
      cairo_close_path(cr);
      cairo_rectangle(cr, 5.5, direction > 0 ? 8 : 2, 3, 4);
    }
    cairo_fill(cr);
  });
}

void shield(const std::string& name, unsigned rgb, const char* mark) {
  write(name, 48, 48, [=](cairo_t* cr) {
    cairo_move_to(cr, 24, 4);
    cairo_line_to(cr, 42, 11);
    cairo_curve_to(cr, 42, 30, 34, 40, 24, 45);
    cairo_curve_to(cr, 14, 40, 6, 30, 6, 11);
    cairo_close_path(cr);
    colour(cr, rgb);
    cairo_fill_preserve(cr);
    colour(cr, 0xffffff);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    text(cr, mark, 24, 23, 16, 0xffffff, 0, "Noto Sans CJK SC Bold");
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeFolder(argc, argv)) return 2;
  banner("bg_gift_short", 202, 0x000000, 0x000000, 0.55);
  banner("bg_low_gift", 240, 0x000000, 0x000000, 0.55);
  banner("bg_plane_gift", 240, 0x3d5afe, 0x7c4dff, 0.85);
  banner("bg_rocket_gift", 240, 0xff6d00, 0xff1744, 0.9);
  write("live_combo_x", 19.5, 18, [](cairo_t* cr) { text(cr, "×", 9.75, 9.5, 20, 0xffd54f, 2.5, "Liberation Sans Bold"); });
  for (int d = 0; d <= 9; ++d) {
    std::string digit = std::to_string(d);
    write("live_combo_" + digit, 21, 27, [&](cairo_t* cr) { text(cr, digit.c_str(), 10.5, 13.5, 26, 0xffd54f, 3); });
  }
  shield("low_jiahu", 0x43a047, "初");
  shield("mid_jiahu", 0x1e88e5, "中");
  shield("high_jiahu", 0x8e24aa, "高");
  medal("levelicon_f", 0xf9a825, "1");
  medal("levelicon_s", 0x9e9e9e, "2");
  medal("levelicon_t", 0xa1662f, "3");
  arrow("Image_rank_up", 0xe53935, 1);
  arrow("Image_rank_fair", 0xbdbdbd, 0);
  arrow("Image_rank_down", 0x43a047, -1);
  return 0;
}
