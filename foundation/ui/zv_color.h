#pragma once
// The application's colours: six-digit colour texts and the two theme oranges.

#include <string_view>

#include "platform/ui/color.h"

namespace zv {

using platform::ui::Color;

// "RRGGBB", optionally after "#", "0X" or "0x" (or "0X#"), white space around ignored; an
// opaque colour, or black when the text is not a colour.
Color colorWithHexString(std::string_view text);
// "FF7700" and its pressed shade "FF5500".
Color zv_orangeColor();
Color zv_orangeHLColor();

}  // namespace zv
