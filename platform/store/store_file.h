#pragma once
// What the preferences and the secure store share about their one JSON file: a lock file
// beside it that serialises read-modify-write between processes, the clean-up of temporary
// files a killed writer left, and reading the file so that nothing unreadable is overwritten.

#include <functional>
#include <optional>
#include <string>

#include "platform/base/settings.h"

namespace platform::store {

// An exclusive advisory lock (flock) on "<store path>.lock", held until destroyed.
class StoreLock {
 public:
  // Waits at most `timeoutSeconds` for another holder. Nothing (and *error) when the lock file
  // cannot be made, is a link or another user's, its folder is not this user's alone, or the
  // wait ran out.
  static std::optional<StoreLock> acquire(const std::string& storePath, double timeoutSeconds = 10.0,
                                          std::string* error = nullptr);
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&&) = delete;
  ~StoreLock();

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_;
};

// Removes "<store path>.tmp.*" (what writeFileAtomically leaves when its writer is killed).
// Only while holding the StoreLock: every writer writes under it, so none is in flight.
void removeStaleTemporaries(const std::string& storePath);

// Moves a file that cannot be used to "<path>.broken-YYYYMMDD-HHMMSS[-N]" in its folder (the
// mode stays, it is the same file). The new path, or nothing with *error.
std::optional<std::string> moveAside(const std::string& path, std::string* error = nullptr);

struct StoreDocument {
  bool readable = false;  // false: the file exists but could not be read; leave it alone
  Json document;          // the parsed file; null when there was none (or it was moved aside)
  std::string error;      // why it was unreadable
  bool broken = false;    // the file cannot be used and was left where it is (BrokenFile::Leave)
};

// What a read does with a file that cannot be used. Moving it aside needs the StoreLock (a
// writer may be replacing it meanwhile); a read without the lock leaves it and says so.
enum class BrokenFile { MoveAside, Leave };

// Reads a store's file. No file, or an empty one: readable and null. A folder that is not this
// user's alone: unreadable. A file that is no JSON,
// nests too deep or fails `valid`: moved aside (logged by `who`), readable and null; or, with
// BrokenFile::Leave, left as it is, readable, null and broken. A file that cannot be read
// (permissions, I/O, a folder in its place): unreadable, left as it is.
// Writers replace the file by a rename, so a read without the lock still sees a whole file.
StoreDocument readStoreDocument(const std::string& path, const char* who,
                                const std::function<bool(const Json&)>& valid,
                                BrokenFile broken = BrokenFile::MoveAside);

}  // namespace platform::store
