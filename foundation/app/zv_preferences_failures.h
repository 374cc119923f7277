#pragma once
// Writes of the preferences that could not be stored (a full disk, a folder that cannot be
// written): the handler hears the key of each on the main queue; none: the log only. A value
// that failed, a plain preference or a secret item, goes out again with its file's next write.

#include <functional>
#include <string>

namespace zv {

using PreferencesWriteFailureHandler = std::function<void(const std::string& key)>;
void setPreferencesWriteFailureHandler(PreferencesWriteFailureHandler handler);

}  // namespace zv
