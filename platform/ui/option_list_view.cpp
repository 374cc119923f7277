/*
 * Shows a scrolling box of buttons, one per entry, placed beside the anchor rectangle inside the
 * view's frame, and reports one outcome through onChoose or onCancel. make() builds the rows right
 * after construction because build() needs weak_from_this(), which only works once a shared_ptr
 * owns the view. Keyboard-style callers move the highlight with moveHighlight() and confirm with
 * chooseHighlighted(); taps reach choose() through each row's action. After choose() or cancel(),
 * ended_ blocks every later outcome, so the owner hears exactly one of them.
 */
#include "platform/ui/option_list_view.h"

#include <algorithm>

#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

namespace {

constexpr double kMargin = 8, kMinWidth = 160;
const Color kHighlight = Color::rgb255(219, 233, 255);
const Color kTicked = Color::rgb255(0, 122, 255);

}  // namespace

OptionListView::OptionListView(Rect frame, std::vector<Entry> entries) : View(frame), entries_(std::move(entries)) {
  setBackgroundColor(Color::clear());
}

std::shared_ptr<OptionListView> OptionListView::make(Rect frame, std::vector<Entry> entries, Rect anchor) {
  std::shared_ptr<OptionListView> view(new OptionListView(frame, std::move(entries)));
  view->build(anchor);
  return view;
}

void OptionListView::build(Rect anchor) {
  const Rect b = bounds();
  // Width is at least the anchor's and at least kMinWidth, but never wider than the frame minus
  // both margins.
  const double width = std::min(std::max(anchor.width(), kMinWidth), std::max(0.0, b.width() - 2 * kMargin));
  const double content = kRowHeight * double(entries_.size());
  // Room left below and above the anchor, less one margin each, e.g. frame 0..600 with anchor y
  // 500..530 gives below 62 and above 492.
  const double below = b.maxY() - anchor.maxY() - kMargin, above = anchor.y() - b.y() - kMargin;
  // Below the element when the whole list fits there or there is more room there than above.
  const bool down = content <= below || below >= above;
  // Shrinks to the room on the chosen side, but keeps at least one row of height unless the frame
  // itself is smaller; e.g. 10 rows (360) above with room 492 stays 360, then y = 500 - 360 = 140.
  const double height = std::max(0.0, std::min(content, std::max(down ? below : above, kRowHeight)));
  // The inner max keeps the upper bound at or above the lower one, so std::clamp stays valid even
  // when the list is wider than the frame allows.
  const double x = std::clamp(anchor.x(), b.x() + kMargin, std::max(b.x() + kMargin, b.maxX() - kMargin - width));
  const double y = std::clamp(down ? anchor.maxY() : anchor.y() - height, b.y(), std::max(b.y(), b.maxY() - height));
  list_ = std::make_shared<ScrollView>(Rect(x, y, width, height));
  list_->setBackgroundColor(Color::white());
  list_->setBorderWidth(1);
  list_->setBorderColor(Color::rgb255(190, 190, 190));
  list_->setCornerRadius(6);
  list_->setContentSize({width, content});
  list_->setIdentifier("optionList");
  addSubview(list_);
  // The row actions capture a weak pointer, so the rows, which this view owns through list_, do
  // not keep it alive.
  std::weak_ptr<View> weak = weak_from_this();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    auto row = Button::make(Rect(0, kRowHeight * double(i), width, kRowHeight));
    row->setIdentifier("option" + std::to_string(i));
    row->setTitle(e.label);
    row->setContentHorizontalAlignment(HorizontalAlignment::Left);
    row->setTitleEdgeInsets({0, e.header ? 8.0 : 16.0, 0, 8});
    row->setTitleFont(e.selected ? Font::boldSystem(16) : Font::system(16));
    row->setTitleColor(e.header || !e.enabled ? Color::gray() : e.selected ? kTicked : Color::black());
    row->setEnabled(!e.header && e.enabled);
    const int index = static_cast<int>(i);
    row->addAction(TouchUpInside, [weak, index](Control&) {
      if (auto self = std::static_pointer_cast<OptionListView>(weak.lock())) self->choose(index);
    });
    list_->addSubview(row);
    rows_.push_back(row);
  }
  // The element's current entry first, else the first that can be chosen.
  for (size_t i = 0; i < entries_.size() && highlighted_ < 0; ++i)
    if (entries_[i].selected && choosable(static_cast<int>(i))) highlighted_ = static_cast<int>(i);
  // Starting from -1, a step of 1 lands on the first entry that can be chosen; if none can,
  // highlighted_ stays -1.
  if (highlighted_ < 0) moveHighlight(1);
  showHighlight();
}

View* OptionListView::list() const { return list_.get(); }

Button* OptionListView::row(int index) const {
  return index >= 0 && static_cast<size_t>(index) < rows_.size() ? rows_[static_cast<size_t>(index)].get() : nullptr;
}

bool OptionListView::choosable(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
  const Entry& e = entries_[static_cast<size_t>(index)];
  return e.enabled && !e.header;
}

void OptionListView::moveHighlight(int step) {
  if (step == 0) return;
  const int dir = step > 0 ? 1 : -1;
  int at = highlighted_;
  // Each counted move skips headers and disabled entries, e.g. [header, A, disabled B, C] from A
  // with step 2 reaches C, then stops at the end.
  for (int moved = 0; moved < std::abs(step);) {
    int next = at + dir;
    while (next >= 0 && static_cast<size_t>(next) < entries_.size() && !choosable(next)) next += dir;
    if (!choosable(next)) break;
    at = next;
    ++moved;
  }
  if (at == highlighted_) return;
  highlighted_ = at;
  showHighlight();
}

void OptionListView::showHighlight() {
  for (size_t i = 0; i < rows_.size(); ++i)
    rows_[i]->setBackgroundColor(static_cast<int>(i) == highlighted_ ? kHighlight : Color::clear());
  if (highlighted_ < 0 || !list_) return;
  // The highlighted row stays in sight.
  const double top = kRowHeight * highlighted_, visible = list_->bounds().height();
  Point offset = list_->contentOffset();
  if (top < offset.y) offset.y = top;
  else if (top + kRowHeight > offset.y + visible) offset.y = top + kRowHeight - visible;
  list_->setContentOffset(offset);
}

void OptionListView::chooseHighlighted() {
  if (choosable(highlighted_)) choose(highlighted_);
}

void OptionListView::choose(int index) {
  if (ended_ || !choosable(index)) return;
  ended_ = true;
  // Holds a reference so the view survives the callback even if the owner drops it there.
  auto keep = shared_from_this();
  if (onChoose) onChoose(index);
}

void OptionListView::cancel() {
  if (ended_) return;
  ended_ = true;
  auto keep = shared_from_this();
  if (onCancel) onCancel();
}

void OptionListView::touchesEnded(const Touches& t) {
  View::touchesEnded(t);
  // Touches that end on this view itself, not on a row, close the list with nothing chosen.
  cancel();
}

}  // namespace platform::ui
