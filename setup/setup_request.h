#pragma once
// The answer handling the set-up screens share: spinner on while asking; on the answer, if the
// screen is still there, spinner off and either the failure's message as a text overlay or the
// payload to the screen.

#include <functional>
#include <memory>
#include <string>

#include "foundation/api/api_result.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "platform/ui/view_controller.h"

namespace zvsetup {

template <class Screen>
ZVAPIResponseBlock answerTo(const std::shared_ptr<Screen>& screen,
                            std::function<void(Screen&, const ZVAPIData&)> success) {
  zv::showProgress(*screen->view(), true);
  std::weak_ptr<Screen> weak = screen;
  return [weak, success = std::move(success)](bool ok, const std::string& msg, const ZVAPIData& data) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    if (!ok) {
      zv::showTextHUD(*s->view(), msg);
      return;
    }
    success(*s, data);
  };
}

// "my_room" under the view's spinner. Without a session token the request is never sent and
// never answers, so no spinner is shown then.
inline void askForMyRoom(platform::ui::View& view, ZVAPIResponseBlock answer) {
  if (ZVAPIService::currentToken()) zv::showProgress(view, true);
  ZVAPIService::getMyRoom(std::move(answer));
}

}  // namespace zvsetup
