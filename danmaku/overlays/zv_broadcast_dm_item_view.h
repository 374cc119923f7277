#pragma once
// One flying broadcast danmaku: the sender's avatar over the left end of a dark bubble holding
// the message, and above the bubble the role, level and honour icons and the nickname. Its
// width follows the content. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class ZVBroadcastDmItemView : public platform::ui::View {
  PLATFORM_CLASS(ZVBroadcastDmItemView, View)
 public:
  static constexpr double kHeight = 32;
  static constexpr double kAvatarSize = 32;
  static constexpr double kBubbleHeight = 18;
  static constexpr double kIconHeight = 14;

  ZVBroadcastDmItemView();

  std::shared_ptr<platform::ui::ImageView> avatarImgView;
  std::shared_ptr<platform::ui::View> contentBgView;
  std::shared_ptr<ZVRichTextView> contentView;
  std::shared_ptr<platform::ui::ImageView> roleImgView;
  std::shared_ptr<platform::ui::ImageView> lvlImgView;
  std::shared_ptr<platform::ui::ImageView> medalImgView;
  std::shared_ptr<platform::ui::Label> nameLb;

  // "avatar_placeholder" as a 32 × 32 circle.
  static platform::ui::ImagePtr avatarPlaceholderImg();
  // At most 8 UTF-16 units, else the first 8 (7 where the 8th would split a pair) and "...".
  static std::string shortName(const std::string& name);

  void loadData(const ZVDanMuModel& model);
  void layoutSubviews() override;
  void setImage(const std::string& url, const std::shared_ptr<platform::ui::ImageView>& imageView);

 private:
  void placeParts();
  // Bumped by each loadData, so that a download asked for a previous flight of this (reused)
  // item does not land on the current one.
  uint64_t generation_ = 0;
};
