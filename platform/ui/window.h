#pragma once
// A window: the root of a view tree on the screen, holding a root view controller and the
// controllers it presents, and turning touches at window points into hit-tested touch and
// gesture deliveries.

#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class Window : public View {
  PLATFORM_CLASS(Window, View)
 public:
  explicit Window(Rect frame = {});
  ~Window() override;
  static std::shared_ptr<Window> make(Rect frame = {});

  void setRootViewController(const std::shared_ptr<ViewController>& vc);
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // The controller whose interface is in front: the root, or the last one presented over it.
  ViewController* topViewController() const;

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  double windowLevel = 0;

  // Touches at window points. A touch begins on the hit-tested view; the gesture
  // recognizers of that view and its ancestors see it first.
  // `tapCount`: the how-manyth of quick taps at one place this touch is (a double click's
  // second press is 2); the touch carries it to its end.
  void touchDown(Point p, int tapCount = 1);
  void touchMove(Point p);
  void touchUp(Point p);
  void touchCancel();
  void tap(Point p);
  // A tap of several fingers together at one point (the desktop's Ctrl+click is two).
  void tap(Point p, int fingers);
  // A pinch at the point to `scale`, for the pinch recognizers of the view there and its
  // ancestors; false when none took it.
  bool pinch(Point p, double scale);

  // The layer in front, which alone takes the keyboard: following the view a touch at the
  // window's middle reaches, from the window down while each view on its way covers the one
  // above it, the last that is a screen's or a popup's root (a screen, a presented one, an
  // alert's, a popup, a sheet laid over its screen), never a view inside a screen (a list that
  // fills it beside the screen's fields); when none is, the top controller's root view. The
  // drawn keyboard and other strips in front cover nothing.
  View* frontLayer();
  // Escape past typing: the cancel of what is in front, the front layer's (or, up from it, its
  // holder's) cancel or background tap; on an alert the button that declines (a lone button
  // where there is nothing to decline). Nothing covered is reached and nothing that spends is
  // taken.
  void cancelFront();

  // Puts a passing notice (a toast) on the window in front of everything, where it stays while
  // views come later (an alert shown after it), until it leaves the window.
  void addFloatingSubview(const ViewPtr& view);

  // Windows alive (held by a shared_ptr), oldest first.
  static std::vector<std::shared_ptr<Window>> allWindows();

  // Resizes to the screen's bounds (after rotation) and lays the controllers out again.
  void fitToScreen();

 protected:
  void didAddSubview(View* subview) override;

 private:
  void deliver(TouchPhase phase, Point p);
  std::vector<std::weak_ptr<View>> floating_;
  std::shared_ptr<ViewController> root_;
  View* touchView_ = nullptr;
  std::vector<std::shared_ptr<GestureRecognizer>> touchGestures_;
  std::weak_ptr<View> touchViewKeep_;
  Touch touch_;
  int fingers_ = 1;
};

}  // namespace platform::ui
