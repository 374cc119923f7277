#pragma once
// Whether the screen shows its final picture: no view or layer animation runs and no layout or
// display pass is waiting. A picture taken then shows the state, not a frame on the way to it.

namespace platform::ui {

bool screenHasSettled();

}  // namespace platform::ui
