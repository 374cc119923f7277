/*
 * Keeps one keyboard for the whole app and works out where it sits on the screen. focusChanged and
 * reloadInputViews lead to show or hide. show lays out one of three things for the focused view's
 * keys: its own input view, the drawn keys, or nothing. It puts any accessory above them, then
 * posts the will and did notifications. It keeps weak references to what it hosts and strong state
 * in visible_ and frame_. hide removes what it added and reports a frame just below the screen.
 */
#include "platform/ui/keyboard.h"

#include "platform/store/notification_center.h"
#include "platform/ui/drawn_keyboard.h"
#include "platform/ui/text_input.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {

// The will and did notifications go out back to back with a fixed 0.25 s and curve 0. Observers
// get no real animation gap between them.
void post(bool showing, const Rect& f) {
  Value info = Value::object();
  info["frame"] = {{"x", f.x()}, {"y", f.y()}, {"width", f.width()}, {"height", f.height()}};
  info["duration"] = 0.25;
  info["curve"] = 0;
  auto& nc = NotificationCenter::defaultCenter();
  nc.post(showing ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
  nc.post(showing ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
}

// Windows cover the screen from its origin, so screen and window coordinates agree.
void placeOnScreen(View& v, const Rect& screenRect) {
  View* parent = v.superview();
  // The screen rect is converted into the parent's coordinates, so the view lands at that rect on
  // screen. A view with no parent takes the rect as it is.
  v.setFrame(parent ? parent->convertRectFrom(screenRect, nullptr) : screenRect);
}

}  // namespace

Keyboard& Keyboard::shared() {
  static Keyboard k;
  return k;
}

double Keyboard::systemHeight() const { return isLandscape(Screen::main().orientation()) ? 162 : 216; }

// frame_ keeps the last frame after hide; only callers see an empty rect while the keyboard is
// hidden.
Rect Keyboard::frame() const { return visible_ ? frame_ : Rect(); }

void Keyboard::focusChanged(bool editorFocused, View* view) {
  if (!editorFocused) {
    if (visible_) hide();
    return;
  }
  // Focus moving between editors keeps the keyboard up; it only moves when their views differ.
  if (view) show(view, !visible_);
}

void Keyboard::reloadInputViews(View* view) {
  // A forced show lays out the view's current input and accessory views again and posts the
  // notifications again.
  if (visible_ && view && view->isFirstResponder() && view->showsKeyboard()) show(view, true);
}

void Keyboard::show(View* view, bool force) {
  ViewPtr input = view->keyboardInputView();
  ViewPtr accessory = view->keyboardAccessoryView();
  Rect s = Screen::main().bounds();
  double keysHeight = input ? input->frame().height() : systemHeight();
  double accessoryHeight = accessory ? accessory->frame().height() : 0;
  // On a 320×480 portrait screen with system keys (216) and a 44-high accessory, f = (0, 220, 320,
  // 260).
  Rect f(0, s.height() - keysHeight - accessoryHeight, s.width(), keysHeight + accessoryHeight);
  bool sameViews = inputView_.lock() == input && accessory_.lock() == accessory;
  // Nothing is posted on this path.
  if (!force && visible_ && sameViews && f == frame_) {
    // Another editor over the same keys: they take its return key.
    if (!input && drawsKeys_ && view->window()) hostDrawnKeys(view, view->window(), Rect(0, s.height() - keysHeight, s.width(), keysHeight));
    return;
  }

  // Views that are leaving are taken off before the new ones are hosted.
  if (inputView_.lock() != input) unhostInputView();
  if (accessory_.lock() != accessory) unhostAccessory();
  Window* window = view->window();
  if (input) {
    unhostDrawnKeys();
    // With no window, the input view is placed but not added anywhere.
    if (window && input->superview() != window) window->addSubview(input);
    placeOnScreen(*input, Rect(0, s.height() - keysHeight, s.width(), keysHeight));
    inputView_ = input;
  } else if (drawsKeys_ && window) {
    hostDrawnKeys(view, window, Rect(0, s.height() - keysHeight, s.width(), keysHeight));
  } else {
    unhostDrawnKeys();
  }
  if (accessory) {
    // accessoryAdded_ is set only when the keyboard put the accessory in the window;
    // unhostAccessory removes only those.
    if (!accessory->superview() && window) {
      window->addSubview(accessory);
      accessoryAdded_ = true;
    }
    placeOnScreen(*accessory, Rect(0, f.y(), s.width(), accessoryHeight));
    accessory_ = accessory;
  }
  // The state is set before posting, so observers calling frame() see the new frame.
  visible_ = true;
  frame_ = f;
  post(true, f);
}

void Keyboard::hostDrawnKeys(View* editor, Window* window, const Rect& screenRect) {
  // The drawn keys view is made once and reused across shows; drawn_ marks it as hosted now.
  auto keys = std::dynamic_pointer_cast<DrawnKeyboardView>(drawnView_);
  if (!keys) {
    keys = std::make_shared<DrawnKeyboardView>();
    drawnView_ = keys;
  }
  if (auto* field = dynamic_cast<TextField*>(editor)) keys->configureFor(field->returnKeyType, field->keyboardType);
  else if (auto* text = dynamic_cast<TextView*>(editor)) keys->configureFor(text->returnKeyType, text->keyboardType);
  else keys->configureFor(ReturnKey::Default, KeyboardType::Default);  // a page's field
  // If the view is already in this window, it is brought to the front, so views added since do not
  // cover the keys.
  if (keys->superview() != window) {
    keys->removeFromSuperview();
    window->addSubview(keys);
  } else {
    window->bringSubviewToFront(keys.get());
  }
  placeOnScreen(*keys, screenRect);
  drawn_ = keys;
}

void Keyboard::unhostDrawnKeys() {
  if (auto v = drawn_.lock()) v->removeFromSuperview();
  drawn_.reset();
}

void Keyboard::hide() {
  visible_ = false;
  unhostDrawnKeys();
  unhostInputView();
  unhostAccessory();
  Rect s = Screen::main().bounds();
  // The hide frame starts at the bottom edge with the last shown height, since frame_ is not
  // cleared.
  post(false, Rect(0, s.height(), s.width(), frame_.height()));
}

void Keyboard::unhostInputView() {
  if (auto v = inputView_.lock()) v->removeFromSuperview();
  inputView_.reset();
}

// An accessory its owner placed stays in its view, just below the screen as the keyboard goes.
void Keyboard::unhostAccessory() {
  if (auto v = accessory_.lock()) {
    // An accessory that holds focus, or one its owner placed, is moved below the screen rather
    // than removed.
    View* focused = View::currentFirstResponder();
    bool holdsFocus = focused && (focused == v.get() || focused->isDescendantOf(v.get()));
    if (accessoryAdded_ && !holdsFocus) {
      v->removeFromSuperview();
    } else {
      Rect s = Screen::main().bounds();
      placeOnScreen(*v, Rect(0, s.height(), s.width(), v->frame().height()));
    }
  }
  accessory_.reset();
  accessoryAdded_ = false;
}

// The state is reset without posting notifications; the input and accessory views are forgotten
// but not removed.
void Keyboard::resetForTests() {
  unhostDrawnKeys();
  drawsKeys_ = false;
  visible_ = false;
  frame_ = Rect();
  inputView_.reset();
  accessory_.reset();
  accessoryAdded_ = false;
}

}  // namespace platform::ui
