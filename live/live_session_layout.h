#pragma once
// The part of the live screens' layouts that the session needs: built into a control layer,
// with the session's outlets set and its buttons wired.

#include <memory>
#include <string>

#include "live/base_record_view_controller.h"

struct SessionControls {
  std::shared_ptr<platform::ui::Button> back, live;
  std::shared_ptr<platform::ui::Label> tongbu;  // the recording notice, hidden
};

// The clear layer of controls over the whole root view (the screen's `controlView`).
std::shared_ptr<platform::ui::View> addControlLayer(BaseRecordViewController& screen);

SessionControls buildSessionControls(BaseRecordViewController& screen, const std::shared_ptr<platform::ui::View>& controls);

// A button showing a bundle picture as its background.
std::shared_ptr<platform::ui::Button> liveImageButton(const std::string& id, const std::string& image);
