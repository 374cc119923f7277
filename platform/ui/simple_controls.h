/*
 * Declares small controls: an on/off switch, a slider over a value range, a row of titled segments
 * with an optional selection, a row of page dots, and a spinner. Each keeps its state in plain
 * fields or private members and draws from that state alone. Setters called from code leave
 * actions unsent, while the user-input paths (touchesEnded, tapSegment, slideTo) send ValueChanged
 * after the change.
 */
#pragma once
// Small controls: switch, slider, segmented control, page indicator and activity spinner.

#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace platform::ui {

class Switch : public Control {
  PLATFORM_CLASS(Switch, Control)
 public:
  explicit Switch(Rect frame = {});
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);  // in code: no ValueChanged
  // The fill of the whole track while the switch is on. When off, the track is light grey.
  Color onTintColor = Color::rgb255(76, 217, 100);
  // A tap flips it and sends ValueChanged.
  void touchesEnded(const Touches& t) override;
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  bool on_ = false;
};

class Slider : public Control {
  PLATFORM_CLASS(Slider, Control)
 public:
  explicit Slider(Rect frame = {});
  double value() const { return value_; }
  void setValue(double v, bool animated = false);  // clamped; no ValueChanged
  double minimumValue = 0, maximumValue = 1;
  bool continuous = true;
  Color minimumTrackTintColor = Color(0, 122 / 255.0, 1.0), maximumTrackTintColor = Color::white(0.7);
  // When null, a white circle 28 points across is drawn. Otherwise the image's own size is centred
  // on the thumb point.
  ImagePtr thumbImage;
  // As the user slides: the value, then ValueChanged.
  void slideTo(double v);
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  double value_ = 0;
};

class SegmentedControl : public Control {
  PLATFORM_CLASS(SegmentedControl, Control)
 public:
  explicit SegmentedControl(std::vector<std::string> items = {}, Rect frame = {});
  int numberOfSegments() const { return static_cast<int>(items_.size()); }
  std::string titleForSegment(int i) const;
  void setTitle(const std::string& t, int i);
  void insertSegment(const std::string& t, int at);
  void removeAllSegments();
  int selectedSegmentIndex() const { return selected_; }  // -1: none
  void setSelectedSegmentIndex(int i);                       // in code: no ValueChanged
  Color tintColor = Color(0, 122 / 255.0, 1.0);
  // As the user taps a segment: selection, then ValueChanged.
  void tapSegment(int i);
  void touchesEnded(const Touches& t) override;
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  std::vector<std::string> items_;
  // Either -1 or a valid segment index. Inserts shift it, and clearing all segments resets it.
  int selected_ = -1;
};

class PageControl : public Control {
  PLATFORM_CLASS(PageControl, Control)
 public:
  using Control::Control;
  // Zero or fewer pages draws nothing.
  int numberOfPages = 0;
  int currentPage = 0;
  // With one page, draws nothing when set.
  bool hidesForSinglePage = false;
  // The colour of the dots for pages other than currentPage.
  Color pageIndicatorTintColor = Color::white(1, 0.3), currentPageIndicatorTintColor = Color::white();
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
};

class ActivityIndicator : public View {
  PLATFORM_CLASS(ActivityIndicator, View)
 public:
  // The 37 by 37 default gives a spoke radius of 37 / 2 - 2 = 16.5.
  explicit ActivityIndicator(Rect frame = Rect(0, 0, 37, 37));
  // Visibility changes only when hidesWhenStopped is set. Otherwise starting and stopping only
  // change isAnimating.
  void startAnimating() { animating_ = true; if (hidesWhenStopped) setHidden(false); }
  void stopAnimating() { animating_ = false; if (hidesWhenStopped) setHidden(true); }
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped = true;
  Color color = Color::white();
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  bool animating_ = false;
};

}  // namespace platform::ui
