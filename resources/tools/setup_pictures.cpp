// Draws the set-up screens' pictures: the category picker's marks "选择" (an orange disc with a
// white tick) and "未选择" (a grey ring); the home screen's tiled ground, orientation choices,
// check marks, selected-tab ground and assistant button; the assistant hub's entry pictures
// (with their grey forms); and the three guide steps. Shapes, plus the guide captions in the
// system's CJK font; run scripts/draw-setup-pictures.
//   setup_pictures <resources folder>

#include "picture_tools.h"

namespace {

using namespace pictures;

void chosen(cairo_t* cr) {
  colour(cr, 0xff7700);
  cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 4.5, 8.2);
  cairo_line_to(cr, 7, 10.7);
  cairo_line_to(cr, 11.6, 5.6);
  cairo_stroke(cr);
}

void notChosen(cairo_t* cr) {
  colour(cr, 0xcccccc);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
  cairo_stroke(cr);
}

// The tiled ground: dark slate with a faint diagonal weave.
void ground(cairo_t* cr) {
  colour(cr, 0x2b2f3a);
  cairo_paint(cr);
  colour(cr, 0x363b48);
  cairo_set_line_width(cr, 1.0);
  for (int i = -1; i <= 1; ++i) {
    cairo_move_to(cr, i * 24.0, 0);
    cairo_line_to(cr, i * 24.0 + 24, 24);
    cairo_move_to(cr, i * 24.0 + 24, 0);
    cairo_line_to(cr, i * 24.0, 24);
  }
  cairo_stroke(cr);
}

// A phone outline, upright or on its side, in the colour.
void phone(cairo_t* cr, bool upright, unsigned rgb) {
  const double w = upright ? 22 : 38, h = upright ? 38 : 22;
  const double x = (48 - w) / 2, y = (44 - h) / 2;
  colour(cr, rgb);
  cairo_set_line_width(cr, 2.0);
  roundedRect(cr, x, y, w, h, 4);
  cairo_stroke(cr);
  if (upright) {
    cairo_arc(cr, 24, y + h - 4.5, 1.8, 0, 2 * M_PI);
  } else {
    cairo_arc(cr, x + w - 4.5, 22, 1.8, 0, 2 * M_PI);
  }
  cairo_fill(cr);
  // A play mark on the screen.
  cairo_move_to(cr, 21, 18);
  cairo_line_to(cr, 21, 26);
  cairo_line_to(cr, 28, 22);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void checkBox(cairo_t* cr, bool checked) {
  if (checked) {
    colour(cr, 0xda5851);
    roundedRect(cr, 2, 2, 16, 16, 3);
    cairo_fill(cr);
    colour(cr, 0xffffff);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 6, 10);
    cairo_line_to(cr, 9, 13);
    cairo_line_to(cr, 14.5, 7);
    cairo_stroke(cr);
  } else {
    colour(cr, 0xcccccc);
    cairo_set_line_width(cr, 1.5);
    roundedRect(cr, 2.75, 2.75, 14.5, 14.5, 3);
    cairo_stroke(cr);
  }
}

