/*
 * Implements the shared file helpers: recursive folder creation, the two whole-file writes (which
 * differ only in whether FileWriter flushes to disk), and a whole-file read that a test can
 * replace with a function kept under a mutex. readWholeFile copies that function under the lock
 * and calls it after releasing it, so a test swapping readers does not block or disturb a read
 * already running.
 */
#include "platform/store/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/store/file_writer.h"

namespace platform::store {
namespace {

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::mutex gReaderMutex;
FileReader gReader;

}  // namespace

// Examples: "a/b/c" gives "a/b", "name" gives ".", "/x" gives "/".
std::string parentPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Folders that already exist keep their mode; only the ones created here get `mode`.
bool makeDirectories(const std::string& path, mode_t mode, std::string* error) {
  if (path.empty()) {
    setError(error, "empty folder path");
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    setError(error, "not a folder: " + path);
    return false;
  }
  std::string parent = parentPath(path);
  // The recursion ends at "/" or ".", whose parent is themselves; both already exist, so the stat
  // above returns first.
  if (parent != path && !makeDirectories(parent, mode, error)) return false;
  // EEXIST is accepted because another process may create the folder between the stat and this
  // mkdir.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    setError(error, errnoText("cannot create", path));
    return false;
  }
  return true;
}

bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode, std::string* error) {
  return writeFileWhole(path, data, mode, true, error);
}

bool writeFileReplacing(const std::string& path, std::string_view data, mode_t mode, std::string* error) {
  return writeFileWhole(path, data, mode, false, error);
}

void setFileReaderForTests(FileReader reader) {
  std::lock_guard lock(gReaderMutex);
  gReader = std::move(reader);
}

std::optional<std::string> readWholeFile(const std::string& path, std::string* error, int* errorNumber) {
  FileReader reader;
  {
    std::lock_guard lock(gReaderMutex);
    reader = gReader;
  }
  // The test reader gets the same out-parameters, and its answer is returned unchanged.
  if (reader) return reader(path, error, errorNumber);
  // Cleared first, so a caller sees 0 after a successful read.
  if (errorNumber) *errorNumber = 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    setError(error, errnoText("cannot open", path));
    return std::nullopt;
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errorNumber) *errorNumber = errno;
      setError(error, errnoText("cannot read", path));
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

}  // namespace platform::store
