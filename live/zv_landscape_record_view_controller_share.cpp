// The landscape screen's share panel: made at the first appearance under the live button, run
// before every start of a broadcast, hidden while the broadcast runs.
#include "account/share/recorder_share_view.h"
#include "live/live_share_step.h"
#include "live/zv_landscape_record_view_controller.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

void zvLandscapeRecordViewController::initLandspaceShareView() {
  // The flag is cleared before loading, so a failed load is not retried on later appearances.
  isFirstLaunch = false;
  shareView = RecorderShareView::loadFromNibInViewController(this);
  // A failed load leaves shareView null, and shareThenStart then receives null.
  if (!shareView) return;
  shareView->setFrame({0, 0, kShareWidth, kShareHeight});
  auto controls = controlView.lock();
  auto live = btnLive.lock();
  if (!controls) return;
  controls->addSubview(shareView);
  if (live) {
    // Right edges line up with the live button and the panel sits 20 points below it; without the
    // button, only the 250×90 size applies.
    controls->addConstraint(LayoutConstraint::equal(shareView, LayoutAttribute::Right, live));
    controls->addConstraint(LayoutConstraint::make(shareView, LayoutAttribute::Top, ui::LayoutRelation::Equal, live,
                                                   LayoutAttribute::Bottom, 1, kShareBelowLive));
  }
  controls->addConstraint(LayoutConstraint::fixed(shareView, LayoutAttribute::Width, kShareWidth));
  controls->addConstraint(LayoutConstraint::fixed(shareView, LayoutAttribute::Height, kShareHeight));
}

void zvLandscapeRecordViewController::liveClick(ui::Control* sender) {
  // While connected the tap goes straight to the base class, without the share step.
  if (streamState == KRStreamStateConnected) {
    zvRecordViewController::liveClick(sender);
    return;
  }
  // Refused before anything is shared.
  if (refuseStartWithoutMediaLibraries()) return;
  std::weak_ptr<zvLandscapeRecordViewController> weak =
      std::static_pointer_cast<zvLandscapeRecordViewController>(selfPtr());
  // The base liveClick runs only from the share step's callback, and the weak reference makes it
  // do nothing if the screen is gone.
  shareThenStart(*this, shareView, sender, [weak](ui::Control* button) {
    if (auto self = weak.lock()) self->zvRecordViewController::liveClick(button);
  });
}

void zvLandscapeRecordViewController::startCountRecorderTime() {
  zvRecordViewController::startCountRecorderTime();
  // The panel hides while the broadcast runs and returns when it ends.
  if (shareView) shareView->setHidden(true);
}

void zvLandscapeRecordViewController::endCountRecorderTime() {
  zvRecordViewController::endCountRecorderTime();
  if (shareView) shareView->setHidden(false);
  // Ending the broadcast also cancels any pending reminder adjustment.
  reminder->cancelDelayAdjust();
}
