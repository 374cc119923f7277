/*
 * Builds a dimmed overlay with a picture and a label, and animates the label through a repeating
 * timer that show(true) starts and that show(false) or destruction stops.
 */
#include "foundation/ui/choujiang_progress_view.h"

#include "platform/ui/text_input.h"

using namespace platform::ui;

choujiangProgressView::choujiangProgressView(Rect frame) : View(frame) {
  double w = frame.width(), h = frame.height();
  setBackgroundColor(Color(0, 0, 0, 0.8));
  image_ = std::make_shared<ImageView>(Rect(0, 0, 114.5, 141.5));
  image_->setImage(Image::named("包包里有宝"));
  image_->setCenter({w / 2, h / 2 - 100});
  addSubview(image_);
  msglab = std::make_shared<Label>(Rect(0, 0, 100, 18));
  msglab->setFont(Font::system(18));
  msglab->setTextColor(Color::white());
  msglab->setTextAlignment(TextAlignment::Left);
  // Left-aligned and shifted right of centre, so the growing dots extend without moving the word.
  msglab->setCenter({w / 2 + 20, h / 2});
  msglab->setText("抽取中");
  addSubview(msglab);
}

choujiangProgressView::~choujiangProgressView() {
  if (animateTimer) animateTimer->invalidate();
}

void choujiangProgressView::show(bool yes) {
  // Invalidated first, so calling show(true) twice never leaves two timers running.
  if (animateTimer) animateTimer->invalidate();
  animateTimer = nullptr;
  if (!yes) return;
  std::weak_ptr<View> weak = weak_from_this();
  // The timer holds only a weak pointer; after the view is released a tick does nothing.
  animateTimer = runtime::scheduleTimer(0.5, true, [weak] {
    if (auto self = std::static_pointer_cast<choujiangProgressView>(weak.lock())) self->timeCount();
  });
}

void choujiangProgressView::timeCount() {
  // Steps by character count: 3 becomes 4, and so on up to 6, which goes back to 3; a text of any
  // other length stops the cycle.
  switch (characterCount(msglab->text())) {
    case 3: msglab->setText("抽取中."); break;
    case 4: msglab->setText("抽取中.."); break;
    case 5: msglab->setText("抽取中..."); break;
    case 6: msglab->setText("抽取中"); break;
    default: break;
  }
}
