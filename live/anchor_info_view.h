#pragma once
// The card about the streamer and the room that the portrait live screen shows in a popup:
// avatar, room title, nickname, room number, notice, followers and weight. It reads the
// session's user and room once, when it is made, and asks for the room notice once; the screen
// keeps the card, so later opens show the same card without a new request.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class AnchorInfoView : public platform::ui::View {
  PLATFORM_CLASS(AnchorInfoView, platform::ui::View)
 public:
  static constexpr const char* kLayoutName = "AnchorInfoView";
  // The first object of the layout resource, styled and filled (initViews).
  static std::shared_ptr<AnchorInfoView> make();

  explicit AnchorInfoView(platform::ui::FromNib);

  std::shared_ptr<platform::ui::Button> closeButton;
  std::shared_ptr<platform::ui::ImageView> anchorHeaderImageView;
  std::shared_ptr<platform::ui::Label> roomTitleLabel, anchorNameLabel, roomNumberLabel, roomDetailLabel,
      followNumberLabel, weightLabel;

  void initViews();
  void refreshRoomDetailText();
  void closeButtonClicked();

  // "%.1f万" of n / 10000 above 9999, else the number.
  static std::string followersText(int64_t n);
};
