/*
 * Plays gift effects one at a time from a queue whose front is the gift in progress. fireGift
 * appends a gift and starts it only if the queue was empty. fire fills a sender banner, takes the
 * three frame images from a small most-recently-used cache or loads them under a time limit, and
 * runFlight then animates a rocket or plane image view. The end of the position animation, a
 * failed load or a timeout advances the queue. headToken_ changes whenever the head changes, so
 * late callbacks from an earlier head see a different token and do nothing.
 */
#include "gifts/gift_animation_view.h"

#include <algorithm>
#include <map>

#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"

using platform::ui::AnimatedProperty;
using platform::ui::Application;
using platform::ui::Color;
using platform::ui::ImagePtr;
using platform::ui::ImageView;
using platform::ui::KeyframeAnimation;
using platform::ui::Orientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::TimingFunction;
using platform::ui::View;

namespace {

const Point kParked{-1000, -1000};

KeyframeAnimation keyframes(AnimatedProperty property, std::vector<double> keyTimes, double duration) {
  KeyframeAnimation a;
  a.property = property;
  a.keyTimes = std::move(keyTimes);
  a.duration = duration;
  return a;
}

using zv::received::Field;

std::string giftNameOf(const ZVGiftPanelModel& gift) {
  return gift.giftModel ? zvShown(gift.giftModel->name).str() : std::string();
}

}  // namespace

GiftAnimationView::GiftAnimationView(Rect frame) : View(frame) {
  setClipsToBounds(true);
  setBackgroundColor(Color::clear());
}

GiftAnimationView::~GiftAnimationView() {
  if (framesTimer_) framesTimer_->invalidate();
}

std::weak_ptr<GiftAnimationView> GiftAnimationView::weakSelf() {
  // Using shared_from_this means the view must already be owned by a shared_ptr, as the
  // container's make_shared does.
  return std::static_pointer_cast<GiftAnimationView>(shared_from_this());
}

// The view reports no point as inside, so hit testing does not take touches here.
bool GiftAnimationView::pointInside(Point) const { return false; }

// A flight's image view, made once: parked off screen, touches off. Both are named "giftFlight":
// one flies at a time, and a reader of the screen looks for the flight, whichever it is.
static const std::shared_ptr<ImageView>& flightView(std::shared_ptr<ImageView>& view, double width, double height) {
  if (!view) {
    view = std::make_shared<ImageView>(Rect(0, 0, width, height));
    view->setIdentifier("giftFlight");
    view->setCenter(kParked);
    view->setUserInteractionEnabled(false);
  }
  return view;
}

const std::shared_ptr<ImageView>& GiftAnimationView::rocketView() { return flightView(rocketView_, 100, 234); }

const std::shared_ptr<ImageView>& GiftAnimationView::planeView() { return flightView(planeView_, 155, 105); }

const std::shared_ptr<RocketSenderView>& GiftAnimationView::senderView() {
  if (!senderView_) {
    senderView_ = RocketSenderView::loadFromXib();
    senderView_->setHidden(true);
    Rect b = bounds();
    // The portrait banner is 40 high with its bottom 42 above this view's bottom; it stretches
    // with the width and stays at the foot as the view resizes.
    senderView_->setFrame(Rect(0, b.height() - 42 - 40, b.width(), 40));
    senderView_->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth |
                                     platform::ui::autoresizing::FlexibleTopMargin);
    addSubview(senderView_);
  }
  return senderView_;
}

const std::shared_ptr<RocketSenderView>& GiftAnimationView::landscapeSenderView() {
  if (!landscapeSenderView_) {
    landscapeSenderView_ = RocketSenderView::loadLandscapeFromXib();
    landscapeSenderView_->setHidden(true);
    landscapeSenderView_->setAutoresizingMask(platform::ui::autoresizing::None);
    Rect screen = platform::ui::Screen::main().bounds();
    double L = std::max(screen.width(), screen.height()), S = std::min(screen.width(), screen.height());
    Rect f = landscapeSenderView_->frame();
    // The position is fixed once, from isPortrait_ at first use; L and S are the screen's long and
    // short sides. On a 375×667 screen in portrait the origin is x 37.5, y 210 minus the banner
    // height.
    if (isPortrait_) {
      f.origin = {0.1 * S, 210.0 / 667 * L - f.height()};
    } else {
      f.origin = {194.0 / 667 * L, 239.0 / 375 * S - f.height()};
    }
    landscapeSenderView_->setFrame(f);
    addSubview(landscapeSenderView_);
  }
  return landscapeSenderView_;
}

