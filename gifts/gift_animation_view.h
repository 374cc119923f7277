#pragma once
// Full-screen gift effects over a camera screen: a rocket (ef 1) rises through the screen, a
// plane (any other ef) flies across it, each looping the three frames downloaded from the
// gift's effect addresses, with a sender banner. One effect at a time, first in first out; the
// end of a flight starts the next. The queue never stalls: a gift whose frames fail, lack an
// address or take longer than the bound ("gifts.effect_frames_timeout_seconds", 10 s) is left
// out and the next one starts. Frames are kept per set of addresses (a few sets), so every gift
// flies with its own frames. A flood of gifts cannot queue effects for hours: at the bound
// ("gifts.effect_queue_limit") the oldest waiting effect is left out and logged. Touches pass
// through. Main thread only.

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/core/gift_panel_model.h"
#include "gifts/rocket_sender_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class GiftAnimationView : public platform::ui::View {
  PLATFORM_CLASS(GiftAnimationView, View)
 public:
  static constexpr double kRocketCycleSeconds = 0.15, kPlaneCycleSeconds = 0.45;
  static constexpr size_t kFrameSetsKept = 4;
  static constexpr double kDefaultFramesTimeoutSeconds = 10.0;
  static constexpr size_t kDefaultQueueLimit = 30;  // about a minute and a half of flights

  explicit GiftAnimationView(platform::ui::Rect frame = {});
  ~GiftAnimationView() override;

  // Queues the gift's effect and starts it at once when nothing else plays.
  void fireGift(const std::shared_ptr<ZVGiftPanelModel>& gift);
  bool isPortrait() const { return isPortrait_; }
  void setIsPortrait(bool portrait) { isPortrait_ = portrait; }

  void fireActualGift(const std::shared_ptr<ZVGiftPanelModel>& gift);
  void rocketFire(const std::shared_ptr<ZVGiftPanelModel>& gift, bool isLandscape);
  void plantFire(const std::shared_ptr<ZVGiftPanelModel>& gift, bool isLandscape);
  // Downloads the pictures through the shared loader; `completion` gets them in the order of
  // the addresses once all have arrived, `failed` runs once when any of them cannot be had.
  void loadAnimatedImageWithURLs(const std::vector<std::string>& urls,
                                 std::function<void(std::vector<platform::ui::ImagePtr>)> completion,
                                 std::function<void(const std::string& why)> failed = {});
  void animationDidStop(bool finished);
  void executeNextAnimation();

  bool pointInside(platform::ui::Point p) const override;

  // Where the frames come from: the shared image loader unless a test gives another (its
  // handles are then never cancelled; late answers of a dropped gift are ignored anyway).
  std::function<void(const std::string& url, platform::ui::RemoteImageLoader::Completion)> fetchImage;

  // The queue (head: loading or playing) and the views made on first use.
  const std::deque<std::shared_ptr<ZVGiftPanelModel>>& arrayGift() const { return arrayGift_; }
  // Effects left out at the queue's bound so far.
  size_t droppedCount() const { return dropped_; }
  const std::shared_ptr<platform::ui::ImageView>& rocketView();
  const std::shared_ptr<platform::ui::ImageView>& planeView();
  const std::shared_ptr<RocketSenderView>& senderView();
  const std::shared_ptr<RocketSenderView>& landscapeSenderView();
  // Whether a view was made yet (without making it).
  bool hasRocketView() const { return rocketView_ != nullptr; }
  bool hasPlaneView() const { return planeView_ != nullptr; }

 private:
  struct FrameSet {
    std::vector<std::string> urls;
    std::vector<platform::ui::ImagePtr> images;
  };
  enum class Kind { Rocket, Plane };
  void fire(const std::shared_ptr<ZVGiftPanelModel>& gift, Kind kind, bool landscape);
  void runFlight(Kind kind, bool landscape, const std::vector<platform::ui::ImagePtr>& frames);
  void showBanner(bool landscape);
  void dropHead(const std::string& why);
  const std::vector<platform::ui::ImagePtr>* cachedFrames(const std::vector<std::string>& urls);
  void keepFrames(const std::vector<std::string>& urls, std::vector<platform::ui::ImagePtr> images);
  void detachFlights();
  std::weak_ptr<GiftAnimationView> weakSelf();

  std::deque<std::shared_ptr<ZVGiftPanelModel>> arrayGift_;
  size_t dropped_ = 0;
  bool isPortrait_ = false;
  std::shared_ptr<platform::ui::ImageView> rocketView_, planeView_;
  std::shared_ptr<RocketSenderView> senderView_, landscapeSenderView_;
  std::list<FrameSet> frameSets_;  // most recently used first
  uint64_t headToken_ = 0;          // moves with every head; late downloads of an old head are ignored
  std::vector<uint64_t> loads_;     // loader handles of the head's downloads
  platform::ui::TimerPtr framesTimer_;
};

// The overlay each camera screen lays over its controls: it holds one animation view and
// takes no touches.
class GiftEffectContainerView : public platform::ui::View {
  PLATFORM_CLASS(GiftEffectContainerView, View)
 public:
  explicit GiftEffectContainerView(platform::ui::Rect frame = {});
  void fireGift(const std::shared_ptr<ZVGiftPanelModel>& gift);
  const std::shared_ptr<GiftAnimationView>& viewGiftAnimation() const { return viewGiftAnimation_; }

 private:
  std::shared_ptr<GiftAnimationView> viewGiftAnimation_;
};
