#include "platform/ui/attributed_text.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/bitmap_memory.h"
#include "platform/ui/text_input.h"
#include "platform/ui/text_internal.h"

namespace platform::ui {

namespace {
const char kPlaceholder[] = "\xEF\xBF\xBC";  // U+FFFC

// What a drawn layout looked like in pixels: its scale, and the colours and outline it was
// drawn with.
struct RasterKey {
  double scale = 0;
  double source[4] = {0, 0, 0, 0};
  uint32_t outline = 0;
  double outlineWidth = 0;
  bool operator==(const RasterKey& o) const {
    return scale == o.scale && std::equal(source, source + 4, o.source) && outline == o.outline && outlineWidth == o.outlineWidth;
  }
};

// Bitmaps of drawn layouts, so a layout drawn again unchanged (a chat row in every frame) is a
// copy of pixels rather than glyphs and outlines drawn anew. Layouts are drawn on the
// main thread but may be let go on any (chat rows are parsed off it), hence the lock; the least
// recently drawn go first once the bitmaps pass the budget.
class RasterCache {
 public:
  static RasterCache& shared() {
    static RasterCache* cache = new RasterCache;  // outlives every layout, never destroyed
    return *cache;
  }
  // A reference to the bitmap (the caller lets it go), or null.
  cairo_surface_t* find(const void* owner, const RasterKey& key, double* left, double* top) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(owner);
    if (it == entries_.end() || !(it->second.key == key)) return nullptr;
    order_.splice(order_.end(), order_, it->second.place);
    *left = it->second.left;
    *top = it->second.top;
    return cairo_surface_reference(it->second.surface);
  }
  void store(const void* owner, const RasterKey& key, cairo_surface_t* surface, double left, double top) {
    std::lock_guard lock(mutex_);
    forgetLocked(owner);
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
    order_.push_back(owner);
    entries_[owner] = Entry{key, surface, left, top, bytes, std::prev(order_.end())};
    bytes_ += bytes;
    while (bytes_ > kBudgetBytes && order_.size() > 1) forgetLocked(order_.front());
  }
  void forget(const void* owner) {
    std::lock_guard lock(mutex_);
    forgetLocked(owner);
  }

 private:
  void forgetLocked(const void* owner) {
    auto it = entries_.find(owner);
    if (it == entries_.end()) return;
    bytes_ -= it->second.bytes;
    cairo_surface_destroy(it->second.surface);
    order_.erase(it->second.place);
    entries_.erase(it);
  }

