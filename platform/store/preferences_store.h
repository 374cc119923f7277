#pragma once
// The application's stored preferences: one JSON object in a file, read when the store opens.
// A change is in memory at once (a get right after a set sees it); the file is rewritten
// atomically by the store's writer, a thread of its own started at its first write, so that
// no caller waits on the disk (a rewrite ends in an fsync, seconds under a busy disk). Writes
// asked for while one is under way make one more write, not one each. Safe from any thread:
// one lock covers the map, never held over the disk. Between processes, a write holds the
// store's file lock, reads the file as it is then and applies this store's changes since its
// last write over it, so no process's saves are lost.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/value.h"
#include "platform/store/store_writer.h"

namespace platform {

class PreferencesStore {
 public:
  // Opens the store of this file and removes temporary files of an interrupted write. A file
  // that cannot be parsed is moved aside (".broken-<date>") with a log line, and the store
  // starts empty. A file that cannot be read (permissions, I/O) is left alone: the store
  // starts empty and refuses to write until the file can be read again.
  explicit PreferencesStore(std::string path);
  // Finishes the write asked for (its wait for the file lock has its bound) and ends the writer.
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // The store of the application: "preferences.json" in the data folder. Opened again when
  // the data folder changed (tests).
  static std::shared_ptr<PreferencesStore> standard();

  const std::string& path() const { return path_; }

  // Null when the key is absent.
  Value get(std::string_view key) const;
  bool contains(std::string_view key) const;
  // In memory only, until a write is asked for.
  void set(std::string_view key, Value value);
  void remove(std::string_view key);
  // Asks the writer to write the changes and returns at once. A write that fails (the file
  // cannot be written, or read first) logs, leaves the previous file, tells the failure
  // handler, and keeps the changes for the next write.
  void synchronize();
  // set/remove followed by synchronize, under one lock.
  void setAndSynchronize(std::string_view key, Value value);
  void removeAndSynchronize(std::string_view key);

  // Asks for a write and waits for it at most `seconds`: true when the file holds every change
  // made before the call. For a process about to end and for tests; never from the failure
  // handler (it runs on the writer).
  bool flush(double seconds);

  // Runs on the writer after a failed write, with the keys it carried (set or removed; they wait
  // for the next write) and the cause. Null: the log line only.
  using WriteFailureHandler = std::function<void(const std::vector<std::string>& keys, const std::string& why)>;
  void setWriteFailureHandler(WriteFailureHandler handler);

  Value snapshot() const;

  // Several values stored at one moment (the start, a screen's first showing) as one write:
  // while a Batch lives, the writes this thread asks for (synchronize and the *AndSynchronize
  // calls) only keep the values, and the end of the outermost Batch asks for their write, which
  // leaves the file alone when it already holds them. Other threads' writes go out as before
  // (carrying what the Batch has stored so far); flush() is never held back.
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
  // Asks for a write unless this thread holds a Batch (it asks at its end).
  void writeOrDeferLocked();
  // The writer's steps (see StoreWriter).
  void takeChanges();
  bool writeTaken(std::string* why);
  std::vector<std::string> settleTaken(bool saved);
  // Merges the changes into the file under its lock and writes it: the map as written, or
  // nothing (and *why) on failure. Without the store's lock.
  std::optional<Value> writeFile(const Value& changes, const std::set<std::string>& removals, const Value& known,
                                 std::string* why) const;

  const std::string path_;
  mutable std::mutex mutex_;
  Value values_;
  // Changes not yet handed to the writer: set values, and removed keys.
  Value pending_ = Value::object();
  std::set<std::string> removed_;
  std::map<std::thread::id, int> batches_;  // open Batches by thread
  // What the write under way carries, and the store as it knew it then (the writer's alone
  // between its take and its settle).
  Value taken_ = Value::object();
  std::set<std::string> takenRemovals_;
  Value known_;
  std::optional<Value> written_;

  store::StoreWriter writer_;
};

}  // namespace platform
