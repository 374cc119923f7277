/*
 * Builds one combo banner from a background, avatar, two labels, the gift icon and a row of digit
 * pictures, and runs its life with two timers. insertCombo slides the banner in and then flies the
 * icon in, and its timer calls comboAnimation once both are done; updateCombo redraws the count at
 * once. comboAnimation rebuilds the digit views, pushes the icon and labels left of the count and
 * restarts the remove timer, so each hit delays the exit. When that timer fires, onDelayRemove
 * calls timeoutBlock and remove fades the banner upward and takes it out. Leaving the superview
 * cancels both timers and drops timeoutBlock.
 */
#include "gifts/zv_gift_combo_view.h"

#include <algorithm>

#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/gesture.h"
#include "platform/ui/remote_image_loader.h"

using platform::ui::AnimatedProperty;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImagePtr;
using platform::ui::ImageView;
using platform::ui::KeyframeAnimation;
using platform::ui::Label;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

zvGiftComboView::zvGiftComboView(Point origin) : View(Rect(origin.x, origin.y, kWidth, kHeight)) {
  setBackgroundColor(Color::clear());
  imgGiftBackground_ = std::make_shared<ImageView>(Rect(0, 0, kWidth, kHeight));
  imgGiftBackground_->setImage(Image::named("bg_low_gift"));
  addSubview(imgGiftBackground_);

  // A corner radius of 21 is half the 42-pt side, so with clipping the avatar shows as a circle;
  // it starts 9 pt above the banner's top edge.
  imgSender_ = std::make_shared<ImageView>(Rect(8, -9, 42, 42));
  imgSender_->setBackgroundColor(Color::white());
  imgSender_->setCornerRadius(21);
  imgSender_->setClipsToBounds(true);
  imgSender_->setImage(Image::named("avatar_placeholder"));
  imgSender_->setUserInteractionEnabled(true);
  // The avatar swallows taps on purpose: a tap there does nothing.
  imgSender_->addGestureRecognizer(std::make_shared<platform::ui::TapGesture>([](platform::ui::GestureRecognizer&) {}));
  addSubview(imgSender_);

  labelSenderName_ = std::make_shared<Label>(Rect(58, 8, 96, 14));
  labelSenderName_->setFont(platform::ui::Font::system(14));
  labelSenderName_->setTextColor(zv::colorWithHexString("ffffff"));
  addSubview(labelSenderName_);

  labelGiftInfo_ = std::make_shared<Label>(Rect(58, 23, 96, 10));
  labelGiftInfo_->setFont(platform::ui::Font::system(10));
  labelGiftInfo_->setTextColor(zv::colorWithHexString("feda60"));
  addSubview(labelGiftInfo_);

  // The icon starts at x 148 with width 48, so its right edge is at 196; comboAnimation may move
  // it left to make room for the count.
  imgGift_ = std::make_shared<ImageView>(Rect(148, -14, 48, 48));
  addSubview(imgGift_);

  // Added by the first combo animation.
  imgVX_ = std::make_shared<ImageView>(Rect(158, 22, 11, 9));
  imgVX_->setImage(Image::named("live_combo_x"));
}

// Invalidating here stops timers that would outlive the banner; their closures hold only a weak
// pointer, so they would find nothing to call anyway.
zvGiftComboView::~zvGiftComboView() {
  if (delayComboTimer_) delayComboTimer_->invalidate();
  if (delayRemoveTimer_) delayRemoveTimer_->invalidate();
}

// The banner must be owned by a shared_ptr, because this pointer comes from shared_from_this;
// insertCombo, comboAnimation and remove all depend on it.
std::weak_ptr<zvGiftComboView> zvGiftComboView::weakSelf() {
  return std::static_pointer_cast<zvGiftComboView>(shared_from_this());
}

void zvGiftComboView::setSenderName(const std::string& name) {
  // The name goes through zv::received::bounded with the Name field before it is stored and shown,
  // so senderName() returns that result rather than the raw input.
  senderName_ = zv::received::bounded(name, zv::received::Field::Name);
  labelSenderName_->setText(senderName_);
}

void zvGiftComboView::setGiftName(const std::string& name) {
  giftName_ = zv::received::bounded(name, zv::received::Field::GiftName);
  labelGiftInfo_->setText("送出 " + giftName_);
}

