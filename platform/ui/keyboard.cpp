#include "platform/ui/keyboard.h"

#include "platform/store/notification_center.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace platform::ui {

Keyboard& Keyboard::shared() {
  static Keyboard k;
  return k;
}

double Keyboard::height() const { return isLandscape(Screen::main().orientation()) ? 162 : 216; }

Rect Keyboard::frame() const {
  if (!visible_) return {};
  Rect s = Screen::main().bounds();
  return Rect(0, s.height() - height(), s.width(), height());
}

void Keyboard::focusChanged(bool editorFocused, View*) {
  if (editorFocused == visible_) return;
  visible_ = editorFocused;
  Rect s = Screen::main().bounds();
  Rect f(0, s.height() - (editorFocused ? height() : 0), s.width(), height());
  if (!editorFocused) f = Rect(0, s.height(), s.width(), height());
  Value info = Value::object();
  info["frame"] = {{"x", f.x()}, {"y", f.y()}, {"width", f.width()}, {"height", f.height()}};
  info["duration"] = 0.25;
  auto& nc = NotificationCenter::defaultCenter();
  nc.post(editorFocused ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
  nc.post(editorFocused ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
}

}  // namespace platform::ui
