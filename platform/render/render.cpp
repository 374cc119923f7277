#include "platform/render/render.h"

#include <cairo.h>

#include <cctype>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/ui/pattern_color.h"
#include "platform/ui/screen.h"

namespace platform::render {
namespace {

using namespace platform::ui;

void drawTree(cairo_t* cr, View& v) {
  double alpha = v.presentationAlpha();
  if (v.isHidden() || alpha < 0.01) return;
  Rect f = v.presentationFrame();
  Rect b = v.bounds();
  Size size = f.size;
  Transform t = v.presentationTransform();
  if (!t.isIdentity()) size = b.size;
  cairo_save(cr);
  if (t.isIdentity()) {
    cairo_translate(cr, f.x(), f.y());
  } else {
    cairo_translate(cr, f.midX(), f.midY());
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -size.width / 2, -size.height / 2);
  }
  bool group = alpha < 1.0;
  if (group) cairo_push_group(cr);
  Rect local(0, 0, size.width, size.height);
  if (v.clipsToBounds()) {
    addRoundedRect(cr, local, v.cornerRadius());
    cairo_clip(cr);
  }
  Color bg = v.presentationBackgroundColor();
  if (ImagePtr tile = patternImage(bg)) {
    // Tiled from the view's top-left corner at the picture's size in points.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile->surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, tile->scale(), tile->scale());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    addRoundedRect(cr, local, v.cornerRadius());
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
  } else if (bg.isVisible()) {
    setColor(cr, bg);
    addRoundedRect(cr, local, v.cornerRadius());
    cairo_fill(cr);
  }
  cairo_save(cr);
  // The view's content may be scaled when the presentation size differs from the bounds.
  if (b.width() > 0 && b.height() > 0 && (size.width != b.width() || size.height != b.height()))
    cairo_scale(cr, size.width / b.width(), size.height / b.height());
  cairo_translate(cr, -b.x(), -b.y());
  {
    GraphicsContext ctx(cr);
    v.drawRect(ctx, b);
  }
  for (auto& s : std::vector<ViewPtr>(v.subviews())) drawTree(cr, *s);
  cairo_restore(cr);
  if (v.borderWidth() > 0 && v.borderColor().isVisible()) {
    double w = v.borderWidth();
    addRoundedRect(cr, Rect(w / 2, w / 2, size.width - w, size.height - w), std::max(0.0, v.cornerRadius() - w / 2));
    setColor(cr, v.borderColor());
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace

ImagePtr renderView(View& view, double scale) {
  runUpdatePass();
  view.layoutIfNeeded();
  Rect b = view.bounds();
  ImageContext ctx(b.size, false, scale > 0 ? scale : Screen::main().scale());
  cairo_t* cr = ctx.cairo();
  // The view is drawn at the origin of the image, without its own frame offset.
  cairo_save(cr);
  Rect f = view.presentationFrame();
  cairo_translate(cr, -f.x(), -f.y());
  drawTree(cr, view);
  cairo_restore(cr);
  return ctx.image();
}

bool writePng(View& view, const std::string& path, double scale) {
  auto img = renderView(view, scale);
  return img && img->writePng(path);
}

std::string snapshot(View& view, const std::string& dir, const std::string& name, double scale) {
  if (name.empty()) return {};
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string path = dir + "/" + name + ".png";
  if (!writePng(view, path, scale)) {
    platform::logf("[render] cannot write %s", path.c_str());
    return {};
  }
  return path;
}

}  // namespace platform::render
