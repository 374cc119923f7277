/*
 * Drives the like balloons. start schedules a repeating 0.1 s main run-loop timer whose tick,
 * autoZan, asks shouldShowZan for a random draw against countPerSencond, which setUserCount
 * derives from the audience size. zan picks one of four pictures, and balloonAnimation builds an
 * image view at the launch button, keeps it in arrayZanLayer and gives it three animations of
 * equal length. When the position animation ends, animationDidStop removes the balloon from the
 * array and from the tree. stop and removal from the superview end the ticking.
 */
#include "live/zv_zan_view.h"

#include <chrono>
#include <cstdio>

#include "platform/dispatch/queue.h"
#include "platform/ui/layer_animation.h"

using namespace platform::ui;

namespace {
constexpr double kFlightSeconds = 3.0;
constexpr double kBalloonSide = 32;
constexpr double kLaunchDrop = 24;  // a flight starts this far below the button's top
constexpr double kRise = 200;
}  // namespace

// A fixed 100×300 frame that loadFromLayout then fills with the button.
ZVZanView::ZVZanView(FromNib) : View(Rect(0, 0, 100, 300)) { config(); }

ZVZanView::ZVZanView(Rect frame) : View(frame) { config(); }

ZVZanView::~ZVZanView() { zanTimer.invalidate(); }

void ZVZanView::config() {
  // Seeded with whole seconds since the epoch, so two views configured in the same second draw the
  // same sequence.
  random_.seed(static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
}

void ZVZanView::setUserCount(long n) {
  userCount = n;
  // The bounds are strict: 8000 viewers is not above 8000, so it falls to the next step and gets
  // 2.0. Zero or a negative count gives 0, which stops all launches.
  if (n > 30000) countPerSencond = 4.0;
  else if (n > 8000) countPerSencond = 3.0;
  else if (n > 3000) countPerSencond = 2.0;
  else if (n > 1000) countPerSencond = 1.0;
  else if (n > 500) countPerSencond = 0.5;
  else if (n > 100) countPerSencond = 1.0 / 3;
  else if (n > 30) countPerSencond = 0.25;
  else if (n > 0) countPerSencond = 0.2;
  else countPerSencond = 0;
}

void ZVZanView::start() {
  isRunning_ = true;
  // Drops any running timer first, so a second start does not tick twice.
  zanTimer.invalidate();
  std::weak_ptr<View> weak = weak_from_this();
  // The timer captures the view weakly, so a pending tick does nothing once the view is gone.
  zanTimer = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::milliseconds(100), true, [weak] {
    if (auto self = std::static_pointer_cast<ZVZanView>(weak.lock())) self->autoZan();
  });
}

void ZVZanView::stop() {
  isRunning_ = false;
  zanTimer.invalidate();
  zanTimer = {};
}

void ZVZanView::willMoveToSuperview(View* newSuperview) {
  if (!newSuperview) stop();
  View::willMoveToSuperview(newSuperview);
}

void ZVZanView::autoZan() {
  if (shouldShowZan()) zan();
}

bool ZVZanView::shouldShowZan() {
  // The draw is taken before the rate check, so each tick advances the generator even at rate 0,
  // which keeps seeded sequences aligned.
  const int r = random_.next();
  if (countPerSencond <= 0) return false;
  // r % 1000 is compared with rate × 100: at rate 2.0, 200 of 1000 values pass, a 20% chance per
  // tick. Ten ticks a second give about 2 balloons per second.
  return double(r % 1000) < countPerSencond * 100;
}

void ZVZanView::zan() {
  char name[16];
  // Picks one of the pictures "zan_0" to "zan_3"; 16 bytes fit the name.
  std::snprintf(name, sizeof name, "zan_%d", random_.next() % 4);
  auto button = zanBtn.lock();
  // Without a launch button there is no start point, so no balloon flies.
  if (!button) return;
  balloonAnimation(button->frame(), Image::named(name));
}

