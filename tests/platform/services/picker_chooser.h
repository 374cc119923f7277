#pragma once
// A delegate of the image picker that keeps what it was told.

#include "platform/services/image_picker.h"

namespace testsupport {

class Chooser : public platform::services::ImagePickerDelegate {
 public:
  void imagePickerDidFinishPicking(platform::services::ImagePickerController&,
                                   const platform::services::PickedMedia& m) override {
    media = m;
    ++finished;
  }
  void imagePickerDidCancel(platform::services::ImagePickerController&) override { ++cancelled; }
  platform::services::PickedMedia media;
  int finished = 0, cancelled = 0;
};

}  // namespace testsupport
