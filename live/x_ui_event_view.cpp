/*
 * Turns taps on the camera preview into focus. A one-finger tap maps the point to camera
 * coordinates, sets the capture manager's focus, and shows a green square that resizes onto the
 * point and hides a second later. While the keyboard shows, the tap only ends editing. Keyboard
 * notifications keep isKeyboardShow current, and the square's timer is kept so that a new tap
 * cancels the pending hide.
 */
#include "live/x_ui_event_view.h"

#include "engine/capture/kr_capture_manager.h"
#include "live/focus_point_mapping.h"
#include "platform/base/log.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;

XFocusPointView::XFocusPointView(ui::Rect frame) : View(frame) {}

// Strokes a two-point green outline of the square's bounds.
void XFocusPointView::drawRect(ui::GraphicsContext& ctx, const ui::Rect& r) {
  platform::logf("rect:{%f,%f,%f,%f}", r.x(), r.y(), r.width(), r.height());
  ctx.setLineWidth(2);
  ctx.setStrokeColor(ui::Color{0, 1, 0, 1});
  ctx.strokeRect(bounds());
}

XUIEventView::XUIEventView(ui::Rect frame) : View(frame) {
  setup();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers capture this without ownership; the destructor removes them before the view
  // goes.
  center.addObserver(this, ui::kKeyboardDidShowNotification,
                     [this](const platform::Notification& n) { keyboardDidShow(n); });
  center.addObserver(this, ui::kKeyboardDidHideNotification,
                     [this](const platform::Notification& n) { keyboardDidHide(n); });
}

XUIEventView::~XUIEventView() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (mNSTimerFocus) mNSTimerFocus->invalidate();
}

std::weak_ptr<XUIEventView> XUIEventView::weakSelf() {
  return std::static_pointer_cast<XUIEventView>(shared_from_this());
}

void XUIEventView::setup() {
  setUserInteractionEnabled(true);
  // A one-finger single tap focuses; a two-finger single tap only logs the zoom range.
  auto tap = std::make_shared<ui::TapGesture>([this](ui::GestureRecognizer& g) { tapToAutoFocus(g); });
  tap->numberOfTapsRequired = 1;
  tap->numberOfTouchesRequired = 1;
  addGestureRecognizer(tap);
  auto twoFingers = std::make_shared<ui::TapGesture>([this](ui::GestureRecognizer& g) { doubleTop(g); });
  twoFingers->numberOfTapsRequired = 1;
  twoFingers->numberOfTouchesRequired = 2;
  addGestureRecognizer(twoFingers);
  // The square is created hidden and is only positioned when shown.
  mFocusPointView = std::make_shared<XFocusPointView>(ui::Rect{0, 0, kFocusSizeStart, kFocusSizeStart});
  mFocusPointView->setHidden(true);
  mFocusPointView->setBackgroundColor(ui::Color::clear());
  mFocusPointView->setOpaque(false);
  addSubview(mFocusPointView);
}

void XUIEventView::keyboardDidShow(const platform::Notification&) { isKeyboardShow = true; }
void XUIEventView::keyboardDidHide(const platform::Notification&) { isKeyboardShow = false; }

void XUIEventView::tapToAutoFocus(ui::GestureRecognizer& tap) {
  if (isKeyboardShow) {
    // Ends editing in every window instead of focusing, so a tap that closes the keyboard does not
    // move the focus.
    for (const auto& window : ui::Window::allWindows()) window->endEditing(true);
    return;
  }
  mFocusPointCenter = tap.locationInView(this);
  if (auto manager = mManager.lock()) {
    // Focus where the finger is: the tap goes through the preview's fill mode, the picture's
    // turn and the front camera's mirror to the camera's own coordinates.
    const ui::Point point = focusPointForTap(*manager, *this, mFocusPointCenter);
    manager->setFocusPointOfInterest(point.x, point.y);
  }
  showFocusPointView();
}

void XUIEventView::doubleTop(ui::GestureRecognizer&) {
  if (auto manager = mManager.lock())
    platform::logf("[doubleTop](zoom:%f,zoomMax%f)", double(manager->getVideoZoom()), double(manager->getVideoZoomMax()));
}

void XUIEventView::showFocusPointView() {
  // A pending hide from the previous tap is cancelled, so the new square stays its full second.
  if (mNSTimerFocus) {
    mNSTimerFocus->invalidate();
    mNSTimerFocus.reset();
  }
  auto weak = weakSelf();
  // This runs asynchronously and holds the view weakly. Frame and animations reset first, so a
  // square still animating from the last tap restarts from the start size at the new centre.
  ui::runtime::async([weak] {
    auto self = weak.lock();
    if (!self) return;
    const ui::Point c = self->mFocusPointCenter;
    auto square = self->mFocusPointView;
    square->removeAllAnimations();
    square->setFrame({0, 0, kFocusSizeStart, kFocusSizeStart});
    square->setCenter(c);
    square->setHidden(false);
    const double half = kFocusSizeEnd / 2;
    ui::View::animate(
        0.3, [square, c, half] { square->setFrame({c.x - half, c.y - half, kFocusSizeEnd, kFocusSizeEnd}); },
        [weak](bool) {
          auto self = weak.lock();
          if (!self) return;
          // The one-second hide timer starts only when the resize animation ends, and it is stored
          // so that a later tap can cancel it.
          self->mNSTimerFocus = ui::runtime::scheduleTimer(1.0, false, [weak] {
            if (auto self = weak.lock()) self->hideFocusPointView();
          });
        });
  });
}

void XUIEventView::hideFocusPointView() {
  auto weak = weakSelf();
  ui::runtime::async([weak] {
    if (auto self = weak.lock()) self->mFocusPointView->setHidden(true);
  });
}

void XUIEventView::layoutSubviews() { platform::logf("UIEvent layoutSubviews"); }
