/*
 * Builds the contributor card in code: a 240×140 white view with a centred 60 pt avatar, a 220×30
 * text area and a close button. setHidden(false) pulls the contributor from the delegate.
 * setupViewWithDanmuModel then replaces the text area's contents with a rich-text view sized from
 * the parsed user line and loads the avatar. openRankDayUserCard is the common entry for owners:
 * it creates the card on first use, un-hides it so it fills itself, wraps it in a popup and
 * reports the dismissal back to the owner. zvDanmuModelForRankEntry converts a rank entry into the
 * model the card reads.
 */
#include "gifts/zv_rank_day_user_info_view.h"

#include "danmaku/core/rank_model.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/api/number.h"
#include "foundation/shell/user_avatar_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::Rect;
using platform::ui::View;

// The layout resource "ZVRankDayUserInfoView".
struct ZVRankDayUserInfoViewLayout {
  static std::shared_ptr<ZVRankDayUserInfoView> load() {
    auto card = std::make_shared<ZVRankDayUserInfoView>(platform::ui::FromNib{}, Rect(0, 0, 240, 140));
    card->setBackgroundColor(Color::white());
    auto avatar = std::make_shared<ImageView>(Rect(90, 18, 60, 60));
    avatar->setIdentifier("avatarImageView");
    card->addSubview(avatar);
    auto line = std::make_shared<View>(Rect(10, 92, 220, 30));
    line->setIdentifier("userInfoView");
    line->setBackgroundColor(Color::clear());
    card->addSubview(line);
    auto close = std::make_shared<platform::ui::Button>(Rect(206, 6, 28, 28));
    close->setIdentifier("closeButton");
    close->setTitle("×");
    close->setTitleColor(Color::gray());
    // The close action captures the card weakly, so the button the card owns does not keep the
    // card alive.
    std::weak_ptr<ZVRankDayUserInfoView> weak = card;
    close->addAction(platform::ui::TouchUpInside, [weak](platform::ui::Control&) {
      if (auto c = weak.lock()) c->closeButtonClicked();
    });
    card->addSubview(close);
    // The outlets are set before awakeFromNib because awakeFromNib rounds the avatar through
    // avatarImageView_. The card keeps only weak pointers; the subviews stay alive as its
    // children.
    card->avatarImageView_ = avatar;
    card->userInfoView_ = line;
    card->awakeFromNib();
    return card;
  }
};

ZVRankDayUserInfoView::ZVRankDayUserInfoView(platform::ui::FromNib, Rect frame) : View(frame) {}

std::shared_ptr<ZVRankDayUserInfoView> ZVRankDayUserInfoView::loadFromNib() { return ZVRankDayUserInfoViewLayout::load(); }

void ZVRankDayUserInfoView::awakeFromNib() {
  setCornerRadius(6);
  setClipsToBounds(true);
  if (auto avatar = avatarImageView_.lock()) {
    // Half the width turns the 60 pt avatar into a circle.
    avatar->setCornerRadius(avatar->frame().width() / 2);
    avatar->setClipsToBounds(true);
  }
}

ZVFrameParserConfig& ZVRankDayUserInfoView::frameParserConfig() {
  // Built once on first use; its width comes from the frame at that moment, 240 − 10 = 230 for
  // this card, and later frame changes do not update it.
  if (!frameParserConfig_) {
    frameParserConfig_ = std::make_unique<ZVFrameParserConfig>();
    frameParserConfig_->fontSize = 12;
    frameParserConfig_->textColor = Color::black();
    frameParserConfig_->width = frame().width() - 10;
  }
  return *frameParserConfig_;
}

void ZVRankDayUserInfoView::setHidden(bool hidden) {
  if (!hidden) {
    // Every un-hide refills the card before it becomes visible; with no delegate the previous
    // contents stay.
    if (auto d = delegate.lock()) setupViewWithDanmuModel(d->danmuModelForSetupRankDayUserInfoView());
  }
  View::setHidden(hidden);
}

