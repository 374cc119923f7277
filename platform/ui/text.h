#pragma once
// Fonts and text measurement. Text is laid out with pango at 72 dpi, so one point is one unit:
// the fonts the screens name map to local faces (Arial and the system font to Liberation Sans,
// with Noto Sans CJK SC for Chinese), so sizes come from real measurement.

#include <string>

#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

struct Font {
  std::string family;  // empty: the system font
  double size = 17;
  bool bold = false;
  bool italic = false;

  static Font system(double size) { return Font{"", size, false, false}; }
  static Font boldSystem(double size) { return Font{"", size, true, false}; }
  static Font named(std::string family, double size) { return Font{std::move(family), size, false, false}; }

  // The pango family list used for this font.
  std::string pangoFamilies() const;
  // Vertical metrics in points: ascender positive, descender negative (below the baseline).
  double ascender() const;
  double descender() const;
  double lineHeight() const;
  bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct TextStyle {
  Font font = Font::system(17);
  TextAlignment alignment = TextAlignment::Left;
  LineBreak lineBreak = LineBreak::WordWrap;
  int numberOfLines = 1;  // 0: no limit
  double lineSpacing = 0;
};

// Size of `text` laid out in `style` within maxWidth (<= 0: one unbounded line per paragraph)
// and maxHeight (<= 0: unbounded); fractions kept, as the platform's measurement gives them.
Size measureText(const std::string& text, const TextStyle& style, double maxWidth = 0, double maxHeight = 0);
// One line with only the font as attribute.
Size measureLine(const std::string& text, const Font& font);

// The first measurement on the calling thread done now: pango's font map, the faces the screens
// use (Latin and Chinese, regular and bold) and their shaping loaded. The first measure of a
// process loads much, and holds the dynamic loader's lock meanwhile; the program does it on its
// main thread while no other thread loads a library, so that a screen's first text never waits for
// another thread's load. The milliseconds it took.
double prepareText();
// Whether the text engine's font set-up, started on a thread of its own as the process starts, is
// under way (so a first measurement makes no thread of the engine's).
bool fontSetUpStarted();

// Draws text into `rect` of a cairo context (colour already set), vertically centred when
// `centerVertically`, as labels draw.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect,
              bool centerVertically);

}  // namespace platform::ui