void ZVZanView::balloonAnimation(const Rect& launch, const ImagePtr& icon) {
  // The curve's random x values lie across the view's width, which must not be 0.
  if (bounds().width() < 1) return;
  AbstractPathAnimator animator;
  animator.config->initX = static_cast<int>(launch.midX());
  animator.config->initY = static_cast<int>(launch.minY() + kLaunchDrop);
  animator.config->xPointFactor = 0;
  // The curve spans the full width and the 200 points above the button's top: a top of 256 gives
  // the band from y 56 to 256.
  const Path path = animator.createPath(0, Rect(0, launch.minY() - kRise, bounds().width(), kRise), 2,
                                         [this] { return random_.next(); });

  auto balloon = std::make_shared<ImageView>(icon);
  balloon->setFrame(Rect(0, 0, kBalloonSide, kBalloonSide));
  balloon->setCenter(launch.center());
  balloon->setUserInteractionEnabled(false);
  // insertSubviewBelow needs the button as a sibling, so the balloon goes below it only when the
  // button is this view's own subview.
  if (auto button = zanBtn.lock(); button && button->superview() == this) insertSubviewBelow(balloon, button.get());
  else addSubview(balloon);
  arrayZanLayer.push_back(balloon);

  KeyframeAnimation position;
  position.property = AnimatedProperty::Position;
  position.points = path.sampledPoints();
  position.duration = kFlightSeconds;
  std::weak_ptr<View> weakSelf = weak_from_this();
  std::weak_ptr<ImageView> weakBalloon = balloon;
  // Both captures are weak; the cleanup runs only if the view and the balloon still exist.
  position.didStop = [weakSelf, weakBalloon](bool) {
    auto self = std::static_pointer_cast<ZVZanView>(weakSelf.lock());
    auto b = weakBalloon.lock();
    if (self && b) self->animationDidStop(b);
  };
  balloon->addAnimation(position, "positionAnimation");

  auto opacity = KeyframeAnimation::basic(AnimatedProperty::Opacity, 1, 0, kFlightSeconds);
  opacity.holdsEnd = true;  // stays invisible after the flight
  balloon->addAnimation(opacity, "opacity");

  // Pops in, overshoots and settles: the bounds scaled around the centre.
  KeyframeAnimation pop;
  pop.property = AnimatedProperty::Scale;
  // The key times are fractions of 3 s: the scale grows from 0.2 to 1.2 by 0.15 s, settles to 1.0
  // by 0.45 s and holds there.
  pop.values = {0.2, 1.2, 1.0, 1.0};
  pop.keyTimes = {0, 0.05, 0.15, 1};
  pop.duration = kFlightSeconds;
  balloon->addAnimation(pop, "bounds");
}

void ZVZanView::animationDidStop(const std::shared_ptr<ImageView>& balloon) {
  // Matched by pointer, so only this balloon leaves the array.
  std::erase(arrayZanLayer, balloon);
  balloon->removeAllAnimations();
  balloon->removeFromSuperview();
}

Rect ZVZanView::boundsValueFromRect(const Rect& r, double scale) {
  // Keeps the origin and scales only the size: 32×32 at 1.2 becomes 38.4×38.4.
  return Rect(r.origin, Size{r.width() * scale, r.height() * scale});
}

std::shared_ptr<ZVZanView> ZVZanView::loadFromLayout() {
  // The layout: a narrow column whose launch button sits at the bottom centre.
  auto view = loadFromNib<ZVZanView>();
  // x 32 plus half of the 36-point width puts the centre at 50, the middle of the 100-wide column.
  // The bottom at 292 sits inside the 300 height, and the flexible margins keep the button centred
  // at the bottom when the view is resized.
  auto button = Button::make(Rect(32, 256, 36, 36));
  button->setImage(Image::named("zan_0"));
  button->setIdentifier("zanBtn");
  button->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                              autoresizing::FlexibleTopMargin);
  view->addSubview(button);
  view->zanBtn = button;
  view->setBackgroundColor(Color::clear());
  view->setOpaque(false);
  return view;
}
