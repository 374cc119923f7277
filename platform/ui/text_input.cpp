#include "platform/ui/text_input.h"

#include "platform/store/notification_center.h"

namespace platform::ui {

namespace {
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

// ---- field ----

TextField::TextField(Rect frame) : Control(frame) {
  style_.font = Font::system(17);
  style_.lineBreak = LineBreak::Clip;
  setContentVerticalAlignment(VerticalAlignment::Center);
}

void TextField::setText(const std::string& t) {
  text_ = t;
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
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActions(EditingDidBegin);
}

void TextField::didResignFirstResponder() {
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActions(EditingDidEnd);
}

void TextField::changed() {
  setNeedsDisplay();
  sendActions(EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldDidChangeNotification, this);
}

bool TextField::replace(TextRange range, const std::string& s) {
  if (auto d = delegate(); d && !d->textFieldShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  changed();
  return true;
}

bool TextField::insertText(const std::string& s) { return replace({characterCount(text_), 0}, s); }

bool TextField::deleteBackward() {
  size_t n = characterCount(text_);
  if (n == 0) return false;
  return replace({n - 1, 1}, "");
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

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect r = bounds().inset({0, 4, 0, 4});
  if (text_.empty()) {
    ctx.drawText(placeholder_, style_, r, Color::white(0.7), true);
    return;
  }
  std::string shown = text_;
  if (secureTextEntry) {
    shown.clear();
    for (size_t i = 0; i < characterCount(text_); ++i) shown += "\u2022";
  }
  ctx.drawText(shown, style_, r, textColor_, true);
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
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

bool TextView::replace(TextRange range, const std::string& s) {
  if (!editable) return false;
  if (auto d = delegate(); d && !d->textViewShouldChange(*this, range, s)) return false;
  text_ = replaceCharacters(text_, range, s);
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(kTextViewDidChangeNotification, this);
  return true;
}

bool TextView::insertText(const std::string& s) { return replace({characterCount(text_), 0}, s); }

bool TextView::deleteBackward() {
  size_t n = characterCount(text_);
  if (n == 0) return false;
  return replace({n - 1, 1}, "");
}

void TextView::touchesEnded(const Touches& t) {
  View::touchesEnded(t);
  becomeFirstResponder();
}

void TextView::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect r = bounds().inset({textContainerInset.top, textContainerInset.left + 5, textContainerInset.bottom,
                           textContainerInset.right + 5});
  ctx.drawText(text_, style_, r, textColor_, false);
}

}  // namespace platform::ui
