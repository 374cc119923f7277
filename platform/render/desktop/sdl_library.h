#pragma once
// The window's library, opened when the first window is made (see sdl_library.cpp): a start
// without a window never loads it nor the display and sound libraries it pulls in.

#include "platform/base/lazy_library.h"

namespace platform::render::desktop {

LazyLibrary& windowLibrary();

}  // namespace platform::render::desktop
