/*
 * Remembers across runs the uid of a room the platform was told had opened, so that a later start
 * can close it. roomOpening writes the uid to the preferences and bumps a counter of this run's
 * openings, and that counter is the ticket closeSending hands out. closeAnswered erases the record
 * only if no room was opened after the close was sent. At start closeWhenSignedIn watches for
 * session changes and also tries at once; closeLeftRoomIfSignedIn clears gWaitingForSignIn under
 * the lock, so at most one close is sent per call of closeWhenSignedIn.
 */
#include "foundation/shell/left_open_room.h"

#include <mutex>

#include "foundation/api/api_service.h"
#include "foundation/api/session_notifications.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/store/notification_center.h"

namespace {

constexpr const char* kRoomOpenedBy = "LIVE_ROOM_OPENED_BY";  // the uid; removed once closed

std::mutex gMutex;
uint64_t gOpenings = 0;        // rooms opened by this run
bool gWaitingForSignIn = false;
int gObserverToken;            // its address owns the sign-in observer

// Does nothing unless a room is remembered and the signed-in user's uid equals it; a missing user
// uid reads as "", which never matches a non-empty uid.
void closeLeftRoomIfSignedIn() {
  const std::string uid = ZVLeftOpenRoom::leftOpen();
  auto user = ZVSessionStore::sharedInstance().userModel();
  if (uid.empty() || !user || user->uid.value_or("") != uid) return;
  {
    std::lock_guard lock(gMutex);
    // Testing and clearing the flag under the mutex lets only the first of the direct call and any
    // notification send the close.
    if (!gWaitingForSignIn) return;
    gWaitingForSignIn = false;
  }
  platform::NotificationCenter::defaultCenter().removeObserver(&gObserverToken);
  platform::logf("[live] closing the room the last run left open (user %s)", uid.c_str());
  // The ticket is taken before the request goes out, so an opening that happens while it is in
  // flight raises gOpenings past it.
  const uint64_t ticket = ZVLeftOpenRoom::closeSending();
  ZVAPIService::closeRoom([ticket](bool ok, const std::string& message, const ZVAPIData&) {
    if (ok)
      platform::logf("[live] the room the last run left open is closed");
    else
      platform::logf("[live] the room the last run left open could not be closed: %s",
                     zv::received::logExcerpt(message).c_str());
    ZVLeftOpenRoom::closeAnswered(ticket, ok);
  });
}

}  // namespace

void ZVLeftOpenRoom::roomOpening(const std::string& uid) {
  {
    std::lock_guard lock(gMutex);
    ++gOpenings;
  }
  // Written at once, before the platform hears of the room, so a kill at any later point leaves
  // the uid behind.
  ZVPreferences::setObject(platform::Value(uid), kRoomOpenedBy);
}

uint64_t ZVLeftOpenRoom::closeSending() {
  std::lock_guard lock(gMutex);
  return gOpenings;
}

void ZVLeftOpenRoom::closeAnswered(uint64_t ticket, bool ok) {
  {
    std::lock_guard lock(gMutex);
    // For example, a ticket of 0 from the start, then a room opened (gOpenings 1) before the
    // answer: 0 != 1, so the record stays for the new room.
    if (!ok || ticket != gOpenings) return;
  }
  ZVPreferences::removeObjectForKey(kRoomOpenedBy);
}

std::string ZVLeftOpenRoom::leftOpen() {
  auto value = ZVPreferences::objectForKey(kRoomOpenedBy);
  // A stored value that is not text counts as no room.
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool ZVLeftOpenRoom::closeWhenSignedIn() {
  const std::string uid = leftOpen();
  if (uid.empty()) return false;
  platform::logf("[live] the last run left the room of user %s open; it is closed once that user signs in",
                 uid.c_str());
  {
    std::lock_guard lock(gMutex);
    gWaitingForSignIn = true;
  }
  platform::NotificationCenter::defaultCenter().addObserver(
      &gObserverToken, kZVSessionUserDidChangeNotification, [](const platform::Notification&) {
        // Notifications may arrive on another thread; the check runs on the main queue.
        platform::dispatch::mainQueue().async([] { closeLeftRoomIfSignedIn(); });
      });
  // Covers a user who is already signed in when the start runs.
  closeLeftRoomIfSignedIn();
  return true;
}

void ZVLeftOpenRoom::resetForTests() {
  // The stored uid is untouched, so leftOpen still reports it afterwards.
  platform::NotificationCenter::defaultCenter().removeObserver(&gObserverToken);
  std::lock_guard lock(gMutex);
  gOpenings = 0;
  gWaitingForSignIn = false;
}
