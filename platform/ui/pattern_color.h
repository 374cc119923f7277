#pragma once
// Colours that tile a picture from the top-left corner of what they fill. The same picture
// always gives the same colour, so such colours compare equal.

#include "platform/ui/color.h"
#include "platform/ui/image.h"

namespace platform::ui {

// Clear (unset) for a missing picture.
Color patternColor(const ImagePtr& image);
// The picture a pattern colour tiles, or nullptr for a plain colour.
ImagePtr patternImage(const Color& color);

}  // namespace platform::ui
