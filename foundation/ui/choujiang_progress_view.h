#pragma once
// The lottery's drawing overlay: a dark layer with the picture "包包里有宝" and the word
// "抽取中" followed by 0 to 3 dots that cycle every 0.5 s while it is shown.

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class choujiangProgressView : public platform::ui::View {
  PLATFORM_CLASS(choujiangProgressView, View)
 public:
  // The bounds of the view it covers.
  explicit choujiangProgressView(platform::ui::Rect frame);
  ~choujiangProgressView() override;

  // Stops any running animation; YES starts a repeating 0.5 s step.
  void show(bool yes);
  // One step: the dots grow by one, back to none after three.
  void timeCount();

  std::shared_ptr<platform::ui::Label> msglab;
  platform::ui::TimerPtr animateTimer;
  platform::ui::ImageView* imageView() const { return image_.get(); }

 private:
  std::shared_ptr<platform::ui::ImageView> image_;
};
