#pragma once
// The application's stored preferences: one JSON object in a file, read once when the store
// opens and rewritten whole and atomically on every synchronize(). Safe from any thread: one
// lock covers the map and the write, so the file always holds a state the map had.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/value.h"

namespace platform {

class PreferencesStore {
 public:
  // Opens the store of this file. A file that cannot be parsed is moved aside (".broken")
  // with a log line, and the store starts empty.
  explicit PreferencesStore(std::string path);

  // The store of the application: "preferences.json" in the data folder. Opened again when
  // the data folder changed (tests).
  static std::shared_ptr<PreferencesStore> standard();

  const std::string& path() const { return path_; }

  // Null when the key is absent.
  Value get(std::string_view key) const;
  bool contains(std::string_view key) const;
  void set(std::string_view key, Value value);
  void remove(std::string_view key);
  // Writes the map to the file; false (and a log line) when it could not be written, in which
  // case the previous file stays.
  bool synchronize();
  // set/remove followed by synchronize, under one lock.
  bool setAndSynchronize(std::string_view key, Value value);
  bool removeAndSynchronize(std::string_view key);

  Value snapshot() const;

 private:
  bool writeLocked();

  const std::string path_;
  mutable std::mutex mutex_;
  Value values_;
};

}  // namespace platform
