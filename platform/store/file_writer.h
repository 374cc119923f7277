#pragma once
// The one way this program writes a file: the bytes go to a fresh name in the target's folder,
// created O_CREAT|O_EXCL|O_NOFOLLOW (nothing that stands there, not even a link, is opened),
// and only a whole file is renamed into place. A reader, or a crash, sees the old file or the
// new one; a link planted at the name is replaced, never followed; a name held by another
// user's file or link is refused and left as it is.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::store {

class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  // An unfinished file is removed.
  ~FileWriter();

  // Opens a fresh file beside `path` with exactly `mode`. False, with *error naming the file
  // and the cause, when the name belongs to another user or the fresh file cannot be made.
  bool begin(const std::string& path, mode_t mode, std::string* error = nullptr);
  // Appends. Once a write fails every later one and the commit fail with its cause.
  bool write(const void* data, size_t size);
  bool write(std::string_view data) { return write(data.data(), data.size()); }
  // Puts the whole file in place of `path`. With `flush`, the bytes and the folder's entry are
  // on the disk when it returns (stores); without, a crash may leave the name empty or gone (a
  // file that can be made again). On failure the fresh file is removed and the old one stays.
  bool commit(bool flush, std::string* error = nullptr);
  // Drops the unfinished file.
  void abort();

  bool isOpen() const { return fd_ >= 0; }
  // The errno of the write that failed; 0 while none has.
  int writeError() const { return writeError_; }

 private:
  std::string path_;
  std::string fresh_;
  int fd_ = -1;
  int writeError_ = 0;
};

// A whole buffer through a FileWriter.
bool writeFileWhole(const std::string& path, std::string_view data, mode_t mode, bool flush,
                    std::string* error = nullptr);

// Why the folder `info` describes is not this user's alone (another owner, or writable by group
// or others, sticky or not); empty when it is. `what` names it in the answer.
std::string whyNotPrivate(const struct stat& info, const std::string& what);

// Makes `path` and its missing parents (mode 0700) and checks that the folder itself is this
// user's alone, as existingFolderIsPrivate does: false with *error otherwise.
bool makePrivateFolder(const std::string& path, std::string* error = nullptr);

// Whether an existing folder is this user's alone; true when it is missing (*missing is then
// set). A folder of this user's that group or others may read or write (one an earlier version
// made 0755, or one made under a umask of 002) is made 0700 in place first (one log line) and
// judged again. False, with *error naming the folder and why, for a folder of another user, a
// link to it made by another user, a shared one others may write to (the sticky bit, as /tmp),
// one that cannot be made private, or no folder.
bool existingFolderIsPrivate(const std::string& path, std::string* error = nullptr, bool* missing = nullptr);

}  // namespace platform::store
