#pragma once
// Items that must not sit in plain preferences (identifiers that outlive a reinstall, password
// digests, tokens): a file of its own, mode 0600 in a folder of mode 0700, rewritten
// atomically after a change by the store's writer (a thread of its own, see StoreWriter: no
// caller waits on the disk), under the store's file lock so that writers in several processes
// never lose each other's items. Values are opaque bytes.
//
//   persistent():  outside the data folder, so it survives a reinstall (wiping the data
//                  folder): "store.secure_dir" of the settings; when empty, the folder
//                  "<ZVLIVE_HOME>.secure" beside an explicit ZVLIVE_HOME, else
//                  $XDG_CONFIG_HOME/zvlive-secure (~/.config/zvlive-secure).
//   application(): "secure.json" inside the data folder, gone with the application's data.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/store_file.h"
#include "platform/store/store_writer.h"

namespace platform {

class SecureStore {
 public:
  // Removes temporary files of an interrupted write (each a full copy of the items) and
  // moves a file that cannot be parsed aside (".broken-<date>").
  explicit SecureStore(std::string path);
  // Finishes the write asked for (its wait for the file lock has its bound) and ends the writer.
  ~SecureStore();
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;

  static std::shared_ptr<SecureStore> persistent();
  static std::shared_ptr<SecureStore> application();
  static std::string persistentPath();

  const std::string& path() const { return path_; }

  // Both return at once: load sees the change from then on, and the store's writer writes it.
  // A write that fails (the file cannot be written, or read first: it is then left alone) logs
  // its keys and the cause (never a value), tells the failure handler, and keeps its items for
  // the next write, below what was saved or removed since.
  void save(std::string_view key, std::string_view data);
  void remove(std::string_view key);
  // An item saved or removed through this store and not written yet, else the file's. Never
  // waits for a write under way (the file is replaced whole, so it is read without the lock).
  std::optional<std::string> load(std::string_view key);

  // Asks for a write and waits for it at most `seconds`: true when the file holds every save
  // and removal made before the call. For a process about to end and for tests; never from the
  // failure handler (it runs on the writer).
  bool flush(double seconds);
  // Runs on the writer after a failed write, with the keys it carried and the cause. Null: the
  // log line only.
  using WriteFailureHandler = store::StoreWriter::FailureHandler;
  void setWriteFailureHandler(WriteFailureHandler handler);

 private:
  // Items by key; nothing: removed.
  using Changes = std::map<std::string, std::optional<std::string>, std::less<>>;

  // The file is read on every load, so that every store of one path sees the same items.
  // False when the file exists but cannot be read. A file that cannot be used is moved aside
  // (under the file lock only) or left, and *leftBroken says so.
  bool readItems(std::map<std::string, std::string>* items, std::string* error, store::BrokenFile broken,
                 bool* leftBroken = nullptr);
  bool writeLocked(const std::map<std::string, std::string>& items, std::string* error);
  // The writer's steps (see StoreWriter).
  bool writeTaken(std::string* why);
  std::vector<std::string> settleTaken(bool saved);

  const std::string path_;
  std::mutex mutex_;
  Changes pending_;  // not yet handed to the writer
  Changes taken_;    // what the write under way carries
  store::StoreWriter writer_;
};

}  // namespace platform
