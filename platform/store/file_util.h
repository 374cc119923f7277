#pragma once
// Whole-file reads and atomic replacement: a reader (or a crash) sees the old file or the
// new one, never a mix.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::store {

// Writes `data` through a FileWriter (a fresh name beside `path`, never a link followed, a name
// of another user refused), flushes it to disk, gives it `mode`, renames it over `path` and
// flushes the folder. On failure the old file stays and *error says why.
bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         std::string* error = nullptr);
// The same replacement without the flushes, for a cache whose files can be fetched again: a
// reader still sees the old file or the whole new one, but a crash may leave the path empty,
// cut short or gone (its reader checks what it reads).
bool writeFileReplacing(const std::string& path, std::string_view data, mode_t mode,
                        std::string* error = nullptr);
// The file's bytes; nothing when it does not exist or cannot be read (*error says which,
// *errorNumber gives the errno: ENOENT/ENOTDIR for a missing file).
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr,
                                         int* errorNumber = nullptr);
// Tests: replaces what readWholeFile does (a reader that fails with EIO or EACCES, which a
// test running as root cannot get from file modes). nullptr restores the real reader.
using FileReader = std::function<std::optional<std::string>(const std::string& path, std::string* error,
                                                            int* errorNumber)>;
void setFileReaderForTests(FileReader reader);
// mkdir -p with `mode` for the folders it creates.
bool makeDirectories(const std::string& path, mode_t mode = 0700, std::string* error = nullptr);
std::string parentPath(const std::string& path);

}  // namespace platform::store