  static constexpr size_t kBudgetBytes = 24u << 20;
  struct Entry {
    RasterKey key;
    cairo_surface_t* surface;
    double left, top;  // the bitmap's top-left corner, in pixels from the layout's origin
    size_t bytes;
    std::list<const void*>::iterator place;
  };
  std::unordered_map<const void*, Entry> entries_;
  std::list<const void*> order_;
  size_t bytes_ = 0;
  std::mutex mutex_;
};

// Whether the font draws its glyphs in colours of its own (emoji): those glyphs need no outline
// to stand out, and an outline would only hide their edges.
bool isColourFont(PangoFont* font) {
  hb_font_t* hb = font ? pango_font_get_hb_font(font) : nullptr;
  if (!hb) return false;
  hb_face_t* face = hb_font_get_face(hb);
  return hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
}

// The outline: the glyphs of plain fonts, as an alpha mask, painted in the outline colour at
// offsets around the text. Its cost grows with the plain glyphs' area, never with their paths
// (stroking a line of intricate glyphs once took most of a second), and colour glyphs (a row of
// emoji) cost nothing: the mask covers only the runs it outlines.
void paintOutline(cairo_t* cr, PangoLayout* layout, Point origin, Color outline, double outlineWidth) {
  struct Outlined {
    PangoFont* font;
    PangoGlyphString* glyphs;
    double x, baseline;  // points, from the layout's origin
  };
  std::vector<Outlined> runs;
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (!run || isColourFont(run->item->analysis.font)) continue;
    PangoRectangle ink, logical;
    pango_layout_iter_get_run_extents(it, &ink, &logical);
    runs.push_back({run->item->analysis.font, run->glyphs, logical.x / double(PANGO_SCALE),
                    pango_layout_iter_get_baseline(it) / double(PANGO_SCALE)});
    if (ink.width <= 0 || ink.height <= 0) continue;
    left = std::min(left, ink.x / double(PANGO_SCALE));
    top = std::min(top, ink.y / double(PANGO_SCALE));
    right = std::max(right, (ink.x + ink.width) / double(PANGO_SCALE));
    bottom = std::max(bottom, (ink.y + ink.height) / double(PANGO_SCALE));
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  if (runs.empty() || !(left < right && top < bottom)) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Moved by whole pixels: a mask moved by a fraction of one is filtered pixel by pixel, ten
  // times slower. A rim of one pixel needs only the four sides.
  const double pixels = std::max(1.0, outlineWidth / 2 * std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)));
  // The glyphs' ink in device pixels, with a pixel to spare for antialiasing, on whole pixels so
  // that the glyphs fall on the mask's pixels exactly as on the target's.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (double cx : {left, right})
    for (double cy : {top, bottom}) {
      double dx = origin.x + cx, dy = origin.y + cy;
      cairo_user_to_device(cr, &dx, &dy);
      x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
    }
  x0 = std::floor(x0) - 1, y0 = std::floor(y0) - 1, x1 = std::ceil(x1) + 1, y1 = std::ceil(y1) + 1;
  // No larger than what the target can show of it, however far the text runs.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr);
  const double reach = std::ceil(pixels);
  x0 = std::max(x0, std::floor(cx0) - reach), y0 = std::max(y0, std::floor(cy0) - reach);
  x1 = std::min(x1, std::ceil(cx1) + reach), y1 = std::min(y1, std::ceil(cy1) + reach);
  if (!(x0 < x1 && y0 < y1)) return;
  cairo_surface_t* mask = clearedBitmap(CAIRO_FORMAT_A8, int(x1 - x0), int(y1 - y0));
  if (!mask) return;
  cairo_t* mc = cairo_create(mask);
  cairo_matrix_t shifted = m;
  shifted.x0 -= x0;
  shifted.y0 -= y0;
  cairo_set_matrix(mc, &shifted);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  for (const auto& run : runs) {
    cairo_move_to(mc, origin.x + run.x, origin.y + run.baseline);
    pango_cairo_show_glyph_string(mc, run.font, run.glyphs);
  }
  cairo_destroy(mc);
  cairo_surface_flush(mask);
  cairo_save(cr);
  setColor(cr, outline);
  cairo_identity_matrix(cr);
  static const double kAround[8][2] = {{1, 0},  {-1, 0}, {0, 1},        {0, -1},
                                       {M_SQRT1_2, M_SQRT1_2}, {-M_SQRT1_2, M_SQRT1_2},
                                       {M_SQRT1_2, -M_SQRT1_2}, {-M_SQRT1_2, -M_SQRT1_2}};
  for (const auto& d : kAround) {
    if (d[0] != 0 && d[1] != 0 && pixels < 1.5) continue;
    cairo_mask_surface(cr, mask, x0 + std::round(d[0] * pixels), y0 + std::round(d[1] * pixels));
  }
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void paintLayout(cairo_t* cr, PangoLayout* layout, Point origin, Color outline, double outlineWidth) {
  if (outline.isVisible() && outlineWidth > 0) paintOutline(cr, layout, origin, outline, outlineWidth);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout);
}
}  // namespace

void AttributedText::appendText(const std::string& text, const Font& font, Color color, bool isolated) {
  if (text.empty()) return;
  Run r;
  r.text = text;
  r.font = font;
  r.color = color;
  r.isolated = isolated;
  runs_.push_back(std::move(r));
  length_ += characterCount(text);
}

size_t AttributedText::appendImage(Size size, double descent) {
  Run r;
  r.isImage = true;
  r.text = kPlaceholder;
  r.imageSize = size;
  r.imageDescent = descent;
  runs_.push_back(std::move(r));
  ++length_;
  return imageCount_++;
}

std::string AttributedText::plainText() const {
  std::string s;
  for (auto& r : runs_) s += r.text;
  return s;
}

