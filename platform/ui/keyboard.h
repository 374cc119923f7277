#pragma once
// The on-screen keyboard: it comes up when a view that edits text takes the focus and goes
// down when the focus leaves, posting the show and hide notifications with its frame. The
// focused view's input view stands in for the system keyboard and its accessory view rides on
// top; the frame covers both.

#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;
class Window;

// Notification names; userInfo "frame": {"x","y","width","height"} of the keyboard in screen
// coordinates, "duration": the animation time, "curve": the animation curve as the number that,
// shifted left by 16, gives View::animate's curve option (the keyboard moves ease-in-out).
inline constexpr const char* kKeyboardWillShowNotification = "ui.keyboard.will_show";
inline constexpr const char* kKeyboardDidShowNotification = "ui.keyboard.did_show";
inline constexpr const char* kKeyboardWillHideNotification = "ui.keyboard.will_hide";
inline constexpr const char* kKeyboardDidHideNotification = "ui.keyboard.did_hide";

class Keyboard {
 public:
  static Keyboard& shared();
  bool isVisible() const { return visible_; }
  // The keyboard's frame in screen coordinates, accessory included (empty while hidden).
  Rect frame() const;
  // The system keyboard's own height in the interface's orientation.
  double systemHeight() const;
  // Called by the focus logic of views.
  void focusChanged(bool editorFocused, View* view);
  // The focused view swapped its input or accessory view: the keyboard takes the new ones and
  // posts its frame again.
  void reloadInputViews(View* view);
  void resetForTests();
  // Draws keys in the system keyboard's frame (a desktop window has no keyboard on screen);
  // off by default, so headless screens keep only their own views.
  void setDrawsKeys(bool draws) { drawsKeys_ = draws; }
  bool drawsKeys() const { return drawsKeys_; }
  // The drawn keyboard while it is up (nullptr otherwise).
  std::shared_ptr<View> drawnKeys() const { return drawn_.lock(); }

 private:
  // Places the views of `view` and posts the show notifications when `force` or anything moved.
  void show(View* view, bool force);
  void hide();
  void unhostInputView();
  void unhostAccessory();
  void hostDrawnKeys(View* editor, Window* window, const Rect& screenRect);
  void unhostDrawnKeys();

  bool visible_ = false;
  Rect frame_;
  std::weak_ptr<View> inputView_, accessory_;
  bool accessoryAdded_ = false;  // we put it on the window, so we take it off again
  bool drawsKeys_ = false;
  std::shared_ptr<View> drawnView_;
  std::weak_ptr<View> drawn_;
};

}  // namespace platform::ui