void zvGiftComboView::setSenderIconUrl(const std::string& url) {
  // The URL is stored even when it is empty, but an empty URL starts no load and leaves the
  // current avatar in place.
  senderIconUrl_ = url;
  if (url.empty()) return;
  platform::ui::RemoteImageLoader::shared().loadInto(imgSender_, url, Image::named("avatar_placeholder"));
}

void zvGiftComboView::setGiftIcon(const std::string& url) {
  giftIcon_ = url;
  if (url.empty()) return;
  // This load has no placeholder, so the icon keeps whatever it showed until the new picture
  // arrives.
  platform::ui::RemoteImageLoader::shared().loadInto(imgGift_, url, nullptr);
}

void zvGiftComboView::setJiahuIcon(const std::string& name) {
  jiahuIcon_ = name;
  if (name.empty()) return;
  // The local picture wins over an icon download still on its way.
  platform::ui::RemoteImageLoader::shared().cancelLoad(*imgGift_);
  imgGift_->setImage(Image::named(name));
}

void zvGiftComboView::setGiftBackground(const std::string& name) {
  giftBackground_ = name;
  imgGiftBackground_->setImage(Image::named(name));
}

// Only the background image's width changes: 202 in short layout and 240 otherwise. The banner's
// own frame stays the same.
void zvGiftComboView::setIsShort(bool isShort) {
  isShort_ = isShort;
  Rect f = imgGiftBackground_->frame();
  f.size.width = isShort ? kShortBackgroundWidth : kWidth;
  imgGiftBackground_->setFrame(f);
}

// Any value other than 0, including a negative one, is kept as given; comboAnimation adds 0.5 s to
// it.
void zvGiftComboView::setStayDelay(double seconds) { stayDelay_ = seconds == 0 ? kDefaultStaySeconds : seconds; }

ImagePtr zvGiftComboView::imageWithNumber(int digit) {
  if (digit < 0 || digit > 9) return nullptr;
  return Image::named("live_combo_" + std::to_string(digit));
}

// A count of zero or less is shown as 1. Each decimal digit becomes one picture, in order: 27
// gives the pictures for 2 and then 7.
void zvGiftComboView::buildDigits(int hits) {
  int n = hits < 1 ? 1 : hits;
  imgArray_.clear();
  for (char c : std::to_string(n)) imgArray_.push_back(imageWithNumber(c - '0'));
}

