// Draws the lottery's pictures: the drawing overlay's treasure bag "包包里有宝", the history
// button "历史", the on and off marks "开启" and "关闭", the contact-way icons "QQ联系方式",
// "微博联系方式", "微信联系方式" and the arrow "下拉". Drawn from shapes and text only; run
// scripts/draw-lottery-pictures.
//   lottery_pictures <resources folder>

#include "picture_tools.h"

#include <tuple>

namespace {

using namespace pictures;

// A tied sack with a gold coin in front and sparkles around it.
void treasureBag(cairo_t* cr) {
  // Sack body.
  cairo_move_to(cr, 40, 50);
  cairo_curve_to(cr, 5, 80, 2, 135, 30, 138);
  cairo_line_to(cr, 85, 138);
  cairo_curve_to(cr, 113, 135, 110, 80, 75, 50);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 50, 0, 138);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0.98, 0.60, 0.36);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0.86, 0.35, 0.24);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  colour(cr, 0xa8432a);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // Neck and knot.
  cairo_move_to(cr, 38, 32);
  cairo_curve_to(cr, 48, 42, 67, 42, 77, 32);
  cairo_line_to(cr, 72, 52);
  cairo_line_to(cr, 43, 52);
  cairo_close_path(cr);
  colour(cr, 0xf08a52);
  cairo_fill_preserve(cr);
  colour(cr, 0xa8432a);
  cairo_stroke(cr);
  roundedRect(cr, 38, 48, 39, 7, 3.5);
  colour(cr, 0xffd04a);
  cairo_fill(cr);
  // Coin.
  cairo_arc(cr, 57.25, 100, 22, 0, 2 * M_PI);
  colour(cr, 0xffd04a);
  cairo_fill_preserve(cr);
  colour(cr, 0xd99a1c);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  centredText(cr, "宝", 57.25, 100, 22, 0xb5561c);
  // Sparkles.
  for (auto [x, y, r] : {std::tuple{18.0, 22.0, 6.0}, std::tuple{98.0, 16.0, 8.0}, std::tuple{104.0, 60.0, 5.0}}) {
    cairo_move_to(cr, x, y - r);
    cairo_line_to(cr, x + r / 4, y - r / 4);
    cairo_line_to(cr, x + r, y);
    cairo_line_to(cr, x + r / 4, y + r / 4);
    cairo_line_to(cr, x, y + r);
    cairo_line_to(cr, x - r / 4, y + r / 4);
    cairo_line_to(cr, x - r, y);
    cairo_line_to(cr, x - r / 4, y - r / 4);
    cairo_close_path(cr);
    colour(cr, 0xfff2a8);
    cairo_fill(cr);
  }
}

// A clock face with a turning-back arrow, white for the navigation bar.
void historyMark(cairo_t* cr) {
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  colour(cr, 0xffffff);
  cairo_arc(cr, 12, 12, 8, -0.75 * M_PI, 1.1 * M_PI);
  cairo_stroke(cr);
  cairo_move_to(cr, 3, 4);
  cairo_line_to(cr, 5.6, 7.2);
  cairo_line_to(cr, 9, 5.2);
  cairo_stroke(cr);
  cairo_move_to(cr, 12, 7.5);
  cairo_line_to(cr, 12, 12);
  cairo_line_to(cr, 15.5, 14);
  cairo_stroke(cr);
}

void onMark(cairo_t* cr) {
  cairo_arc(cr, 9, 9, 8, 0, 2 * M_PI);
  colour(cr, 0xda5851);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  colour(cr, 0xffffff);
  cairo_move_to(cr, 5, 9.2);
  cairo_line_to(cr, 8, 12);
  cairo_line_to(cr, 13, 6.2);
  cairo_stroke(cr);
}

void offMark(cairo_t* cr) {
  cairo_set_line_width(cr, 1.5);
  colour(cr, 0xbbbbbb);
  cairo_arc(cr, 9, 9, 7.25, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 6, 6);
  cairo_line_to(cr, 12, 12);
  cairo_move_to(cr, 12, 6);
  cairo_line_to(cr, 6, 12);
  cairo_stroke(cr);
}

void wayIcon(cairo_t* cr, unsigned background, const char* text) {
  roundedRect(cr, 1, 1, 24, 24, 6);
  colour(cr, background);
  cairo_fill(cr);
  centredText(cr, text, 13, 13, 13, 0xffffff);
}

void downArrow(cairo_t* cr) {
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  colour(cr, 0x999999);
  cairo_move_to(cr, 4, 7);
  cairo_line_to(cr, 9, 12);
  cairo_line_to(cr, 14, 7);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!takeFolder(argc, argv)) return 2;
  write("包包里有宝", 114.5, 141.5, treasureBag);
  write("历史", 24, 24, historyMark);
  write("开启", 18, 18, onMark);
  write("关闭", 18, 18, offMark);
  write("QQ联系方式", 26, 26, [](cairo_t* cr) { wayIcon(cr, 0x2b94ff, "Q"); });
  write("微博联系方式", 26, 26, [](cairo_t* cr) { wayIcon(cr, 0xe6162d, "博"); });
  write("微信联系方式", 26, 26, [](cairo_t* cr) { wayIcon(cr, 0x2aae67, "微"); });
  write("下拉", 18, 18, downArrow);
  return 0;
}
