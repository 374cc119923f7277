#pragma once
// The view that shows the camera preview inside the view tree: it carries the GPU chain's
// preview stage and gives it its own size whenever its bounds change. The stage draws only
// while this view is in a window; drawing the view draws the last picture it made, and every
// new picture asks for display (on the main thread), so a presenter shows camera frames even
// while nothing else on the screen changes.

#include <cstdint>
#include <memory>

#include "platform/gl/preview_view.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

class AGPreviewHostView : public platform::ui::View {
  PLATFORM_CLASS(AGPreviewHostView, platform::ui::View)
 public:
  AGPreviewHostView();

  const std::shared_ptr<platform::gl::PreviewView>& glView() const { return glView_; }
  void setImageFillMode(int mode);
  // The preview's last picture at the view's size, or null before the first one.
  platform::ui::ImagePtr lastPicture() const;
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 protected:
  void boundsSizeChanged(platform::ui::Size oldSize) override;
  void didMoveToWindow() override;

 private:
  class Stage;
  std::shared_ptr<Stage> stage_;
  std::shared_ptr<platform::gl::PreviewView> glView_;
  // The last picture read back, kept until the preview draws another one.
  mutable platform::ui::ImagePtr cachedPicture_;
  mutable uint64_t cachedFrame_ = 0;
};
