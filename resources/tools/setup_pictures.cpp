// Draws the category picker's marks: "选择" (an orange disc with a white tick) and "未选择"
// (a grey ring). Drawn from shapes only; run scripts/draw-setup-pictures.
//   setup_pictures <resources folder>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPixelsPerPoint = 2.0;  // written as @2x
std::string gFolder;

void colour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

void write(const char* name, double w, double h, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(w * kPixelsPerPoint)),
                                                        int(std::lround(h * kPixelsPerPoint)));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPixelsPerPoint, kPixelsPerPoint);
  draw(cr);
  cairo_destroy(cr);
  std::string file = gFolder + "/images/" + name + "@2x.png";
  if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
  }
  cairo_surface_destroy(surface);
}

void chosen(cairo_t* cr) {
  colour(cr, 0xff7700);
  cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
  cairo_fill(cr);
  colour(cr, 0xffffff);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 4.5, 8.2);
  cairo_line_to(cr, 7, 10.7);
  cairo_line_to(cr, 11.6, 5.6);
  cairo_stroke(cr);
}

void notChosen(cairo_t* cr) {
  colour(cr, 0xcccccc);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  gFolder = argv[1];
  write("选择", 16, 16, chosen);
  write("未选择", 16, 16, notChosen);
  return 0;
}