void GiftAnimationView::fireGift(const std::shared_ptr<ZVGiftPanelModel>& gift) {
  if (!gift) return;
  // Entry 0 is loading or flying; the oldest of those waiting behind it makes room.
  const auto limit = static_cast<size_t>(
      platform::Settings::integer("gifts.effect_queue_limit", static_cast<int64_t>(kDefaultQueueLimit), 1, 100000));
  // Trimming happens before the push, so the head and at most limit waiting gifts remain. For
  // example, with limit 3 and [A,B,C,D], B is dropped and E appended, giving [A,C,D,E].
  while (arrayGift_.size() > limit) {
    std::string name = giftNameOf(*arrayGift_[1]);
    arrayGift_.erase(arrayGift_.begin() + 1);
    ++dropped_;
    platform::logf("gift effect of \"%s\" left out: %zu effects wait already (%zu left out so far)", name.c_str(),
                   limit, dropped_);
  }
  arrayGift_.push_back(gift);
  // Only a gift arriving at an empty queue starts at once; the others wait for
  // executeNextAnimation.
  if (arrayGift_.size() == 1) fireActualGift(gift);
}

void GiftAnimationView::fireActualGift(const std::shared_ptr<ZVGiftPanelModel>& gift) {
  Orientation o = Application::shared().statusBarOrientation();
  bool landscape = o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight;
  int ef = gift->giftModel ? intValueOf(gift->giftModel->ef) : 0;
  // An ef of 1 chooses the rocket; any other value, or no gift model, chooses the plane.
  if (ef == 1) {
    rocketFire(gift, landscape);
  } else {
    plantFire(gift, landscape);
  }
}

void GiftAnimationView::rocketFire(const std::shared_ptr<ZVGiftPanelModel>& gift, bool isLandscape) {
  fire(gift, Kind::Rocket, isLandscape);
}

void GiftAnimationView::plantFire(const std::shared_ptr<ZVGiftPanelModel>& gift, bool isLandscape) {
  fire(gift, Kind::Plane, isLandscape);
}

