#include "foundation/ui/choujiang_progress_view.h"

#include "foundation/ui/zv_color.h"

using namespace platform::ui;

namespace {
const char* const kSteps[] = {"抽取中", "抽取中.", "抽取中..", "抽取中..."};
}

choujiangProgressView::choujiangProgressView(Rect frame) : View(frame) {
  setBackgroundColor(Color(0, 0, 0, 0.4));
  box_ = std::make_shared<View>(Rect(0, 0, 200, 110));
  box_->setBackgroundColor(Color::white());
  box_->setCornerRadius(8);
  box_->setClipsToBounds(true);
  addSubview(box_);
  title_ = std::make_shared<Label>(Rect(0, 20, 200, 30));
  title_->setText("包包里有宝");
  title_->setFont(Font::boldSystem(18));
  title_->setTextColor(zv::zv_orangeColor());
  title_->setTextAlignment(TextAlignment::Center);
  box_->addSubview(title_);
  progress_ = std::make_shared<Label>(Rect(0, 60, 200, 30));
  progress_->setText(kSteps[0]);
  progress_->setFont(Font::system(15));
  progress_->setTextColor(zv::colorWithHexString("666666"));
  progress_->setTextAlignment(TextAlignment::Center);
  box_->addSubview(progress_);
}

choujiangProgressView::~choujiangProgressView() {
  if (timer_) timer_->invalidate();
}

void choujiangProgressView::layoutSubviews() { box_->setCenter(bounds().center()); }

void choujiangProgressView::show(bool yes) {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  if (!yes) return;
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = runtime::scheduleTimer(0.5, true, [weak] {
    if (auto self = std::static_pointer_cast<choujiangProgressView>(weak.lock())) self->tick();
  });
}

void choujiangProgressView::tick() {
  dots_ = (dots_ + 1) % 4;
  progress_->setText(kSteps[dots_]);
}
