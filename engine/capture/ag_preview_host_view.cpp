#include "engine/capture/ag_preview_host_view.h"

#include <cairo.h>

#include <cstring>

#include "platform/ui/image.h"

AGPreviewHostView::AGPreviewHostView() : glView_(std::make_shared<platform::gl::PreviewView>()) {
  glView_->setShown(false);
  // It keeps covering its container when the screen turns after the preview was attached.
  setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
}

void AGPreviewHostView::didMoveToWindow() { glView_->setShown(window() != nullptr); }

void AGPreviewHostView::setImageFillMode(int mode) { glView_->setImageFillMode(mode); }

void AGPreviewHostView::boundsSizeChanged(platform::ui::Size) {
  // The preview draws in points: the picture only has to show the framing, and a screen-scale
  // framebuffer would double the GPU work of every frame.
  const auto size = bounds().size;
  glView_->setViewSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

platform::ui::ImagePtr AGPreviewHostView::lastPicture() const {
  auto picture = glView_->snapshot();
  if (!picture || !picture->lock(platform::media::LockMode::ReadOnly)) return nullptr;
  const int w = picture->width(), h = picture->height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    // BGRA bytes are cairo's ARGB32 on a little-endian machine; the preview is opaque, so
    // premultiplying changes nothing.
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    const uint8_t* src = picture->planeData(0);
    const size_t srcStride = picture->bytesPerRow(0);
    for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, size_t(w) * 4);
    cairo_surface_mark_dirty(surface);
  }
  picture->unlock(platform::media::LockMode::ReadOnly);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_shared<const platform::ui::Image>(surface, 1.0);  // takes the surface's reference
}

void AGPreviewHostView::drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect&) {
  // The GL picture lives outside the view tree: draw the last one the preview made, so a
  // drawing of the screen shows what the camera shows.
  if (auto image = lastPicture()) ctx.drawImage(*image, bounds());
}