TextLayout::TextLayout(const AttributedText& text, double maxWidth) {
  layout_ = pango_layout_new(text.leftToRight ? detail::leftToRightContext() : detail::measuringContext());
  if (text.leftToRight) pango_layout_set_auto_dir(layout_, FALSE);
  // The laid-out text: the characters, an isolated run between U+2068 and U+2069. The marks are
  // no characters of the text: its indices skip them.
  static const char kIsolate[] = "\xE2\x81\xA8", kIsolateEnd[] = "\xE2\x81\xA9";
  std::string laid;
  std::vector<unsigned> runStart;
  runStart.reserve(text.runs().size());
  for (auto& r : text.runs()) {
    const bool isolated = r.isolated && !r.isImage;
    if (isolated) laid += kIsolate;
    runStart.push_back(static_cast<unsigned>(laid.size()));
    for (size_t i = 0; i < r.text.size(); ++i)
      if ((static_cast<unsigned char>(r.text[i]) & 0xC0) != 0x80)
        characterOffsets_.push_back(static_cast<int>(laid.size() + i));
    laid += r.text;
    if (isolated) laid += kIsolateEnd;
  }
  pango_layout_set_text(layout_, laid.c_str(), static_cast<int>(laid.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  Font base = Font::system(14);
  for (size_t i = 0; i < text.runs().size(); ++i) {
    const auto& r = text.runs()[i];
    const unsigned start = runStart[i], end = start + static_cast<unsigned>(r.text.size());
    if (r.isImage) {
      PangoRectangle rect{0, static_cast<int>(-(r.imageSize.height - r.imageDescent) * PANGO_SCALE),
                          static_cast<int>(r.imageSize.width * PANGO_SCALE),
                          static_cast<int>(r.imageSize.height * PANGO_SCALE)};
      PangoAttribute* shape = pango_attr_shape_new(&rect, &rect);
      shape->start_index = start;
      shape->end_index = end;
      pango_attr_list_insert(attrs, shape);
    } else {
      PangoFontDescription* d = detail::describe(r.font);
      PangoAttribute* f = pango_attr_font_desc_new(d);
      pango_font_description_free(d);
      f->start_index = start;
      f->end_index = end;
      pango_attr_list_insert(attrs, f);
      auto c16 = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
      PangoAttribute* fg = pango_attr_foreground_new(c16(r.color.r), c16(r.color.g), c16(r.color.b));
      fg->start_index = start;
      fg->end_index = end;
      pango_attr_list_insert(attrs, fg);
      PangoAttribute* alpha = pango_attr_foreground_alpha_new(c16(r.color.isNull() ? 0 : r.color.a));
      alpha->start_index = start;
      alpha->end_index = end;
      pango_attr_list_insert(attrs, alpha);
      base = r.font;
    }
  }
  pango_layout_set_attributes(layout_, attrs);
  pango_attr_list_unref(attrs);
  PangoFontDescription* d = detail::describe(base);
  pango_layout_set_font_description(layout_, d);
  pango_font_description_free(d);
  pango_layout_set_spacing(layout_, static_cast<int>(text.lineSpacing * PANGO_SCALE));
  if (maxWidth > 0) {
    pango_layout_set_width(layout_, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout_, text.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  PangoAlignment align = text.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                         : text.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout_, align);
  detail::keepMarksWithTheirLetters(layout_);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  size_ = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
  detail::placeMarksOverTheirLetters(layout_);

  // The placeholders in one pass over the lines: each sits on its line's baseline, where the
  // line puts its character.
  std::vector<size_t> images;  // run numbers, in text order
  for (size_t i = 0; i < text.runs().size(); ++i)
    if (text.runs()[i].isImage) images.push_back(i);
  imageFrames_.reserve(images.size());
  imagePositions_.reserve(images.size());
  size_t next = 0;
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  do {
    if (next >= images.size()) break;
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    const int lineEnd = line->start_index + line->length;
    PangoRectangle lineRect;
    pango_layout_iter_get_line_extents(it, nullptr, &lineRect);
    const int baseline = pango_layout_iter_get_baseline(it);
    for (; next < images.size() && static_cast<int>(runStart[images[next]]) < lineEnd; ++next) {
      const auto& r = text.runs()[images[next]];
      int x = 0;
      pango_layout_line_index_to_x(line, static_cast<int>(runStart[images[next]]), FALSE, &x);
      imageFrames_.push_back(Rect((lineRect.x + x) / double(PANGO_SCALE),
                                  baseline / double(PANGO_SCALE) - (r.imageSize.height - r.imageDescent),
                                  r.imageSize.width, r.imageSize.height));
      auto idx = std::lower_bound(characterOffsets_.begin(), characterOffsets_.end(),
                                  static_cast<int>(runStart[images[next]]));
      imagePositions_.push_back(static_cast<size_t>(idx - characterOffsets_.begin()));
    }
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
}

TextLayout::~TextLayout() {
  RasterCache::shared().forget(this);
  g_object_unref(layout_);
}

int TextLayout::lineCount() const { return pango_layout_get_line_count(layout_); }

std::optional<Rect> TextLayout::characterFrame(size_t index) const {
  if (index >= characterOffsets_.size()) return std::nullopt;
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_, characterOffsets_[index], &pos);
  return Rect(pos.x / double(PANGO_SCALE), pos.y / double(PANGO_SCALE), pos.width / double(PANGO_SCALE),
              pos.height / double(PANGO_SCALE));
}

std::optional<size_t> TextLayout::characterIndexAt(Point p) const {
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(layout_, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE),
                                &index, &trailing))
    return std::nullopt;
  auto it = std::lower_bound(characterOffsets_.begin(), characterOffsets_.end(), index);
  return static_cast<size_t>(it - characterOffsets_.begin());
}

void TextLayout::draw(GraphicsContext& ctx, Point origin, const std::vector<ImagePtr>& images, Color outline,
                      double outlineWidth) const {
  for (size_t i = 0; i < imageFrames_.size() && i < images.size(); ++i)
    if (images[i]) ctx.drawImage(*images[i], imageFrames_[i].offsetBy(origin.x, origin.y));
  cairo_t* cr = ctx.cairo();
  if (!cr) return;
  // Drawn straight when the bitmap could not stand for it: turned or stretched, or with a
  // source other than a plain colour.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  RasterKey key;
  const bool cacheable = m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0 && m.xx <= 8 &&
                         cairo_pattern_get_rgba(cairo_get_source(cr), &key.source[0], &key.source[1], &key.source[2],
                                                &key.source[3]) == CAIRO_STATUS_SUCCESS;
  if (!cacheable) {
    cairo_save(cr);
    paintLayout(cr, layout_, origin, outline, outlineWidth);
    cairo_restore(cr);
    return;
  }
  double x = origin.x, y = origin.y;
  cairo_user_to_device(cr, &x, &y);
  // On the nearest whole pixel (within half a pixel of where glyphs would fall), so that rows
  // moving by fractions of a pixel as a list scrolls keep their bitmap.
  const double px = std::round(x), py = std::round(y);
  key.scale = m.xx;
  key.outline = outline.isVisible() ? outline.rgba32() : 0;
  key.outlineWidth = outline.isVisible() ? outlineWidth : 0;
  RasterCache& cache = RasterCache::shared();
  double left = 0, top = 0;
  cairo_surface_t* bitmap = cache.find(this, key, &left, &top);
  if (!bitmap) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout_, &ink, &logical);
    pango_extents_to_pixels(&ink, nullptr);
    pango_extents_to_pixels(&logical, nullptr);
    const double margin = key.outlineWidth / 2 + 2;
    const double x0 = std::min(ink.x, logical.x) - margin, y0 = std::min(ink.y, logical.y) - margin;
    const double x1 = std::max(ink.x + ink.width, logical.x + logical.width) + margin;
    const double y1 = std::max(ink.y + ink.height, logical.y + logical.height) + margin;
    left = std::floor(x0 * key.scale);
    top = std::floor(y0 * key.scale);
    const int w = int(std::ceil(x1 * key.scale) - left) + 1, h = int(std::ceil(y1 * key.scale) - top) + 1;
    bitmap = clearedBitmap(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
    if (!bitmap) bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
    cairo_t* bc = cairo_create(bitmap);
    cairo_translate(bc, -left, -top);
    cairo_scale(bc, key.scale, key.scale);
    cairo_set_source_rgba(bc, key.source[0], key.source[1], key.source[2], key.source[3]);
    paintLayout(bc, layout_, {0, 0}, outline, outlineWidth);
    cairo_destroy(bc);
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(bitmap);
      cairo_save(cr);
      paintLayout(cr, layout_, origin, outline, outlineWidth);
      cairo_restore(cr);
      return;
    }
    cache.store(this, key, cairo_surface_reference(bitmap), left, top);
  }
  // Whole pixels: the copy is exact, no resampling.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, bitmap, px + left, py + top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(bitmap);
}

}  // namespace platform::ui
