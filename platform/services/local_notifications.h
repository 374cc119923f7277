#pragma once
// Local notifications: a body shown by the system while the application is in the background.
// The desktop build has no notification tray, so each one is recorded in the journal
// (service "local_notifications", call "post", the body as detail) for tests to read.
#include <string>

namespace platform::services {

void postLocalNotification(const std::string& body);

}  // namespace platform::services
