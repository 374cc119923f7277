// Draws the live screens' pictures from shapes: the live button ("开始直播", a red disc with a
// white dot; "停止直播", a dark disc with a red square), the chat area's fold marks ("收起",
// "展开"), the chat switch ("弹幕", "关闭弹幕" with a stroke through it), the landscape summary's
// background ("直播结束背景图") and the landscape violation warning ("直播违规警告").
// Run scripts/draw-live-pictures.
//   live_pictures <resources folder>

#include "picture_tools.h"

namespace {

using namespace pictures;

// Red disc of radius 29 about (30, 30), one point inside the 60-point picture's edge, with a white
// ring of radius 17 around a white dot of radius 10.
void startLive(cairo_t* cr) {
  colour(cr, 0xe84a4a);
  cairo_arc(cr, 30, 30, 29, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 2.5);
  cairo_arc(cr, 30, 30, 17, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, 30, 30, 10, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Shares startLive's disc and ring geometry so the two pictures swap in place; the red square runs
// from 22 to 38, centred on 30.
void stopLive(cairo_t* cr) {
  colour(cr, 0x222222, 0.85);
  cairo_arc(cr, 30, 30, 29, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 2.5);
  cairo_arc(cr, 30, 30, 17, 0, 2 * M_PI);
  cairo_stroke(cr);
  colour(cr, 0xe84a4a);
  roundedRect(cr, 22, 22, 16, 16, 3);
  cairo_fill(cr);
}

void chevron(cairo_t* cr, bool down) {
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 2.4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The two ends sit at y0 and the point at y1. Down gives ends at y 8 and the point at (12, 15),
  // a V pointing downward; up mirrors it.
  const double y0 = down ? 8 : 15, y1 = down ? 15 : 8;
  cairo_move_to(cr, 5, y0);
  cairo_line_to(cr, 12, y1);
  cairo_line_to(cr, 19, y0);
  cairo_stroke(cr);
}

void bubble(cairo_t* cr, bool crossed) {
  colour(cr, 0x000000, 0.35);
  cairo_arc(cr, 20, 20, 19.5, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  roundedRect(cr, 9, 11, 22, 15, 4);
  cairo_fill(cr);
  cairo_move_to(cr, 14, 25);
  cairo_line_to(cr, 13, 31);
  cairo_line_to(cr, 20, 25);
  cairo_close_path(cr);
  cairo_fill(cr);
  colour(cr, 0x555555);
  for (double x : {15.0, 20.0, 25.0}) {
    cairo_arc(cr, x, 18.5, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // The red stroke comes last so it lies over the dots, running corner to corner of the bubble
  // from (9, 31) to (31, 9).
  if (crossed) {
    colour(cr, 0xe84a4a);
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 9, 31);
    cairo_line_to(cr, 31, 9);
    cairo_stroke(cr);
  }
}

// Coordinates here assume the 667 by 375 size passed to write in main; changing one means changing
// the other.
void endBackground(cairo_t* cr) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 667, 375);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.20, 0.36);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.42, 0.22, 0.38);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // Soft lights.
  const double lights[][3] = {{120, 90, 70}, {520, 120, 110}, {330, 300, 90}, {610, 330, 60}};
  // Each light is {x, y, radius}: a radial gradient fades from a warm colour at 0.35 alpha at the
  // centre to fully transparent at the radius, and it is filled only inside that circle.
  for (const auto& l : lights) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(l[0], l[1], 0, l[0], l[1], l[2]);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.85, 0.7, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.85, 0.7, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, l[0], l[1], l[2], 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
}

void warning(cairo_t* cr) {
  colour(cr, 0xffffff, 0.0);
  cairo_paint(cr);
  colour(cr, 0xffd23f);
  cairo_move_to(cr, 30, 6);
  cairo_line_to(cr, 54, 52);
  cairo_line_to(cr, 6, 52);
  cairo_close_path(cr);
  cairo_fill(cr);
  colour(cr, 0x8a1010);
  roundedRect(cr, 27.5, 20, 5, 20, 2.5);
  cairo_fill(cr);
  cairo_arc(cr, 30, 46, 3, 0, 2 * M_PI);
  cairo_fill(cr);
  // Three bars: the warning text stands in for words.
  colour(cr, 0xffffff);
  // Bars start at y 12, 26 and 40, each 7 high; the third is shorter at 110 points.
  for (int i = 0; i < 3; ++i) {
    roundedRect(cr, 66, 12 + i * 14, i == 2 ? 110 : 160, 7, 3.5);
    cairo_fill(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 when the folder is missing; a picture that cannot be written is only reported by
  // write, so the exit status stays 0.
  if (!takeFolder(argc, argv)) return 2;
  write("开始直播", 60, 60, startLive);
  write("停止直播", 60, 60, stopLive);
  write("收起", 24, 24, [](cairo_t* cr) { chevron(cr, true); });
  write("展开", 24, 24, [](cairo_t* cr) { chevron(cr, false); });
  write("弹幕", 40, 40, [](cairo_t* cr) { bubble(cr, false); });
  write("关闭弹幕", 40, 40, [](cairo_t* cr) { bubble(cr, true); });
  write("直播结束背景图", 667, 375, endBackground);
  write("直播违规警告", 240, 60, warning);
  return 0;
}
