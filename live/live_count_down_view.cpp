#include "live/live_count_down_view.h"

#include <chrono>

#include "platform/dispatch/queue.h"

using namespace platform::ui;

LiveCountDownView::LiveCountDownView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
  initViews();
}

void LiveCountDownView::initViews() {
  countDownLabel = std::make_shared<Label>(bounds());
  countDownLabel->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  countDownLabel->setFont(Font::system(80));
  countDownLabel->setTextAlignment(TextAlignment::Center);
  countDownLabel->setTextColor(Color::white());
  countDownLabel->setShadowColor(Color(0, 0, 0, 0.4));
  countDownLabel->setShadowOffset({0, 1});
  addSubview(countDownLabel);
}

void LiveCountDownView::animateWithIndex(long n) {
  if (n <= 0) {
    removeFromSuperview();
    return;
  }
  countDownLabel->setText(std::to_string(n));
  countDownLabel->setAlpha(0.2);
  const Transform big = countDownLabel->transform().concat(Transform::scale(3, 3));
  countDownLabel->setTransform(big);
  // The next number always follows, whether or not the animation ran to its end. The steps hold
  // the view weakly: its superview keeps it while it plays, and a count-down whose screen went
  // (or that is still queued when the process ends) is simply dropped.
  std::weak_ptr<LiveCountDownView> weak = std::static_pointer_cast<LiveCountDownView>(shared_from_this());
  auto label = countDownLabel;
  View::animate(
      0.2,
      [label, big] {
        label->setAlpha(1.0);
        label->setTransform(big.concat(Transform::scale(1.0 / 3, 1.0 / 3)));
      },
      [weak, n](bool) {
        platform::dispatch::mainQueue().after(std::chrono::milliseconds(800), [weak, n] {
          if (auto self = weak.lock()) self->animateWithIndex(n - 1);
        });
      });
}
