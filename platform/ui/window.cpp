#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
namespace {
std::vector<Window*>& liveWindows() {
  static std::vector<Window*> windows;
  return windows;
}
}  // namespace

Window::Window(Rect frame) : View(frame.isEmpty() ? Screen::main().bounds() : frame) {
  liveWindows().push_back(this);
}

Window::~Window() {
  auto& l = liveWindows();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

std::shared_ptr<Window> Window::make(Rect frame) { return std::make_shared<Window>(frame); }

std::vector<std::shared_ptr<Window>> Window::allWindows() {
  std::vector<std::shared_ptr<Window>> out;
  for (Window* w : liveWindows())
    if (auto s = std::static_pointer_cast<Window>(w->weak_from_this().lock())) out.push_back(s);
  return out;
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
  if (vc == root_) return;
  auto old = root_;
  bool visible = !isHidden() && isKeyWindow();
  if (old) {
    // What the old root presented leaves with it: each presented screen disappears (the top
    // first), its view comes off the window and it loses its presenter, as a dismissal of it
    // would leave it; the old root gets nothing for being uncovered on its way out.
    std::vector<std::shared_ptr<ViewController>> presented;
    for (auto vc = old->presented_; vc; vc = vc->presented_) presented.insert(presented.begin(), vc);
    for (auto& vc : presented) vc->beginAppearanceTransition(false, false);
    if (visible) old->beginAppearanceTransition(false, false);
    for (auto& vc : presented)
      if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    for (auto& vc : presented) {
      if (ViewController* by = vc->presenting_; by && by->presented_ == vc) by->presented_ = nullptr;
      vc->presenting_ = nullptr;
    }
    for (auto& vc : presented) vc->endAppearanceTransition();
    if (visible) old->endAppearanceTransition();
  }
  root_ = vc;
  if (!vc) return;
  vc->view()->setFrame(bounds());
  insertSubview(vc->viewPtr(), 0);
  if (visible) {
    vc->beginAppearanceTransition(true, false);
    vc->endAppearanceTransition();
  }
}

ViewController* Window::topViewController() const {
  ViewController* top = root_.get();
  while (top && top->presentedViewController()) top = top->presentedViewController().get();
  return top;
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  bool wasKey = isKeyWindow();
  Application::shared().setKeyWindow(self);
  if (!wasKey && root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::fitToScreen() {
  setFrame(Screen::main().bounds());
  std::vector<ViewController*> chain;
  for (ViewController* vc = root_.get(); vc; vc = vc->presentedViewController().get())
    if (vc->isViewLoaded() && vc->view()->superview() == this) vc->view()->setFrame(bounds());
  layoutIfNeeded();
}

void Window::deliver(TouchPhase phase, Point p) {
  touch_.previousWindowLocation = phase == TouchPhase::Began ? p : touch_.windowLocation;
  touch_.windowLocation = p;
  touch_.phase = phase;
  touch_.fingers = fingers_;
  touch_.window = this;
  if (phase == TouchPhase::Began) {
    touchView_ = hitTest(p);
    touchViewKeep_ = touchView_ ? touchView_->weak_from_this() : std::weak_ptr<View>();
    touch_.view = touchView_;
    touchGestures_.clear();
    for (View* v = touchView_; v; v = v->superview())
      for (auto& g : v->gestureRecognizers()) {
        if (!g->isEnabled()) continue;
        if (auto d = g->delegate(); d && !d->gestureShouldReceiveTouch(*g, touch_)) continue;
        g->reset();
        touchGestures_.push_back(g);
      }
  }
  if (touchViewKeep_.expired()) touchView_ = nullptr;
  auto gestures = touchGestures_;
  bool cancelled = false;
  for (auto& g : gestures) {
    switch (phase) {
      case TouchPhase::Began: g->touchBegan(touch_); break;
      case TouchPhase::Moved: g->touchMoved(touch_); break;
      case TouchPhase::Ended: g->touchEnded(touch_); break;
      default: g->touchCancelled(touch_); break;
    }
    if (g->recognized() && g->cancelsTouchesInView()) cancelled = true;
  }
  auto target = touchViewKeep_.lock();
  if (!target) return;
  Touches ts{touch_};
  if (cancelled && phase != TouchPhase::Began) {
    if (target) target->touchesCancelled(ts);
    touchViewKeep_.reset();
    touchView_ = nullptr;
    return;
  }
  switch (phase) {
    case TouchPhase::Began: target->touchesBegan(ts); break;
    case TouchPhase::Moved: target->touchesMoved(ts); break;
    case TouchPhase::Ended: target->touchesEnded(ts); break;
    default: target->touchesCancelled(ts); break;
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    touchViewKeep_.reset();
    touchView_ = nullptr;
    for (auto& g : touchGestures_) g->reset();
    touchGestures_.clear();
  }
}

void Window::touchDown(Point p, int tapCount) {
  touch_.tapCount = std::max(1, tapCount);
  deliver(TouchPhase::Began, p);
}
void Window::touchMove(Point p) { deliver(TouchPhase::Moved, p); }
void Window::touchUp(Point p) { deliver(TouchPhase::Ended, p); }
void Window::touchCancel() { deliver(TouchPhase::Cancelled, touch_.windowLocation); }

namespace {

// Whether `v` is the root of something shown over a screen, or of a screen: a controller's view
// (a screen, a presented one, an alert's), what was put on the window itself, a popup, or a
// panel laid over its whole parent with nothing of its parent drawn over it (a sheet). A list or
// a picture that fills a screen under the screen's own fields is none.
bool isLayerRoot(const View& v, const Window& window) {
  if (v.viewController() || v.superview() == &window || v.isKindOf(Popup::kClassName)) return true;
  const View* parent = v.superview();
  if (!parent) return false;
  const auto& siblings = parent->subviews();
  auto at = std::find_if(siblings.begin(), siblings.end(), [&](const ViewPtr& s) { return s.get() == &v; });
  if (at == siblings.end()) return false;
  for (++at; at != siblings.end(); ++at) {
    const View& over = **at;
    if (!over.isHidden() && over.alpha() > 0.01 && over.frame().intersects(v.frame())) return false;
  }
  return true;
}

}  // namespace

View* Window::frontLayer() {
  // A stand-alone alert's layer that nothing covering the window lies over is in front, whatever
  // small view (a toast) sits at the window's middle over it.
  for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
    View* v = it->get();
    if (v->isHidden() || v->alpha() <= 0.01 || !v->isUserInteractionEnabled()) continue;
    const Rect f = v->frame().inset({-0.5, -0.5, -0.5, -0.5});
    if (!(f.minX() <= 0 && f.minY() <= 0 && f.maxX() >= bounds().width() && f.maxY() >= bounds().height())) continue;
    if (v->isKindOf(AlertViewLayer::kClassName)) return v;
    break;
  }
  std::vector<View*> path;
  for (View* v = hitTest(bounds().center()); v && v != this; v = v->superview()) path.push_back(v);
  View* front = this;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    View* v = *it;
    // Half a point of slack: a frame computed from insets may miss by a rounding.
    const Rect f = v->frame().inset({-0.5, -0.5, -0.5, -0.5});
    const Rect above = v->superview()->bounds();
    if (!(f.minX() <= above.minX() && f.minY() <= above.minY() && f.maxX() >= above.maxX() &&
          f.maxY() >= above.maxY()))
      break;
    if (isLayerRoot(*v, *this)) front = v;
  }
  if (front != this) return front;
  ViewController* top = topViewController();
  return top && top->isViewLoaded() && top->view()->window() == this ? top->view() : this;
}

void Window::cancelFront() {
  for (View* v = frontLayer(); v; v = v->superview()) {
    // The screen a navigation shows is asked before the navigation: its bar's cancel is the screen's.
    if (auto* nav = dynamic_cast<NavigationController*>(v->viewController()))
      if (auto top = nav->topViewController(); top && top->takeCancelAction()) return;
    if (v->takeCancelAction()) return;
  }
}

void Window::addFloatingSubview(const ViewPtr& view) {
  std::erase_if(floating_, [&](const std::weak_ptr<View>& f) {
    auto v = f.lock();
    return !v || v == view || v->superview() != this;
  });
  floating_.push_back(view);
  addSubview(view);
}

void Window::didAddSubview(View* subview) {
  View::didAddSubview(subview);
  for (const auto& f : floating_)
    if (f.lock().get() == subview) return;
  for (const auto& f : std::vector<std::weak_ptr<View>>(floating_))
    if (auto v = f.lock(); v && v.get() != subview && v->superview() == this) bringSubviewToFront(v.get());
}

void Window::tap(Point p) {
  touchDown(p);
  touchUp(p);
}

void Window::tap(Point p, int fingers) {
  fingers_ = std::max(1, fingers);
  touchDown(p);
  touchUp(p);
  fingers_ = 1;
}

bool Window::pinch(Point p, double scale) {
  std::vector<std::shared_ptr<PinchGesture>> pinches;
  for (View* v = hitTest(p); v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto pg = std::dynamic_pointer_cast<PinchGesture>(g); pg && pg->isEnabled()) pinches.push_back(pg);
  for (auto& pg : pinches) pg->simulatePinch({1.0, scale});
  return !pinches.empty();
}

}  // namespace platform::ui
