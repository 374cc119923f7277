/*
 * Fills the anchor card from the session's user and room, then fetches the room notice
 * asynchronously. make() must already have put the card under a shared pointer, because initViews
 * and the notice request take shared and weak references to it.
 */
#include "live/anchor_info_view.h"

#include <cinttypes>
#include <cstdio>

#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/attributed_text.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"

using namespace platform::ui;

// Above 9999 the count is shown in ten-thousands with one decimal: 12345 gives "1.2万", while 9999
// stays "9999".
std::string AnchorInfoView::followersText(int64_t n) {
  char text[32];
  if (n > 9999) std::snprintf(text, sizeof text, "%.1f万", n / 10000.0);
  else std::snprintf(text, sizeof text, "%" PRId64, n);
  return text;
}

void AnchorInfoView::initViews() {
  setCornerRadius(8);
  setClipsToBounds(true);

  closeButton->setImage(Image::named("btn_close_black_pressed"), control_state::Highlighted);
  // The close button's target is bound through a shared pointer to the card, so the card must
  // already be owned by one.
  auto self = std::static_pointer_cast<AnchorInfoView>(shared_from_this());
  closeButton->addTarget<AnchorInfoView>(self, TouchUpInside, [](AnchorInfoView& v, Control&) { v.closeButtonClicked(); });

  // A radius of half the avatar frame's width makes the avatar round, so the frame must be set
  // before initViews, as the layout constructor does.
  anchorHeaderImageView->setCornerRadius(anchorHeaderImageView->frame().width() / 2);
  anchorHeaderImageView->setClipsToBounds(true);
  auto& session = ZVSessionStore::sharedInstance();
  auto user = session.userModel();
  auto room = session.zvRoomModel();
  // The avatar loads only when the user's avatar is an object with a string "middle" entry;
  // otherwise the image view stays empty.
  if (user && user->avatar && user->avatar->is_object()) {
    auto it = user->avatar->find("middle");
    if (it != user->avatar->end() && it->is_string())
      RemoteImageLoader::shared().loadInto(anchorHeaderImageView, it->get<std::string>(), nullptr);
  }

  const ZVRoomModel none;
  // Without a room, the labels are filled from a default-constructed room model.
  const ZVRoomModel& shownRoom = room ? *room : none;
  zv::setReceivedText(*roomTitleLabel, zvShown(shownRoom.room_name));
  AttributedText name;
  name.appendText("主播: ", Font::system(14), zv::colorWithHexString("#333333"));
  zv::appendReceivedText(name, zvShown(shownRoom.nickname), Font::system(14), zv::colorWithHexString("#DA5851"));
  anchorNameLabel->setAttributedText(name);
  roomNumberLabel->setText("房间号: " + zvShown(shownRoom.room_id, zv::received::Field::Name).str());
  // The follower count falls back to 0 when there is no room or no fans value.
  followNumberLabel->setText(followersText(room && room->fans ? room->fans->longLongValue() : 0));
  zv::setReceivedText(*weightLabel, zvShown(shownRoom.owner_weight));

  roomDetailLabel->setText("");
  refreshRoomDetailText();
}

void AnchorInfoView::refreshRoomDetailText() {
  // The request holds only a weak reference, so it does not keep the card alive; an answer that
  // arrives after the card is gone is dropped, and a failure shows the message as a HUD on the
  // card.
  std::weak_ptr<View> weak = weak_from_this();
  ZVAPIService::getRoomShowDetails([weak](bool ok, const std::string& message, const ZVAPIData& data) {
    auto card = std::static_pointer_cast<AnchorInfoView>(weak.lock());
    if (!card) return;
    if (ok) zv::setReceivedText(*card->roomDetailLabel, zv::received::decoded(data.string(), zv::received::Field::Broadcast));
    else zv::showTextHUD(*card, zv::received::decoded(message, zv::received::Field::Broadcast).str());
  });
}

void AnchorInfoView::closeButtonClicked() {
  // Does nothing when the card is not inside a popup.
  if (Popup* popup = Popup::containing(this)) popup->dismiss();
}
