/*
 * Draws an on-screen keyboard and types into whichever text field, text view or web view is first
 * responder. The key rectangles are built by layoutKeys and cached in keys_ until the bounds size
 * changes or laidOutFor_ is reset. shifted_ and digits_ choose the layer and the case of its
 * letters. Touch handlers map points to keys with keyAt, keep pressed_ as an index into keys_ for
 * drawing, and call press on release.
 */
#include "platform/ui/drawn_keyboard.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/graphics.h"
#include "platform/ui/web_view.h"

namespace platform::ui {

namespace {

// The gap between keys and around the edges, in points.
constexpr double kGap = 6;

// Rows of the two layers; upper-case letters come from shift.
const std::vector<std::string> kLetterRows[] = {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
                                                {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
                                                {"z", "x", "c", "v", "b", "n", "m"}};
const std::vector<std::string> kDigitRows[] = {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
                                               {"-", "/", ":", ";", "(", ")", "@", "&", "\""},
                                               {".", ",", "?", "!", "'", "#", "%"}};

std::string upper(const std::string& s) {
  std::string out = s;
  // The cast to unsigned char keeps std::toupper within its defined input range.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

DrawnKeyboardView::DrawnKeyboardView(Rect frame) : View(frame) {
  setBackgroundColor(Color(0.82, 0.83, 0.86, 1));
  setIdentifier("drawnKeyboard");
}

std::string DrawnKeyboardView::returnKeyTitle(ReturnKey k) {
  switch (k) {
    case ReturnKey::Go: return "前往";
    case ReturnKey::Done: return "完成";
    case ReturnKey::Send: return "发送";
    case ReturnKey::Next: return "下一项";
    case ReturnKey::Search: return "搜索";
    case ReturnKey::Default: break;
  }
  // Default and any other value get the line-break title.
  return "换行";
}

void DrawnKeyboardView::configureFor(ReturnKey returnKey, KeyboardType type) {
  returnTitle_ = returnKeyTitle(returnKey);
  digits_ = type == KeyboardType::NumberPad || type == KeyboardType::PhonePad || type == KeyboardType::DecimalPad;
  shifted_ = false;
  // Clearing the cached size makes the next layoutKeys rebuild the keys.
  laidOutFor_ = {};
  setNeedsLayout();
  setNeedsDisplay();
}

void DrawnKeyboardView::layoutSubviews() {
  View::layoutSubviews();
  layoutKeys();
}

void DrawnKeyboardView::layoutKeys() {
  // The keys are rebuilt only when the bounds size changed or none exist yet.
  if (laidOutFor_ == bounds().size && !keys_.empty()) return;
  laidOutFor_ = bounds().size;
  keys_.clear();
  const double w = bounds().width(), h = bounds().height();
  // Four rows with five gaps fill the height; ten units with eleven gaps fill the width. Example:
  // width 320 gives unit = (320 - 66) / 10 = 25.4.
  const double rowH = (h - kGap * 5) / 4, unit = (w - kGap * 11) / 10;
  const auto* rows = digits_ ? kDigitRows : kLetterRows;
  auto rowTop = [&](int r) { return kGap + r * (rowH + kGap); };
  for (int r = 0; r < 3; ++r) {
    const auto& row = rows[r];
    const double used = row.size() * unit + (row.size() - 1) * kGap;
    // Each row is centred; the ten-key row fills the width exactly.
    double x = (w - used) / 2;
    for (const auto& label : row) {
      keys_.push_back({shifted_ ? upper(label) : label, KeyKind::Character, Rect(x, rowTop(r), unit, rowH)});
      x += unit + kGap;
    }
  }
  // Shift and delete beside the third row.
  const double side = (w - (7 * unit + 6 * kGap)) / 2 - 2 * kGap;
  keys_.push_back({digits_ ? "" : "⇧", KeyKind::Shift, Rect(kGap, rowTop(2), side, rowH)});
  keys_.push_back({"⌫", KeyKind::Delete, Rect(w - kGap - side, rowTop(2), side, rowH)});
  // The bottom row: layer, space, return.
  const double wide = unit * 2 + kGap;
  keys_.push_back({digits_ ? "ABC" : "123", KeyKind::Layer, Rect(kGap, rowTop(3), wide, rowH)});
  keys_.push_back({"空格", KeyKind::Space, Rect(2 * kGap + wide, rowTop(3), w - 4 * kGap - 2 * wide, rowH)});
  keys_.push_back({returnTitle_, KeyKind::Return, Rect(w - kGap - wide, rowTop(3), wide, rowH)});
  // With digits the list holds 26 characters and then shift, delete, layer, space and return, 31
  // keys in all; index 31 - 5 = 26 is the shift key.
  if (digits_) keys_.erase(keys_.begin() + (keys_.size() - 5));  // no shift among digits
}

const std::vector<DrawnKeyboardView::Key>& DrawnKeyboardView::keys() {
  layoutKeys();
  return keys_;
}

const DrawnKeyboardView::Key* DrawnKeyboardView::keyLabelled(const std::string& label) {
  for (const auto& k : keys())
    if (k.label == label) return &k;
  return nullptr;
}

const DrawnKeyboardView::Key* DrawnKeyboardView::keyAt(Point p) {
  // A finger (or a click) in the gap between keys means the key nearest to it, as on a phone;
  // outside the keyboard it means none.
  if (!bounds().contains(p)) return nullptr;
  const Key* nearest = nullptr;
  double best = 0;
  for (const auto& k : keys()) {
    // Distance from the point to the nearest edge of the key, zero on each axis where the point
    // lies within the key. Squared distances compare the same way as real ones.
    const double dx = std::max({k.frame.minX() - p.x, 0.0, p.x - k.frame.maxX()});
    const double dy = std::max({k.frame.minY() - p.y, 0.0, p.y - k.frame.maxY()});
    const double distance = dx * dx + dy * dy;
    // On a tie the earlier key in keys_ wins.
    if (!nearest || distance < best) {
      nearest = &k;
      best = distance;
    }
  }
  return nearest;
}

void DrawnKeyboardView::press(const Key& key) {
  // Input goes to the first responder, whichever of the three supported kinds it is; any other
  // responder gets nothing.
  View* responder = View::currentFirstResponder();
  auto* field = dynamic_cast<TextField*>(responder);
  auto* textView = dynamic_cast<TextView*>(responder);
  auto* page = dynamic_cast<WebView*>(responder);
  const Key pressed = key;  // the layout may change below
  switch (pressed.kind) {
    case KeyKind::Character:
      if (field) field->insertText(pressed.label);
      else if (textView) textView->insertText(pressed.label);
      else if (page) page->insertText(pressed.label);
      // Shift lasts for one character, then the layout goes back to lower case.
      if (shifted_) {
        shifted_ = false;
        laidOutFor_ = {};
      }
      break;
    case KeyKind::Space:
      if (field) field->insertText(" ");
      else if (textView) textView->insertText(" ");
      else if (page) page->insertText(" ");
      break;
    case KeyKind::Delete:
      if (field) field->deleteBackward();
      else if (textView) textView->deleteBackward();
      else if (page) page->pressKey(web::Key::Backspace);
      break;
    case KeyKind::Return:
      // A single-line field handles return itself; a text view gets a newline; a web page gets a
      // Return key press.
      if (field) field->pressReturn();
      else if (textView) textView->insertText("\n");
      else if (page) page->pressKey(web::Key::Return);
      break;
    case KeyKind::Shift:
      shifted_ = !shifted_;
      laidOutFor_ = {};
      break;
    case KeyKind::Layer:
      digits_ = !digits_;
      shifted_ = false;
      laidOutFor_ = {};
      break;
  }
  setNeedsDisplay();
}

void DrawnKeyboardView::drawRect(GraphicsContext& ctx, const Rect&) {
  TextStyle style;
  style.alignment = TextAlignment::Center;
  const auto& all = keys();
  for (size_t i = 0; i < all.size(); ++i) {
    const Key& k = all[i];
    const bool special = k.kind != KeyKind::Character && k.kind != KeyKind::Space;
    // A key is lit while pressed, and shift stays lit while shift is on.
    const bool lit = static_cast<int>(i) == pressed_ || (k.kind == KeyKind::Shift && shifted_);
    ctx.setFillColor(lit ? Color(0.6, 0.62, 0.66, 1) : special ? Color(0.68, 0.7, 0.74, 1) : Color::white());
    ctx.addPath(Path::roundedRect(k.frame, 5));
    ctx.fillPath();
    style.font = Font::system(k.kind == KeyKind::Character ? 20 : 15);
    ctx.drawText(k.label, style, k.frame, Color::black(), true);
  }
}

void DrawnKeyboardView::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  const Key* k = keyAt(t.front().locationIn(this));
  // keyAt returns a pointer into keys_, so its offset from the start is the key's index for
  // drawRect.
  pressed_ = k ? static_cast<int>(k - keys_.data()) : -1;
  setNeedsDisplay();
}

void DrawnKeyboardView::touchesMoved(const Touches& t) {
  if (t.empty()) return;
  const Key* k = keyAt(t.front().locationIn(this));
  const int now = k ? static_cast<int>(k - keys_.data()) : -1;
  if (now != pressed_) {
    pressed_ = now;
    setNeedsDisplay();
  }
}

void DrawnKeyboardView::touchesEnded(const Touches& t) {
  if (t.empty()) return;
  const Key* k = keyAt(t.front().locationIn(this));
  pressed_ = -1;
  setNeedsDisplay();
  // The key is taken from where the touch ends, not where it began, so sliding onto another key
  // types that one.
  if (k) press(*k);
}

void DrawnKeyboardView::touchesCancelled(const Touches&) {
  pressed_ = -1;
  setNeedsDisplay();
}

}  // namespace platform::ui
