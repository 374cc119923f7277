#pragma once
// Writes of the preferences that could not be stored (a full disk, a folder that cannot be
// written): the handler hears the key of each, on the writing thread; none: the log only.

#include <functional>
#include <string>

namespace zv {

using PreferencesWriteFailureHandler = std::function<void(const std::string& key)>;
void setPreferencesWriteFailureHandler(PreferencesWriteFailureHandler handler);

}  // namespace zv
