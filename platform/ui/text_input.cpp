#include "platform/ui/text_input.h"

#include <cairo.h>

#include <algorithm>

#include "platform/store/notification_center.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_internal.h"

namespace platform::ui {

namespace {

constexpr double kCaretWidth = 2;

// The box of the typing point before byte `index` of `text`, laid out `width` wide (<= 0: one
// line).
Rect typingPointIn(const std::string& text, size_t index, const TextStyle& style, double width) {
  PangoLayout* layout = pango_layout_new(detail::measuringContext());
  PangoFontDescription* d = detail::describe(style.font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_spacing(layout, static_cast<int>(style.lineSpacing * PANGO_SCALE));
  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, style.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle pos{};
  pango_layout_index_to_pos(layout, static_cast<int>(std::min(index, text.size())), &pos);
  g_object_unref(layout);
  const double scale = PANGO_SCALE;
  return Rect(pos.x / scale, pos.y / scale, kCaretWidth, pos.height / scale);
}

// Byte offsets of the character boundaries of a UTF-8 text (count + 1 entries).
std::vector<size_t> boundaries(const std::string& s) {
  std::vector<size_t> b;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) b.push_back(i);
  b.push_back(s.size());
  return b;
}
}  // namespace

size_t characterCount(const std::string& utf8) { return boundaries(utf8).size() - 1; }

std::string replaceCharacters(const std::string& utf8, TextRange range, const std::string& replacement) {
  auto b = boundaries(utf8);
  size_t n = b.size() - 1;
  size_t from = std::min(range.location, n), to = std::min(range.location + range.length, n);
  return utf8.substr(0, b[from]) + replacement + utf8.substr(b[to]);
}

std::string substringCharacters(const std::string& utf8, TextRange range) {
  auto b = boundaries(utf8);
  size_t n = b.size() - 1;
  size_t from = std::min(range.location, n), to = std::min(range.location + range.length, n);
  return utf8.substr(b[from], b[to] - b[from]);
}

// Moves an editor's caret to `position` (kept within the text); false when it stays put.
bool placeCaret(size_t& caret, size_t position, const std::string& text) {
  position = std::min(position, characterCount(text));
  if (position == caret) return false;
  caret = position;
  return true;
}

// ---- caret ----

void Caret::start(View& owner) {
  on_ = shown_ = true;
  View* view = &owner;  // the timer ends with the view
  timer_.invalidate();
  timer_ = dispatch::RunLoop::main().scheduleOwnedTimer(dispatch::secondsToNanos(kBlinkSeconds), true,
                                                         owner.weak_from_this(), [this, view] {
                                                           shown_ = !shown_;
                                                           view->setNeedsDisplay();
                                                         });
  owner.setNeedsDisplay();
}

void Caret::stop(View& owner) {
  timer_.invalidate();
  on_ = shown_ = false;
  owner.setNeedsDisplay();
}

void Caret::restart(View& owner) {
  if (on_) start(owner);
}

// ---- field ----

TextField::TextField(Rect frame) : Control(frame) {
  style_.font = Font::system(17);
  style_.lineBreak = LineBreak::Clip;
  setContentVerticalAlignment(VerticalAlignment::Center);
}

void TextField::setText(const std::string& t) {
  text_ = t;
  caretPosition_ = characterCount(text_);
  caret_.restart(*this);
  setNeedsDisplay();
}

void TextField::setCaretPosition(size_t position) {
  if (!placeCaret(caretPosition_, position, text_)) return;
  caret_.restart(*this);
  setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const {
  if (!isEnabled()) return false;
  auto d = delegate();
  return !d || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::canResignFirstResponder() const {
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
  if (clearsOnBeginEditing) text_.clear();
  caretPosition_ = characterCount(text_);
  caret_.start(*this);
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActions(EditingDidBegin);
}

void TextField::didResignFirstResponder() {
  caret_.stop(*this);
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActions(EditingDidEnd);
}

void TextField::changed() {
  caret_.restart(*this);
  setNeedsDisplay();
  sendActions(EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldDidChangeNotification, this);
}

bool TextField::replace(TextRange range, const std::string& s) {
  if (auto d = delegate(); d && !d->textFieldShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  caretPosition_ = std::min(range.location + characterCount(s), characterCount(text_));
  changed();
  return true;
}

bool TextField::insertText(const std::string& s) {
  return replace({std::min(caretPosition_, characterCount(text_)), 0}, s);
}

bool TextField::deleteBackward() {
  const size_t at = std::min(caretPosition_, characterCount(text_));
  if (at == 0) return false;
  return replace({at - 1, 1}, "");
}

bool TextField::pressReturn() {
  auto d = delegate();
  bool yes = !d || d->textFieldShouldReturn(*this);
  if (yes && hasActions(EditingDidEndOnExit)) {
    sendActions(EditingDidEndOnExit);
    resignFirstResponder();
  }
  return yes;
}

void TextField::touchesEnded(const Touches& t) {
  Control::touchesEnded(t);
  becomeFirstResponder();
}

std::string TextField::shownText() const {
  if (!secureTextEntry) return text_;
  std::string shown;
  for (size_t i = 0; i < characterCount(text_); ++i) shown += "\u2022";
  return shown;
}

TextField::LinePlacement TextField::placeLine(const Rect& r) const {
  LinePlacement p;
  if (text_.empty()) {
    // The caret stands where the first character will go, before the placeholder (which moves
    // aside for it), never over its first glyph.
    const double w = placeholder_.empty() ? 0 : measureLine(placeholder_, style_.font).width;
    switch (style_.alignment) {
      case TextAlignment::Right: p.caretX = r.maxX() - kCaretWidth; break;
      case TextAlignment::Center: p.caretX = std::max(r.x(), r.midX() - w / 2 - kCaretWidth - 1); break;
      default: p.caretX = r.x(); break;
    }
    return p;
  }
  const std::string shown = shownText();
  p.textWidth = measureLine(shown, style_.font).width;
  const double before = measureLine(substringCharacters(shown, {0, caretPosition_}), style_.font).width;
  const double room = r.width() - kCaretWidth;
  if (isEditing() && p.textWidth > room) {
    // The line's end shows, or as far back as the caret needs.
    const double shift = std::min(p.textWidth - room, before);
    p.textX = r.x() - shift;
  } else if (style_.alignment == TextAlignment::Right) {
    p.textX = r.maxX() - p.textWidth;
  } else if (style_.alignment == TextAlignment::Center) {
    p.textX = r.midX() - p.textWidth / 2;
  } else {
    p.textX = r.x();
  }
  p.caretX = std::clamp(p.textX + before, r.x(), r.maxX() - kCaretWidth);
  return p;
}

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
  const Rect r = bounds().inset({0, 4, 0, 4});
  if (text_.empty()) {
    Rect at = r;
    // While editing, the placeholder stands aside for the caret.
    if (isEditing()) {
      const double gap = kCaretWidth + 2;
      if (style_.alignment == TextAlignment::Right) at = Rect(r.x(), r.y(), r.width() - gap, r.height());
      else if (style_.alignment != TextAlignment::Center) at = Rect(r.x() + gap, r.y(), r.width() - gap, r.height());
    }
    ctx.drawText(placeholder_, style_, at, Color::white(0.7), true);
  } else if (const LinePlacement p = placeLine(r); isEditing() && p.textWidth > r.width() - kCaretWidth) {
    // Longer than the field: the part around the caret shows.
    TextStyle style = style_;
    style.alignment = TextAlignment::Left;
    cairo_t* cr = ctx.cairo();
    if (cr) {
      cairo_save(cr);
      cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
      cairo_clip(cr);
    }
    ctx.drawText(shownText(), style, Rect(p.textX, r.y(), p.textWidth, r.height()), textColor_, true);
    if (cr) cairo_restore(cr);
  } else {
    ctx.drawText(shownText(), style_, r, textColor_, true);
  }
  const Rect caret = caretRect();
  if (caret.isEmpty()) return;
  ctx.setFillColor(textColor_);
  ctx.fillRect(caret);
}

Rect TextField::caretRect() const {
  if (!caret_.visible()) return {};
  const Rect r = bounds().inset({0, 4, 0, 4});
  const double h = std::min(style_.font.lineHeight(), r.height());
  return Rect(placeLine(r).caretX, r.midY() - h / 2, kCaretWidth, h);
}

// ---- text view ----

TextView::TextView(Rect frame) : View(frame) {
  style_.font = Font::system(12);
  style_.numberOfLines = 0;
  style_.lineBreak = LineBreak::WordWrap;
  setBackgroundColor(Color::white());
}

void TextView::setText(const std::string& t) {
  text_ = t;
  caretPosition_ = characterCount(text_);
  caret_.restart(*this);
  setNeedsDisplay();
}

void TextView::setCaretPosition(size_t position) {
  if (!placeCaret(caretPosition_, position, text_)) return;
  caret_.restart(*this);
  setNeedsDisplay();
}

bool TextView::canBecomeFirstResponder() const {
  if (!editable) return false;
  auto d = delegate();
  return !d || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

bool TextView::canResignFirstResponder() const {
  auto d = delegate();
  return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
  caretPosition_ = characterCount(text_);
  caret_.start(*this);
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  caret_.stop(*this);
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

bool TextView::replace(TextRange range, const std::string& s) {
  if (!editable) return false;
  if (auto d = delegate(); d && !d->textViewShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  caretPosition_ = std::min(range.location + characterCount(s), characterCount(text_));
  caret_.restart(*this);
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(kTextViewDidChangeNotification, this);
  return true;
}

bool TextView::insertText(const std::string& s) {
  return replace({std::min(caretPosition_, characterCount(text_)), 0}, s);
}

bool TextView::deleteBackward() {
  const size_t at = std::min(caretPosition_, characterCount(text_));
  if (at == 0) return false;
  return replace({at - 1, 1}, "");
}

void TextView::touchesEnded(const Touches& t) {
  View::touchesEnded(t);
  becomeFirstResponder();
}

Rect TextView::textRect() const {
  return bounds().inset({textContainerInset.top, textContainerInset.left + 5, textContainerInset.bottom,
                         textContainerInset.right + 5});
}

Rect TextView::caretBox(const Rect& r) const {
  const std::string before = substringCharacters(text_, {0, caretPosition_});
  return typingPointIn(text_, before.size(), style_, r.width());
}

Rect TextView::caretRect() const {
  if (!caret_.visible()) return {};
  const Rect r = textRect();
  const Rect at = caretBox(r);
  const double shift = std::max(0.0, at.maxY() - r.height());
  return Rect(r.x() + std::min(at.x(), std::max(0.0, r.width() - kCaretWidth)), r.y() + at.y() - shift, kCaretWidth,
              at.height());
}

void TextView::drawRect(GraphicsContext& ctx, const Rect&) {
  const Rect r = textRect();
  // While editing, the text moves up as far as the caret's line passes the bottom.
  const double shift = isFirstResponder() ? std::max(0.0, caretBox(r).maxY() - r.height()) : 0;
  if (shift > 0 && ctx.cairo()) {
    cairo_save(ctx.cairo());
    cairo_rectangle(ctx.cairo(), r.x(), r.y(), r.width(), r.height());
    cairo_clip(ctx.cairo());
  }
  ctx.drawText(text_, style_, Rect(r.x(), r.y() - shift, r.width(), r.height() + shift), textColor_, false);
  if (shift > 0 && ctx.cairo()) cairo_restore(ctx.cairo());
  const Rect caret = caretRect();
  if (caret.isEmpty()) return;
  ctx.setFillColor(textColor_);
  ctx.fillRect(caret);
}

}  // namespace platform::ui
