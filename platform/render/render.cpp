#include "platform/render/render.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/ui/pattern_color.h"
#include "platform/ui/screen.h"
#include "platform/ui/visual_effect_view.h"

namespace platform::render {
namespace {

using namespace platform::ui;

// Blurs what is already drawn under the rectangle: the backdrop is scaled down by the radius and
// drawn back scaled up with a smooth filter, then the style's tint goes over it.
void drawBlurredBackdrop(cairo_t* cr, const Rect& local, double radius, Color tint) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  double x0 = local.x(), y0 = local.y(), x1 = local.maxX(), y1 = local.maxY();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const double dx = std::min(x0, x1), dy = std::min(y0, y1);
  const double dw = std::abs(x1 - x0), dh = std::abs(y1 - y0);
  const double factor = std::max(2.0, radius);
  const int sw = std::max(1, int(dw / factor)), sh = std::max(1, int(dh / factor));
  if (dw >= 1 && dh >= 1) {
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* sc = cairo_create(small);
    cairo_scale(sc, sw / dw, sh / dh);
    // A source surface keeps its device offset, so device coordinates address it directly.
    cairo_set_source_surface(sc, target, -dx, -dy);
    cairo_pattern_set_filter(cairo_get_source(sc), CAIRO_FILTER_GOOD);
    cairo_paint(sc);
    cairo_destroy(sc);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, small, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(small);
  }
  setColor(cr, tint);
  cairo_rectangle(cr, local.x(), local.y(), local.width(), local.height());
  cairo_fill(cr);
}

Rect unite(const Rect& a, const Rect& b) {
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Where a view's drawing and its subviews' can reach, in its own coordinates before its bounds
// origin applies (as drawTree places it): a view draws within its bounds, as a layer's backing
// store would hold it, and its subviews wherever their frames lie unless it clips them. False
// when a turned or resized subview makes the area more than a rectangle union.
bool drawingExtent(View& v, Size size, Rect& out) {
  Rect extent(0, 0, size.width, size.height);
  if (!v.clipsToBounds()) {
    const Rect b = v.bounds();
    for (const auto& s : v.subviews()) {
      if (s->isHidden() || s->presentationAlpha() < 0.01) continue;
      if (!s->presentationTransform().isIdentity()) return false;
      const Rect f = s->presentationFrame();
      const Rect sb = s->bounds();
      if (f.width() != sb.width() || f.height() != sb.height()) return false;
      Rect inner;
      if (!drawingExtent(*s, f.size, inner)) return false;
      extent = unite(extent, inner.offsetBy(f.x() - b.x(), f.y() - b.y()));
    }
  }
  out = extent;
  return true;
}

void drawTree(cairo_t* cr, View& v) {
  double alpha = v.presentationAlpha();
  if (v.isHidden() || alpha < 0.01) return;
  Rect f = v.presentationFrame();
  Rect b = v.bounds();
  Size size = f.size;
  Transform t = v.presentationTransform();
  // A view scaled to nothing (by its transform, or a scale animation shrinking its frame to no
  // size) shows nothing; cairo would also be left in an error state that leaks.
  if (t.a * t.d - t.b * t.c == 0) return;
  if (b.width() > 0 && b.height() > 0 && (f.width() <= 0 || f.height() <= 0)) return;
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
  if (group) {
    // The group's surface is as large as the clip: keep it to what the view can draw, not the
    // whole window (a fading balloon would otherwise clear and blend a full-window surface).
    Rect extent;
    if ((size.width == b.width() && size.height == b.height()) && drawingExtent(v, size, extent)) {
      const double w = v.borderWidth() + 1;  // and a pixel of antialiasing
      cairo_rectangle(cr, extent.x() - w, extent.y() - w, extent.width() + 2 * w, extent.height() + 2 * w);
      cairo_clip(cr);
    }
    cairo_push_group(cr);
  }
  Rect local(0, 0, size.width, size.height);
  if (v.clipsToBounds()) {
    addRoundedRect(cr, local, v.cornerRadius());
    cairo_clip(cr);
  }
  if (auto* effect = dynamic_cast<VisualEffectView*>(&v))
    drawBlurredBackdrop(cr, local, effect->blurRadius() * Screen::main().scale(), effect->tintColor());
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
  if (!(scale > 0)) scale = Screen::main().scale();
  // Drawn straight into the image's own surface: no copy of every frame's pixels.
  const int w = std::max(1, int(std::lround(b.width() * scale))), h = std::max(1, int(std::lround(b.height() * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // The view is drawn at the origin of the image, without its own frame offset.
  Rect f = view.presentationFrame();
  cairo_translate(cr, -f.x(), -f.y());
  drawTree(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return std::make_shared<Image>(surface, scale);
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
