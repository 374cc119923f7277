// Draws the pictures of the chat's rich text and the emoticon table: role badges, welcome,
// level-up, medal, rank and rocket pictures, 36 emoticon faces and expressionImage_custom.plist.
// Everything is drawn here from shapes and text; run scripts/draw-richtext-pictures.
//   richtext_pictures <resources folder>

#include "picture_tools.h"

#include <fstream>
#include <string>

namespace {

using namespace pictures;

// Colour channels as fractions from 0 to 1, the form cairo's gradient stops take.
struct RGB {
  double r, g, b;
};
// Splits 0xRRGGBB into fractions: 0x1e88e5 gives 30/255 ≈ 0.118, 136/255 ≈ 0.533 and 229/255 ≈
// 0.898.
RGB hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// Sets a vertical gradient from y0 to y1 as the source for the next fill; the context keeps its
// own reference, so the pattern can be released at once. Callers build the path first and fill
// after.
void gradient(cairo_t* cr, double y0, double y1, RGB top, RGB bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Bold text centred in the box, in points.
void centredText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double size, unsigned rgb) {
  pictures::centredText(cr, text.c_str(), x + w / 2, y + h / 2, size, rgb);
}

void badge(const std::string& name, const std::string& text, RGB top, RGB bottom) {
  // The lambda captures by reference, which holds because write calls it before returning; the
  // gradient spans exactly the pill's 3 to 17, so its whole ramp shows.
  write(name, 40, 20, [&](cairo_t* cr) {
    roundedRect(cr, 1, 3, 38, 14, 4);
    gradient(cr, 3, 17, top, bottom);
    cairo_fill(cr);
    centredText(cr, text, 1, 3, 38, 14, 10, 0xffffff);
  });
}

// Builds a five-pointed star path only: ten vertices 36 degrees apart starting straight up,
// alternating between r and 0.45 r; the caller fills or strokes it.
void star(cairo_t* cr, double cx, double cy, double r) {
  for (int i = 0; i < 10; ++i) {
    double a = -M_PI / 2 + i * M_PI / 5;
    double rr = i % 2 ? r * 0.45 : r;
    if (i == 0) cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    else cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  cairo_close_path(cr);
}

void ribbon(const std::string& name, const std::string& text, RGB top, RGB bottom, int stars) {
  write(name, 38, 26, [&](cairo_t* cr) {
    roundedRect(cr, 1, 6, 36, 16, 8);
    gradient(cr, 6, 22, top, bottom);
    cairo_fill(cr);
    for (int i = 0; i < stars; ++i) {
      // Stars are spaced 7 apart around x 19. With four stars the offsets are -10.5, -3.5, 3.5 and
      // 10.5, giving x 8.5, 15.5, 22.5 and 29.5, sitting on the pill's top edge at y 6.
      star(cr, 19 + (i - (stars - 1) / 2.0) * 7, 5, 3.2);
      colour(cr, 0xffd54a);
      cairo_fill_preserve(cr);
      colour(cr, 0xb06a00);
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
    }
    centredText(cr, text, 1, 7, 36, 15, 9, 0xffffff);
  });
}

// Path only: the tip at cy - s, the head 2 s wide at cy, and a shaft 0.8 s wide down to cy + s.
void upArrow(cairo_t* cr, double cx, double cy, double s) {
  cairo_move_to(cr, cx, cy - s);
  cairo_line_to(cr, cx + s, cy);
  cairo_line_to(cr, cx + s * 0.4, cy);
  cairo_line_to(cr, cx + s * 0.4, cy + s);
  cairo_line_to(cr, cx - s * 0.4, cy + s);
  cairo_line_to(cr, cx - s * 0.4, cy);
  cairo_line_to(cr, cx - s, cy);
  cairo_close_path(cr);
}

void medal(const std::string& name, RGB light, RGB dark, const std::string& text) {
  write(name, 36, 26, [&](cairo_t* cr) {
    // two ribbon tails, then the disc
    colour(cr, 0xd83b3b);
    // The tails are drawn before the disc so the disc covers their upper ends.
    cairo_move_to(cr, 12, 14); cairo_line_to(cr, 8, 25); cairo_line_to(cr, 12, 23); cairo_line_to(cr, 15, 25);
    cairo_line_to(cr, 17, 15); cairo_close_path(cr); cairo_fill(cr);
    colour(cr, 0x2f6fd6);
    cairo_move_to(cr, 24, 14); cairo_line_to(cr, 28, 25); cairo_line_to(cr, 24, 23); cairo_line_to(cr, 21, 25);
    cairo_line_to(cr, 19, 15); cairo_close_path(cr); cairo_fill(cr);
    // The gradient's inner circle sits up and left of the disc's centre, giving a highlight
    // towards the top left.
    cairo_pattern_t* p = cairo_pattern_create_radial(15, 8, 1, 18, 11, 10);
    cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
    cairo_arc(cr, 18, 11, 9.5, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_arc(cr, 18, 11, 7, 0, 2 * M_PI);
    colour(cr, 0xffffff, 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // The box spans x 9 to 27 and y 3 to 19, so the text centres on (18, 11), the disc's centre.
    centredText(cr, text, 9, 3, 18, 16, 8, 0xffffff);
  });
}

// Save and restore keep the translate, rotate and scale from reaching later drawing. Shapes are in
// units of about ±10 about the origin, so s sets roughly half the rocket's length, and the quarter
// turn leans the nose to the top right.
void rocket(cairo_t* cr, double cx, double cy, double s) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, M_PI / 4);
  cairo_scale(cr, s / 10, s / 10);
  // flame
  colour(cr, 0xffb300);
  cairo_move_to(cr, -2.5, 5); cairo_line_to(cr, 0, 10); cairo_line_to(cr, 2.5, 5); cairo_close_path(cr); cairo_fill(cr);
  // fins
  colour(cr, 0xd32f2f);
  cairo_move_to(cr, -3, 1); cairo_line_to(cr, -6, 6); cairo_line_to(cr, -3, 5); cairo_close_path(cr); cairo_fill(cr);
  cairo_move_to(cr, 3, 1); cairo_line_to(cr, 6, 6); cairo_line_to(cr, 3, 5); cairo_close_path(cr); cairo_fill(cr);
  // body
  cairo_move_to(cr, 0, -9);
  cairo_curve_to(cr, 4, -5, 4, 0, 3, 5);
  cairo_line_to(cr, -3, 5);
  cairo_curve_to(cr, -4, 0, -4, -5, 0, -9);
  colour(cr, 0xeceff1);
  cairo_fill_preserve(cr);
  colour(cr, 0x546e7a);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  cairo_arc(cr, 0, -2, 1.6, 0, 2 * M_PI);
  colour(cr, 0x29b6f6);
  cairo_fill(cr);
  cairo_restore(cr);
}

// One emoticon face: a round face of a colour with eyes and a mouth chosen by number.
void face(cairo_t* cr, int n) {
  // Each aspect cycles on its own period: colour n % 6, eyes (n / 6) % 3, mouth n % 5, blush when
  // n % 4 is 1, a tear when n % 7 is 3. For n 7: the second colour, arched eyes, a round open
  // mouth, no blush, no tear.
  static const unsigned faces[] = {0xffd54f, 0xffb74d, 0xff8a65, 0xf48fb1, 0x81c784, 0x64b5f6};
  RGB skin = hex(faces[n % 6]);
  int eyes = (n / 6) % 3, mouth = n % 5;
  cairo_pattern_t* p = cairo_pattern_create_radial(11, 10, 2, 14, 14, 13);
  cairo_pattern_add_color_stop_rgb(p, 0, std::min(1.0, skin.r + 0.15), std::min(1.0, skin.g + 0.15), std::min(1.0, skin.b + 0.15));
  cairo_pattern_add_color_stop_rgb(p, 1, skin.r * 0.85, skin.g * 0.85, skin.b * 0.85);
  cairo_arc(cr, 14, 14, 12.5, 0, 2 * M_PI);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  colour(cr, 0x8d5a00, 0.8);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  colour(cr, 0x3e2723);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double ex : {9.5, 18.5}) {
    if (eyes == 0) {
      cairo_arc(cr, ex, 11, 1.8, 0, 2 * M_PI);
      cairo_fill(cr);
    } else if (eyes == 1) {
      cairo_arc(cr, ex, 12, 2.2, M_PI * 1.15, M_PI * 1.85);
      cairo_stroke(cr);
    } else {
      cairo_move_to(cr, ex - 2, 9.5); cairo_line_to(cr, ex + 2, 12.5);
      cairo_move_to(cr, ex + 2, 9.5); cairo_line_to(cr, ex - 2, 12.5);
      cairo_stroke(cr);
    }
  }
  switch (mouth) {
    case 0: cairo_arc(cr, 14, 16, 5, 0.15 * M_PI, 0.85 * M_PI); cairo_stroke(cr); break;
    case 1:
      // Closing the half-circle arc makes an open mouth filled red; blush and tear set their own
      // colours afterwards.
      cairo_arc(cr, 14, 17, 4.5, 0, M_PI); cairo_close_path(cr);
      colour(cr, 0xc62828); cairo_fill(cr); break;
    case 2: cairo_arc(cr, 14, 19, 1.8, 0, 2 * M_PI); cairo_stroke(cr); break;
    // Going counter-clockwise along the top of a circle centred below the mouth gives a downturned
    // curve.
    case 3: cairo_arc_negative(cr, 14, 23, 5, -0.2 * M_PI, -0.8 * M_PI); cairo_stroke(cr); break;
    default: cairo_move_to(cr, 10, 19); cairo_line_to(cr, 18, 19); cairo_stroke(cr); break;
  }
  if (n % 4 == 1) {  // blush
    colour(cr, 0xe57373, 0.55);
    cairo_arc(cr, 7, 16, 2.2, 0, 2 * M_PI); cairo_fill(cr);
    cairo_arc(cr, 21, 16, 2.2, 0, 2 * M_PI); cairo_fill(cr);
  }
  if (n % 7 == 3) {  // a tear
    colour(cr, 0x4fc3f7);
    cairo_move_to(cr, 20, 13); cairo_curve_to(cr, 22, 17, 18, 17, 20, 13); cairo_fill(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 2 without a folder and 1 if the table file failed; picture write failures are
  // only reported.
  if (!takeFolder(argc, argv)) return 2;

  badge("zv_fg", "房管", hex(0x4fc3f7), hex(0x1e88e5));
  badge("zv_cg", "超管", hex(0xef5350), hex(0xb71c1c));
  badge("zv_zb", "主播", hex(0xffb74d), hex(0xf57c00));

  ribbon("chat_welcome_1", "欢迎", hex(0x80cbc4), hex(0x26a69a), 1);
  ribbon("chat_welcome_2", "欢迎", hex(0x90caf9), hex(0x1e88e5), 2);
  ribbon("chat_welcome_3", "欢迎", hex(0xce93d8), hex(0x8e24aa), 3);
  ribbon("chat_welcome_4", "欢迎", hex(0xffcc80), hex(0xef6c00), 4);

  static const unsigned levelUp[4][2] = {{0xa5d6a7, 0x43a047}, {0x81d4fa, 0x0288d1}, {0xb39ddb, 0x5e35b1}, {0xef9a9a, 0xe53935}};
  for (int i = 0; i < 4; ++i) {
    // i is captured by reference but read only during this write call, so each picture gets its
    // own row of levelUp.
    write("chat_rankup_" + std::to_string(i + 1), 38, 26, [&](cairo_t* cr) {
      roundedRect(cr, 1, 5, 36, 17, 8);
      gradient(cr, 5, 22, hex(levelUp[i][0]), hex(levelUp[i][1]));
      cairo_fill(cr);
      upArrow(cr, 9, 13.5, 4.5);
      colour(cr, 0xffffff);
      cairo_fill(cr);
      // The arrow sits at x 9, and the text's box from 13 to 37 centres it at x 25, right of the
      // arrow.
      centredText(cr, "升级", 13, 6, 24, 15, 9, 0xffffff);
    });
  }

  medal("Image_gold_chat", hex(0xfff59d), hex(0xf9a825), "金");
  medal("Image_silver_chat", hex(0xffffff), hex(0x9e9e9e), "银");
  medal("Image_bronze_chat", hex(0xffcc80), hex(0xa1662f), "铜");

  write("Image_broadcast_rankup", 20, 20, [](cairo_t* cr) {
    cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
    gradient(cr, 1, 19, hex(0xffb74d), hex(0xe65100));
    cairo_fill(cr);
    upArrow(cr, 10, 10, 5.5);
    colour(cr, 0xffffff);
    cairo_fill(cr);
  });
  write("Image_chat_rankup", 44, 26, [](cairo_t* cr) {
    roundedRect(cr, 1, 5, 42, 17, 8);
    gradient(cr, 5, 22, hex(0xffb74d), hex(0xe65100));
    cairo_fill(cr);
    upArrow(cr, 9, 13.5, 4.5);
    colour(cr, 0xffffff);
    cairo_fill(cr);
    centredText(cr, "周榜", 14, 6, 28, 15, 9, 0xffffff);
  });
  write("Image_broadcast_rocket", 20, 20, [](cairo_t* cr) {
    cairo_arc(cr, 10, 10, 9.5, 0, 2 * M_PI);
    gradient(cr, 0, 20, hex(0x7e57c2), hex(0x311b92));
    cairo_fill(cr);
    rocket(cr, 10, 10, 7.5);
  });

  // The emoticons and their table: "[emot:ab001]" ... (12 characters each).
  const int kEmoticons = 36;
  // The table goes at the resources folder's top, beside images/, not in it.
  std::ofstream plist(folder() + "/expressionImage_custom.plist");
  plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n";
  for (int n = 1; n <= kEmoticons; ++n) {
    char code[16], name[16];
    // %03d pads to three digits, so n 1 gives key [emot:ab001] and picture emot_ab001; both fit
    // the 16-byte buffers. Faces are numbered from 0, hence n - 1.
    std::snprintf(code, sizeof code, "[emot:ab%03d]", n);
    std::snprintf(name, sizeof name, "emot_ab%03d", n);
    plist << "\t<key>" << code << "</key>\n\t<string>" << name << "</string>\n";
    write(name, 28, 28, [n](cairo_t* cr) { face(cr, n - 1); });
  }
  plist << "</dict>\n</plist>\n";
  // A stream's failure state stays set once raised, so a failure on any earlier line makes the
  // status 1.
  return plist.good() ? 0 : 1;
}
