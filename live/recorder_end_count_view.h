#pragma once
// The summary over the landscape live screen when a broadcast has ended: title, the
// streamer's avatar and nickname, the audience figure and the live duration, and "确定", which
// runs the end action and removes the summary. Laid out for 667 x 375 and scaled to its size.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/strings/zv_received_text.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class RecorderEndCountView : public platform::ui::View {
  PLATFORM_CLASS(RecorderEndCountView, View)
 public:
  explicit RecorderEndCountView(platform::ui::Rect frame);
  static std::shared_ptr<RecorderEndCountView> initWithFrame(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::ImageView> igvRecorderEndBG;
  std::shared_ptr<platform::ui::ImageView> igvAnchorAvatar;
  std::shared_ptr<platform::ui::Label> labelAnchorNickname;
  std::shared_ptr<platform::ui::Label> labelWatchNum;
  std::shared_ptr<platform::ui::Label> labelAudienceNumber;
  std::shared_ptr<platform::ui::Label> labelLiveTime;
  std::shared_ptr<platform::ui::Label> labelLiveDuration;
  std::shared_ptr<platform::ui::Label> labelLiveEnd;
  std::shared_ptr<platform::ui::Button> buttonConfirm;
  std::function<void()> liveEndAction;

  void configWithAudienceNumberText(const std::optional<std::string>& audience, double duration,
                                    const zv::received::Text& nickname, const std::optional<std::string>& avatarURL);
  // "00:00:00"; hours grow past two digits.
  static std::string liveDurationFromInterval(double seconds);
  void btnConfirmClick(platform::ui::Control* sender);

  void layoutSubviews() override;

 private:
  void initViews();
  void configViews();
  std::shared_ptr<platform::ui::View> dimView_;
};
