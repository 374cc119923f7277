#pragma once
// The retained view tree: rectangles with colours, alpha, tags and subviews, laid out and drawn
// in passes on the main run loop, hit-tested for touches, animated in records on the clock.
// Views are held by shared_ptr; a superview owns its subviews and each subview keeps a plain
// back-link that the superview clears when it lets go.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"
#include "platform/ui/layer_animation.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/object.h"

namespace platform::ui {

class View;
class Window;
class ViewController;
class GestureRecognizer;
using ViewPtr = std::shared_ptr<View>;

namespace autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace autoresizing

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  Point windowLocation;
  Point previousWindowLocation;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  int fingers = 1;           // fingers down together (a two-finger tap has 2)
  View* view = nullptr;      // the view the touch began in
  Window* window = nullptr;
  Point locationIn(const View* v) const;
};
using Touches = std::vector<Touch>;

// A 2-D affine transform (a b c d tx ty), applied around the view's centre.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Transform identity() { return {}; }
  static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform rotation(double radians);
  static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  Transform concat(const Transform& o) const;
  bool isIdentity() const { return *this == Transform{}; }
  bool operator==(const Transform&) const = default;
};

class View : public Object, public std::enable_shared_from_this<View> {
  PLATFORM_CLASS(View, Object)
 public:
  explicit View(Rect frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- geometry ----
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point c);
  Transform transform() const { return transform_; }
  void setTransform(const Transform& t);

