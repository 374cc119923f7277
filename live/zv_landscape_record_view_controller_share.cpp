// The landscape screen's steps around the share panel.
#include "live/zv_landscape_record_view_controller.h"

void zvLandscapeRecordViewController::initLandspaceShareView() { isFirstLaunch = false; }

void zvLandscapeRecordViewController::liveClick(platform::ui::Control* sender) {
  zvRecordViewController::liveClick(sender);
}

void zvLandscapeRecordViewController::startCountRecorderTime() { zvRecordViewController::startCountRecorderTime(); }

void zvLandscapeRecordViewController::endCountRecorderTime() {
  zvRecordViewController::endCountRecorderTime();
  cancelDelayAdjust();
}
