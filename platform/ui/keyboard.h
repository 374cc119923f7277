#pragma once
// The on-screen keyboard: it comes up when a view that edits text takes the focus and goes
// down when the focus leaves, posting the show and hide notifications with its frame.

#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;

// Notification names; userInfo "frame": {"x","y","width","height"} of the keyboard in screen
// coordinates, "duration": the animation time.
inline constexpr const char* kKeyboardWillShowNotification = "ui.keyboard.will_show";
inline constexpr const char* kKeyboardDidShowNotification = "ui.keyboard.did_show";
inline constexpr const char* kKeyboardWillHideNotification = "ui.keyboard.will_hide";
inline constexpr const char* kKeyboardDidHideNotification = "ui.keyboard.did_hide";

class Keyboard {
 public:
  static Keyboard& shared();
  bool isVisible() const { return visible_; }
  // The keyboard's frame in screen coordinates (empty while hidden).
  Rect frame() const;
  double height() const;
  // Called by the focus logic of views.
  void focusChanged(bool editorFocused, View* view);
  void resetForTests() { visible_ = false; }

 private:
  bool visible_ = false;
};

}  // namespace platform::ui
