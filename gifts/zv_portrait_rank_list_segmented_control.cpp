/*
 * Builds a row of equal-width title labels inside an inset rounded outline and turns touches into
 * a selection. A touch picks its segment from its x position, and a one-shot 0.3 s timer then
 * tints that segment as touched. Moving beyond the cancel distance drops the touch; lifting it
 * selects the segment and sends value-changed. Colours live only on the label backgrounds, and
 * selectedSegmentIndex_ decides which segment keeps the Selected tint. The timer holds the control
 * weakly, so it does nothing once the control is gone.
 */
#include "gifts/zv_portrait_rank_list_segmented_control.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics.h"

using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

ZVPortraitRankListSegmentedControl::ZVPortraitRankListSegmentedControl(Rect frame, std::vector<std::string> titles)
    : Control(frame), arrayTitles_(std::move(titles)) {
  setBackgroundColor(Color::clear());
  Rect b = bounds();
  // The bounds are shrunk by kInset on every side; a 120×32 frame gives a 117×29 area at (1.5,
  // 1.5), so the 1 pt outline stays inside the control.
  actualFrame_ = Rect(b.x() + kInset, b.y() + kInset, b.width() - 2 * kInset, b.height() - 2 * kInset);
  titleView_ = std::make_shared<View>(actualFrame_);
  titleView_->setUserInteractionEnabled(false);
  titleView_->setCornerRadius(actualFrame_.height() / 2);
  titleView_->setClipsToBounds(true);
  titleView_->setBackgroundColor(Color::clear());
  addSubview(titleView_);
  size_t n = arrayTitles_.size();
  // With no titles the width is 0, so nothing is divided by zero; otherwise each label gets an
  // equal share, e.g. 117 pt over two titles gives 58.5 pt each.
  double w = n ? actualFrame_.width() / static_cast<double>(n) : 0, h = actualFrame_.height();
  for (size_t i = 0; i < n; ++i) {
    auto label = std::make_shared<Label>(Rect(static_cast<double>(i) * w, 0, w, h));
    label->setTextColor(Color::white());
    label->setFont(platform::ui::Font::system(14));
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    label->setText(arrayTitles_[i]);
    label->setCenter({label->center().x, h / 2});
    label->setBackgroundColor(colorForState(Normal));
    titleView_->addSubview(label);
    segmentArray_.push_back(label);
  }
  if (n > 0) {
    // Starting from -1 makes the equality guard in setSelectedSegmentIndex see a change, so
    // segment 0 really gets the Selected colour; with no titles the index stays -1.
    selectedSegmentIndex_ = -1;
    setSelectedSegmentIndex(0);
  }
}

// Invalidating the pending highlight timer here keeps it from running for a control that is being
// destroyed.
ZVPortraitRankListSegmentedControl::~ZVPortraitRankListSegmentedControl() { stopTimer(); }

Color ZVPortraitRankListSegmentedControl::colorForState(SegmentState state) {
  switch (state) {
    case Touched: return Color::white(1, 0.2);
    case Selected: return Color::white(1, 0.5);
    default: return Color::clear();
  }
}

Label* ZVPortraitRankListSegmentedControl::segmentAtIndex(int64_t index) const {
  // Out-of-range indices, including -1 for nothing selected, give nullptr, so colorSegment does
  // nothing for them.
  if (index < 0 || index >= static_cast<int64_t>(segmentArray_.size())) return nullptr;
  return segmentArray_[static_cast<size_t>(index)].get();
}

void ZVPortraitRankListSegmentedControl::colorSegment(int64_t index, SegmentState state) {
  if (auto* label = segmentAtIndex(index)) label->setBackgroundColor(colorForState(state));
}

void ZVPortraitRankListSegmentedControl::setSelectedSegmentIndex(int64_t index) {
  // Re-selecting the current segment changes no colours; otherwise the old segment is reset before
  // the new one turns Selected, so only one segment carries that tint.
  if (index == selectedSegmentIndex_) return;
  colorSegment(selectedSegmentIndex_, Normal);
  colorSegment(index, Selected);
  selectedSegmentIndex_ = index;
}