void GiftAnimationView::fire(const std::shared_ptr<ZVGiftPanelModel>& gift, Kind kind, bool landscape) {
  // The new token marks this head, and every timer and load callback set up below checks it.
  uint64_t token = ++headToken_;
  platform::logf("%s %s", kind == Kind::Rocket ? "火箭动画" : "飞机动画", landscape ? "横屏" : "竖屏");
  // Both banners are hidden first, so the previous gift's text is not shown with this one.
  if (senderView_) senderView_->setHidden(true);
  if (landscapeSenderView_) landscapeSenderView_->setHidden(true);

  std::string giftName = giftNameOf(*gift);
  // The landscape banner serves landscape and any layout with isPortrait_ set; only the remaining
  // case uses the portrait banner, which also names the receiver.
  if (landscape || isPortrait_) {
    auto& banner = landscapeSenderView();
    if (auto* l = banner->labelSender()) l->setText(zv::received::bounded(gift->senderName.value_or(""), Field::Name));
    if (auto* l = banner->labelContent()) l->setText("送出" + giftName);
  } else {
    // The gift notices carry no owner name: the streamer's own room nickname stands in.
    std::string owner = zv::received::bounded(gift->ownerName.value_or(""), Field::Name);
    // The receiver falls back from the gift's owner name to the session room's nickname, then to a
    // fixed label.
    if (owner.empty()) {
      auto room = ZVSessionStore::sharedInstance().zvRoomModel();
      owner = room ? zvShown(room->nickname).str() : std::string();
      if (owner.empty()) owner = "主播";
    }
    auto& banner = senderView();
    if (auto* l = banner->labelSender()) l->setText(zv::received::bounded(gift->senderName.value_or(""), Field::Name));
    if (auto* l = banner->labelContent()) l->setText("送给" + owner + "一个" + giftName);
  }

  std::vector<std::string> urls;
  if (gift->giftModel) {
    urls = {gift->giftModel->mobile_big_effect_icon_1(), gift->giftModel->mobile_big_effect_icon_2(),
            gift->giftModel->mobile_big_effect_icon_3()};
  }
  // All three frame addresses must be present; otherwise the head is dropped without animating.
  if (urls.size() != 3 || std::any_of(urls.begin(), urls.end(), [](const std::string& u) { return u.empty(); })) {
    dropHead("its effect has no frame address");
    return;
  }
  // A cached frame set plays at once, with no timer and no load.
  if (const auto* frames = cachedFrames(urls)) {
    runFlight(kind, landscape, *frames);
    showBanner(landscape);
    return;
  }

  double bound = platform::Settings::number("gifts.effect_frames_timeout_seconds", kDefaultFramesTimeoutSeconds);
  auto weak = weakSelf();
  // A one-shot limit on the load; if it fires while the same head is still current, the head is
  // dropped and any pending loads are cancelled.
  framesTimer_ = platform::ui::runtime::scheduleTimer(bound, false, [weak, token, bound] {
    auto self = weak.lock();
    if (!self || self->headToken_ != token) return;
    char why[96];
    std::snprintf(why, sizeof why, "its frames took longer than %g s", bound);
    self->dropHead(why);
  });
  loadAnimatedImageWithURLs(
      urls,
      [weak, token, kind, landscape, urls](std::vector<ImagePtr> images) {
        auto self = weak.lock();
        if (!self || self->headToken_ != token) return;
        // Once all frames have arrived, the time limit and the load handles are no longer needed.
        if (self->framesTimer_) self->framesTimer_->invalidate();
        self->loads_.clear();
        self->keepFrames(urls, images);
        self->runFlight(kind, landscape, images);
        self->showBanner(landscape);
      },
      [weak, token](const std::string& why) {
        auto self = weak.lock();
        if (!self || self->headToken_ != token) return;
        self->dropHead("a frame failed: " + why);
      });
}

void GiftAnimationView::loadAnimatedImageWithURLs(const std::vector<std::string>& urls,
                                                  std::function<void(std::vector<ImagePtr>)> completion,
                                                  std::function<void(const std::string&)> failed) {
  struct Pending {
    std::map<std::string, ImagePtr> images;
    size_t count = 0;
    bool failed = false;
  };
  // Pending is shared by every per-address callback; it collects images by address, counts
  // distinct arrivals and records whether a failure was reported.
  auto pending = std::make_shared<Pending>();
  auto& loader = platform::ui::RemoteImageLoader::shared();
  for (const auto& url : urls) {
    auto arrived = [pending, urls, completion, failed, url](ImagePtr image, platform::ui::RemoteImageSource,
                                                            const std::string& error) {
      if (!image) {
        if (!pending->failed && failed) {
          pending->failed = true;
          // Only the first failure is reported, using the loader's error or the address when the
          // error is empty; after that, later arrivals never complete.
          failed(error.empty() ? url : error);
        }
        return;
      }
      // A repeat arrival for the same address does not count again.
      if (pending->images.emplace(url, image).second) ++pending->count;
      if (pending->count != urls.size() || pending->failed || !completion) return;
      std::vector<ImagePtr> ordered;
      // Frames are handed over in address order, not in arrival order.
      for (const auto& u : urls) ordered.push_back(pending->images[u]);
      completion(std::move(ordered));
    };
    if (fetchImage) {
      // An injected fetchImage replaces the shared loader, and its loads are not tracked for
      // cancellation; a loader handle of 0 is not kept either.
      fetchImage(url, arrived);
    } else if (uint64_t handle = loader.load(url, {}, arrived)) {
      loads_.push_back(handle);
    }
  }
}

