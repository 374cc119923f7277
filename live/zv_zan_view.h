#pragma once
// The like-balloon layer of the portrait live screen: while running, a 0.1 s tick launches a
// balloon with the probability of the audience's rate / 10; each balloon rises from the launch
// button along a random double curve, pops in and fades out within 3 s, then leaves the tree.
// Balloons are picture views with touches off, below the launch button.

#include <memory>
#include <vector>

#include "live/abstract_path_animator.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class ZVZanView : public platform::ui::View {
  PLATFORM_CLASS(ZVZanView, platform::ui::View)
 public:
  static constexpr const char* kLayoutName = "ZVZanView";
  // The last object of the layout resource "ZVZanView".
  static std::shared_ptr<ZVZanView> loadFromLayout();

  explicit ZVZanView(platform::ui::FromNib);
  explicit ZVZanView(platform::ui::Rect frame);
  ~ZVZanView() override;

  std::weak_ptr<platform::ui::Button> zanBtn;
  long userCount = 0;
  double countPerSencond = 0;
  bool isRunning() const { return isRunning_; }
  platform::dispatch::Timer zanTimer;
  std::vector<std::shared_ptr<platform::ui::ImageView>> arrayZanLayer;

  void setUserCount(long n);
  void start();
  void stop();
  void autoZan();
  bool shouldShowZan();
  void zan();
  void balloonAnimation(const platform::ui::Rect& launch, const platform::ui::ImagePtr& icon);
  void animationDidStop(const std::shared_ptr<platform::ui::ImageView>& balloon);
  static platform::ui::Rect boundsValueFromRect(const platform::ui::Rect& r, double scale);

  // The view's own generator, seeded from the clock; tests seed it.
  ZVRandom& random() { return random_; }

 protected:
  // Leaving the screen stops the tick (balloons in flight finish).
  void willMoveToSuperview(platform::ui::View* newSuperview) override;

 private:
  void config();
  bool isRunning_ = false;
  ZVRandom random_{0};
};
