#pragma once
// The camera live screens' common base: makes the capture engine from the screen's video
// parameters, asks for camera access and puts the preview into its container.

#include <memory>

#include "live/base_record_view_controller.h"

class zvRecordViewController : public BaseRecordViewController {
  PLATFORM_CLASS(zvRecordViewController, BaseRecordViewController)
 public:
  zvRecordViewController();
  ~zvRecordViewController() override;

  // The container the engine's preview goes into (an outlet of the screen's layout).
  std::weak_ptr<platform::ui::View> previewView;

  void initKR() override;

 protected:
  // The landscape variant: back camera, size as stored; every other screen is portrait.
  bool isLandscapeScreen() const { return isKindOf("zvLandscapeRecordViewController"); }
  void attachPreview();
};
