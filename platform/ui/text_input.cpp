#include "platform/ui/text_input.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/store/notification_center.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_internal.h"

namespace platform::ui {

namespace {

constexpr double kCaretWidth = 2;

size_t gEditorTextLayouts = 0;
EditorLimitHandler gEditorLimitHandler;

bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Characters in the first `bytes` bytes of a UTF-8 text.
size_t charactersIn(const std::string& s, size_t bytes) {
  bytes = std::min(bytes, s.size());
  size_t n = 0;
  for (size_t i = 0; i < bytes; ++i) n += startsCharacter(s[i]);
  return n;
}

// The byte offset `count` characters after byte `from` (the text's size when it has fewer).
size_t skipCharacters(const std::string& s, size_t from, size_t count) {
  for (size_t i = from; i < s.size(); ++i)
    if (startsCharacter(s[i]) && count-- == 0) return i;
  return s.size();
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

// The word around character `i` as the text engine's word breaks say (`attrs` has one entry per
// position, `n` + 1), or the run between two words when `i` is not in one.
TextRange wordAround(const PangoLogAttr* attrs, size_t n, size_t i) {
  if (n == 0) return {};
  i = std::min(i, n - 1);
  // Back to where the word holding `i` starts, or to where the last word before it ended.
  size_t start = i;
  bool inWord = false;
  for (;; --start) {
    if (attrs[start].is_word_start) {
      inWord = true;
      break;
    }
    if (attrs[start].is_word_end || start == 0) break;
  }
  size_t end = i + 1;
  while (end < n && !(inWord ? attrs[end].is_word_end : attrs[end].is_word_start)) ++end;
  return {start, end - start};
}

}  // namespace

namespace detail {

// One editor's text as laid out: made again only when the text, the font or the width changed,
// so a tap, a drag step, a caret move or a draw of unchanged text lays nothing out.
class EditorLayout {
 public:
  EditorLayout() = default;
  EditorLayout(const EditorLayout&) = delete;
  EditorLayout& operator=(const EditorLayout&) = delete;
  ~EditorLayout() {
    if (layout_) g_object_unref(layout_);
  }

  // `text` in `style`, `width` wide (<= 0: one line).
  EditorLayout& of(const std::string& text, const TextStyle& style, double width) {
    if (layout_ && width == width_ && style.font == font_ && style.lineSpacing == spacing_ &&
        style.lineBreak == lineBreak_ && text == text_)
      return *this;
    if (layout_) g_object_unref(layout_);
    ++gEditorTextLayouts;
    text_ = text;
    font_ = style.font;
    spacing_ = style.lineSpacing;
    lineBreak_ = style.lineBreak;
    width_ = width;
    layout_ = pango_layout_new(measuringContext());
    PangoFontDescription* d = describe(style.font);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout_, text_.c_str(), static_cast<int>(text_.size()));
    detail::keepMarksWithTheirLetters(layout_);
    pango_layout_set_spacing(layout_, static_cast<int>(style.lineSpacing * PANGO_SCALE));
    if (width > 0) {
      pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_wrap(layout_,
                            style.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    return *this;
  }

  double width() const {
    PangoRectangle logical{};
    pango_layout_get_extents(layout_, nullptr, &logical);
    return logical.width / double(PANGO_SCALE);
  }

  // The box of the typing point before character `position`.
  Rect pointBox(size_t position) const {
    PangoRectangle pos{};
    pango_layout_index_to_pos(layout_, static_cast<int>(byteOffsetOfCharacter(text_, position)), &pos);
    const double scale = PANGO_SCALE;
    return Rect(pos.x / scale, pos.y / scale, kCaretWidth, pos.height / scale);
  }

  // The typing point nearest to `p` (the layout's coordinates), in characters.
  size_t positionAt(Point p) const {
    int trailing = 0;
    const size_t at = characterAt(p, &trailing);
    return at + static_cast<size_t>(std::max(trailing, 0));
  }

  // The character under `p`: the one the point is on, or the nearest on its line.
  size_t characterAt(Point p, int* trailing = nullptr) const {
    int index = 0, after = 0;
    pango_layout_xy_to_index(layout_, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE), &index,
                             &after);
    if (trailing) *trailing = after;
    return charactersIn(text_, static_cast<size_t>(std::max(index, 0)));
  }

