#pragma once
// The whole view layer in one include, for screens.
//
// Geometry, colours, fonts and text measurement: geometry.h, color.h, text.h, attributed_text.h
// Pictures and drawing: image.h (bundle images, image contexts, PNG/JPEG), graphics.h
// The tree: view.h (frames, tags, hit testing, layout and display passes, animations),
//   layer_animation.h (key-frame animations by key), gesture.h, keyboard.h
// Controls: control.h, button.h, label.h, image_view.h, text_input.h, simple_controls.h,
//   pickers.h
// Lists: scroll_view.h, table_view.h, collection_view.h
// Screens: view_controller.h, navigation_controller.h, alert.h, popup.h, web_view.h
// The device: window.h, application.h, screen.h (screen, device, system version)
// Tests drive all of it through tests/support/ui/ui_harness.h on the manual clock.

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/attributed_text.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layer_animation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pickers.h"
#include "platform/ui/popup.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
