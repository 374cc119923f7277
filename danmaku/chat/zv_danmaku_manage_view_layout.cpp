// The layout resources of the two sender popups. The plain one: the name with the level badge
// after it on top, the close button in the corner, the three buttons in a row at the bottom.
// The portrait one: the round avatar on top, the rich-text user line under it, then the same
// row of buttons; it has no name label and no badge.

#include "danmaku/chat/zv_danmaku_manage_view.h"

#include <algorithm>
#include <cmath>

#include "foundation/ui/zv_color.h"
#include "platform/ui/layout_constraint.h"

using namespace platform::ui;

namespace {

using A = LayoutAttribute;
using R = LayoutRelation;

constexpr double kPlainWidth = 270, kPlainHeight = 118;
constexpr double kPortraitWidth = 280, kPortraitHeight = 200;
constexpr double kSide = 16, kButtonHeight = 32, kButtonGap = 10, kBottom = 16;
constexpr double kClose = 32, kCloseInset = 4;
constexpr double kNameTop = 25, kNameHeight = 22, kBadgeGap = 6, kBadgeWidth = 40;
constexpr double kAvatar = 64, kAvatarTop = 18, kUserLineGap = 12, kUserLineHeight = 24;

std::shared_ptr<Button> addButton(View& parent, const std::string& title) {
  auto button = Button::make();
  button->setTitle(title);
  parent.addSubview(button);
  return button;
}

}  // namespace

std::shared_ptr<zvDanmakuManageView> zvDanmakuManageView::loadFromLayout(const std::string& name) {
  if (name == zvDanmakuManageView::kLayoutName) return loadFromNib<zvDanmakuManageView>();
  if (name == ZVPortraitLiveDanmakuManageView::kLayoutName) return loadFromNib<ZVPortraitLiveDanmakuManageView>();
  return nullptr;
}

zvDanmakuManageView::zvDanmakuManageView(FromNib from) : zvDanmakuManageView(from, {kPlainWidth, kPlainHeight}, true) {}

zvDanmakuManageView::zvDanmakuManageView(FromNib, Size size, bool nameRow) : View(Rect(Point{0, 0}, size)) {
  setBackgroundColor(Color::white());
  if (nameRow) {
    userNameLabel = std::make_shared<Label>();
    userNameLabel->setFont(Font::system(15));
    userNameLabel->setTextColor(zv::colorWithHexString("333333"));
    addSubview(userNameLabel);
    userLevelImageView = std::make_shared<ImageView>();
    userLevelImageView->setContentMode(ContentMode::ScaleAspectFit);
    addSubview(userLevelImageView);
  }
  setAdministratorButton = addButton(*this, "任命房管");
  hideUserButton = addButton(*this, "屏蔽用户");
  reportDanmakuButton = addButton(*this, "举报");
  closeButton = Button::make();
  closeButton->setTitle(std::string("×"));
  closeButton->setTitleFont(Font::system(22));
  closeButton->setTitleColor(zv::colorWithHexString("999999"));
  addSubview(closeButton);
}

// Made once the view is held, since the constraints name it.
void zvDanmakuManageView::addLayoutConstraints() {
  auto self = shared_from_this();
  if (userNameLabel && userLevelImageView) {
    // The name is centred with room for the badge after it; its width follows the text.
    userNameLabelWidthConstraint_ = LayoutConstraint::fixed(userNameLabel, A::Width, 0);
    userLevelImageViewWidthConstraint = LayoutConstraint::fixed(userLevelImageView, A::Width, 0);
    userLevelImageViewHeightConstraint = LayoutConstraint::fixed(userLevelImageView, A::Height, 0);
    addConstraints({LayoutConstraint::equal(userNameLabel, A::CenterX, self, -(kBadgeGap + kBadgeWidth) / 2),
                    LayoutConstraint::equal(userNameLabel, A::Top, self, kNameTop),
                    LayoutConstraint::fixed(userNameLabel, A::Height, kNameHeight), userNameLabelWidthConstraint_,
                    LayoutConstraint::make(userLevelImageView, A::Left, R::Equal, userNameLabel, A::Right, 1, kBadgeGap),
                    LayoutConstraint::equal(userLevelImageView, A::CenterY, userNameLabel),
                    userLevelImageViewWidthConstraint, userLevelImageViewHeightConstraint});
  }
  // Three equal buttons across the bottom.
  ViewPtr previous;
  for (const auto& button : {setAdministratorButton, hideUserButton, reportDanmakuButton}) {
    addConstraints({previous ? LayoutConstraint::make(button, A::Left, R::Equal, previous, A::Right, 1, kButtonGap)
                             : LayoutConstraint::equal(button, A::Left, self, kSide),
                    LayoutConstraint::equal(button, A::Bottom, self, -kBottom),
                    LayoutConstraint::fixed(button, A::Height, kButtonHeight),
                    LayoutConstraint::make(button, A::Width, R::Equal, self, A::Width, 1.0 / 3,
                                           -(2 * kSide + 2 * kButtonGap) / 3)});
    previous = button;
  }

  addConstraints({LayoutConstraint::equal(closeButton, A::Right, self, -kCloseInset),
                  LayoutConstraint::equal(closeButton, A::Top, self, kCloseInset),
                  LayoutConstraint::fixed(closeButton, A::Width, kClose),
                  LayoutConstraint::fixed(closeButton, A::Height, kClose)});
}

void zvDanmakuManageView::fitUserNameLabel() {
  if (!userNameLabel || !userNameLabelWidthConstraint_) return;
  // Long names end in an ellipsis clear of the close button. Two points spare: the text drawn
  // at the screen's scale can come out a little wider than measured.
  double room = bounds().width() - 2 * (kSide + kClose) - kBadgeGap - kBadgeWidth;
  double text = std::ceil(userNameLabel->sizeThatFits(Size{0, 0}).width) + 2;
  userNameLabelWidthConstraint_->setConstant(std::min(room, text));
}

ZVPortraitLiveDanmakuManageView::ZVPortraitLiveDanmakuManageView(FromNib from)
    : zvDanmakuManageView(from, {kPortraitWidth, kPortraitHeight}, false) {
  avatarImageView = std::make_shared<ImageView>(Rect(0, 0, kAvatar, kAvatar));
  avatarImageView->setContentMode(ContentMode::ScaleAspectFill);
  addSubview(avatarImageView);
  userInfoView = std::make_shared<View>();
  userInfoView->setBackgroundColor(Color::clear());
  addSubview(userInfoView);
}

void ZVPortraitLiveDanmakuManageView::addLayoutConstraints() {
  zvDanmakuManageView::addLayoutConstraints();
  auto self = shared_from_this();
  addConstraints({LayoutConstraint::equal(avatarImageView, A::CenterX, self),
                  LayoutConstraint::equal(avatarImageView, A::Top, self, kAvatarTop),
                  LayoutConstraint::fixed(avatarImageView, A::Width, kAvatar),
                  LayoutConstraint::fixed(avatarImageView, A::Height, kAvatar),
                  LayoutConstraint::equal(userInfoView, A::Left, self, 5),
                  LayoutConstraint::equal(userInfoView, A::Right, self, -5),
                  LayoutConstraint::make(userInfoView, A::Top, R::Equal, avatarImageView, A::Bottom, 1, kUserLineGap),
                  LayoutConstraint::fixed(userInfoView, A::Height, kUserLineHeight)});
}
