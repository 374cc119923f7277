#include "platform/ui/text.h"

#include <pango/pangocairo.h>

#include "platform/base/thread_start.h"
#include "platform/ui/text_internal.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// The text layout library matches a font it has not matched before on two threads it starts
// there and then ("[pango] FcFontSetMatch", "[pango] FcFontSetSort"), and the thread laying out
// the text waits for the match. A thread start takes the loader's lock,
// so on the main thread such a start would wait for any library another thread is loading (a
// media library takes hundreds of milliseconds, seconds on a busy machine). The matching is a
// millisecond or two on this program's few fonts: it runs on the thread that asks for it. This
// definition comes before the threads library's for every caller in the process; every other
// start goes on to it.
extern "C" GThread* g_thread_new(const gchar* name, GThreadFunc func, gpointer data) {
  // (Its font set-up thread, "[pango] FcInit", is started once, under a lock that thread takes:
  // it goes on to the threads library, at the process's start; see gFontsSetUpStarted.)
  static constexpr char kTextMatching[] = "[pango] FcFontSet";
  if (name && std::strncmp(name, kTextMatching, sizeof kTextMatching - 1) == 0) {
    func(data);
    // The library lets go of the thread it asked for at once (it never joins it).
    return g_thread_ref(g_thread_self());
  }
  using Start = GThread* (*)(const gchar*, GThreadFunc, gpointer);
  static const auto next = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "g_thread_new"));
  return next(name, func, data);
}