  TextRange wordAt(Point p) const {
    int n = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &n);
    if (!attrs || n <= 1) return {};
    return wordAround(attrs, static_cast<size_t>(n - 1), characterAt(p));
  }

  const std::string& text() const { return text_; }

 private:
  PangoLayout* layout_ = nullptr;
  std::string text_;
  Font font_;
  double spacing_ = 0, width_ = 0;
  LineBreak lineBreak_ = LineBreak::WordWrap;
};

}  // namespace detail

size_t editorTextLayouts() { return gEditorTextLayouts; }

void setEditorLimitHandler(EditorLimitHandler handler) { gEditorLimitHandler = std::move(handler); }

std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid ? valid : "";
  g_free(valid);
  return out;
}

size_t characterBoundary(const std::string& utf8, size_t position, bool forward) {
  const size_t total = characterCount(utf8);
  if (position == 0 || position >= total) return std::min(position, total);
  // Only text beyond ASCII has characters drawn as one.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return position;
  // The text engine's cursor positions are where drawn characters begin and end; one attribute
  // per position, the text's end included (a cursor position, as its start is).
  std::vector<PangoLogAttr> attrs(total + 1);
  pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(), attrs.data(),
                      static_cast<int>(attrs.size()));
  while (!attrs[position].is_cursor_position) forward ? ++position : --position;
  return position;
}

std::string cutAtCharacterBoundary(const std::string& utf8, size_t characters) {
  if (characters >= characterCount(utf8)) return utf8;
  return utf8.substr(0, byteOffsetOfCharacter(utf8, characterBoundary(utf8, characters, false)));
}

size_t characterCount(const std::string& utf8) { return charactersIn(utf8, utf8.size()); }

size_t byteOffsetOfCharacter(const std::string& utf8, size_t position) { return skipCharacters(utf8, 0, position); }

std::string replaceCharacters(const std::string& utf8, TextRange range, const std::string& replacement) {
  const size_t from = skipCharacters(utf8, 0, range.location);
  const size_t to = skipCharacters(utf8, from, range.length);
  std::string out;
  out.reserve(from + replacement.size() + (utf8.size() - to));
  out.append(utf8, 0, from).append(replacement).append(utf8, to, std::string::npos);
  return out;
}

std::string substringCharacters(const std::string& utf8, TextRange range) {
  const size_t from = skipCharacters(utf8, 0, range.location);
  return utf8.substr(from, skipCharacters(utf8, from, range.length) - from);
}

int PressCounter::press(const Touch& t) {
  const dispatch::Nanos now = dispatch::now();
  const Point at = t.windowLocation;
  const bool follows = count_ > 0 && now - last_ <= dispatch::secondsToNanos(kIntervalSeconds) &&
                       std::abs(at.x - at_.x) <= kSlop && std::abs(at.y - at_.y) <= kSlop;
  count_ = follows ? count_ + 1 : 1;
  last_ = now;
  at_ = at;
  return std::max(count_, t.tapCount);
}

// ---- editing shared by fields and text views ----

size_t EditableText::characterCountOfText() const { return characterCount(text()); }

void EditableText::moveCaret(size_t position, bool extending) {
  // A step that lands inside a drawn character goes on to its far side, the way it went.
  position = characterBoundary(text(), position, position > caretPosition_);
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
  // Whole drawn characters.
  anchor_ = characterBoundary(text(), range.location, false);
  caretPosition_ = characterBoundary(text(), range.location + range.length, true);
  selectionChanged();
}

void EditableText::placeCaretAfterChange(size_t position) {
  caretPosition_ = anchor_ = std::min(position, characterCountOfText());
}

