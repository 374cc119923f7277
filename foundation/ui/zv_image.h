#pragma once
// Solid-colour and reshaped images, a per-state button background drawn from a colour, an
// image view that rounds its picture off the main thread, and one-line text measurement.

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text.h"

namespace zv {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::ImagePtr;
using platform::ui::ImageView;
using platform::ui::Size;

// Components 0..255 and alpha 0..1, at the main screen's scale, not opaque.
ImagePtr imgWithRed(float red, float green, float blue, Size size, float alpha);
// At scale 1.
ImagePtr imageWithColor(const Color& color, Size size);
// The image stretched to the size and clipped to a rounded rectangle, at its own scale.
ImagePtr imageWithSize(const ImagePtr& image, Size size, double roundCorners);
ImagePtr imageScaledToSize(const ImagePtr& image, Size size);
// The centred rectangle of that size, or null (no image, or a size larger than the image).
ImagePtr imageClippedToSize(const ImagePtr& image, Size size);
// Fitted inside the size with its aspect kept, centred on a clear ground, at scale 1.
ImagePtr imageThumbnailWithoutScaleToSize(const ImagePtr& image, Size size);

// A background image for the state: the colour clipped to the button's corner radius at its
// current size (made once, at the call).
void setBackgroundColor(Button& button, const Color& color, unsigned state);

// Shows the image with rounded corners, rendered on a global queue and set on the main queue;
// a null image leaves the view as it is.
void setImage(ImageView& view, const ImagePtr& image, double widthRadius);

// The size of one line of text with the font as its only attribute.
Size textSizeWithFont(const std::string& text, const platform::ui::Font& font);

}  // namespace zv