const std::vector<ImagePtr>* GiftAnimationView::cachedFrames(const std::vector<std::string>& urls) {
  for (auto it = frameSets_.begin(); it != frameSets_.end(); ++it) {
    if (it->urls != urls) continue;
    // A hit moves the set to the front, so the list stays ordered from most to least recently
    // used.
    frameSets_.splice(frameSets_.begin(), frameSets_, it);
    return &frameSets_.front().images;
  }
  return nullptr;
}

void GiftAnimationView::keepFrames(const std::vector<std::string>& urls, std::vector<ImagePtr> images) {
  if (cachedFrames(urls)) return;
  frameSets_.push_front({urls, std::move(images)});
  // Beyond kFrameSetsKept entries, the least recently used set is evicted.
  if (frameSets_.size() > kFrameSetsKept) frameSets_.pop_back();
}

void GiftAnimationView::runFlight(Kind kind, bool landscape, const std::vector<ImagePtr>& frames) {
  const auto& view = kind == Kind::Rocket ? rocketView() : planeView();
  // The same view is reused for each kind, so its previous frames are stopped and replaced.
  view->stopAnimating();
  view->setAnimationImages(frames);
  view->setAnimationDuration(kind == Kind::Rocket ? kRocketCycleSeconds : kPlaneCycleSeconds);
  view->startAnimating();
  view->setAlpha(1);
  // A landscape rocket goes beneath the landscape banner; every other flight goes above all
  // subviews.
  if (kind == Kind::Rocket && landscape) {
    insertSubviewBelow(view, landscapeSenderView().get());
  } else {
    addSubview(view);
  }

  Rect screen = platform::ui::Screen::main().bounds();
  Rect own = bounds();
  // Rockets are placed against the screen size and planes against this view's bounds; the
  // coordinates are design values scaled from a 375×667 portrait or 667×375 landscape layout.
  double W = kind == Kind::Rocket ? screen.width() : own.width();
  double H = kind == Kind::Rocket ? screen.height() : own.height();
  KeyframeAnimation position;
  std::vector<KeyframeAnimation> others;
  const auto easeInOut = TimingFunction::EaseInEaseOut;
  if (kind == Kind::Rocket && !landscape) {
    // On a 375×667 screen the portrait rocket starts at y 821, below the bottom. It rises to 535.5
    // by 17/62 of 2.12 s (about 0.58 s), holds there until 50/62, then leaves above the top at
    // −65.5, fading in and out on the same key times.
    position = keyframes(AnimatedProperty::Position, {0, 17.0 / 62, 50.0 / 62, 1}, 2.12);
    position.points = {{W / 2, 821.0 / 667 * H}, {W / 2, 535.5 / 667 * H}, {W / 2, 535.5 / 667 * H}, {W / 2, -65.5 / 667 * H}};
    auto opacity = keyframes(AnimatedProperty::Opacity, {0, 17.0 / 62, 50.0 / 62, 1}, 2.12);
    opacity.values = {0, 1, 1, 0};
    others.push_back(opacity);
  } else if (kind == Kind::Rocket) {
    position = keyframes(AnimatedProperty::Position, {0, 9.0 / 35, 22.0 / 35, 1}, 2.55);
    double x = 336.5 / 667 * W;
    position.points = {{x, 621.0 / 375 * H}, {x, 253.5 / 375 * H}, {x, 253.5 / 375 * H}, {x, -401.0 / 375 * H}};
  } else if (!landscape) {
    position = keyframes(AnimatedProperty::Position, {0, 58.0 / 77, 1}, 2.21);
    position.points = {{361.0 / 375 * W, 77.5 / 667 * H}, {235.0 / 375 * W, 166.5 / 667 * H}, {0, 314.5 / 667 * H}};
    position.timingFunctions = {easeInOut, easeInOut};
    auto opacity = keyframes(AnimatedProperty::Opacity, {0, 15.0 / 71, 66.0 / 71, 1}, 2.21);
    opacity.values = {0, 1, 1, 0};
    auto scale = KeyframeAnimation::basic(AnimatedProperty::Scale, 0.5, 1.0, 1.12);
    scale.holdsEnd = true;
    others.push_back(opacity);
    others.push_back(scale);
  } else {
    position = keyframes(AnimatedProperty::Position, {0, 17.0 / 42, 29.0 / 42, 1}, 3.36);
    position.points = {{726.5 / 667 * W, 12.5 / 375 * H}, {268.5 / 667 * W, 120.5 / 375 * H},
                       {268.5 / 667 * W, 120.5 / 375 * H}, {-74.5 / 667 * W, 219.5 / 375 * H}};
    position.timingFunctions = {easeInOut, easeInOut, easeInOut};
    position.holdsEnd = true;
    auto opacity = keyframes(AnimatedProperty::Opacity, {0, 0.375, 0.8375, 1}, 3.2);
    opacity.values = {0, 1, 1, 0};
    opacity.holdsEnd = true;
    others.push_back(opacity);
    others.push_back(KeyframeAnimation::basic(AnimatedProperty::Scale, 0.9, 1.0, 0.68));
  }
  auto weak = weakSelf();
  // Only the position animation reports its end, so each flight advances the queue through this
  // one callback.
  position.didStop = [weak](bool finished) {
    if (auto self = weak.lock()) self->animationDidStop(finished);
  };
  for (const auto& a : others) view->addAnimation(a, a.property == AnimatedProperty::Opacity ? "flight.opacity" : "flight.scale");
  view->addAnimation(position, "flight.position");
}

