#pragma once
// The one-time tip over the danmaku assistant that suggests turning the device: it dims the
// whole screen, plays the turning-phone picture and offers a close button.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

class zvDanmakuLandscapeTipView : public platform::ui::View {
  PLATFORM_CLASS(zvDanmakuLandscapeTipView, View)
 public:
  // The tip's layout: a dark rounded card in the middle holding the picture and, at its top
  // right, the close button.
  static std::shared_ptr<zvDanmakuLandscapeTipView> loadFromNib();

  std::weak_ptr<platform::ui::View> contentView;
  std::weak_ptr<platform::ui::ImageView> landscapeTipImageView;
  std::shared_ptr<platform::ui::Button> closeButton;

  void layoutSubviews() override;
  void closeButtonClicked();
};
