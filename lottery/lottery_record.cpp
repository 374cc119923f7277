/*
 * Helpers shared by the lottery screens: per-account storage keys, the session token, the wall
 * clock in whole seconds, the default and stored settings records, typed readings of record
 * fields, and two builders of styled text. storedOrDefaultRecord falls back to defaultRecord when
 * nothing, or a non-object, is stored under the uid-keyed settings key.
 */
#include "lottery/lottery_record.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "platform/dispatch/clock.h"
#include "platform/ui/text_input.h"

namespace zvlottery {

using platform::Json;
using namespace ZVLotterySetupKey;

std::string storeKey(const char* prefix) {
  auto user = ZVSessionStore::sharedInstance().userModel();
  // With no signed-in user or no uid, the key is formed with an empty uid, so all such sessions
  // share one key.
  return ZVPreferenceKeys::withUid(prefix, user && user->uid ? *user->uid : std::string());
}

std::string sessionToken() {
  auto user = ZVSessionStore::sharedInstance().userModel();
  return user && user->token ? *user->token : std::string();
}

int64_t nowSeconds() { return static_cast<int64_t>(std::floor(platform::dispatch::clock()->wallNow())); }

Json defaultRecord(double now) {
  time_t t = static_cast<time_t>(std::floor(now));
  tm local{};
  localtime_r(&t, &local);
  int64_t n = t;
  // Local midnight is found by taking today's elapsed hours, minutes and seconds off now; at
  // 14:37:20 that is now minus 52640 seconds.
  int64_t midnight = n - local.tm_hour * 3600 - local.tm_min * 60 - local.tm_sec;
  // 18000 seconds is five hours, so from 05:00 on the window starts at 05:00 today, and before
  // then at midnight.
  int64_t start = local.tm_hour < 5 ? midnight : midnight + 18000;
  // The end drops the current minute's seconds, so at 14:37:20 it is 14:37:00.
  int64_t end = n - local.tm_sec;
  // From 05:00:00 to 05:00:59 five o'clock is the end itself: a window that could never be
  // submitted, so the day's window starts at midnight instead.
  if (start >= end) start = midnight;
  // Amounts and the message way are stored as strings, and times as decimal second counts; the
  // message list holds one contact slot for each of the three ways.
  return Json{{kStartTime, std::to_string(start)},
              {kEndTime, std::to_string(end)},
              {kNeedJD, true},
              {kJDNum, "100"},
              {kNeedJB, true},
              {kJBNum, "0.1"},
              {kCanRepeat, false},
              {kNeedMsg, false},
              {kMsgType, "0"},
              {kMsgArray, Json::array({"", "", ""})}};
}

Json storedOrDefaultRecord() {
  Json stored = ZVPreferences::objectForKey(storeKey(ZVPreferenceKeys::kChoujiangSet));
  if (stored.is_object()) return stored;
  return defaultRecord(platform::dispatch::clock()->wallNow());
}

int64_t seconds(const Json& record, const char* key) { return platform::intValue(platform::member(record, key)); }
bool flag(const Json& record, const char* key) { return platform::boolValue(platform::member(record, key)); }
std::string text(const Json& record, const char* key) { return platform::stringValue(platform::member(record, key)); }

platform::ui::AttributedText splitStyled(const std::string& text, size_t from, const platform::ui::Font& headFont,
                                         platform::ui::Color head, const platform::ui::Font& tailFont,
                                         platform::ui::Color tail) {
  using platform::ui::substringCharacters;
  size_t count = platform::ui::characterCount(text);
  platform::ui::AttributedText out;
  // A split point past the end is clamped, so the whole text then takes the head style; a split at
  // 0 gives the tail style to all of it.
  if (from > count) from = count;
  if (from > 0) out.appendText(substringCharacters(text, {0, from}), headFont, head);
  if (from < count) out.appendText(substringCharacters(text, {from, count - from}), tailFont, tail);
  return out;
}

platform::ui::AttributedText accented(const std::string& text, const platform::ui::Font& font,
                                      platform::ui::Color color, std::initializer_list<const char*> words,
                                      platform::ui::Color accent) {
  // Byte ranges of the first match of each word, in text order.
  std::vector<std::pair<size_t, size_t>> marks;
  for (const char* w : words) {
    size_t at = text.find(w);
    if (at != std::string::npos) marks.emplace_back(at, std::string(w).size());
  }
  std::sort(marks.begin(), marks.end());
  platform::ui::AttributedText out;
  size_t pos = 0;
  for (auto [at, len] : marks) {
    // A match that starts inside an earlier accented match is skipped, so overlapping words never
    // repeat text.
    if (at < pos) continue;
    if (at > pos) out.appendText(text.substr(pos, at - pos), font, color);
    out.appendText(text.substr(at, len), font, accent);
    pos = at + len;
  }
  // The rest after the last accent keeps the base style; with no matches, the whole text is one
  // plain run.
  if (pos < text.size()) out.appendText(text.substr(pos), font, color);
  return out;
}

}  // namespace zvlottery
