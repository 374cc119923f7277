#pragma once
// The week/total switch of the contribution popup: segments in a rounded white outline, a
// segment held for 0.3 s tints lightly, releasing selects it and sends value-changed (also when
// it was selected already); sliding more than 10 pt away drops the touch.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/runtime.h"

class ZVPortraitRankListSegmentedControl : public platform::ui::Control {
  PLATFORM_CLASS(ZVPortraitRankListSegmentedControl, Control)
 public:
  static constexpr double kInset = 1.5, kHighlightDelay = 0.3, kCancelDistance = 10, kCornerWidth = 15;
  enum SegmentState { Normal = 0, Touched = 1, Selected = 2 };

  // Lays the segments out for this frame once; later size changes do not move them.
  ZVPortraitRankListSegmentedControl(platform::ui::Rect frame, std::vector<std::string> titles);
  ~ZVPortraitRankListSegmentedControl() override;

  int64_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
  void setSelectedSegmentIndex(int64_t index);
  platform::ui::Label* segmentAtIndex(int64_t index) const;
  static platform::ui::Color colorForState(SegmentState state);

  const std::vector<std::string>& arrayTitles() const { return arrayTitles_; }
  platform::ui::Rect actualFrame() const { return actualFrame_; }
  int32_t activateSegment() const { return activateSegment_; }
  bool hasPendingHighlight() const { return highlightTimer_ && highlightTimer_->isValid(); }

  void touchesBegan(const platform::ui::Touches& t) override;
  void touchesMoved(const platform::ui::Touches& t) override;
  void touchesEnded(const platform::ui::Touches& t) override;
  void touchesCancelled(const platform::ui::Touches& t) override;
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 private:
  void hignlightAtIndex(int32_t index);
  void cancelHighlight();
  void stopTimer();
  void colorSegment(int64_t index, SegmentState state);

  std::vector<std::string> arrayTitles_;
  std::vector<std::shared_ptr<platform::ui::Label>> segmentArray_;
  std::shared_ptr<platform::ui::View> titleView_;
  platform::ui::Rect actualFrame_;
  int64_t selectedSegmentIndex_ = -1;
  int32_t activateSegment_ = 0;
  platform::ui::Point touchStartPoint_;
  platform::ui::TimerPtr highlightTimer_;
  bool trackingTouch_ = false;
};
