#include "danmaku/richtext/zv_core_text_data.h"

void ZVCoreTextData::setImageArray(std::vector<ZVRichTextImageItem> items) {
  imageArray_ = std::move(items);
  fillImagePosition();
}

void ZVCoreTextData::fillImagePosition() {
  if (imageArray_.empty() || !ctFrame_) return;
  // Items and placeholders pair strictly in order: placeholders were appended in item order.
  const auto& frames = ctFrame_->imageFrames();
  for (size_t i = 0; i < imageArray_.size() && i < frames.size(); ++i) {
    const platform::ui::Rect& f = frames[i];  // top left, y down
    imageArray_[i].frame = platform::ui::Rect(f.x(), height - (f.y() + f.height()), f.width(), f.height());
  }
}
