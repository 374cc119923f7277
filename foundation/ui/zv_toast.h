#pragma once
// Window-level text toasts: a rounded dark box with the text, on the key window, fading out
// after its duration or at once when the device turns. Toasts shown together lie one past the
// other, and stay in front of what comes after them (an alert).

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/runtime.h"

class ZVToast : public std::enable_shared_from_this<ZVToast> {
 public:
  static constexpr double kDefaultDuration = 2.0;
  static constexpr double kFadeSeconds = 0.3;

  static std::shared_ptr<ZVToast> showWithText(const std::string& text);
  static std::shared_ptr<ZVToast> showWithText(const std::string& text, double duration);
  static std::shared_ptr<ZVToast> showWithTextTopOffset(const std::string& text, double topOffset,
                                                        double duration = kDefaultDuration);
  static std::shared_ptr<ZVToast> showWithTextBottomOffset(const std::string& text, double bottomOffset,
                                                           double duration = kDefaultDuration);

  explicit ZVToast(std::string text);
  ~ZVToast();

  const std::string& text() const { return text_; }
  platform::ui::Button* contentView() const { return contentView_.get(); }
  platform::ui::Label* label() const { return label_.get(); }
  double duration = kDefaultDuration;
  // Toasts still on a window (fading ones included).
  static size_t liveCount();
  // Whether the view is the box of a toast still on a window: it takes touches, so that nothing
  // under it gets them, but it is no control (a tap on it does nothing).
  static bool isToastBox(const platform::ui::View& view);
  // Tests: drops every toast at once.
  static void dismissAllForTests();

 private:
  enum class Place { Centre, Top, Bottom };
  void show(Place place, double offset);
  void fadeOut();
  void observeOrientation();

  std::string text_;
  std::shared_ptr<platform::ui::Button> contentView_;
  std::shared_ptr<platform::ui::Label> label_;
  platform::ui::TimerPtr timer_;
  bool fading_ = false;
};
