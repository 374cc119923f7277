/*
 * Records usage clicks into a queue kept in the preferences and uploads it in batches. The shorter
 * addClickObject overloads fill in defaults and end in the five-argument one. That one builds a
 * record, appends it, trims the queue to its limit, and calls clickPush once 20 or more records
 * are held. clickPush and its upload callback share the preference lock flag. The flag is set
 * before the upload and cleared when the answer arrives, and while it is set new clicks are
 * dropped.
 */
#include "foundation/api/click_log.h"

#include "foundation/api/api_config.h"
#include "foundation/api/network_base.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_string_helpers.h"
#include "platform/base/value.h"

namespace {

using Json = platform::Json;

bool locked() { return ZVPreferences::boolForKey(ZVPreferenceKeys::kPushClickLock); }

void setLocked(bool value) { ZVPreferences::setBool(value, ZVPreferenceKeys::kPushClickLock); }

}  // namespace

void ZVClickLog::addClickObject(const std::string& u, const std::string& p, const OptText& pt) {
  addClickObject(u, p, pt, OptText());
}

void ZVClickLog::addClickObject(const std::string& u, const std::string& p, const OptText& pt, const OptText& rid) {
  addClickObject(u, p, pt, Json("0"), rid);
}

void ZVClickLog::addClickObject(const std::string& u, const std::string& p, const OptText& pt, const Json& e,
                                const OptText& rid) {
  if (locked() || ZVAPIConfig::isTestDomain()) return;
  auto& session = ZVSessionStore::sharedInstance();
  auto user = session.userModel();
  auto room = session.zvRoomModel();
  // Room id precedence: an explicit rid wins, even when empty; then the session room's non-empty
  // id; otherwise "0".
  std::string roomId = "0";
  if (rid) {
    roomId = *rid;
  } else if (room && room->room_id && !room->room_id->empty()) {
    roomId = room->room_id->forSending();
  }
  Json record{{"u", u},
              {"p", p},
              {"d", ZVAPIConfig::deviceIdentifier()},
              {"i", user && user->uid && !user->uid->empty() ? *user->uid : "0"},
              {"rid", roomId},
              {"pt", pt ? *pt : zv::currentTimestamp()},
              {"ot", zv::currentTimestamp()},
              {"e", e},
              {"a", "ioslive"},
              {"v", ZVAPIConfig::shortVersion()}};

  // A stored value that is not an array is removed and the queue restarts empty; setObject below
  // then writes the new queue in its place.
  Json stored = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
  Json queue = stored.is_array() ? stored : Json::array();
  if (!stored.is_null() && !stored.is_array()) ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
  queue.push_back(std::move(record));
  // The setting is floored at 20, so the limit never drops below the upload threshold. For
  // example, with a limit of 200 and 201 records, only the oldest record is erased.
  auto limit = static_cast<size_t>(std::max<int64_t>(20, platform::Settings::integer("api.click_queue_limit", 200)));
  if (queue.size() > limit) queue.erase(queue.begin(), queue.begin() + static_cast<long>(queue.size() - limit));
  size_t count = queue.size();
  ZVPreferences::setObject(queue, ZVPreferenceKeys::kPushClickData);
  if (count >= 20) clickPush();
}

void ZVClickLog::clickPush() {
  if (locked()) return;
  Json queue = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
  if (!queue.is_array() || queue.empty()) return;
  std::string json = queue.dump(2);
  setLocked(true);
  ZVNetworkBase::pushClick(json, "1.0", [](bool success, const std::string&, const ZVAPIData&) {
    // On failure the queue stays for the next push; the lock is released either way. Clicks made
    // during the upload were dropped by the lock, so removing the queue after success loses none.
    if (success) ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
    setLocked(false);
  });
}

void ZVClickLog::initClickDataWhenAppDidFinishLaunching() {
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
  setLocked(false);
}

platform::dispatch::Timer ZVClickLog::startUploadTimer() {
  double seconds = platform::Settings::number("api.click_upload_interval_seconds", 60.0);
  return platform::dispatch::RunLoop::main().scheduleTimer(platform::dispatch::secondsToNanos(seconds), true,
                                                           [] { clickPush(); });
}
