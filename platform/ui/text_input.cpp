#include "platform/ui/text_input.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/store/notification_center.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_internal.h"

namespace platform::ui {

namespace {

constexpr double kCaretWidth = 2;

// The layout an editor draws its text with, `width` wide (<= 0: one line).
PangoLayout* editorLayout(const std::string& text, const TextStyle& style, double width) {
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
  return layout;
}

// The box of the typing point before byte `index` of `text`, laid out `width` wide.
Rect typingPointIn(const std::string& text, size_t index, const TextStyle& style, double width) {
  PangoLayout* layout = editorLayout(text, style, width);
  PangoRectangle pos{};
  pango_layout_index_to_pos(layout, static_cast<int>(std::min(index, text.size())), &pos);
  g_object_unref(layout);
  const double scale = PANGO_SCALE;
  return Rect(pos.x / scale, pos.y / scale, kCaretWidth, pos.height / scale);
}

// Drawing from here on stays inside `r` until the returned context (if any) is restored.
cairo_t* clipTo(GraphicsContext& ctx, const Rect& r) {
  cairo_t* cr = ctx.cairo();
  if (!cr) return nullptr;
  cairo_save(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  return cr;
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

// ---- editing shared by fields and text views ----

size_t EditableText::characterCountOfText() const { return characterCount(text()); }

void EditableText::moveCaret(size_t position, bool extending) {
  position = std::min(position, characterCountOfText());
  const size_t anchor = extending ? std::min(anchor_, characterCountOfText()) : position;
  if (position == caretPosition_ && anchor == anchor_) return;
  caretPosition_ = position;
  anchor_ = anchor;
  selectionChanged();
}

TextRange EditableText::selectedRange() const {
  const size_t n = characterCountOfText();
  const size_t a = std::min(anchor_, n), c = std::min(caretPosition_, n);
  return {std::min(a, c), a > c ? a - c : c - a};
}

void EditableText::setSelectedRange(TextRange range) {
  const size_t n = characterCountOfText();
  anchor_ = std::min(range.location, n);
  caretPosition_ = std::min(range.location + range.length, n);
  selectionChanged();
}

void EditableText::placeCaretAfterChange(size_t position) {
  caretPosition_ = anchor_ = std::min(position, characterCountOfText());
}

bool EditableText::insertText(const std::string& s) { return replace(selectedRange(), s); }

bool EditableText::deleteBackward() {
  const TextRange selected = selectedRange();
  if (selected.length > 0) return replace(selected, "");
  if (selected.location == 0) return false;
  return replace({selected.location - 1, 1}, "");
}

bool EditableText::deleteForward() {
  const TextRange selected = selectedRange();
  if (selected.length > 0) return replace(selected, "");
  if (selected.location >= characterCountOfText()) return false;
  return replace({selected.location, 1}, "");
}

bool EditableText::paste(const std::string& s) {
  const std::string text = pastable(s);
  return !text.empty() && insertText(text);
}

std::optional<std::string> EditableText::copySelection() const {
  const TextRange selected = selectedRange();
  if (selected.length == 0 || keepsTextFromClipboard()) return std::nullopt;
  return substringCharacters(text(), selected);
}

std::optional<std::string> EditableText::cutSelection() {
  auto copied = copySelection();
  if (!copied || !replace(selectedRange(), "")) return std::nullopt;
  return copied;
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

namespace {
// The selection's colour behind the text.
const Color kSelectionColor(0.22, 0.52, 1.0, 0.35);
}  // namespace

TextField::TextField(Rect frame) : Control(frame) {
  style_.font = Font::system(17);
  style_.lineBreak = LineBreak::Clip;
  setContentVerticalAlignment(VerticalAlignment::Center);
}

void TextField::setText(const std::string& t) {
  text_ = t;
  placeCaretAfterChange(characterCount(text_));
  caret_.restart(*this);
  setNeedsDisplay();
}

void TextField::selectionChanged() {
  // The scroll follows each move at once: several keys handled before the next draw move it
  // as far as the last caret needs, not from where a middle one left it.
  placeLine(textArea());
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
  placeCaretAfterChange(characterCount(text_));
  caret_.start(*this);
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActions(EditingDidBegin);
}

void TextField::didResignFirstResponder() {
  placeCaretAfterChange(caretPosition());
  caret_.stop(*this);
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActions(EditingDidEnd);
}

void TextField::changed() {
  placeLine(textArea());
  caret_.restart(*this);
  setNeedsDisplay();
  sendActions(EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldDidChangeNotification, this);
}

bool TextField::replace(TextRange range, const std::string& s) {
  if (auto d = delegate(); d && !d->textFieldShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  placeCaretAfterChange(range.location + characterCount(s));
  changed();
  return true;
}

std::string TextField::pastable(const std::string& s) const {
  // One line: a copied line's own break is dropped, breaks within become spaces.
  std::string line = s;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
    out += line[i] == '\n' || line[i] == '\r' ? ' ' : line[i];
  }
  return out;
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

void TextField::touchesBegan(const Touches& t) {
  Control::touchesBegan(t);
  if (!isEditing() || t.empty()) return;
  dragging_ = true;
  setCaretPosition(positionAt(t.front().locationIn(this).x));
}

void TextField::touchesMoved(const Touches& t) {
  Control::touchesMoved(t);
  if (dragging_ && !t.empty()) moveCaret(positionAt(t.front().locationIn(this).x), true);
}

void TextField::touchesEnded(const Touches& t) {
  Control::touchesEnded(t);
  dragging_ = false;
  becomeFirstResponder();
}

Rect TextField::textArea() const {
  // A view at the left (an icon, or a plain margin) stands before the text.
  const double lead = leftView ? leftView->frame().width() : 0;
  return bounds().inset({0, 4 + lead, 0, 4});
}

void TextField::layoutSubviews() {
  Control::layoutSubviews();
  if (!leftView) return;
  if (leftView->superview() != this) addSubview(leftView);
  const Size size = leftView->frame().size;
  leftView->setFrame(Rect(0, (bounds().height() - size.height) / 2, size.width, size.height));
}

std::string TextField::shownText() const {
  if (!secureTextEntry) return text_;
  std::string shown;
  for (size_t i = 0; i < characterCount(text_); ++i) shown += "\u2022";
  return shown;
}

TextField::LinePlacement TextField::placeLine(const Rect& r) const {
  LinePlacement p;
  p.textX = r.x();
  if (text_.empty()) {
    scroll_ = 0;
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
  const double before = measureLine(substringCharacters(shown, {0, caretPosition()}), style_.font).width;
  const double room = r.width() - kCaretWidth;
  if (isEditing() && p.textWidth > room) {
    // The line keeps where it was scrolled to, and moves only as far as the caret needs to stay
    // inside; a shorter line (after a deletion) comes back so that no gap shows after its end.
    double shift = std::clamp(scroll_, 0.0, p.textWidth - room);
    if (before < shift) shift = before;
    else if (before > shift + room) shift = before - room;
    scroll_ = shift;
    p.scrolls = true;
    p.textX = r.x() - shift;
  } else {
    scroll_ = 0;
    if (style_.alignment == TextAlignment::Right) p.textX = r.maxX() - p.textWidth;
    else if (style_.alignment == TextAlignment::Center) p.textX = r.midX() - p.textWidth / 2;
    else p.textX = r.x();
  }
  p.caretX = std::clamp(p.textX + before, r.x(), r.maxX() - kCaretWidth);
  return p;
}

double TextField::textOrigin() const { return placeLine(textArea()).textX; }

Rect TextField::characterBox(TextRange range) const {
  if (text_.empty()) return {};
  const Rect r = textArea();
  const std::string shown = shownText();
  const double x = placeLine(r).textX;
  const double from = measureLine(substringCharacters(shown, {0, range.location}), style_.font).width;
  const double to = measureLine(substringCharacters(shown, {0, range.location + range.length}), style_.font).width;
  return Rect(x + from, r.y(), to - from, r.height());
}

size_t TextField::positionAt(double x) const {
  const std::string shown = shownText();
  const double along = x - textOrigin();
  const size_t n = characterCount(shown);
  size_t best = 0;
  double bestDistance = std::abs(along);
  for (size_t i = 1; i <= n; ++i) {
    const double d = std::abs(along - measureLine(substringCharacters(shown, {0, i}), style_.font).width);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
  const Rect r = textArea();
  if (text_.empty()) {
    Rect at = r;
    // While editing, the placeholder stands aside for the caret.
    if (isEditing()) {
      const double gap = kCaretWidth + 2;
      if (style_.alignment == TextAlignment::Right) at = Rect(r.x(), r.y(), r.width() - gap, r.height());
      else if (style_.alignment != TextAlignment::Center) at = Rect(r.x() + gap, r.y(), r.width() - gap, r.height());
    }
    ctx.drawText(placeholder_, style_, at, Color::white(0.7), true);
  } else {
    const LinePlacement p = placeLine(r);
    cairo_t* cr = clipTo(ctx, r);
    if (const TextRange selected = selectedRange(); isEditing() && selected.length > 0) {
      const Rect box = characterBox(selected);
      const double h = std::min(style_.font.lineHeight(), r.height());
      ctx.setFillColor(kSelectionColor);
      ctx.fillRect(Rect(box.x(), r.midY() - h / 2, box.width(), h));
    }
    if (p.scrolls) {
      // Longer than the field: the part around the caret shows.
      TextStyle style = style_;
      style.alignment = TextAlignment::Left;
      ctx.drawText(shownText(), style, Rect(p.textX, r.y(), p.textWidth, r.height()), textColor_, true);
    } else {
      ctx.drawText(shownText(), style_, r, textColor_, true);
    }
    if (cr) cairo_restore(cr);
  }
  const Rect caret = caretRect();
  if (caret.isEmpty()) return;
  ctx.setFillColor(textColor_);
  ctx.fillRect(caret);
}

Rect TextField::caretRect() const {
  if (!caret_.visible()) return {};
  const Rect r = textArea();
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
  placeCaretAfterChange(characterCount(text_));
  caret_.restart(*this);
  setNeedsDisplay();
}

void TextView::selectionChanged() {
  scrollFor(textRect());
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
  placeCaretAfterChange(characterCount(text_));
  caret_.start(*this);
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  placeCaretAfterChange(caretPosition());
  caret_.stop(*this);
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

bool TextView::replace(TextRange range, const std::string& s) {
  if (!editable) return false;
  if (auto d = delegate(); d && !d->textViewShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  placeCaretAfterChange(range.location + characterCount(s));
  scrollFor(textRect());
  caret_.restart(*this);
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(kTextViewDidChangeNotification, this);
  return true;
}

void TextView::touchesBegan(const Touches& t) {
  View::touchesBegan(t);
  if (!isFirstResponder() || t.empty()) return;
  dragging_ = true;
  setCaretPosition(positionAt(t.front().locationIn(this)));
}

void TextView::touchesMoved(const Touches& t) {
  View::touchesMoved(t);
  if (dragging_ && !t.empty()) moveCaret(positionAt(t.front().locationIn(this)), true);
}

void TextView::touchesEnded(const Touches& t) {
  View::touchesEnded(t);
  dragging_ = false;
  becomeFirstResponder();
}

Rect TextView::textRect() const {
  return bounds().inset({textContainerInset.top, textContainerInset.left + 5, textContainerInset.bottom,
                         textContainerInset.right + 5});
}

Rect TextView::pointBox(const Rect& r, size_t position) const {
  const std::string before = substringCharacters(text_, {0, position});
  return typingPointIn(text_, before.size(), style_, r.width());
}

Rect TextView::caretBox(const Rect& r) const { return pointBox(r, caretPosition()); }

double TextView::scrollFor(const Rect& r) const {
  if (!isFirstResponder()) return scroll_ = 0;
  // Kept where it was, within the text's height, and moved only as far as the caret's line
  // needs to show whole.
  const double bottom = pointBox(r, characterCount(text_)).maxY();
  double shift = std::clamp(scroll_, 0.0, std::max(0.0, bottom - r.height()));
  const Rect at = caretBox(r);
  if (at.y() < shift) shift = at.y();
  else if (at.maxY() > shift + r.height()) shift = at.maxY() - r.height();
  return scroll_ = std::max(0.0, shift);
}

size_t TextView::positionAt(Point p) const {
  const Rect r = textRect();
  PangoLayout* layout = editorLayout(text_, style_, r.width());
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, static_cast<int>((p.x - r.x()) * PANGO_SCALE),
                           static_cast<int>((p.y - r.y() + scroll_) * PANGO_SCALE), &index, &trailing);
  g_object_unref(layout);
  size_t position = characterCount(text_.substr(0, std::min<size_t>(index, text_.size())));
  return position + static_cast<size_t>(std::max(trailing, 0));
}

Rect TextView::caretRect() const {
  if (!caret_.visible()) return {};
  const Rect r = textRect();
  const Rect at = caretBox(r);
  const double shift = scrollFor(r);
  return Rect(r.x() + std::min(at.x(), std::max(0.0, r.width() - kCaretWidth)), r.y() + at.y() - shift, kCaretWidth,
              at.height());
}

void TextView::drawRect(GraphicsContext& ctx, const Rect&) {
  const Rect r = textRect();
  const double shift = scrollFor(r);
  cairo_t* cr = clipTo(ctx, r);
  if (const TextRange selected = selectedRange(); isFirstResponder() && selected.length > 0) {
    // A band per line the selection covers: from its start to the line's end, whole lines, and
    // from the last line's start to its end.
    const Rect from = pointBox(r, selected.location), to = pointBox(r, selected.location + selected.length);
    const double top = r.y() - shift;
    ctx.setFillColor(kSelectionColor);
    if (from.y() == to.y()) {
      ctx.fillRect(Rect(r.x() + from.x(), top + from.y(), to.x() - from.x(), from.height()));
    } else {
      ctx.fillRect(Rect(r.x() + from.x(), top + from.y(), r.width() - from.x(), from.height()));
      if (to.y() > from.maxY()) ctx.fillRect(Rect(r.x(), top + from.maxY(), r.width(), to.y() - from.maxY()));
      ctx.fillRect(Rect(r.x(), top + to.y(), to.x(), to.height()));
    }
  }
  ctx.drawText(text_, style_, Rect(r.x(), r.y() - shift, r.width(), r.height() + shift), textColor_, false);
  if (cr) cairo_restore(cr);
  const Rect caret = caretRect();
  if (caret.isEmpty()) return;
  ctx.setFillColor(textColor_);
  ctx.fillRect(caret);
}

}  // namespace platform::ui
