#pragma once
// A view whose bounds origin is its content offset: content size and insets, dragging with
// its pan gesture, a delegate, and key observers ("contentOffset", "contentSize",
// "contentInset", "pan.state") for components that follow it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
  PLATFORM_CLASS(ScrollView, View)
 public:
  explicit ScrollView(Rect frame = {});

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point p, bool animated = false);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Insets contentInset() const { return contentInset_; }
  void setContentInset(Insets i);
  Insets scrollIndicatorInsets;
  bool scrollEnabled = true;
  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false, alwaysBounceHorizontal = false;
  bool showsVerticalScrollIndicator = true, showsHorizontalScrollIndicator = true;
  bool scrollsToTop = true;

  // Held by the person: a finger drags the content, or the wheel moved it away from its far end
  // (the bottom; the right end of one that scrolls only sideways) and it has not come back there.
  // A list that follows what is added at its end leaves a held one where the person put it.
  bool isDragging() const { return dragging_ || wheelHeld_; }
  bool isTracking() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  PanGesture* panGestureRecognizer() const { return pan_.get(); }

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }

  // Key observation; an observer whose owner is gone is dropped.
  using Observer = std::function<void(ScrollView&, const std::string& key)>;
  uint64_t addObserver(std::weak_ptr<const void> owner, Observer fn);
  uint64_t addObserver(Observer fn);  // lives until removed
  void removeObserver(uint64_t id);

  // The offsets the content rests between (insets included).
  Point minimumOffset() const;
  Point maximumOffset() const;

  // A mouse wheel's notches (positive: to see further right, further down): 40 points each, a
  // page each when paging, never past the offsets the content rests between. A view that
  // scrolls only sideways takes the wheel's up and down sideways. False when the content has
  // nowhere to go along either axis (the wheel is for an enclosing view then). The content is
  // held (isDragging) until it is back at its far end, by the wheel or otherwise.
  bool scrollByWheel(int notchesRight, int notchesDown);
  static constexpr double kWheelNotchPoints = 40;

  // Tests: a finger drag that moves the content by (-dx, -dy) in `steps` moves, then lets go;
  // the offset rests back inside its range (on a page, when paging) on the next turn of the run loop.
  void drag(double dx, double dy, int steps = 4);

 protected:
  virtual void contentOffsetChanged() {}
  void notify(const std::string& key);

 private:
  void panned(GestureRecognizer& g);
  // Where the content comes to rest after a drag: inside its range and, when paging, on a page.
  Point restingOffset() const;
  void settle();
  // Whether the content rests at its far end along the way it scrolls.
  bool atFarEnd() const;
  // The wheel's hold ends where the content is back at its far end.
  void releaseWheelAtEnd();
  Size contentSize_;
  Insets contentInset_;
  bool dragging_ = false, decelerating_ = false, wheelHeld_ = false;
  Point dragStart_;
  std::shared_ptr<PanGesture> pan_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  struct Obs {
    uint64_t id;
    bool owned;
    std::weak_ptr<const void> owner;
    Observer fn;
  };
  std::vector<Obs> observers_;
  uint64_t nextId_ = 1;
};

}  // namespace platform::ui