  // ---- look ----
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color c);
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool c) { clipsToBounds_ = c; setNeedsDisplay(); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; setNeedsDisplay(); }
  // Layer: corner radius, border, masks-to-bounds (the same flag as clipsToBounds).
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; setNeedsDisplay(); }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w; setNeedsDisplay(); }
  Color borderColor() const { return borderColor_; }
  void setBorderColor(Color c) { borderColor_ = c; setNeedsDisplay(); }
  bool masksToBounds() const { return clipsToBounds_; }
  void setMasksToBounds(bool m) { setClipsToBounds(m); }

  // ---- identity and interaction ----
  int64_t tag() const { return tag_; }
  void setTag(int64_t t) { tag_ = t; }
  // A name for finding the view from outside (layout factories set it to the outlet name).
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }
  bool isUserInteractionEnabled() const { return userInteraction_; }
  void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

  // ---- hierarchy ----
  View* superview() const { return superview_; }
  const std::vector<ViewPtr>& subviews() const { return subviews_; }
  Window* window() const;
  void addSubview(const ViewPtr& view);
  void insertSubview(const ViewPtr& view, size_t index);
  void insertSubviewBelow(const ViewPtr& view, const View* sibling);
  void insertSubviewAbove(const ViewPtr& view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(size_t i, size_t j);
  bool isDescendantOf(const View* view) const;
  // This view when its tag matches, else the first match depth-first among descendants.
  View* viewWithTag(int64_t tag);
  ViewPtr viewWithTagPtr(int64_t tag);
  // This view when its identifier matches, else the first match depth-first.
  View* viewWithIdentifier(std::string_view identifier);
  // First descendant (or this) of the named class (kind-of test).
  View* findKindOf(std::string_view className);

  // ---- hooks ----
  // Layout resources build a view with the FromNib constructor and then call this, as an
  // interface file would.
  virtual void awakeFromNib() {}
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) { (void)subview; }
  virtual void willRemoveSubview(View* subview) { (void)subview; }

  // ---- layout ----
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  virtual Size intrinsicContentSize() const { return {-1, -1}; }
  // Constraints this view solves at each layout pass, before layoutSubviews (see
  // layout_constraint.h). The first item is this view or one in its subtree.
  void addConstraint(const LayoutConstraintPtr& c);
  void addConstraints(const std::vector<LayoutConstraintPtr>& cs);
  void removeConstraint(const LayoutConstraint* c);
  const std::vector<LayoutConstraintPtr>& constraints() const { return constraints_; }
  // The first owned constraint with this identifier (layout factories name their outlets).
  LayoutConstraintPtr constraintWithIdentifier(std::string_view identifier) const;

  // ---- display ----
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Runs drawRect now when a redraw was asked for.
  void displayIfNeeded();
  void displayIfNeededDeep();  // this view and its visible descendants
  // Draws the view's own content (not its subviews) in its bounds' coordinates.
  virtual void drawRect(GraphicsContext& ctx, const Rect& rect);
  // The record of the last display pass of this view.
  const std::vector<DrawOp>& lastDrawing() const { return lastDrawing_; }

  // ---- coordinates and hit testing ----
  Point convertPointTo(Point p, const View* to) const;    // to == nullptr: window coordinates
  Point convertPointFrom(Point p, const View* from) const;
  Rect convertRectTo(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;
  virtual bool pointInside(Point p) const;
  // The deepest visible, interactive view under the point (in this view's coordinates).
  virtual View* hitTest(Point p);

  // ---- touches (responder chain: view, its controller, its superview) ----
  virtual void touchesBegan(const Touches& t);
  virtual void touchesMoved(const Touches& t);
  virtual void touchesEnded(const Touches& t);
  virtual void touchesCancelled(const Touches& t);
  // The responder after this view: its controller when it is a controller's root view.
  ViewController* viewController() const { return controller_; }
  void setViewController(ViewController* vc) { controller_ = vc; }
  // Resigns the first responder among this view and its descendants.
  bool endEditing(bool force);
  // Keyboard focus: one view of the process holds it at a time.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  static View* currentFirstResponder();
  // Whether holding the focus brings up the keyboard.
  virtual bool showsKeyboard() const { return false; }
  // The views the keyboard shows for this view while it holds the focus: one in place of the
  // system keyboard and one on top of it (none by default).
  virtual ViewPtr keyboardInputView() const { return nullptr; }
  virtual ViewPtr keyboardAccessoryView() const { return nullptr; }
  // After swapping those views while focused: the keyboard takes them and posts its frame again.
  void reloadInputViews();
  // The controller of this view or of the nearest ancestor that has one.
  ViewController* owningViewController() const;
  // Escape on a desktop: takes what this view's cancel button or a tap on its background would
  // (a sheet slides away, a popup closes); true when the key stops here. A controller's root view
  // asks its controller. Nothing by default.
  virtual bool takeCancelAction();

  // ---- gestures ----
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

  // ---- animation ----
  // The on-screen values while an animation runs (the model values otherwise).
  Rect presentationFrame() const;
  double presentationAlpha() const;
  Color presentationBackgroundColor() const;
  Transform presentationTransform() const;
  // Cuts every running animation of this view short (completions get finished = false).
  void removeAllAnimations();
  bool hasAnimations() const;
  // Layer animations by key; adding one under a key in use replaces (stops) the old one.
  void addAnimation(const KeyframeAnimation& animation, const std::string& key);
  void removeAnimation(const std::string& key);
  std::vector<std::string> animationKeys() const;

  // Animates the view property changes made in `changes`; completion(finished) runs on the
  // main run loop when the animation ends or is cut short.
  enum AnimationOption : unsigned {
    AllowUserInteraction = 1 << 1,
    BeginFromCurrentState = 1 << 2,
    Repeat = 1 << 3,
    Autoreverse = 1 << 4,
    CurveEaseInOut = 0,
    CurveEaseIn = 1 << 16,
    CurveEaseOut = 2 << 16,
    CurveLinear = 3 << 16,
  };
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool)> completion = {});
  static void animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                      std::function<void(bool)> completion = {});
  static void performWithoutAnimation(const std::function<void()>& changes);

 protected:
  // Frames of subviews after this view's size changed (autoresizing).
  void resizeSubviews(Size oldSize);
  // For subclasses whose content depends on the size.
  virtual void boundsSizeChanged(Size oldSize) { (void)oldSize; }

 private:
  friend class Window;
  void detachSubview(View* child);
  bool resignFirstResponderQuietly();
 protected:
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
 private:
  void moveToWindow(Window* w);
  void noteWindowChange(Window* oldWindow, Window* newWindow);

  Rect bounds_;
  Point center_;
  Transform transform_;
  Color backgroundColor_;
  double alpha_ = 1.0;
  bool hidden_ = false;
  bool opaque_ = true;
  bool clipsToBounds_ = false;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  double cornerRadius_ = 0, borderWidth_ = 0;
  Color borderColor_ = Color::black();
  int64_t tag_ = 0;
  std::string identifier_;
  bool userInteraction_ = true, multipleTouch_ = false, exclusiveTouch_ = false;
  unsigned autoresizingMask_ = 0;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true, needsDisplay_ = true;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;
  std::vector<ViewPtr> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::vector<DrawOp> lastDrawing_;
  std::vector<LayoutConstraintPtr> constraints_;
  void solveConstraints();
};

// Tag of the constructors that layout resources use (the interface-file path).
struct FromNib {};
template <class T, class... Args>
std::shared_ptr<T> loadFromNib(Args&&... args) {
  auto v = std::make_shared<T>(FromNib{}, std::forward<Args>(args)...);
  v->awakeFromNib();
  return v;
}

// Casts a view pointer to the class it is known to be (nullptr when it is not).
template <class T>
T* viewAs(View* v) {
  return dynamic_cast<T*>(v);
}

// Every view whose layout or display was asked for is served in one pass on the next turn of
// the main run loop; tests can run it at once.
void runUpdatePass();

// Moves whenever what the screen shows may have changed: a layout or display request, a frame
// of a running animation (each read while one runs), a new camera preview frame. A presenter
// draws only when it moved since its last frame.
uint64_t displayGeneration();
void advanceDisplayGeneration();

}  // namespace platform::ui
