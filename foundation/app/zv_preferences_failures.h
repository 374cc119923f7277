#pragma once
// Writes of the preferences that could not be stored (a full disk, a folder that cannot be
// written): the handler hears the key of each on the main queue; none: the log only. A plain
// preference that failed goes out again with the next write; a secret item is not stored.

#include <functional>
#include <string>

namespace zv {

using PreferencesWriteFailureHandler = std::function<void(const std::string& key)>;
void setPreferencesWriteFailureHandler(PreferencesWriteFailureHandler handler);

}  // namespace zv
