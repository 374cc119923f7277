#pragma once
// Where a tap on the preview lies in the camera's own picture. The preview shows the camera
// picture turned to the interface (mirrored for the front camera), cropped to the stream size
// and fitted or filled into the view; the camera wants its focus point in normalized
// coordinates of the picture as it delivers it, (0, 0) its top-left corner. A tap on a bar
// beside the picture takes the nearest point of the picture.

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

class KRCaptureManager;

struct FocusGeometry {
  platform::ui::Size view;     // the preview's size in points
  platform::ui::Size picture;  // the picture the preview shows (the stream size)
  int fillMode = 1;            // 0 stretch, 1 fit (bars), 2 fill (cropped)
  platform::ui::Size camera;   // the camera's picture before it is turned
  int rotation = 0;            // turn from the camera's picture to the shown one, mirror included
};

// The normalized camera point for a point of the preview view.
platform::ui::Point focusPointForPreviewPoint(const FocusGeometry& geometry, platform::ui::Point inPreview);

// The geometry of the manager's preview as it is now; nothing when there is no preview or
// picture yet.
bool currentFocusGeometry(KRCaptureManager& manager, FocusGeometry* geometry);

// The camera point for a tap at `p` in `view`'s coordinates, through the manager's preview
// (the view's own size stands in for the preview when that is not in the same window).
platform::ui::Point focusPointForTap(KRCaptureManager& manager, const platform::ui::View& view, platform::ui::Point p);
