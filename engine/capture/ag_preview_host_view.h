#pragma once
// The view that shows the camera preview inside the view tree: it carries the GPU chain's
// preview stage and gives it its own size whenever its bounds change. The stage draws only
// while this view is in a window; drawing the view draws the last picture it made, and every
// new picture asks for display (on the main thread), so a presenter shows camera frames even
// while nothing else on the screen changes. The picture is made ready for drawing on the
// preview's own thread, so drawing the view only takes the last one (the main thread never waits
// for the renderer nor copies a frame).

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
  // The preview's last picture at the view's size, or null before the first one (shown in a
  // window).
  platform::ui::ImagePtr lastPicture() const;
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 protected:
  void boundsSizeChanged(platform::ui::Size oldSize) override;
  void didMoveToWindow() override;

 private:
  class Stage;
  std::shared_ptr<Stage> stage_;
  std::shared_ptr<platform::gl::PreviewView> glView_;
};
