// The layout resources of the two sender popups. The plain one: the name with the level badge
// beside it on top, the close button in the corner, the three buttons in a row at the bottom.
// The portrait one: the round avatar on top, the rich-text user line under it, then the same
// row of buttons; it connects no name label and no badge.

#include "danmaku/chat/zv_danmaku_manage_view.h"

#include <algorithm>
#include <cmath>

#include "foundation/ui/zv_color.h"

using namespace platform::ui;

namespace {

constexpr double kPlainWidth = 270, kPlainHeight = 118;
constexpr double kPortraitWidth = 280, kPortraitHeight = 200;
constexpr double kSide = 16, kButtonHeight = 32, kButtonGap = 10, kBottom = 16;
constexpr double kClose = 32, kAvatar = 64, kUserLineHeight = 24;

std::shared_ptr<Button> addButton(View& parent, const std::string& title) {
  auto button = Button::make();
  button->setTitle(title);
  parent.addSubview(button);
  return button;
}

// The three actions share the bottom row in equal parts.
void layoutButtonRow(const View& view, const std::vector<Button*>& buttons) {
  double width = view.bounds().width();
  double each = (width - 2 * kSide - 2 * kButtonGap) / 3;
  double y = view.bounds().height() - kBottom - kButtonHeight;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]) buttons[i]->setFrame(Rect(kSide + static_cast<double>(i) * (each + kButtonGap), y, each, kButtonHeight));
}

}  // namespace

std::shared_ptr<zvDanmakuManageView> zvDanmakuManageView::loadFromLayout(const std::string& name) {
  if (name == zvDanmakuManageView::kLayoutName) return loadFromNib<zvDanmakuManageView>();
  if (name == ZVPortraitLiveDanmakuManageView::kLayoutName) return loadFromNib<ZVPortraitLiveDanmakuManageView>();
  return nullptr;
}

zvDanmakuManageView::zvDanmakuManageView(FromNib) : View(Rect(0, 0, kPlainWidth, kPlainHeight)) {
  setBackgroundColor(Color::white());
  userNameLabel = std::make_shared<Label>();
  userNameLabel->setFont(Font::system(15));
  userNameLabel->setTextColor(zv::colorWithHexString("333333"));
  addSubview(userNameLabel);
  userLevelImageView = std::make_shared<ImageView>();
  userLevelImageView->setContentMode(ContentMode::ScaleAspectFit);
  addSubview(userLevelImageView);
  setAdministratorButton = addButton(*this, "任命房管");
  hideUserButton = addButton(*this, "屏蔽用户");
  reportDanmakuButton = addButton(*this, "举报");
  closeButton = Button::make();
  closeButton->setTitle(std::string("×"));
  closeButton->setTitleFont(Font::system(22));
  closeButton->setTitleColor(zv::colorWithHexString("999999"));
  addSubview(closeButton);
  zvDanmakuManageView::layoutContent();
}

void zvDanmakuManageView::layoutContent() {
  double width = bounds().width();
  closeButton->setFrame(Rect(width - kClose - 4, 4, kClose, kClose));
  // The name and the badge sit together, centred, the badge 6 points after the name.
  if (userNameLabel && userLevelImageView) {
    double badgeW = userLevelImageViewWidthConstraint, badgeH = userLevelImageViewHeightConstraint;
    double gap = badgeW > 0 ? 6 : 0;
    double maxName = width - 2 * (kSide + kClose) - gap - badgeW;
    // Two points spare: the text drawn at the screen's scale can come out a little wider than measured.
    double nameW = std::min(maxName, std::ceil(userNameLabel->sizeThatFits(Size{0, 0}).width) + 2);
    double x = (width - nameW - gap - badgeW) / 2;
    double centerY = 20 + kClose / 2;
    userNameLabel->setFrame(Rect(x, centerY - 11, nameW, 22));
    userLevelImageView->setFrame(Rect(x + nameW + gap, centerY - badgeH / 2, badgeW, badgeH));
  }
  layoutButtonRow(*this, {setAdministratorButton.get(), hideUserButton.get(), reportDanmakuButton.get()});
}

ZVPortraitLiveDanmakuManageView::ZVPortraitLiveDanmakuManageView(FromNib from) : zvDanmakuManageView(from) {
  setFrame(Rect(0, 0, kPortraitWidth, kPortraitHeight));
  // This layout shows the sender through the avatar and the user line instead.
  userNameLabel->removeFromSuperview();
  userLevelImageView->removeFromSuperview();
  userNameLabel.reset();
  userLevelImageView.reset();
  avatarImageView = std::make_shared<ImageView>(Rect(0, 0, kAvatar, kAvatar));
  avatarImageView->setContentMode(ContentMode::ScaleAspectFill);
  addSubview(avatarImageView);
  userInfoView = std::make_shared<View>();
  userInfoView->setBackgroundColor(Color::clear());
  addSubview(userInfoView);
  ZVPortraitLiveDanmakuManageView::layoutContent();
}

void ZVPortraitLiveDanmakuManageView::layoutContent() {
  zvDanmakuManageView::layoutContent();
  double width = bounds().width();
  avatarImageView->setFrame(Rect((width - kAvatar) / 2, 18, kAvatar, kAvatar));
  userInfoView->setFrame(Rect(5, 18 + kAvatar + 12, width - 10, kUserLineHeight));
  if (!userInfoView->subviews().empty()) placeUserLine(*userInfoView->subviews().front());
}