// The assistant button: a round badge with a chat bubble and a star.
void assistant(cairo_t* cr, bool pressed) {
  colour(cr, pressed ? 0xbe4741 : 0xda5851);
  cairo_arc(cr, 24, 24, 22, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  roundedRect(cr, 12, 13, 24, 16, 4);
  cairo_fill(cr);
  cairo_move_to(cr, 17, 29);
  cairo_line_to(cr, 15, 35);
  cairo_line_to(cr, 23, 29);
  cairo_fill(cr);
  colour(cr, pressed ? 0xbe4741 : 0xda5851);
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, 18 + 6 * i, 21, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// The hub's entry pictures, white on the entry's colour (grey forms in light grey).
void danmakuEntry(cairo_t* cr, unsigned rgb) {
  colour(cr, rgb);
  cairo_set_line_width(cr, 3);
  roundedRect(cr, 6, 10, 44, 30, 6);
  cairo_stroke(cr);
  cairo_move_to(cr, 16, 40);
  cairo_line_to(cr, 12, 50);
  cairo_line_to(cr, 26, 40);
  cairo_fill(cr);
  for (int i = 0; i < 3; ++i) {
    cairo_move_to(cr, 14, 18 + 7 * i);
    cairo_line_to(cr, 42 - 8 * i, 18 + 7 * i);
  }
  cairo_stroke(cr);
}

void luckyEntry(cairo_t* cr, unsigned rgb) {
  colour(cr, rgb);
  cairo_move_to(cr, 28, 4);
  for (int i = 1; i < 10; ++i) {
    const double r = i % 2 ? 10 : 24;
    const double a = -M_PI / 2 + i * M_PI / 5;
    cairo_line_to(cr, 28 + r * std::cos(a), 30 + r * std::sin(a));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

void giftEntry(cairo_t* cr, unsigned rgb) {
  colour(cr, rgb);
  cairo_rectangle(cr, 8, 22, 40, 28);
  cairo_rectangle(cr, 5, 14, 46, 9);
  cairo_fill(cr);
  colour(cr, 0x5baef5);
  cairo_rectangle(cr, 25, 14, 6, 36);
  cairo_fill(cr);
  colour(cr, rgb);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, 21, 10, 5, 0, 2 * M_PI);
  cairo_arc(cr, 35, 10, 5, 0, 2 * M_PI);
  cairo_stroke(cr);
}

// A guide step: a rounded caption bubble with an arrow towards the control it explains. The
// bubble is filled dark and holds both lines, so the dimmed screen beneath (wherever the step
// stands) never shows through the words.
void guide(cairo_t* cr, const char* caption, bool arrowUp, double arrowX) {
  const double boxY = arrowUp ? 60 : 20;
  roundedRect(cr, 10, boxY, 315, 64, 12);
  colour(cr, 0x000000, 0.85);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 2.5);
  cairo_set_dash(cr, nullptr, 0, 0);
  roundedRect(cr, 10, boxY, 315, 64, 12);
  cairo_stroke(cr);
  const double tipY = arrowUp ? 6 : 144, baseY = arrowUp ? 56 : 88;
  cairo_move_to(cr, arrowX, baseY);
  cairo_line_to(cr, arrowX, tipY);
  cairo_stroke(cr);
  const double dir = arrowUp ? 1 : -1;
  cairo_move_to(cr, arrowX - 8, tipY + 10 * dir);
  cairo_line_to(cr, arrowX, tipY);
  cairo_line_to(cr, arrowX + 8, tipY + 10 * dir);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 17);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, caption, &ext);
  cairo_move_to(cr, 167.5 - ext.width / 2 - ext.x_bearing, boxY + 24 - ext.height / 2 - ext.y_bearing);
  cairo_show_text(cr, caption);
  cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  const char* hint = "点击任意处继续";
  cairo_text_extents(cr, hint, &ext);
  cairo_move_to(cr, 167.5 - ext.width / 2 - ext.x_bearing, boxY + 47 - ext.height / 2 - ext.y_bearing);
  colour(cr, 0xffffff, 0.7);
  cairo_show_text(cr, hint);
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeFolder(argc, argv)) return 2;
  write("选择", 16, 16, chosen);
  write("未选择", 16, 16, notChosen);
  write("直播底图", 24, 24, ground);
  write("竖屏直播", 48, 44, [](cairo_t* cr) { phone(cr, true, 0x999999); });
  write("竖屏直播pressed", 48, 44, [](cairo_t* cr) { phone(cr, true, 0xda5851); });
  write("横屏直播", 48, 44, [](cairo_t* cr) { phone(cr, false, 0x999999); });
  write("横屏直播pressed", 48, 44, [](cairo_t* cr) { phone(cr, false, 0xda5851); });
  write("勾选", 20, 20, [](cairo_t* cr) { checkBox(cr, true); });
  write("未勾选", 20, 20, [](cairo_t* cr) { checkBox(cr, false); });
  write("点击", 8, 8, [](cairo_t* cr) {
    colour(cr, 0xb04741);
    cairo_paint(cr);
  });
  write("直播助手", 48, 48, [](cairo_t* cr) { assistant(cr, false); });
  write("直播助手pressed", 48, 48, [](cairo_t* cr) { assistant(cr, true); });
  write("弹幕助手", 56, 56, [](cairo_t* cr) { danmakuEntry(cr, 0xffffff); });
  write("弹幕助手置灰", 56, 56, [](cairo_t* cr) { danmakuEntry(cr, 0xeeeeee); });
  write("幸运观众", 56, 56, [](cairo_t* cr) { luckyEntry(cr, 0xffffff); });
  write("幸运观众置灰", 56, 56, [](cairo_t* cr) { luckyEntry(cr, 0xeeeeee); });
  write("我的礼物", 56, 56, [](cairo_t* cr) { giftEntry(cr, 0xffffff); });
  write("引导直播设置", 335, 150, [](cairo_t* cr) { guide(cr, "在这里选择码率、分辨率和帧率", true, 60); });
  write("引导个人中心", 335, 150, [](cairo_t* cr) { guide(cr, "点击头像进入个人中心", true, 167.5); });
  write("引导竖屏直播", 335, 150, [](cairo_t* cr) { guide(cr, "竖屏直播，用手机竖着播", false, 110); });
  return 0;
}
