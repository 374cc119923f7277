#pragma once
// Archived values in the secure item store that outlives the application's data (a reinstall),
// one item per key. A save or a removal is read back at once and written by the store's writer,
// never on the caller's thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"

class ZVKeychainStore {
 public:
  // {class: generic password, service: key, account: key, accessible: after first unlock}
  static platform::Value keychainQueryForKey(const std::string& key);
  // Replaces the item of the key with the archived value. A write that fails keeps the item for
  // the next write and tells the failure handler.
  static void save(const std::string& key, const platform::Value& data);
  // The unarchived value; nothing when there is no item, or (with the log line "Unarchive of
  // <key> failed: <reason>") when the item holds no archive.
  static std::optional<platform::Value> load(const std::string& key);
  static void remove(const std::string& key);
  // Waits at most `seconds` for the items saved or removed so far to be in the file (the end of
  // the process); false when they are not.
  static bool flush(double seconds);

  // Hears the keys of a write that failed, on the store's writer (never call flush from it).
  // One handler for the process; null: the log line only.
  using WriteFailureHandler = std::function<void(const std::vector<std::string>& keys)>;
  static void setWriteFailureHandler(WriteFailureHandler handler);

  // Tests: the raw item bytes, to plant data that is no archive.
  static void saveRawForTests(const std::string& key, const std::string& bytes);
};
