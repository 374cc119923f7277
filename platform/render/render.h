#pragma once
// Draws a view tree (any view, usually a window) into a bitmap with cairo and pango, as the
// screen would show it now: presentation values of running animations, alpha, corner radius,
// borders, clipping, and each view's own drawing.

#include <string>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::render {

// scale <= 0: the main screen's scale. Layout and display passes that are due run first.
ui::ImagePtr renderView(ui::View& view, double scale = 0);
// The same into `surface` (ARGB32, the view's bounds at the scale in pixels), replacing what it
// held: what shows frame after frame keeps one surface instead of a new one per frame. False
// (nothing drawn) when the surface is not of that format and size.
bool renderViewInto(ui::View& view, cairo_surface_t* surface, double scale = 0);
// False with *error naming the file and the cause (see Image::writePng).
bool writePng(ui::View& view, const std::string& path, double scale = 0, std::string* error = nullptr);
// Writes <dir>/<name>.png (the folder is created); returns the path, or "" on failure (logged
// with its cause). The name may contain only letters, digits, '_', '-' and '.'.
std::string snapshot(ui::View& view, const std::string& dir, const std::string& name, double scale = 0);

}  // namespace platform::render
