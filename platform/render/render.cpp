#include "platform/render/render.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/ui/bitmap_memory.h"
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

// Whether the view paints every pixel of `area` (its superview's bounds coordinates) with its own
// opaque background, so that nothing drawn there before it is ever seen.
bool coversOpaquely(View& s, const Rect& area) {
  if (s.isHidden() || s.presentationAlpha() < 1.0 || !s.presentationTransform().isIdentity()) return false;
  if (s.cornerRadius() > 0 || dynamic_cast<VisualEffectView*>(&s)) return false;
  const Color bg = s.presentationBackgroundColor();
  if (!bg.isVisible() || bg.a < 1.0 || patternImage(bg)) return false;
  const Rect f = s.presentationFrame();
  return f.minX() <= area.minX() && f.minY() <= area.minY() && f.maxX() >= area.maxX() && f.maxY() >= area.maxY();
}

// Whether all a view draws (subviews included) lies inside `cover` (its superview's bounds
// coordinates).
bool drawsWithin(View& s, const Rect& cover) {
  if (!s.presentationTransform().isIdentity()) return false;
  const Rect f = s.presentationFrame(), b = s.bounds();
  if (f.width() != b.width() || f.height() != b.height()) return false;
  Rect extent;
  if (!drawingExtent(s, f.size, extent)) return false;
  extent = extent.offsetBy(f.x(), f.y());
  return extent.minX() >= cover.minX() && extent.minY() >= cover.minY() && extent.maxX() <= cover.maxX() &&
         extent.maxY() <= cover.maxY();
}

// The last subview that covers the whole of a view (its bounds at `size`) opaquely: the view's
// own background and the subviews before it that draw only under it are hidden by it, and a
// screen full of stacked full-size containers would otherwise fill every pixel once per layer.
// -1 when none does.
int lastOpaqueCover(View& v, Size size, const std::vector<ViewPtr>& subviews) {
  const Rect b = v.bounds();
  if (size.width != b.width() || size.height != b.height()) return -1;
  const Rect area(b.x(), b.y(), size.width, size.height);
  for (int i = int(subviews.size()) - 1; i >= 0; --i)
    if (coversOpaquely(*subviews[size_t(i)], area)) return i;
  return -1;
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
  const std::vector<ViewPtr> subviews(v.subviews());
  const int cover = lastOpaqueCover(v, size, subviews);
  Rect local(0, 0, size.width, size.height);
  if (v.clipsToBounds()) {
    addRoundedRect(cr, local, v.cornerRadius());
    cairo_clip(cr);
  }
  if (auto* effect = dynamic_cast<VisualEffectView*>(&v))
    drawBlurredBackdrop(cr, local, effect->blurRadius() * Screen::main().scale(), effect->tintColor());
  Color bg = v.presentationBackgroundColor();
  if (cover >= 0) {
    // Hidden under the covering subview.
  } else if (ImagePtr tile = patternImage(bg)) {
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
  for (size_t i = 0; i < subviews.size(); ++i) {
    if (int(i) < cover && drawsWithin(*subviews[i], subviews[size_t(cover)]->presentationFrame())) continue;
    drawTree(cr, *subviews[i]);
  }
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

namespace {

std::pair<int, int> pixelSizeOf(View& view, double scale) {
  const Rect b = view.bounds();
  return {std::max(1, int(std::lround(b.width() * scale))), std::max(1, int(std::lround(b.height() * scale)))};
}

// `cleared`: the surface holds nothing yet (a new one).
void drawInto(View& view, cairo_surface_t* surface, double scale, bool cleared) {
  cairo_t* cr = cairo_create(surface);
  if (!cleared) {
    // What the last frame left shows through wherever this one is not opaque; a view covered
    // whole by an opaque subview overwrites every pixel anyway, when its edges fall on whole
    // pixels (a pixel it covers in part would blend with the last frame's).
    const Size size = view.bounds().size;
    const bool whole = std::fabs(size.width * scale - cairo_image_surface_get_width(surface)) < 1e-6 &&
                       std::fabs(size.height * scale - cairo_image_surface_get_height(surface)) < 1e-6;
    const std::vector<ViewPtr> subviews(view.subviews());
    if (!whole || lastOpaqueCover(view, size, subviews) < 0 || view.presentationAlpha() < 1.0 ||
        !view.presentationTransform().isIdentity() || view.isHidden()) {
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
  }
  cairo_scale(cr, scale, scale);
  // The view is drawn at the origin of the image, without its own frame offset.
  Rect f = view.presentationFrame();
  cairo_translate(cr, -f.x(), -f.y());
  drawTree(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace

ImagePtr renderView(View& view, double scale) {
  runUpdatePass();
  view.layoutIfNeeded();
  if (!(scale > 0)) scale = Screen::main().scale();
  // Drawn straight into the image's own surface: no copy of every frame's pixels. Its memory is
  // that of a bitmap let go before where one fits, so a row drawn after another faults in no
  // fresh pages.
  const auto [w, h] = pixelSizeOf(view, scale);
  cairo_surface_t* surface = platform::ui::clearedBitmap(CAIRO_FORMAT_ARGB32, w, h);
  if (!surface) surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  drawInto(view, surface, scale, true);
  return std::make_shared<Image>(surface, scale);
}

bool renderViewInto(View& view, cairo_surface_t* surface, double scale) {
  runUpdatePass();
  view.layoutIfNeeded();
  if (!(scale > 0)) scale = Screen::main().scale();
  const auto [w, h] = pixelSizeOf(view, scale);
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(surface) != w ||
      cairo_image_surface_get_height(surface) != h)
    return false;
  drawInto(view, surface, scale, false);
  return true;
}

bool writePng(View& view, const std::string& path, double scale, std::string* error) {
  auto img = renderView(view, scale);
  if (!img) {
    if (error) *error = "cannot draw " + path;
    return false;
  }
  return img->writePng(path, error);
}

std::string snapshot(View& view, const std::string& dir, const std::string& name, double scale) {
  if (name.empty()) return {};
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string path = dir + "/" + name + ".png";
  if (std::string why; !writePng(view, path, scale, &why)) {
    platform::logf("[render] %s", why.c_str());
    return {};
  }
  return path;
}

}  // namespace platform::render
