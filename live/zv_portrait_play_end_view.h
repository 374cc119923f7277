#pragma once
// The summary over the portrait live screen when a broadcast has ended: a dark blur, the
// streamer's avatar and nickname, viewers, likes and the live duration, and a done button that
// closes the summary and the live screen.

#include <memory>
#include <optional>
#include <string>

#include "foundation/strings/zv_received_text.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

class ZVPortraitPlayEndView : public platform::ui::View {
  PLATFORM_CLASS(ZVPortraitPlayEndView, View)
 public:
  explicit ZVPortraitPlayEndView(platform::ui::FromNib);
  ~ZVPortraitPlayEndView() override;
  // The layout resource "ZVPortraitPlayEndView", set up with the figures.
  static std::shared_ptr<ZVPortraitPlayEndView> initWithAudienceNumberText(
      const std::optional<std::string>& audience, double duration, const zv::received::Text& nickname,
      const std::optional<std::string>& avatarURL);

  std::string audienceNumberText;
  double recorderTime = 0;
  zv::received::Text anchorNickname;
  std::optional<std::string> anchorAvatarURL;
  std::weak_ptr<platform::ui::ViewController> vc;

  std::weak_ptr<platform::ui::ImageView> bgImgView;
  std::weak_ptr<platform::ui::ImageView> avatarImgView;
  std::weak_ptr<platform::ui::Label> nameLb, viewerNumLb, likeNumLb, timeLb;
  std::weak_ptr<platform::ui::Button> doneBtn;
  // Layout constants (points) of the resource.
  double titleTopConstraint = 84;
  double bottomConstraint = 60;
  double nameBtoomConstraint = 16;
  double timeLbTopConstraint = 24;

  void loadData();
  void showOnView(platform::ui::View& view);
  void dissmiss(bool animated);
  void doneBtnClick(platform::ui::Control* sender);
  // "%02zd:%02zd:%02zd" of the whole seconds.
  static std::string durationText(double seconds);
  // The background below system version 8: "ms_yao_<screen height in pixels>" or, on a pad,
  // "ms_yao_2208".
  static std::string backgroundImageName();

  void layoutSubviews() override;

 private:
  void setUp();
  void highlightChanged(bool highlighted);
  std::shared_ptr<platform::ui::Label> titleLb_, viewerCaption_, likeCaption_, timeCaption_;
  std::shared_ptr<platform::ui::View> blur_;
};