void ZVRankDayUserInfoView::setupViewWithDanmuModel(const ZVDanMuModelPtr& model) {
  // A null model, or a subview that no longer exists, leaves the card as it was.
  if (!model) return;
  auto area = userInfoView_.lock();
  auto avatar = avatarImageView_.lock();
  if (!area || !avatar) return;
  auto data = ZVFrameParser::parseUserInfo(*model, frameParserConfig());
  auto text = std::make_shared<ZVRichTextView>();
  text->setBackgroundColor(Color::clear());
  text->setData(data);
  // The subview and constraint lists are copied before the loops, because removing items changes
  // the originals.
  for (auto sub : std::vector<platform::ui::ViewPtr>(area->subviews())) sub->removeFromSuperview();
  for (auto c : std::vector<platform::ui::LayoutConstraintPtr>(area->constraints())) area->removeConstraint(c.get());
  area->addSubview(text);
  // A null parse result gives a 0×0 text view.
  double w = data ? data->width : 0, h = data ? data->height : 0;
  std::vector<platform::ui::LayoutConstraintPtr> rules = {
      LayoutConstraint::fixed(text, LayoutAttribute::Width, w), LayoutConstraint::fixed(text, LayoutAttribute::Height, h),
      LayoutConstraint::equal(text, LayoutAttribute::CenterX, area)};
  // A line taller than its area starts at the area's top instead of overflowing both ways.
  if (h <= area->frame().height()) {
    rules.push_back(LayoutConstraint::equal(text, LayoutAttribute::CenterY, area));
  } else {
    rules.push_back(LayoutConstraint::equal(text, LayoutAttribute::Top, area));
  }
  area->addConstraints(rules);
  // Applies the new constraints at once, so the text is placed before the card is shown.
  area->layoutIfNeeded();

  auto& loader = platform::ui::RemoteImageLoader::shared();
  // Cancelling first keeps a slow load for the previous contributor from landing on this card.
  loader.cancelLoad(*avatar);
  auto url = ZVUserAvatarManager::userAvatarUrlForSenderIcon(model->ic, model->suid, false);
  // loadInto takes a shared pointer, so one is recovered from the view itself.
  std::shared_ptr<ImageView> avatarPtr = std::static_pointer_cast<ImageView>(avatar->shared_from_this());
  if (url) {
    loader.loadInto(avatarPtr, *url, Image::named("avatar_placeholder"));
  } else {
    // Without an avatar address the placeholder is shown.
    avatar->setImage(Image::named("avatar_placeholder"));
  }
}

void ZVRankDayUserInfoView::closeButtonClicked() { dismiss(); }

void ZVRankDayUserInfoView::dismiss() {
  // Only a card that sits inside a popup closes; elsewhere the close button does nothing.
  if (auto* popup = platform::ui::Popup::containing(this)) popup->dismiss();
}

void openRankDayUserCard(std::shared_ptr<ZVRankDayUserInfoView>& card,
                         const std::shared_ptr<ZVRankDayUserInfoViewDelegate>& owner, View* place) {
  if (!card) {
    card = ZVRankDayUserInfoView::loadFromNib();
    // The delegate is set only when the card is created; an existing card keeps its owner.
    card->delegate = owner;
  }
  // Un-hiding fills the card from the owner before it is wrapped in the popup.
  card->setHidden(false);
  platform::ui::Popup::Options options;
  // The mask is fully transparent but still catches outside touches, which close the popup.
  options.maskAlpha = 0;
  options.dismissOnMaskTouch = true;
  auto popup = platform::ui::Popup::wrap(card, options);
  std::weak_ptr<ZVRankDayUserInfoViewDelegate> weakOwner = owner;
  // The owner is held weakly, so the popup does not keep it alive; if the owner is gone, nothing
  // is reported.
  popup->didFinishDismissing = [weakOwner] {
    if (auto o = weakOwner.lock()) o->rankDayUserInfoViewDismissCompleted();
  };
  popup->show(place);
}

ZVDanMuModelPtr zvDanmuModelForRankEntry(const ZVRankModel& entry) {
  auto m = std::make_shared<ZVDanMuModel>();
  // Missing fields become empty strings; a level that is missing or not a number becomes 0.
  m->userName = entry.nickname.value_or("");
  auto level = ZVNumber::fromText(entry.level.value_or(""));
  m->userLevel = level ? level->longLongValue() : 0;
  m->suid = entry.uid.value_or("");
  m->ic = entry.icon.value_or("");
  return m;
}
