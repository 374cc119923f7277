/*
 * Maps a point of the camera preview to normalized coordinates of the camera's own picture. It
 * undoes three steps in turn: the fill mode's fit, the crop to the stream size, and the turn with
 * its mirror. `currentFocusGeometry` gathers the sizes and the turn from the manager's session.
 * `focusPointForTap` moves the tap into the preview's coordinates and runs the mapping. Both
 * return the centre (0.5, 0.5) when there is not enough geometry.
 */
#include "live/focus_point_mapping.h"

#include <algorithm>

#include "engine/capture/kr_capture_manager.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_transforms_filter.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/gl/image_chain.h"
#include "platform/gl/preview_view.h"
#include "platform/media/camera_device.h"

namespace ui = platform::ui;
namespace gl = platform::gl;

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

ui::Point focusPointForPreviewPoint(const FocusGeometry& g, ui::Point p) {
  // An empty view cannot be mapped, so the centre is returned.
  if (g.view.width <= 0 || g.view.height <= 0) return {0.5, 0.5};
  // 1. The shown picture: the fill mode's quad in the view's clip space.
  float quad[8];
  gl::fillModeVertices(g.fillMode, {g.picture.width, g.picture.height}, {g.view.width, g.view.height}, quad);
  // `quad[2]` and `quad[5]` are read as the shown picture's half-extents in clip space, with 1
  // used when they are not positive. Example: a picture shown over half the width gives qx = 0.5,
  // so a tap three quarters across gives (1.5 − 1) / 0.5 = 1, so u = 1.
  const double qx = quad[2] > 0 ? quad[2] : 1.0, qy = quad[5] > 0 ? quad[5] : 1.0;
  double u = clamp01(((2 * p.x / g.view.width - 1) / qx + 1) / 2);
  double v = clamp01(((2 * p.y / g.view.height - 1) / qy + 1) / 2);
  // 2. The turned camera picture it was cropped from.
  if (g.camera.width > 0 && g.camera.height > 0 && g.picture.width > 0 && g.picture.height > 0) {
    const bool swaps = gl::rotationSwapsWidthAndHeight(g.rotation);
    const gl::Size turned = swaps ? gl::Size{g.camera.height, g.camera.width} : gl::Size{g.camera.width, g.camera.height};
    float crop[8];
    glazeCropVertices({g.picture.width, g.picture.height}, turned, crop);
    // Scales back out from the centre: with crop[2] = 0.8, u = 0.9 becomes 0.5 + 0.4 / 0.8 = 1.0.
    // Without a known camera size this step is skipped.
    if (crop[2] > 0) u = 0.5 + (u - 0.5) / crop[2];
    if (crop[5] > 0) v = 0.5 + (v - 0.5) / crop[5];
  }
  // 3. Undo the turn (and mirror): the rotation's corners say which camera point each corner
  //    of the shown picture comes from.
  const float* tc = gl::textureCoordinatesForRotation(g.rotation);
  // Moves from corner 0 toward corner 1 by u and toward corner 2 by v.
  const double s = tc[0] + u * (tc[2] - tc[0]) + v * (tc[4] - tc[0]);
  const double t = tc[1] + u * (tc[3] - tc[1]) + v * (tc[5] - tc[1]);
  return {clamp01(s), clamp01(t)};
}

bool currentFocusGeometry(KRCaptureManager& manager, FocusGeometry* g) {
  const auto& session = manager.session();
  if (!session) return false;
  const auto& host = session->previewView();
  if (!host) return false;
  g->view = host->bounds().size;
  const auto size = session->videoSize();
  g->picture = {size.width, size.height};
  g->fillMode = session->imageFillMode();
  g->camera = {};
  g->rotation = 0;
  if (auto source = session->glazeSource()) {
    if (const auto& camera = source->camera()) {
      // The turn as the camera last set it: a tap does not wait behind the frames in the chain.
      const int internal = camera->internalRotation();
      // A non-zero internal rotation wins over the output rotation.
      g->rotation = internal != 0 ? internal : camera->outputRotation();
      int w = 0, h = 0;
      if (platform::media::cameraPresetSize(camera->captureSessionPreset(), &w, &h)) g->camera = {double(w), double(h)};
    }
  }
  // Succeeds as soon as the stream size is known, even when the camera size is not.
  return g->picture.width > 0 && g->picture.height > 0;
}

ui::Point focusPointForTap(KRCaptureManager& manager, const ui::View& view, ui::Point p) {
  FocusGeometry g;
  if (!currentFocusGeometry(manager, &g)) return {0.5, 0.5};
  const auto& host = manager.session()->previewView();
  ui::Point inPreview = p;
  // Converts only when both views share a window and the preview has a size; otherwise the tap is
  // used as it is, with the tapped view's size.
  if (host->window() && host->window() == view.window() && !host->bounds().isEmpty()) {
    inPreview = view.convertPointTo(p, host.get());
  } else {
    g.view = view.bounds().size;
  }
  return focusPointForPreviewPoint(g, inPreview);
}
