// Draws the camera and screen-broadcast live screens' pictures (the live session's own buttons
// come from live_pictures.cpp): the flash, beauty,
// camera-switch and reminder buttons, the two first-use tips "美颜提醒" and "弹幕区引导", and the
// screen-broadcast wallpapers "截屏直播底图-竖N" / "截屏直播底图-横N" for screens whose longer
// side is N points. Drawn from shapes and text only; run scripts/draw-live-pictures.
//   live_pictures <resources folder>

#include "picture_tools.h"

#include <string>

namespace {

using namespace pictures;

// Text with its left edge at x and its first line's top at y.
void text(cairo_t* cr, const char* s, double x, double y, double size, unsigned rgb, bool bold = false) {
  PangoLayout* layout = textLayout(cr, s, size, bold ? "Noto Sans CJK SC Bold" : "Noto Sans CJK SC");
  colour(cr, rgb);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// A round dark button face of 40 points.
void disc(cairo_t* cr, double alpha) {
  colour(cr, 0x000000, alpha);
  cairo_arc(cr, 20, 20, 19, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff, 0.6);
  cairo_set_line_width(cr, 1);
  cairo_arc(cr, 20, 20, 18.5, 0, 2 * M_PI);
  cairo_stroke(cr);
}

void slash(cairo_t* cr) {
  colour(cr, 0x000000, 0.6);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 11, 11);
  cairo_line_to(cr, 29, 29);
  cairo_stroke(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 11, 11);
  cairo_line_to(cr, 29, 29);
  cairo_stroke(cr);
}

void bolt(cairo_t* cr, unsigned rgb) {
  colour(cr, rgb);
  cairo_move_to(cr, 22.5, 8);
  cairo_line_to(cr, 13, 22);
  cairo_line_to(cr, 19.5, 22);
  cairo_line_to(cr, 17, 32);
  cairo_line_to(cr, 27, 17.5);
  cairo_line_to(cr, 20.5, 17.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A four-pointed sparkle with a small one beside it: the skin smoothing mark.
void sparkle(cairo_t* cr, double cx, double cy, double r, unsigned rgb) {
  colour(cr, rgb);
  cairo_move_to(cr, cx, cy - r);
  cairo_curve_to(cr, cx + r * 0.12, cy - r * 0.12, cx + r * 0.12, cy - r * 0.12, cx + r, cy);
  cairo_curve_to(cr, cx + r * 0.12, cy + r * 0.12, cx + r * 0.12, cy + r * 0.12, cx, cy + r);
  cairo_curve_to(cr, cx - r * 0.12, cy + r * 0.12, cx - r * 0.12, cy + r * 0.12, cx - r, cy);
  cairo_curve_to(cr, cx - r * 0.12, cy - r * 0.12, cx - r * 0.12, cy - r * 0.12, cx, cy - r);
  cairo_fill(cr);
}

void beauty(cairo_t* cr, double alpha, unsigned rgb, bool off) {
  disc(cr, alpha);
  sparkle(cr, 18, 22, 10, rgb);
  sparkle(cr, 28, 12, 4.5, rgb);
  if (off) slash(cr);
}

void switchCamera(cairo_t* cr) {
  disc(cr, 0.35);
  colour(cr, 0xffffff);
  roundedRect(cr, 9, 13, 22, 16, 3);
  cairo_fill(cr);
  cairo_rectangle(cr, 15, 10, 10, 4);
  cairo_fill(cr);
  colour(cr, 0x333333);
  cairo_set_line_width(cr, 1.6);
  cairo_arc(cr, 20, 21, 4.5, 0.2 * M_PI, 1.05 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, 20, 21, 4.5, 1.2 * M_PI, 2.05 * M_PI);
  cairo_stroke(cr);
  cairo_move_to(cr, 24.6, 19.6);
  cairo_line_to(cr, 25.8, 22.4);
  cairo_line_to(cr, 22.8, 21.6);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_move_to(cr, 15.4, 22.4);
  cairo_line_to(cr, 14.2, 19.6);
  cairo_line_to(cr, 17.2, 20.4);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void bell(cairo_t* cr) {
  disc(cr, 0.35);
  colour(cr, 0xffd54a);
  cairo_move_to(cr, 12, 27);
  cairo_curve_to(cr, 14, 24, 13, 20, 14, 17);
  cairo_curve_to(cr, 15, 12, 25, 12, 26, 17);
  cairo_curve_to(cr, 27, 20, 26, 24, 28, 27);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_arc(cr, 20, 29.5, 2.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, 20, 11.5, 1.8, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A white bubble outlined in red with a pointer at its top edge, at x along the top, and two
// lines of text.
void tipBubble(cairo_t* cr, double w, double h, double pointerX, const char* first, const char* second) {
  const double top = 12;
  auto pointer = [&](double half, double base, double tip) {
    cairo_move_to(cr, pointerX - half, base);
    cairo_line_to(cr, pointerX, tip);
    cairo_line_to(cr, pointerX + half, base);
  };
  colour(cr, 0xffffff);
  roundedRect(cr, 1, top, w - 2, h - top - 1, 10);
  cairo_fill(cr);
  colour(cr, 0xDA5851);
  cairo_set_line_width(cr, 2);
  roundedRect(cr, 2, top + 1, w - 4, h - top - 3, 9);
  cairo_stroke(cr);
  pointer(9, top + 1, 1);
  cairo_stroke(cr);
  colour(cr, 0xffffff);
  pointer(8, top + 2.5, 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  text(cr, first, 16, top + 10, 15, 0xDA5851, true);
  text(cr, second, 16, top + 36, 13, 0x555555);
}

// The screen-broadcast wallpaper: a deep gradient with the application's name and a hint.
void wallpaper(cairo_t* cr, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.18, 0.32);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.52, 0.22, 0.26);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  colour(cr, 0xffffff, 0.08);
  for (int i = 0; i < 5; ++i) {
    cairo_arc(cr, w * (0.15 + 0.2 * i), h * (0.2 + 0.15 * (i % 3)), 30 + 18 * i, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  centredText(cr, "岚舟直播伴侣", w / 2, h / 2 - 18, 28, 0xffffff, 0.9);
  centredText(cr, "手机画面直播中", w / 2, h / 2 + 22, 15, 0xffffff, 0.7);
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeFolder(argc, argv)) return 2;
  write("闪光灯", 40, 40, [](cairo_t* cr) { disc(cr, 0.35); bolt(cr, 0xffd54a); });
  write("关闭闪光灯", 40, 40, [](cairo_t* cr) { disc(cr, 0.35); bolt(cr, 0xffffff); slash(cr); });
  write("美颜", 40, 40, [](cairo_t* cr) { beauty(cr, 0.35, 0xff8fa3, false); });
  write("美颜pressed", 40, 40, [](cairo_t* cr) { beauty(cr, 0.6, 0xDA5851, false); });
  write("关闭美颜", 40, 40, [](cairo_t* cr) { beauty(cr, 0.35, 0xcccccc, true); });
  write("关闭美颜pressed", 40, 40, [](cairo_t* cr) { beauty(cr, 0.6, 0x999999, true); });
  write("切换摄像头", 40, 40, switchCamera);
  write("开播提醒", 40, 40, bell);
  write("美颜提醒", 270, 95,
        [](cairo_t* cr) { tipBubble(cr, 270, 95, 22, "点这里打开美颜", "开关磨皮，调节四项美颜程度"); });
  write("弹幕区引导", 296, 76,
        [](cairo_t* cr) { tipBubble(cr, 296, 76, 22, "这里是弹幕区", "点观众的弹幕可设房管、禁言或举报"); });
  struct Screen {
    int shortSide, longSide;
  };
  for (Screen s : {Screen{320, 480}, Screen{320, 568}, Screen{375, 667}, Screen{414, 736}}) {
    const double w = s.shortSide, h = s.longSide;
    write("截屏直播底图-竖" + std::to_string(s.longSide), w, h, [w, h](cairo_t* cr) { wallpaper(cr, w, h); });
    write("截屏直播底图-横" + std::to_string(s.longSide), h, w, [w, h](cairo_t* cr) { wallpaper(cr, h, w); });
  }
  return 0;
}
