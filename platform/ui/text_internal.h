#pragma once
// Internal: the pango context that every measurement and rich-text layout shares.

#include <pango/pango.h>

#include "platform/ui/text.h"

namespace platform::ui::detail {
PangoContext* measuringContext();
// A new description (owned by the caller) for the font.
PangoFontDescription* describe(const Font& font);
}  // namespace platform::ui::detail
