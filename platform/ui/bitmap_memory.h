#pragma once
// Pixel memory of drawn bitmaps (laid-out text, outline masks, rendered views), kept for the next
// once a surface is let go: a chat row's first draw would otherwise fault in fresh pages for
// every row, most of its cost.

#include <cairo.h>

namespace platform::ui {

// A cleared image surface of w x h pixels, or null; its memory comes from a few kept buffers
// where one is large enough, and goes back to them when the surface goes (on any thread).
cairo_surface_t* clearedBitmap(cairo_format_t format, int w, int h);

}  // namespace platform::ui
