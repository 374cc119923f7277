// The layout resource of the anchor card: the round avatar on the left, the room title and the
// nickname beside it, then the room number, the notice, and the followers and weight in a row;
// the close cross in the top right corner.

#include "live/anchor_info_view.h"

#include "foundation/ui/zv_color.h"

using namespace platform::ui;

namespace {
constexpr double kWidth = 300, kHeight = 190, kSide = 16, kAvatar = 56;

std::shared_ptr<Label> addLabel(View& parent, Rect frame, double size, const char* hex) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::system(size));
  label->setTextColor(zv::colorWithHexString(hex));
  parent.addSubview(label);
  return label;
}
}  // namespace

AnchorInfoView::AnchorInfoView(FromNib) : View(Rect(0, 0, kWidth, kHeight)) {
  setBackgroundColor(Color::white());
  anchorHeaderImageView = std::make_shared<ImageView>(Rect(kSide, kSide, kAvatar, kAvatar));
  anchorHeaderImageView->setContentMode(ContentMode::ScaleAspectFill);
  addSubview(anchorHeaderImageView);
  const double textX = kSide + kAvatar + 12, textWidth = kWidth - textX - 40;
  roomTitleLabel = addLabel(*this, Rect(textX, kSide + 4, textWidth, 22), 16, "333333");
  anchorNameLabel = addLabel(*this, Rect(textX, kSide + 32, textWidth, 20), 14, "333333");
  roomNumberLabel = addLabel(*this, Rect(kSide, 88, kWidth - 2 * kSide, 18), 13, "666666");
  roomDetailLabel = addLabel(*this, Rect(kSide, 110, kWidth - 2 * kSide, 40), 13, "666666");
  roomDetailLabel->setNumberOfLines(2);
  followNumberLabel = addLabel(*this, Rect(kSide, 156, (kWidth - 2 * kSide) / 2, 18), 13, "999999");
  weightLabel = addLabel(*this, Rect(kWidth / 2, 156, (kWidth - 2 * kSide) / 2, 18), 13, "999999");
  closeButton = Button::make(Rect(kWidth - 36, 6, 30, 30));
  closeButton->setTitle(std::string("×"));
  closeButton->setTitleColor(zv::colorWithHexString("666666"));
  closeButton->setIdentifier("closeButton");
  addSubview(closeButton);
}

std::shared_ptr<AnchorInfoView> AnchorInfoView::make() {
  auto card = loadFromNib<AnchorInfoView>();
  if (card) card->initViews();
  return card;
}