void zvGiftComboView::cancelTimer(platform::ui::TimerPtr& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

// The banner moves to its current center while fading in over 0.3 s. In short layout it starts
// half a width left of its own x; otherwise it starts at 1.5 widths, which is 360 for a banner 240
// wide.
void zvGiftComboView::insertCombo(int hits) {
  buildDigits(hits);
  Rect f = frame();
  Point end = center();
  Point start{isShort_ ? f.x() - f.width() / 2 : f.width() * 1.5, end.y};
  KeyframeAnimation slide;
  slide.property = AnimatedProperty::Position;
  slide.points = {start, end};
  slide.duration = kEntrySeconds;
  addAnimation(slide, "entry.position");
  addAnimation(KeyframeAnimation::basic(AnimatedProperty::Opacity, 0, 1, kEntrySeconds), "entry.opacity");

  // The icon waits at its start point through the entry, then flies to its place.
  Point rest = imgGift_->center();
  double half = imgGift_->frame().width() / 2;
  // In short layout the icon starts just off the left edge (-24 for the 48-pt icon); otherwise it
  // starts just off the right edge (240 + 24 = 264).
  Point from{isShort_ ? -half : f.width() + half, rest.y};
  KeyframeAnimation flight;
  flight.property = AnimatedProperty::Position;
  flight.points = {from, from, rest};
  double total = kEntrySeconds + kIconFlightSeconds;
  // The key times hold the icon at its start for the first 0.3 s of the 0.45 s total (key time
  // 0.667), then fly it into place over the last 0.15 s.
  flight.keyTimes = {0, kEntrySeconds / total, 1};
  flight.duration = total;
  imgGift_->addAnimation(flight, "entry.position");

  // Cancelling first means repeated calls leave only one pending combo animation, due 0.45 s after
  // the latest call.
  cancelTimer(delayComboTimer_);
  auto weak = weakSelf();
  delayComboTimer_ = platform::ui::runtime::scheduleTimer(total, false, [weak] {
    if (auto self = weak.lock()) self->comboAnimation();
  });
}

void zvGiftComboView::updateCombo(int hits) {
  buildDigits(hits);
  Rect f = frame();
  // The width grows by 21 for each digit from a base of 206: two digits give 248.
  f.size.width = 206 + 21 * static_cast<double>(imgArray_.size());
  setFrame(f);
  // A pending entry timer stays: it runs the combo animation once more when it fires.
  comboAnimation();
}

// Old digit views are thrown away each time. x0 is where the × sign goes: 240 − 14·k − 13 for k
// digits, capped at 200. One digit gives 213, which is capped to 200; three digits give 185.
void zvGiftComboView::comboAnimation() {
  for (auto& v : imgViewArray_) v->removeFromSuperview();
  imgViewArray_.clear();
  double k = static_cast<double>(imgArray_.size());
  double x0 = std::min(240 - 14 * k - 13, 200.0);

  Rect icon = imgGift_->frame();
  // If the icon's right edge would come within 4 pt of x0, the icon moves left. With x0 at 185 and
  // the icon at 148 (right edge 196), it moves to 185 − 4 − 48 = 133.
  if (icon.maxX() > x0 - 4) {
    icon.origin.x = x0 - 4 - icon.width();
    imgGift_->setFrame(icon);
  }
  // Each label can only be narrowed, never widened, so that it ends 5 pt before the icon. With the
  // icon at 133 and the labels at 58, the room is 70, so the 96-pt labels shrink to 70.
  for (auto* label : {labelSenderName_.get(), labelGiftInfo_.get()}) {
    Rect lf = label->frame();
    double room = imgGift_->frame().x() - lf.x() - 5;
    if (lf.width() > room) {
      lf.size.width = room;
      label->setFrame(lf);
    }
  }

  // The × and the digits appear large (19.5×18 and 21×27, digits placed after the ×). Over 0.5 s,
  // easing in, they shrink to 13×12 and 14×18 at 14-pt spacing; this is the shrink seen on each
  // hit.
  imgVX_->removeAllAnimations();
  imgVX_->setFrame(Rect(x0, 15, 19.5, 18));
  addSubview(imgVX_);
  double right = imgVX_->frame().maxX();
  for (size_t i = 0; i < imgArray_.size(); ++i) {
    auto digit = std::make_shared<ImageView>(Rect(right + 21 * static_cast<double>(i), 6.5, 21, 27));
    digit->setImage(imgArray_[i]);
    addSubview(digit);
    imgViewArray_.push_back(digit);
  }
  auto digits = imgViewArray_;
  auto vx = imgVX_;
  View::animate(kComboSeconds, 0, View::CurveEaseIn, [&] {
    for (size_t i = 0; i < digits.size(); ++i) digits[i]->setFrame(Rect(x0 + 13 + 14 * static_cast<double>(i), 11, 14, 18));
    vx->setFrame(Rect(x0, 16, 13, 12));
  });

  // Restarting this timer on every combo animation keeps the banner up for stayDelay + 0.5 s after
  // its last hit, which is 3.5 s with the default.
  cancelTimer(delayRemoveTimer_);
  auto weak = weakSelf();
  delayRemoveTimer_ = platform::ui::runtime::scheduleTimer(stayDelay_ + kExtraStaySeconds, false, [weak] {
    if (auto self = weak.lock()) self->onDelayRemove();
  });
}

// timeoutBlock is copied before the call so the function stays alive even if the call clears the
// member, for example by taking the banner out of its list, which nulls it in willMoveToSuperview.
void zvGiftComboView::onDelayRemove() {
  cancelTimer(delayRemoveTimer_);
  if (timeoutBlock) {
    auto block = timeoutBlock;
    block();
  }
  remove();
}

// remove can also be called directly. Cancelling the remove timer means onDelayRemove cannot start
// a second exit. The banner rises 50 pt and fades over 0.3 s, and it is taken out only when the
// animation ends, and only if it still exists.
void zvGiftComboView::remove() {
  cancelTimer(delayRemoveTimer_);
  auto weak = weakSelf();
  Point c = center();
  View::animate(
      kExitSeconds,
      [&] {
        setAlpha(0);
        setCenter({c.x, c.y - 50});
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}

void zvGiftComboView::willMoveToSuperview(View* newSuperview) {
  // Cleanup happens only when the new superview is null; moving to another superview keeps the
  // timers and the block.
  if (!newSuperview) {
    cancelTimer(delayComboTimer_);
    cancelTimer(delayRemoveTimer_);
    timeoutBlock = nullptr;
  }
  View::willMoveToSuperview(newSuperview);
}