void GiftAnimationView::showBanner(bool landscape) {
  if (landscape || isPortrait_) {
    auto& banner = landscapeSenderView();
    banner->setHidden(false);
    banner->show();
  } else {
    senderView()->setHidden(false);
  }
}

void GiftAnimationView::detachFlights() {
  for (auto* view : {rocketView_.get(), planeView_.get()}) {
    // Only flight views still inside this view are stopped and removed; a flight that never
    // started is skipped.
    if (!view || view->superview() != this) continue;
    view->stopAnimating();
    view->removeFromSuperview();
  }
}

void GiftAnimationView::animationDidStop(bool finished) {
  platform::logf("动画%s", finished ? "完成" : "失败");
  detachFlights();
  // Only the portrait banner is hidden here.
  if (senderView_) senderView_->setHidden(true);
  executeNextAnimation();
}

void GiftAnimationView::dropHead(const std::string& why) {
  std::string name = arrayGift_.empty() ? std::string() : giftNameOf(*arrayGift_.front());
  platform::logf("gift effect of \"%s\" left out: %s", name.c_str(), why.c_str());
  // Bumping the token makes any late load or timer callback for this head do nothing.
  ++headToken_;
  if (framesTimer_) framesTimer_->invalidate();
  auto& loader = platform::ui::RemoteImageLoader::shared();
  for (uint64_t handle : loads_) loader.cancel(handle);
  loads_.clear();
  // On the next turn, so a run of gifts without frames never nests calls.
  auto weak = weakSelf();
  platform::ui::runtime::async([weak] {
    if (auto self = weak.lock()) self->executeNextAnimation();
  });
}

void GiftAnimationView::executeNextAnimation() {
  // The finished head leaves, and the token changes again before the next head starts, so
  // callbacks of the old head stay inert.
  if (!arrayGift_.empty()) arrayGift_.pop_front();
  ++headToken_;
  if (!arrayGift_.empty()) fireActualGift(arrayGift_.front());
}

GiftEffectContainerView::GiftEffectContainerView(Rect frame) : View(frame) {
  // The container takes no touches; the animation view fills it and resizes with it.
  setUserInteractionEnabled(false);
  setBackgroundColor(Color::clear());
  viewGiftAnimation_ = std::make_shared<GiftAnimationView>(Rect(0, 0, frame.width(), frame.height()));
  viewGiftAnimation_->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth |
                                          platform::ui::autoresizing::FlexibleHeight);
  addSubview(viewGiftAnimation_);
}

void GiftEffectContainerView::fireGift(const std::shared_ptr<ZVGiftPanelModel>& gift) {
  viewGiftAnimation_->fireGift(gift);
}
