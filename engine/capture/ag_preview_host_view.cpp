#include "engine/capture/ag_preview_host_view.h"

AGPreviewHostView::AGPreviewHostView() : glView_(std::make_shared<platform::gl::PreviewView>()) {
  glView_->setShown(false);
}

void AGPreviewHostView::didMoveToWindow() { glView_->setShown(window() != nullptr); }

void AGPreviewHostView::setImageFillMode(int mode) { glView_->setImageFillMode(mode); }

void AGPreviewHostView::boundsSizeChanged(platform::ui::Size) {
  // The preview draws in points: the picture only has to show the framing, and a screen-scale
  // framebuffer would double the GPU work of every frame.
  const auto size = bounds().size;
  glView_->setViewSize(static_cast<int>(size.width), static_cast<int>(size.height));
}
