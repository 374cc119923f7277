#pragma once
// Asks an X window to close as a window manager's close button does (WM_DELETE_WINDOW); kept
// apart because the X headers' macros clash with GoogleTest's names.

#include <string>

namespace zvtest {
bool sendWindowClose(const std::string& display, unsigned long window);
}  // namespace zvtest
