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
}  // namespace platform::ui::detail