std::string EditableText::fitting(TextRange range, const std::string& given) {
  const std::string s = validUtf8(given);
  const size_t count = characterCountOfText();
  const size_t from = std::min(range.location, count);
  const size_t kept = count - std::min(range.length, count - from);
  const size_t room = maxLength > kept ? maxLength - kept : 0;
  if (characterCount(s) <= room) return s;
  tellLimitReached();
  return cutAtCharacterBoundary(s, room);
}

void EditableText::tellLimitReached() {
  if (!gEditorLimitHandler) return;
  // A copy: the handler may set another while it runs.
  const EditorLimitHandler handler = gEditorLimitHandler;
  if (auto* view = dynamic_cast<View*>(this)) handler(*view, maxLength);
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

TextField::TextField(Rect frame) : Control(frame), layout_(std::make_shared<detail::EditorLayout>()) {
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

bool TextField::replace(TextRange range, const std::string& typed) {
  const std::string s = fitting(range, typed);
  if (s.empty() && !typed.empty()) return false;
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
  if (t.empty()) return;
  const int presses = presses_.press(t.front());
  if (!isEditing()) return;
  const double x = t.front().locationIn(this).x;
  // A double or triple click selects and ends there: the press's small moves do not change it.
  dragging_ = presses == 1;
  if (presses == 1) setCaretPosition(positionAt(x));
  else if (presses == 2 && !secureTextEntry) setSelectedRange(wordAt(x));
  else selectAll();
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
  static const std::string kDot = "\u2022";
  const size_t n = characterCount(text_);
  std::string shown;
  shown.reserve(n * kDot.size());
  for (size_t i = 0; i < n; ++i) shown += kDot;
  return shown;
}

detail::EditorLayout& TextField::shownLine() const { return layout_->of(shownText(), style_, 0); }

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
  const detail::EditorLayout& line = shownLine();
  p.textWidth = line.width();
  const double before = line.pointBox(caretPosition()).x();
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
  const double x = placeLine(r).textX;
  const detail::EditorLayout& line = shownLine();
  const double from = line.pointBox(range.location).x();
  const double to = line.pointBox(range.location + range.length).x();
  return Rect(x + from, r.y(), to - from, r.height());
}

size_t TextField::positionAt(double x) const {
  const double along = x - textOrigin();
  return shownLine().positionAt({along, 0});
}

TextRange TextField::wordAt(double x) const {
  const double along = x - textOrigin();
  return shownLine().wordAt({along, 0});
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

TextView::TextView(Rect frame) : View(frame), layout_(std::make_shared<detail::EditorLayout>()) {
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

bool TextView::replace(TextRange range, const std::string& typed) {
  if (!editable) return false;
  const std::string s = fitting(range, typed);
  if (s.empty() && !typed.empty()) return false;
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
  if (t.empty()) return;
  const int presses = presses_.press(t.front());
  if (!isFirstResponder()) return;
  const Point p = t.front().locationIn(this);
  dragging_ = presses == 1;
  if (presses == 1) setCaretPosition(positionAt(p));
  else setSelectedRange(presses == 2 ? wordAt(p) : lineAt(p));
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

detail::EditorLayout& TextView::laidOut(const Rect& r) const { return layout_->of(text_, style_, r.width()); }

Rect TextView::pointBox(const Rect& r, size_t position) const { return laidOut(r).pointBox(position); }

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
  return laidOut(r).positionAt({p.x - r.x(), p.y - r.y() + scroll_});
}

TextRange TextView::wordAt(Point p) const {
  const Rect r = textRect();
  return laidOut(r).wordAt({p.x - r.x(), p.y - r.y() + scroll_});
}

TextRange TextView::lineAt(Point p) const {
  const Rect r = textRect();
  const size_t at = laidOut(r).characterAt({p.x - r.x(), p.y - r.y() + scroll_});
  // From after the break before the character to the break after it (the break not taken).
  const size_t byte = byteOffsetOfCharacter(text_, at);
  const size_t before = byte == 0 ? std::string::npos : text_.rfind('\n', byte - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  const size_t end = std::min(text_.find('\n', byte), text_.size());
  const size_t from = characterCount(text_.substr(0, start));
  return {from, characterCount(text_.substr(start, end - start))};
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