void ZVPortraitRankListSegmentedControl::stopTimer() {
  if (highlightTimer_) highlightTimer_->invalidate();
  highlightTimer_.reset();
}

void ZVPortraitRankListSegmentedControl::hignlightAtIndex(int32_t index) {
  // Neither step touches the selected segment, so its Selected tint is never replaced by Touched
  // or Normal.
  if (activateSegment_ != selectedSegmentIndex_) colorSegment(activateSegment_, Normal);
  if (index != selectedSegmentIndex_) colorSegment(index, Touched);
  activateSegment_ = index;
}

void ZVPortraitRankListSegmentedControl::cancelHighlight() {
  if (activateSegment_ != selectedSegmentIndex_) colorSegment(activateSegment_, Normal);
}

void ZVPortraitRankListSegmentedControl::touchesBegan(const platform::ui::Touches& t) {
  if (t.empty()) return;
  touchStartPoint_ = t.front().locationIn(this);
  int32_t count = static_cast<int32_t>(segmentArray_.size());
  double w = count ? actualFrame_.width() / count : 1;
  // x divided by the segment width, clamped to the last index; with 58.5 pt segments x = 80 gives
  // 1 and x = 130 is clamped to 1. With no segments this yields 0, which segmentAtIndex ignores.
  activateSegment_ = std::min(static_cast<int32_t>(touchStartPoint_.x / w), std::max(count - 1, 0));
  // A new touch drops any highlight still pending from an earlier one before scheduling its own.
  stopTimer();
  std::weak_ptr<ZVPortraitRankListSegmentedControl> weak =
      std::static_pointer_cast<ZVPortraitRankListSegmentedControl>(shared_from_this());
  // Captured by value, so the timer tints the segment this touch started on.
  int32_t index = activateSegment_;
  highlightTimer_ = platform::ui::runtime::scheduleTimer(kHighlightDelay, false, [weak, index] {
    if (auto self = weak.lock()) self->hignlightAtIndex(index);
  });
  trackingTouch_ = true;
  Control::touchesBegan(t);
}

void ZVPortraitRankListSegmentedControl::touchesMoved(const platform::ui::Touches& t) {
  if (!trackingTouch_ || t.empty()) return;
  auto p = t.front().locationIn(this);
  // Distance is measured from the starting point, so drifting back afterwards does not resume
  // tracking.
  if (std::hypot(p.x - touchStartPoint_.x, p.y - touchStartPoint_.y) > kCancelDistance) {
    stopTimer();
    cancelHighlight();
    // Tracking ends here: the rest of this touch selects nothing and sends nothing.
    trackingTouch_ = false;
    Control::touchesCancelled(t);
    return;
  }
  Control::touchesMoved(t);
}

void ZVPortraitRankListSegmentedControl::touchesEnded(const platform::ui::Touches& t) {
  // A touch that was dropped by dragging too far ends without selecting or sending anything.
  if (!trackingTouch_) return;
  trackingTouch_ = false;
  Control::touchesEnded(t);
  stopTimer();
  cancelHighlight();
  setSelectedSegmentIndex(activateSegment_);
  // Sent on every tracked release, even when the segment was already selected.
  sendActions(platform::ui::ValueChanged);
}

void ZVPortraitRankListSegmentedControl::touchesCancelled(const platform::ui::Touches& t) {
  // Clearing tracking makes any later touchesEnded for this touch a no-op; the current selection
  // is kept.
  trackingTouch_ = false;
  Control::touchesCancelled(t);
  stopTimer();
  cancelHighlight();
}

void ZVPortraitRankListSegmentedControl::drawRect(platform::ui::GraphicsContext& ctx, const Rect& rect) {
  Control::drawRect(ctx, rect);
  // The outline: corners 15 pt wide and half the height tall; the drawing takes one radius.
  ctx.setStrokeColor(Color::white());
  ctx.setLineWidth(1);
  // The radius is capped at half the height, so a short control becomes a pill; a height of 29
  // gives min(15, 14.5) = 14.5.
  ctx.addPath(platform::ui::Path::roundedRect(actualFrame_, std::min(kCornerWidth, actualFrame_.height() / 2)));
  ctx.strokePath();
}
