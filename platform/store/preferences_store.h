#pragma once
// The application's stored preferences: one JSON object in a file, read when the store opens
// and rewritten atomically on every synchronize(). Safe from any thread: one lock covers the
// map and the write. Between processes, a write holds the store's file lock, reads the file
// as it is then and applies this store's changes since its last write over it, so no
// process's saves are lost.

#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/value.h"

namespace platform {

class PreferencesStore {
 public:
  // Opens the store of this file and removes temporary files of an interrupted write. A file
  // that cannot be parsed is moved aside (".broken-<date>") with a log line, and the store
  // starts empty. A file that cannot be read (permissions, I/O) is left alone: the store
  // starts empty and refuses to write until the file can be read again.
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
  // Writes the changes to the file; false (and a log line) when it could not be written or
  // the file could not be read first, in which case the previous file stays and the changes
  // wait for the next write.
  bool synchronize();
  // set/remove followed by synchronize, under one lock.
  bool setAndSynchronize(std::string_view key, Value value);
  bool removeAndSynchronize(std::string_view key);

  Value snapshot() const;

  // Several values stored at one moment (the start, a screen's first showing) as one write:
  // while a Batch lives, the writes this thread asks for (synchronize and the *AndSynchronize
  // calls, which then answer true) only keep the values, and the end of the outermost Batch
  // writes them, or nothing when the file already holds them. Other threads write as before.
  // A scope: it ends on the thread that made it.
  class Batch {
   public:
    explicit Batch(std::shared_ptr<PreferencesStore> store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    std::shared_ptr<PreferencesStore> store_;
  };

 private:
  void setLocked(std::string_view key, Value value);
  void removeLocked(std::string_view key);
  bool writeLocked();
  // writeLocked(), or true when this thread holds a Batch (it writes at its end).
  bool writeOrDeferLocked();

  const std::string path_;
  mutable std::mutex mutex_;
  Value values_;
  // Changes not yet written: set values, and removed keys.
  Value pending_ = Value::object();
  std::set<std::string> removed_;
  std::map<std::thread::id, int> batches_;  // open Batches by thread
};

}  // namespace platform
