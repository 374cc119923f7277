/*
 * Turns each posted body into a journal entry and does nothing else.
 */
#include "platform/services/local_notifications.h"

#include "platform/services/journal.h"

namespace platform::services {

void postLocalNotification(const std::string& body) { record("local_notifications", "post", body); }

}  // namespace platform::services
