/*
 * Builds and animates the one-time landscape tip. loadFromNib assembles a full-screen holder
 * around a centered card that holds the picture and the close button. The holder keeps only weak
 * references to the card and the picture, because its own subview tree owns them. layoutSubviews
 * dims the backdrop, rounds the card and starts the picture's frame animation. Closing removes the
 * tip from its superview.
 */
#include "danmaku/assistant/zv_danmaku_landscape_tip_view.h"

#include <string>
#include <vector>

using namespace platform::ui;

namespace {
constexpr double kCardSide = 120;
constexpr double kTurnSeconds = 1.2;
}  // namespace

std::shared_ptr<zvDanmakuLandscapeTipView> zvDanmakuLandscapeTipView::loadFromNib() {
  auto tip = std::make_shared<zvDanmakuLandscapeTipView>();
  tip->setFrame(Rect(0, 0, 320, 480));
  auto card = std::make_shared<View>(Rect(0, 0, kCardSide, kCardSide));
  card->setBackgroundColor(Color::black().withAlpha(0.6));
  // With all four margins flexible, the card stays centered when the holder is resized from its
  // first 320x480 frame; (160, 240) is that frame's middle.
  card->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                            autoresizing::FlexibleTopMargin | autoresizing::FlexibleBottomMargin);
  card->setCenter({160, 240});
  // The picture is inset 20 points on every side, so on the 120-point card it is an 80x80 square.
  auto picture = std::make_shared<ImageView>(Rect(20, 20, kCardSide - 40, kCardSide - 40));
  card->addSubview(picture);
  // A 30x30 button at x = 120 - 30 = 90 fills the card's top-right corner.
  tip->closeButton = Button::make(Rect(kCardSide - 30, 0, 30, 30));
  tip->closeButton->setTitle(std::string("×"));
  tip->closeButton->setTitleColor(Color::white());
  tip->closeButton->setTitleFont(Font::system(20));
  // The action holds the tip weakly, so the tip's own button does not keep it alive; once the tip
  // is gone, a tap does nothing.
  std::weak_ptr<View> weak = tip;
  tip->closeButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto self = std::static_pointer_cast<zvDanmakuLandscapeTipView>(weak.lock())) self->closeButtonClicked();
  });
  card->addSubview(tip->closeButton);
  tip->addSubview(card);
  tip->contentView = card;
  tip->landscapeTipImageView = picture;
  return tip;
}

void zvDanmakuLandscapeTipView::layoutSubviews() {
  View::layoutSubviews();
  setBackgroundColor(Color::black().withAlpha(0.5));
  if (auto card = contentView.lock()) {
    card->setCornerRadius(4);
    card->setClipsToBounds(true);
  }
  auto picture = landscapeTipImageView.lock();
  // The animation is set up only once: after the frames are in place, later layout passes return
  // here.
  if (!picture || !picture->animationImages().empty()) return;
  std::vector<ImagePtr> frames;
  // Frames 1 to 4 are tried and missing ones are skipped; if none load, the picture stays empty
  // and nothing animates.
  for (int i = 1; i <= 4; ++i)
    if (auto frame = Image::named("横屏提示_" + std::to_string(i))) frames.push_back(frame);
  if (frames.empty()) return;
  picture->setImage(frames.front());
  picture->setAnimationImages(frames);
  // One pass through all found frames takes 1.2 seconds, however many loaded.
  picture->setAnimationDuration(kTurnSeconds);
  picture->startAnimating();
}

void zvDanmakuLandscapeTipView::closeButtonClicked() { removeFromSuperview(); }
