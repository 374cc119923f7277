/*
 * Shows and removes the feedback overlays on a host view, finding each again by its tag. A new
 * overlay therefore replaces the old one or is skipped, and a hide needs no handle. Message
 * overlays are progress overlays in custom-view mode that hide themselves after a delay worked out
 * from the text's length, while the spinner stays until it is removed. The text overlay moves onto
 * the window when another layer covers the host. The loading overlay is a plain cover holding an
 * animated picture, stopped before it is removed.
 */
#include "foundation/ui/progress.h"

#include <algorithm>

#include "foundation/ui/choujiang_progress_view.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace zv {

using namespace platform::ui;

namespace {

void removeTagged(View& view, int64_t tag) {
  if (View* old = view.viewWithTag(tag)) old->removeFromSuperview();
}

// Any overlay on the same tag is removed first, so repeated calls replace rather than stack; the
// new one fades in and is set to fade out after delay seconds.
void showMessageHud(View& view, int64_t tag, const char* imageName, const std::string& label, double delay) {
  removeTagged(view, tag);
  auto hud = ProgressHud::addTo(view);
  hud->setTag(tag);
  hud->mode = ProgressHud::Mode::CustomView;
  hud->setCustomView(std::make_shared<ImageView>(Image::named(imageName)));
  hud->setLabelText(label);
  hud->show(true);
  hud->hide(true, delay);
}

}  // namespace

// Counts characters, not bytes: a 21-character text stays 3.0 s and a 20-character one 2.0 s.
double messageHudDelay(const std::string& text) { return characterCount(text) > 20 ? 3.0 : 2.0; }

void showProgress(View& view, bool show) { showProgress(view, show, "请稍等"); }

void showProgress(View& view, bool show, const std::string& text) {
  if (show) {
    // A spinner already found by the tag lookup blocks a second one.
    if (view.viewWithTag(kProgressSpinnerTag)) return;
    auto hud = ProgressHud::addTo(view);
    hud->setTag(kProgressSpinnerTag);
    hud->dimBackground = true;
    hud->setLabelText(text);
    hud->show(true);
  } else {
    removeTagged(view, kProgressSpinnerTag);
  }
}

void showSuccessHUD(View& view, const std::string& text) {
  showMessageHud(view, kSuccessHudTag, "win", text, messageHudDelay(text));
}

void showFailureHUD(View& view, const std::string& text) {
  showMessageHud(view, kFailureHudTag, "failure", text.empty() ? "网络异常" : text, messageHudDelay(text));
}

void showTextHUD(View& view, const std::string& text) {
  removeTagged(view, kFailureHudTag);
  // A view something covers (an alert, a question, a popup over its screen) would show the text
  // under it: it is said in front, on the window, where it keeps no touch from what is there.
  Window* window = view.window();
  View* front = window ? window->frontLayer() : nullptr;
  // Covered means the window has a front layer that is not the host and neither holds the host nor
  // is held by it; the overlay then spans the whole window and lets touches through.
  const bool covered = front && front != &view && !view.isDescendantOf(front) && !front->isDescendantOf(&view);
  std::shared_ptr<ProgressHud> hud;
  if (covered) {
    // An overlay from an earlier covered call lives on the window, so it is removed there as well
    // as on the host.
    removeTagged(*window, kFailureHudTag);
    hud = std::make_shared<ProgressHud>(window->bounds());
    hud->setUserInteractionEnabled(false);
    window->addFloatingSubview(hud);
  } else {
    hud = ProgressHud::addTo(view);
  }
  hud->setTag(kFailureHudTag);
  hud->mode = ProgressHud::Mode::CustomView;
  hud->setDetailsText(text);
  hud->setDetailsFont(Font::boldSystem(16));
  hud->show(true);
  hud->hide(true, 1.5);
}

void showChoujiangProgress(View& view, bool show) {
  // The lookup is by the success tag, so a success overlay counts as existing: a show does nothing
  // and a hide removes it.
  View* existing = view.viewWithTag(kSuccessHudTag);
  if (show) {
    if (existing) return;
    auto v = std::make_shared<choujiangProgressView>(view.bounds());
    v->setTag(kSuccessHudTag);
    view.addSubview(v);
    v->show(true);
  } else if (existing) {
    // The tag is shared with the success overlay: only the lottery view has an animation to stop.
    if (auto* lottery = dynamic_cast<choujiangProgressView*>(existing)) lottery->show(false);
    existing->removeFromSuperview();
  }
}

void showLoadingHud(View& view, bool show) { showGifHudview(view, show); }

void showGifHudview(View& view, bool show) {
  View* overlay = view.viewWithTag(kLoadingHudTag);
  if (!show) {
    if (!overlay) return;
    for (auto& s : overlay->subviews())
      if (auto* iv = dynamic_cast<ImageView*>(s.get()); iv && iv->isAnimating()) iv->stopAnimating();
    overlay->removeFromSuperview();
    return;
  }
  Point origin{0, 0};
  // Scroll views put the cover at their content offset, both x and y, so it covers the visible
  // part.
  if (auto* scroll = dynamic_cast<ScrollView*>(&view)) origin = scroll->contentOffset();
  Rect frame(origin, view.frame().size);
  if (overlay) {
    overlay->setFrame(frame);
  } else {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(colorWithHexString("F6F6F6"));
    v->setTag(kLoadingHudTag);
    view.addSubview(v);
    // Names that load no picture are skipped; the image view takes the largest width and height of
    // those that load, and the duration is 0.15 s per frame, 0.3 s for both.
    std::vector<ImagePtr> images;
    Size size;
    for (const char* name : {"img_loading_1", "img_loading_2"}) {
      if (auto img = Image::named(name)) {
        images.push_back(img);
        size.width = std::max(size.width, img->size().width);
        size.height = std::max(size.height, img->size().height);
      }
    }
    auto iv = std::make_shared<ImageView>(Rect({0, 0}, size));
    iv->setAnimationImages(images);
    iv->setAnimationDuration(0.15 * static_cast<double>(images.size()));
    iv->animationRepeatCount = 0;
    iv->setCenter({view.frame().width() / 2, view.frame().height() / 2});
    v->addSubview(iv);
    iv->startAnimating();
    overlay = v.get();
  }
  // Both a new cover and a present one reach here, so a second show re-frames and raises it.
  view.bringSubviewToFront(overlay);
}

}  // namespace zv
