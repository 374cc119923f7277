#pragma once
// A popup: a content view shown over a mask that covers the window, bouncing in and out;
// a touch on the mask (not on the content) dismisses it when asked to.

#include <functional>
#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {

class Popup : public View {
  PLATFORM_CLASS(Popup, View)
 public:
  struct Options {
    double maskAlpha = 0.5;  // 0: a clear mask that still blocks the screen
    bool dismissOnMaskTouch = true;
    double showSeconds = 0.3;
    double dismissSeconds = 0.25;
  };

  Popup(ViewPtr content, Options options);
  static std::shared_ptr<Popup> wrap(ViewPtr content, Options options);
  static std::shared_ptr<Popup> wrap(ViewPtr content) { return wrap(std::move(content), Options{}); }
  // The popup whose content is this view (or holds it), if any.
  static Popup* containing(const View* view);

  // Over the given view (default: the key window), the content centred unless placed.
  void show(View* host = nullptr);
  void dismiss();
  bool isShowing() const { return showing_; }
  View* content() const { return content_.get(); }
  const Options& options() const { return options_; }
  // Called once the dismissal has finished and the popup left the screen.
  std::function<void()> didFinishDismissing;

  void touchesEnded(const Touches& t) override;
  // What a touch on the mask does; a popup the mask does not dismiss stays up.
  bool takeCancelAction() override;

 private:
  ViewPtr content_;
  Options options_;
  bool showing_ = false, dismissing_ = false;
};

}  // namespace platform::ui
