#pragma once
// Internal: the pango context that every measurement and rich-text layout shares.

#include <pango/pango.h>

#include "platform/ui/text.h"

namespace platform::ui::detail {
PangoContext* measuringContext();
// The same, for layouts whose lines run left to right whatever letter comes first (with the
// layout's automatic direction off).
PangoContext* leftToRightContext();
// A new description (owned by the caller) for the font.
PangoFontDescription* describe(const Font& font);
// Keeps a letter and its combining marks in one face. Fallback picks a face per character, so a
// mark the letter's face lacks (Liberation Sans has no U+0301) would come from another face, in
// a run of its own, drawn beside the letter. Each letter with marks is laid out in the letter's
// own face when that holds the composed form (e + U+0301 as é), else in the first face that holds
// all of its characters. Call once the layout's text, font and attributes are set.
void keepMarksWithTheirLetters(PangoLayout* layout);
// A mark that its face draws outside its letter's box (a face that gives the pair no place) is
// moved over the letter, as the layout's own glyph positions; the advances stay. Call after the
// last change to the layout, before it is drawn.
void placeMarksOverTheirLetters(PangoLayout* layout);
}  // namespace platform::ui::detail