namespace platform::ui {
namespace {

std::string mapFamily(const std::string& family) {
  if (family.empty() || family == "Arial" || family == "Helvetica" || family == "HelveticaNeue" ||
      family == "PingFangSC-Regular")
    return "Liberation Sans";
  if (family == "ArialMT" || family == "Arial-BoldMT" || family == "Helvetica-Bold") return "Liberation Sans";
  return family;
}

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

}  // namespace

namespace detail {
namespace {
// The process's first font map starts a thread of the text engine's own (its font set-up). Made
// here as the process starts, on a started thread: made by a first measurement on the main thread,
// that thread start would wait for any library a worker is loading then.
std::atomic<bool> gFontsSetUp{false};
[[maybe_unused]] const bool gFontsSetUpStarted = (startDetachedThread([] {
                                                     g_object_unref(pango_cairo_font_map_new());
                                                     gFontsSetUp = true;
                                                   }),
                                                   true);
}  // namespace

// One measuring context per thread: pango's cairo font map is per thread.
namespace {
PangoContext* makeContext(PangoDirection direction) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* c = pango_font_map_create_context(map);
  pango_cairo_context_set_resolution(c, 72.0);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(c, opts);
  cairo_font_options_destroy(opts);
  pango_context_set_language(c, pango_language_from_string("zh-cn"));
  pango_context_set_base_dir(c, direction);
  return c;
}
}  // namespace

PangoContext* measuringContext() {
  thread_local PangoContext* ctx = makeContext(PANGO_DIRECTION_WEAK_LTR);
  return ctx;
}

PangoContext* leftToRightContext() {
  thread_local PangoContext* ctx = makeContext(PANGO_DIRECTION_LTR);
  return ctx;
}

namespace {

bool hasMark(const char* text) {
  for (const char* p = text; *p; p = g_utf8_next_char(p))
    if (static_cast<unsigned char>(*p) >= 0x80 && g_unichar_ismark(g_utf8_get_char(p))) return true;
  return false;
}

bool holdsAll(PangoFont* font, const char* text, const char* end) {
  for (const char* p = text; p < end; p = g_utf8_next_char(p))
    if (!pango_font_has_char(font, g_utf8_get_char(p))) return false;
  return true;
}

// The faces of a font set in fallback order, looked at for one letter and its marks.
struct FaceChoice {
  const char *from, *to;                // the letter and its marks as typed
  const char *composed, *composedEnd;   // their composed form
  PangoFont* letters = nullptr;         // the first face that holds the letter
  PangoFont* typed = nullptr;           // the first that holds every character as typed
  PangoFont* composedFace = nullptr;    // the first that holds the composed form
  PangoFont* chosen() const {
    if (letters && holdsAll(letters, composed, composedEnd)) return letters;
    return typed ? typed : composedFace;
  }
};

gboolean lookAtFace(PangoFontset*, PangoFont* font, gpointer data) {
  auto& c = *static_cast<FaceChoice*>(data);
  if (!c.letters && pango_font_has_char(font, g_utf8_get_char(c.from))) c.letters = font;
  if (!c.typed && holdsAll(font, c.from, c.to)) c.typed = font;
  if (!c.composedFace && holdsAll(font, c.composed, c.composedEnd)) c.composedFace = font;
  return c.letters && c.typed && c.composedFace;
}

}  // namespace

void keepMarksWithTheirLetters(PangoLayout* layout) {
  const char* text = pango_layout_get_text(layout);
  if (!text || !hasMark(text)) return;
  const int bytes = static_cast<int>(std::strlen(text));
  const int n = static_cast<int>(g_utf8_strlen(text, bytes));
  PangoContext* context = pango_layout_get_context(layout);
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(n) + 1);
  pango_get_log_attrs(text, bytes, -1, pango_context_get_language(context), attrs.data(), n + 1);
  PangoAttrList* given = pango_layout_get_attributes(layout);
  PangoAttrList* list = given ? pango_attr_list_copy(given) : pango_attr_list_new();
  PangoAttrIterator* at = given ? pango_attr_list_get_iterator(given) : nullptr;
  const PangoFontDescription* base = pango_layout_get_font_description(layout);
  if (!base) base = pango_context_get_font_description(context);
  const char* p = text;
  for (int i = 0; i < n;) {
    // One drawn character: from one cursor position to the next.
    const char* from = p;
    bool marked = false;
    for (p = g_utf8_next_char(p), ++i; i < n && !attrs[static_cast<size_t>(i)].is_cursor_position;
         p = g_utf8_next_char(p), ++i)
      marked = marked || g_unichar_ismark(g_utf8_get_char(p));
    if (!marked) continue;
    const int start = static_cast<int>(from - text), end = static_cast<int>(p - text);
    PangoFontDescription* d = pango_font_description_copy(base);
    PangoLanguage* language = nullptr;
    if (at) {
      int s = 0, e = 0;
      for (pango_attr_iterator_range(at, &s, &e); e <= start && pango_attr_iterator_next(at);)
        pango_attr_iterator_range(at, &s, &e);
      pango_attr_iterator_get_font(at, d, &language, nullptr);
    }
    if (!language) language = pango_context_get_language(context);
    gchar* composed = g_utf8_normalize(from, end - start, G_NORMALIZE_DEFAULT_COMPOSE);
    PangoFontset* set = pango_font_map_load_fontset(pango_context_get_font_map(context), context, d, language);
    if (composed && set) {
      FaceChoice choice{from, p, composed, composed + std::strlen(composed)};
      pango_fontset_foreach(set, lookAtFace, &choice);
      if (PangoFont* face = choice.chosen()) {
        PangoFontDescription* described = pango_font_describe(face);
        // The face by its family, with fallback off over the character so nothing of it goes
        // elsewhere; size, weight and style stay as the text sets them.
        for (PangoAttribute* a : {pango_attr_family_new(pango_font_description_get_family(described)),
                                  pango_attr_fallback_new(FALSE)}) {
          a->start_index = static_cast<guint>(start);
          a->end_index = static_cast<guint>(end);
          pango_attr_list_insert(list, a);
        }
        pango_font_description_free(described);
      }
    }
    if (set) g_object_unref(set);
    g_free(composed);
    pango_font_description_free(d);
  }
  if (at) pango_attr_iterator_destroy(at);
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
}

