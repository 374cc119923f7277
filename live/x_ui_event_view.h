#pragma once
// The transparent gesture layer under the camera screens' controls: one finger focuses the
// camera where it touched and shows the green focus square there; while a keyboard is up the
// same tap only closes the keyboard. A two-finger tap writes the camera's zoom to the log.

#include <memory>

#include "platform/store/notification_center.h"
#include "platform/ui/gesture.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class KRCaptureManager;

// The focus square: the outline of its bounds in pure green.
class XFocusPointView : public platform::ui::View {
  PLATFORM_CLASS(XFocusPointView, platform::ui::View)
 public:
  explicit XFocusPointView(platform::ui::Rect frame = {});
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;
};

class XUIEventView : public platform::ui::View, public platform::ui::GestureDelegate {
  PLATFORM_CLASS(XUIEventView, platform::ui::View)
 public:
  explicit XUIEventView(platform::ui::Rect frame = {});
  ~XUIEventView() override;

  std::weak_ptr<KRCaptureManager> mManager;
  std::shared_ptr<XFocusPointView> mFocusPointView;
  platform::ui::Point mFocusPointCenter;
  platform::ui::TimerPtr mNSTimerFocus;
  bool isKeyboardShow = false;

  void setup();
  void keyboardDidShow(const platform::Notification& n);
  void keyboardDidHide(const platform::Notification& n);
  void tapToAutoFocus(platform::ui::GestureRecognizer& tap);
  void doubleTop(platform::ui::GestureRecognizer& tap);
  void showFocusPointView();
  void hideFocusPointView();
  void layoutSubviews() override;

  // The square's size when shown and after it has shrunk.
  static constexpr double kFocusSizeStart = 100;
  static constexpr double kFocusSizeEnd = 64;

 private:
  std::weak_ptr<XUIEventView> weakSelf();
};
