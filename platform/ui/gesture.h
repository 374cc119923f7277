#pragma once
// Gesture recognizers on views: tap, pan, pinch, long press and swipe. The window feeds them
// the touches of the views they sit on; tests can also drive a recognizer's states directly.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/object.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

namespace platform::ui {

class GestureRecognizer;

class GestureDelegate {
 public:
  virtual ~GestureDelegate() = default;
  virtual bool gestureShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
  virtual bool gestureShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public Object, public std::enable_shared_from_this<GestureRecognizer> {
  PLATFORM_CLASS(GestureRecognizer, Object)
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  explicit GestureRecognizer(Action action = {});

  void addAction(Action action) { actions_.push_back(std::move(action)); }
  View* view() const { return view_; }
  GestureState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
  void setDelegate(std::weak_ptr<GestureDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<GestureDelegate> delegate() const { return delegate_.lock(); }
  Point locationInView(const View* v) const;

  // Touch feed from the window (window coordinates).
  virtual void touchBegan(const Touch& t);
  virtual void touchMoved(const Touch& t);
  virtual void touchEnded(const Touch& t);
  virtual void touchCancelled(const Touch& t);
  virtual void reset();

  // Moves to a state and, for recognised states, calls the actions.
  void setState(GestureState s);
  bool recognized() const { return recognized_; }

  void attach(View* v) { view_ = v; }

 protected:
  Point location_;

 private:
  std::vector<Action> actions_;
  View* view_ = nullptr;
  GestureState state_ = GestureState::Possible;
  bool enabled_ = true, cancelsTouches_ = true, recognized_ = false;
  std::weak_ptr<GestureDelegate> delegate_;
};

class TapGesture : public GestureRecognizer {
  PLATFORM_CLASS(TapGesture, GestureRecognizer)
 public:
  using GestureRecognizer::GestureRecognizer;
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  void touchEnded(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  // Tests: a tap at a point of the recognizer's view.
  void simulateTap(Point inView);

 private:
  Point start_;
};

class PanGesture : public GestureRecognizer {
  PLATFORM_CLASS(PanGesture, GestureRecognizer)
 public:
  using GestureRecognizer::GestureRecognizer;
  Point translationInView(const View* v = nullptr) const;
  void setTranslation(Point t) { start_ = {location_.x - t.x, location_.y - t.y}; }
  Point velocity() const { return velocity_; }
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;
  // Tests: a drag through window points (began at the first, ended at the last).
  void simulatePan(const std::vector<Point>& windowPoints);

 private:
  Point start_, velocity_;
  bool tracking_ = false;
};

class PinchGesture : public GestureRecognizer {
  PLATFORM_CLASS(PinchGesture, GestureRecognizer)
 public:
  using GestureRecognizer::GestureRecognizer;
  double scale = 1.0;
  double velocity = 0.0;
  // A whole pinch through the given scales (began, changed..., ended): tests, and the
  // desktop window's Ctrl+wheel.
  void simulatePinch(const std::vector<double>& scales);
};

class LongPressGesture : public GestureRecognizer {
  PLATFORM_CLASS(LongPressGesture, GestureRecognizer)
 public:
  using GestureRecognizer::GestureRecognizer;
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;
  void touchCancelled(const Touch& t) override;

 private:
  Point start_;
  TimerPtr timer_;
};

enum class SwipeDirection { Right = 1, Left = 2, Up = 4, Down = 8 };
class SwipeGesture : public GestureRecognizer {
  PLATFORM_CLASS(SwipeGesture, GestureRecognizer)
 public:
  using GestureRecognizer::GestureRecognizer;
  unsigned direction = static_cast<unsigned>(SwipeDirection::Right);
  void touchBegan(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  Point start_;
};

}  // namespace platform::ui
