#pragma once
// The sender banner of a full-screen gift effect, in two variants from one layout resource
// "RocketSenderView": the wide one (first view) under the portrait effects of the landscape
// screen held upright, and the compact one (last view) that fades in, flashes its red dot and
// fades out.

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

class RocketSenderView : public platform::ui::View {
  PLATFORM_CLASS(RocketSenderView, View)
 public:
  static constexpr double kShowSeconds = 0.48, kHoldSeconds = 1.04, kHideSeconds = 1.04;
  static constexpr double kFlashSeconds = 0.32;
  static constexpr int kFlashRepeats = 4;

  RocketSenderView(platform::ui::FromNib, platform::ui::Rect frame);

  static std::shared_ptr<RocketSenderView> loadFromXib();
  static std::shared_ptr<RocketSenderView> loadLandscapeFromXib();

  // Outlets.
  platform::ui::Label* labelSender() const { return labelSender_.lock().get(); }
  platform::ui::Label* labelContent() const { return labelContent_.lock().get(); }
  platform::ui::View* viewSenderBG() const { return viewSenderBG_.lock().get(); }
  platform::ui::View* redDot() const { return redDot_.lock().get(); }

  // Fades in over 0.48 s, flashes, fades out over 1.04 s after 1.04 s, then hides. A new show
  // cuts the one before; the old sequence's end then hides nothing.
  void show();
  void flash();

 private:
  friend struct RocketSenderViewLayout;
  std::weak_ptr<platform::ui::Label> labelSender_, labelContent_;
  std::weak_ptr<platform::ui::View> viewSenderBG_, redDot_;
  uint64_t sequence_ = 0;
};