void placeMarksOverTheirLetters(PangoLayout* layout) {
  const char* text = pango_layout_get_text(layout);
  if (!text || !hasMark(text)) return;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  std::vector<int> pen;
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run(it);
    if (!run) continue;
    PangoGlyphString* glyphs = run->glyphs;
    const char* itemText = text + run->item->offset;
    auto isMark = [&](int glyph) { return g_unichar_ismark(g_utf8_get_char(itemText + glyphs->log_clusters[glyph])); };
    pen.assign(static_cast<size_t>(glyphs->num_glyphs), 0);
    for (int i = 0, x = 0; i < glyphs->num_glyphs; x += glyphs->glyphs[i].geometry.width, ++i)
      pen[static_cast<size_t>(i)] = x;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      PangoGlyphInfo& mark = glyphs->glyphs[i];
      if (mark.geometry.width != 0 || !isMark(i)) continue;
      // Its letter: the glyph of the nearest character before it that is no mark.
      int letter = -1;
      for (int j = 0; j < glyphs->num_glyphs; ++j)
        if (glyphs->log_clusters[j] < glyphs->log_clusters[i] && glyphs->glyphs[j].geometry.width > 0 && !isMark(j) &&
            (letter < 0 || glyphs->log_clusters[j] > glyphs->log_clusters[letter]))
          letter = j;
      if (letter < 0) continue;
      const PangoGlyphInfo& base = glyphs->glyphs[letter];
      PangoRectangle markInk{}, letterInk{};
      pango_font_get_glyph_extents(run->item->analysis.font, mark.glyph, &markInk, nullptr);
      pango_font_get_glyph_extents(run->item->analysis.font, base.glyph, &letterInk, nullptr);
      if (markInk.width <= 0) continue;
      const int left = pen[static_cast<size_t>(letter)] + base.geometry.x_offset;
      const int middle = pen[static_cast<size_t>(i)] + mark.geometry.x_offset + markInk.x + markInk.width / 2;
      if (middle >= left && middle <= left + base.geometry.width) continue;  // the face placed it
      mark.geometry.x_offset += left + letterInk.x + letterInk.width / 2 - middle;
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
}

PangoFontDescription* describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.pangoFamilies().c_str());
  pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}
}  // namespace detail

