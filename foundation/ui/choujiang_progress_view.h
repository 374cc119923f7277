#pragma once
// The lottery's drawing overlay: a box titled "包包里有宝" whose label cycles through
// "抽取中" with up to three dots every 0.5 s while shown.

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class choujiangProgressView : public platform::ui::View {
  PLATFORM_CLASS(choujiangProgressView, View)
 public:
  explicit choujiangProgressView(platform::ui::Rect frame);
  ~choujiangProgressView() override;

  // YES: (re)starts the repeating 0.5 s timer; NO: stops it.
  void show(bool yes);
  bool isAnimating() const { return timer_ && timer_->isValid(); }
  platform::ui::Label* titleLabel() const { return title_.get(); }
  platform::ui::Label* progressLabel() const { return progress_.get(); }

  void layoutSubviews() override;

 private:
  void tick();
  std::shared_ptr<platform::ui::View> box_;
  std::shared_ptr<platform::ui::Label> title_, progress_;
  platform::ui::TimerPtr timer_;
  int dots_ = 0;
};
