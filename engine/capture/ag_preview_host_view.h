#pragma once
// The view that shows the camera preview inside the view tree: it carries the GPU chain's
// preview stage and gives it its own size whenever its bounds change. The stage draws only
// while this view is in a window.

#include <memory>

#include "platform/gl/preview_view.h"
#include "platform/ui/view.h"

class AGPreviewHostView : public platform::ui::View {
  PLATFORM_CLASS(AGPreviewHostView, platform::ui::View)
 public:
  AGPreviewHostView();

  const std::shared_ptr<platform::gl::PreviewView>& glView() const { return glView_; }
  void setImageFillMode(int mode);

 protected:
  void boundsSizeChanged(platform::ui::Size oldSize) override;
  void didMoveToWindow() override;

 private:
  std::shared_ptr<platform::gl::PreviewView> glView_;
};