namespace {
using detail::describe;
using detail::measuringContext;

void configure(PangoLayout* layout, const std::string& text, const TextStyle& style, double maxWidth,
               double maxHeight) {
  PangoFontDescription* d = describe(style.font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_spacing(layout, static_cast<int>(style.lineSpacing * PANGO_SCALE));
  bool wraps = style.numberOfLines != 1 && maxWidth > 0;
  if (maxWidth > 0) pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
  else pango_layout_set_width(layout, -1);
  pango_layout_set_wrap(layout, style.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
  switch (style.lineBreak) {
    case LineBreak::TruncateHead: ell = PANGO_ELLIPSIZE_START; break;
    case LineBreak::TruncateMiddle: ell = PANGO_ELLIPSIZE_MIDDLE; break;
    case LineBreak::TruncateTail: ell = PANGO_ELLIPSIZE_END; break;
    default: break;
  }
  if (maxWidth > 0 && ell != PANGO_ELLIPSIZE_NONE) pango_layout_set_ellipsize(layout, ell);
  if (!wraps && maxWidth > 0 && ell == PANGO_ELLIPSIZE_NONE && style.numberOfLines == 1) {
    // One line that does not fit is cut off, never wrapped.
    pango_layout_set_width(layout, -1);
  }
  if (wraps) {
    int lines = style.numberOfLines;
    if (lines > 0) {
      pango_layout_set_height(layout, -lines);
      if (ell == PANGO_ELLIPSIZE_NONE) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else if (maxHeight > 0) {
      pango_layout_set_height(layout, static_cast<int>(maxHeight * PANGO_SCALE));
    }
  }
  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (style.alignment == TextAlignment::Center) align = PANGO_ALIGN_CENTER;
  if (style.alignment == TextAlignment::Right) align = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, align);
  pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
  detail::keepMarksWithTheirLetters(layout);
}

}  // namespace

std::string Font::pangoFamilies() const { return mapFamily(family) + ",Noto Sans CJK SC"; }

namespace {
PangoFontMetrics* metricsFor(const Font& f) {
  PangoFontDescription* d = describe(f);
  PangoFontMetrics* m = pango_context_get_metrics(measuringContext(), d, pango_language_from_string("en"));
  pango_font_description_free(d);
  return m;
}
}  // namespace

double Font::ascender() const {
  PangoFontMetrics* m = metricsFor(*this);
  double v = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
  pango_font_metrics_unref(m);
  return v;
}
double Font::descender() const {
  PangoFontMetrics* m = metricsFor(*this);
  double v = -pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
  pango_font_metrics_unref(m);
  return v;
}
double Font::lineHeight() const { return ascender() - descender(); }

Size measureText(const std::string& text, const TextStyle& style, double maxWidth, double maxHeight) {
  if (text.empty()) return {0, 0};
  LayoutPtr layout(pango_layout_new(measuringContext()));
  configure(layout.get(), text, style, maxWidth, maxHeight);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  double w = logical.width / double(PANGO_SCALE);
  double h = logical.height / double(PANGO_SCALE);
  if (maxWidth > 0 && w > maxWidth) w = maxWidth;
  if (maxHeight > 0 && h > maxHeight) h = maxHeight;
  return {w, h};
}

bool fontSetUpStarted() { return detail::gFontsSetUp.load(); }

double prepareText() {
  const auto from = std::chrono::steady_clock::now();
  for (const Font& font : {Font::system(15), Font::boldSystem(15)}) {
    measureLine("岚舟直播 Live 0123", font);
    font.lineHeight();
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

Size measureLine(const std::string& text, const Font& font) {
  TextStyle s;
  s.font = font;
  s.numberOfLines = 1;
  s.lineBreak = LineBreak::Clip;
  return measureText(text, s);
}

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, const Rect& rect,
              bool centerVertically) {
  if (text.empty() || rect.isEmpty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Laid out exactly as measured: with the target's own font options (hinted metrics on an
  // image surface) advances round differently, and text measured to fit its frame would not.
  PangoContext* context = pango_layout_get_context(layout);
  pango_cairo_context_set_resolution(context, 72.0);
  pango_cairo_context_set_font_options(context, pango_cairo_context_get_font_options(measuringContext()));
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  pango_layout_context_changed(layout);
  configure(layout, text, style, rect.width(), rect.height());
  // One line never wraps: what does not fit is cut at the frame's edge (or ellipsised, as the
  // style says), and the alignment places the line within the frame.
  double x = rect.x();
  if (style.numberOfLines == 1 && pango_layout_get_width(layout) < 0) {
    PangoRectangle line;
    pango_layout_get_extents(layout, nullptr, &line);
    const double w = line.width / double(PANGO_SCALE);
    if (style.alignment == TextAlignment::Center) x += (rect.width() - w) / 2;
    else if (style.alignment == TextAlignment::Right) x += rect.width() - w;
  } else if (style.numberOfLines == 1) {
    pango_layout_set_width(layout, static_cast<int>(rect.width() * PANGO_SCALE));
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double h = logical.height / double(PANGO_SCALE);
  double y = rect.y();
  // A line box taller than the frame (a Chinese font's line in a frame of the font's size) is
  // centred too, so the glyphs keep the middle of the frame and are not cut at the bottom.
  if (centerVertically && (h < rect.height() || style.numberOfLines == 1)) y += (rect.height() - h) / 2;
  cairo_save(cr);
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_clip(cr);
  cairo_move_to(cr, x, y);
  detail::placeMarksOverTheirLetters(layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace platform::ui

// fontconfig keeps its parsed configuration and font patterns for the life of the process and
// never frees them; the web engine keeps a few allocations of its own until the process ends
// as well. The leak checker is told so, for those libraries' own allocations only.
extern "C" __attribute__((weak, visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libWPEWebKit-1.1.so\n";
}
