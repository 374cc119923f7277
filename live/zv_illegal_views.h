#pragma once
// The violation overlay over a live screen's picture: a warning panel while the platform flags
// the broadcast, then a pass panel for 30 s once the flag is lifted. The landscape overlay shows
// a warning picture when the notice brings no text.

#include <memory>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class ZVPortraitIllegalView : public platform::ui::View {
  PLATFORM_CLASS(ZVPortraitIllegalView, View)
 public:
  static constexpr const char* kDefaultWarning =
      "你当前直播涉嫌政治、宗教、情色、赌博等相关内容，直播内容已涉嫌违规，请你迅速进行整改！否则直播间将被关闭！";
  static constexpr double kPassSeconds = 30.0;

  explicit ZVPortraitIllegalView(platform::ui::FromNib);
  ~ZVPortraitIllegalView() override;
  // The overlay from its layout resource.
  static std::shared_ptr<ZVPortraitIllegalView> init();

  std::weak_ptr<platform::ui::Label> ownerLb;
  std::weak_ptr<platform::ui::View> viewOwner;
  std::weak_ptr<platform::ui::View> viewOwnerPass;

  virtual void showWithType(uint64_t type, const std::string& content);
  void hideWithType(uint64_t type);
  void dismiss();
  void passViewDismiss(platform::ui::Control* sender);
  // The 30 s removal after a pass is pending.
  bool isDismissScheduled() const { return dismissTimer_.isValid(); }

  void layoutSubviews() override;
  void awakeFromNib() override;

 protected:
  void showWarningPanel();
  // Places the warning panel's content within the width; returns its height.
  virtual double layoutWarningContent(double width);

 private:
  platform::dispatch::Timer dismissTimer_;
};

class ZVLandscapeIllegalView : public ZVPortraitIllegalView {
  PLATFORM_CLASS(ZVLandscapeIllegalView, ZVPortraitIllegalView)
 public:
  explicit ZVLandscapeIllegalView(platform::ui::FromNib);
  static std::shared_ptr<ZVLandscapeIllegalView> init();

  std::weak_ptr<platform::ui::ImageView> viewOwnerImageView;

  void showWithType(uint64_t type, const std::string& content) override;

 protected:
  static constexpr double kWarningImageHeight = 60;
  double layoutWarningContent(double width) override;
};
