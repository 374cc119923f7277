// What every picture-drawing tool needs: the resources folder from the command line, @2x PNG
// surfaces, colours given as 0xRRGGBB, rounded rectangles and text centred on a point. Each tool
// is one source file built by its scripts/draw-*-pictures with pangocairo.

#pragma once

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace pictures {

constexpr double kPixelsPerPoint = 2.0;  // written as @2x

// The resources folder the pictures go into (its images/ folder).
inline std::string& folder() {
  static std::string path;
  return path;
}

// Takes the resources folder from the command line; false, after saying how to call, if absent.
inline bool takeFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return false;
  }
  folder() = argv[1];
  return true;
}

inline void colour(cairo_t* cr, unsigned rgb, double alpha = 1) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A layout of the text in the font at an absolute size in points; the caller unrefs it.
inline PangoLayout* textLayout(cairo_t* cr, const char* text, double size, const char* family) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(family);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  return layout;
}

// Moves to where the layout goes for its ink (not its line box) to be centred on (cx, cy).
inline void moveToCentre(cairo_t* cr, PangoLayout* layout, double cx, double cy) {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  cairo_move_to(cr, cx - ink.width / 2.0 - ink.x, cy - ink.height / 2.0 - ink.y);
}

inline void centredText(cairo_t* cr, const char* text, double cx, double cy, double size, unsigned rgb,
                        double alpha = 1, const char* family = "Noto Sans CJK SC Bold") {
  PangoLayout* layout = textLayout(cr, text, size, family);
  colour(cr, rgb, alpha);
  moveToCentre(cr, layout, cx, cy);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Draws a picture of w x h points and writes it as images/<name>@2x.png.
inline void write(const std::string& name, double w, double h, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(w * kPixelsPerPoint)),
                                                        int(std::lround(h * kPixelsPerPoint)));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPixelsPerPoint, kPixelsPerPoint);
  draw(cr);
  cairo_destroy(cr);
  std::string file = folder() + "/images/" + name + "@2x.png";
  if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS)
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
  cairo_surface_destroy(surface);
}

}  // namespace pictures
