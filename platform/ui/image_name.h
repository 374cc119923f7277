#pragma once
// The bundle name a picture was loaded by (Image::named), for what names a control by the
// picture it shows; apart from image.h, which most of the sources include.

#include <string>

namespace platform::ui {

class Image;

// Empty for a picture that came from anywhere else.
std::string bundleNameOf(const Image* image);

}  // namespace platform::ui
