#pragma once
// The hands of a user on the login screen for headless runs: once the login screen is in
// front, types the account and password and presses the sign-in button, or presses an
// outside-account button. It goes through the screen's own controls, so the sign-in is the
// screen's.

#include <string>

namespace platform::ui {
class Window;
}

// True when the login screen was in front and the action was taken.
bool driveLoginScreen(platform::ui::Window& window, const std::string& account, const std::string& password,
                      const std::string& outsidePlatform);
