#pragma once
// The events of the click records queued in the preferences, in order.
#include <string>
#include <vector>

#include "foundation/app/zv_preferences.h"

inline std::vector<std::string> recordedClickEvents() {
  std::vector<std::string> out;
  auto q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
  if (q.is_array())
    for (auto& r : q) out.push_back(platform::stringValue(platform::member(r, "p")));
  return out;
}
