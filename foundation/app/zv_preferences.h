#pragma once
// The single access point to stored preferences. A value set is read back at once; its write
// to storage goes out on the store's writer, never holding the caller (flush() waits for it).
// The password digest ("LASTPASSWORD") and the Weibo token ("SinaWeiboToken") keep their keys
// but live in the application's secure file, never in the plain preferences; that file's writer
// writes them the same way.
// Safe from any thread.

#include <string>

#include "foundation/app/zv_preference_keys.h"
#include "platform/base/value.h"

class ZVPreferences {
 public:
  // A null value removes the key.
  static void setObject(const platform::Value& object, const std::string& key);
  // Null when the key is absent.
  static platform::Value objectForKey(const std::string& key);
  static void removeObjectForKey(const std::string& key);
  static void setBool(bool value, const std::string& key);
  // False when absent; a stored "YES" (or "1", "true") reads true.
  static bool boolForKey(const std::string& key);
  // Stores YES under the first-launch key of the current version.
  static void setSystemDefaultValue();
  // Waits at most `seconds` for the values set so far to be in the file (the end of the
  // process); false when they are not.
  static bool flush(double seconds);

  // "FIRSTLAUNCH" + "_" + the short version.
  static std::string firstLaunchKey();
  // Keys kept in the secure file instead of the plain preferences.
  static bool isSecretKey(const std::string& key);
};
