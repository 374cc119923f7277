#pragma once
// Whole-file reads and atomic replacement: a reader (or a crash) sees the old file or the
// new one, never a mix.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::store {

// Writes `data` to a new temporary file beside `path` (unique name), flushes it to disk, gives
// it `mode`, renames it over `path` and flushes the folder. On failure the old file stays and
// *error says why.
bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         std::string* error = nullptr);
// The file's bytes; nothing when it does not exist or cannot be read (*error says which).
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
// mkdir -p with `mode` for the folders it creates.
bool makeDirectories(const std::string& path, mode_t mode = 0700, std::string* error = nullptr);
std::string parentPath(const std::string& path);

}  // namespace platform::store
