#pragma once
// Items that must not sit in plain preferences (identifiers that outlive a reinstall, password
// digests, tokens): a file of its own, mode 0600 in a folder of mode 0700, rewritten
// atomically on every change, under the store's file lock so that writers in several processes
// never lose each other's items. Values are opaque bytes.
//
//   persistent():  outside the data folder, so it survives a reinstall (wiping the data
//                  folder): "store.secure_dir" of the settings; when empty, the folder
//                  "<ZVLIVE_HOME>.secure" beside an explicit ZVLIVE_HOME, else
//                  $XDG_CONFIG_HOME/zvlive-secure (~/.config/zvlive-secure).
//   application(): "secure.json" inside the data folder, gone with the application's data.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <map>

namespace platform {

class SecureStore {
 public:
  // Removes temporary files of an interrupted write (each a full copy of the items) and
  // moves a file that cannot be parsed aside (".broken-<date>").
  explicit SecureStore(std::string path);

  static std::shared_ptr<SecureStore> persistent();
  static std::shared_ptr<SecureStore> application();
  static std::string persistentPath();

  const std::string& path() const { return path_; }

  // False (and a log line without the value) when the file could not be written, or could not
  // be read first (it is then left alone); the item is then not stored.
  bool save(std::string_view key, std::string_view data);
  std::optional<std::string> load(std::string_view key);
  // False when the item existed and the file could not be written.
  bool remove(std::string_view key);

 private:
  // The file is read on every call, so that every store of one path sees the same items.
  // False when the file exists but cannot be read.
  bool readLocked(std::map<std::string, std::string>* items, std::string* error);
  bool writeLocked(const std::map<std::string, std::string>& items);

  const std::string path_;
  std::mutex mutex_;
};

}  // namespace platform
