#include "engine/capture/ag_preview_host_view.h"

#include <cairo.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/ui/image.h"

namespace {

// BGRA bytes are cairo's ARGB32 on a little-endian machine; the preview is opaque, so
// premultiplying changes nothing.
platform::ui::ImagePtr imageOf(platform::media::PixelBuffer& picture) {
  if (!picture.lock(platform::media::LockMode::ReadOnly)) return nullptr;
  const int w = picture.width(), h = picture.height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    const uint8_t* src = picture.planeData(0);
    const size_t srcStride = picture.bytesPerRow(0);
    for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, size_t(w) * 4);
    cairo_surface_mark_dirty(surface);
  }
  picture.unlock(platform::media::LockMode::ReadOnly);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_shared<const platform::ui::Image>(surface, 1.0);  // takes the surface's reference
}

}  // namespace

// The preview stage, telling its host view about every picture it draws. It runs on the chain's
// queue and may outlive the view (the chain holds it), so it knows the view only weakly; at
// most one request waits on the main queue however fast frames come. While it has a host it
// turns each picture into the image the view draws, there and then.
class AGPreviewHostView::Stage : public platform::gl::PreviewView {
 public:
  void setHost(std::weak_ptr<platform::ui::View> host) {
    std::lock_guard lock(mutex_);
    host_ = host;
    if (host.expired()) image_.store(nullptr);
  }

  platform::ui::ImagePtr image() const { return image_.load(); }

  void pictureDrawn() override {
    std::weak_ptr<platform::ui::View> host;
    {
      std::lock_guard lock(mutex_);
      host = host_;
    }
    if (host.expired()) return;
    if (auto picture = snapshot()) image_.store(imageOf(*picture));
    if (pending_->exchange(true)) return;
    platform::dispatch::mainQueue().async([host, pending = pending_] {
      pending->store(false);
      if (auto view = host.lock()) view->setNeedsDisplay();
    });
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<platform::ui::View> host_;
  std::atomic<platform::ui::ImagePtr> image_;
  std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

AGPreviewHostView::AGPreviewHostView() : stage_(std::make_shared<Stage>()), glView_(stage_) {
  glView_->setShown(false);
  // It keeps covering its container when the screen turns after the preview was attached.
  setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
}

void AGPreviewHostView::didMoveToWindow() {
  // A view is owned by a shared pointer only once built; the stage learns of its host here.
  stage_->setHost(window() ? weak_from_this() : std::weak_ptr<platform::ui::View>());
  glView_->setShown(window() != nullptr);
}

void AGPreviewHostView::setImageFillMode(int mode) { glView_->setImageFillMode(mode); }

void AGPreviewHostView::boundsSizeChanged(platform::ui::Size) {
  // The preview draws in points: the picture only has to show the framing, and a screen-scale
  // framebuffer would double the GPU work of every frame.
  const auto size = bounds().size;
  glView_->setViewSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

platform::ui::ImagePtr AGPreviewHostView::lastPicture() const { return stage_->image(); }

void AGPreviewHostView::drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect&) {
  // The GL picture lives outside the view tree: draw the last one the preview made, so a
  // drawing of the screen shows what the camera shows.
  if (auto image = lastPicture()) ctx.drawImage(*image, bounds());
}
