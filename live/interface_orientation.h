#pragma once
// The camera and screen-broadcast screens turn the interface themselves while they are shown:
// the status bar and the device's orientation are forced on system version 8.0 and later.

#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"

// Turns the status bar (to portrait always, to another orientation when the controller
// presenting the screen allows it) and forces the device's orientation value.
void forceInterfaceOrientation(const platform::ui::ViewController& screen, platform::ui::Orientation orientation);

// The side of the main screen that the status-bar orientation picks: the width in portrait,
// the height in landscape.
double statusBarPickedScreenSide();
