#include "platform/ui/attributed_text.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/ui/text_input.h"
#include "platform/ui/text_internal.h"

namespace platform::ui {

namespace {
const char kPlaceholder[] = "\xEF\xBF\xBC";  // U+FFFC
}

void AttributedText::appendText(const std::string& text, const Font& font, Color color) {
  if (text.empty()) return;
  Run r;
  r.text = text;
  r.font = font;
  r.color = color;
  runs_.push_back(std::move(r));
}

size_t AttributedText::appendImage(Size size, double descent) {
  Run r;
  r.isImage = true;
  r.text = kPlaceholder;
  r.imageSize = size;
  r.imageDescent = descent;
  runs_.push_back(std::move(r));
  return imageCount() - 1;
}

size_t AttributedText::imageCount() const {
  return static_cast<size_t>(std::count_if(runs_.begin(), runs_.end(), [](const Run& r) { return r.isImage; }));
}

std::string AttributedText::plainText() const {
  std::string s;
  for (auto& r : runs_) s += r.text;
  return s;
}

size_t AttributedText::length() const { return characterCount(plainText()); }

TextLayout::TextLayout(const AttributedText& text, double maxWidth) {
  layout_ = pango_layout_new(detail::measuringContext());
  std::string plain = text.plainText();
  pango_layout_set_text(layout_, plain.c_str(), static_cast<int>(plain.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  unsigned start = 0;
  Font base = Font::system(14);
  for (auto& r : text.runs()) {
    unsigned end = start + static_cast<unsigned>(r.text.size());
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
    start = end;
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
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  size_ = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};

  for (size_t i = 0; i < plain.size(); ++i)
    if ((static_cast<unsigned char>(plain[i]) & 0xC0) != 0x80) characterOffsets_.push_back(static_cast<int>(i));
  start = 0;
  for (auto& r : text.runs()) {
    if (r.isImage) {
      PangoRectangle pos;
      pango_layout_index_to_pos(layout_, static_cast<int>(start), &pos);
      // The placeholder sits on its line's baseline.
      PangoLayoutIter* it = pango_layout_get_iter(layout_);
      int baseline = 0;
      do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        if (static_cast<int>(start) >= line->start_index && static_cast<int>(start) < line->start_index + line->length) {
          baseline = pango_layout_iter_get_baseline(it);
          break;
        }
      } while (pango_layout_iter_next_line(it));
      pango_layout_iter_free(it);
      double x = pos.x / double(PANGO_SCALE);
      double y = baseline / double(PANGO_SCALE) - (r.imageSize.height - r.imageDescent);
      imageFrames_.push_back(Rect(x, y, r.imageSize.width, r.imageSize.height));
      auto idx = std::lower_bound(characterOffsets_.begin(), characterOffsets_.end(), static_cast<int>(start));
      imagePositions_.push_back(static_cast<size_t>(idx - characterOffsets_.begin()));
    }
    start += static_cast<unsigned>(r.text.size());
  }
}

TextLayout::~TextLayout() { g_object_unref(layout_); }

int TextLayout::lineCount() const { return pango_layout_get_line_count(layout_); }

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
  cairo_save(cr);
  cairo_move_to(cr, origin.x, origin.y);
  if (outline.isVisible()) {
    pango_cairo_layout_path(cr, layout_);
    setColor(cr, outline);
    cairo_set_line_width(cr, outlineWidth);
    cairo_stroke(cr);
    cairo_move_to(cr, origin.x, origin.y);
  }
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

}  // namespace platform::ui
