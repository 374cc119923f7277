#pragma once
// Archived values in the secure item store that outlives the application's data (a reinstall),
// one item per key.

#include <optional>
#include <string>

#include "platform/base/value.h"

class ZVKeychainStore {
 public:
  // {class: generic password, service: key, account: key, accessible: after first unlock}
  static platform::Value keychainQueryForKey(const std::string& key);
  // Replaces the item of the key with the archived value. False when it could not be stored
  // (callers may ignore it: a failed store leaves no item).
  static bool save(const std::string& key, const platform::Value& data);
  // The unarchived value; nothing when there is no item, or (with the log line "Unarchive of
  // <key> failed: <reason>") when the item holds no archive.
  static std::optional<platform::Value> load(const std::string& key);
  static void remove(const std::string& key);

  // Tests: the raw item bytes, to plant data that is no archive.
  static bool saveRawForTests(const std::string& key, const std::string& bytes);
};
