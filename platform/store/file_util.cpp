#include "platform/store/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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

std::string parentPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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
  if (parent != path && !makeDirectories(parent, mode, error)) return false;
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    setError(error, errnoText("cannot create", path));
    return false;
  }
  return true;
}

namespace {

bool replaceFile(const std::string& path, std::string_view data, mode_t mode, bool flush, std::string* error) {
  static std::atomic<uint64_t> counter{0};
  std::string dir = parentPath(path);
  std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    setError(error, errnoText("cannot create", tmp));
    return false;
  }
  bool ok = fchmod(fd, mode) == 0;
  size_t written = 0;
  while (ok && written < data.size()) {
    ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (ok && flush && fsync(fd) != 0) ok = false;
  if (!ok) setError(error, errnoText("cannot write", tmp));
  if (close(fd) != 0 && ok) {
    ok = false;
    setError(error, errnoText("cannot close", tmp));
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    setError(error, errnoText("cannot rename over", path));
  }
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  if (!flush) return true;
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode, std::string* error) {
  return replaceFile(path, data, mode, true, error);
}

bool writeFileReplacing(const std::string& path, std::string_view data, mode_t mode, std::string* error) {
  return replaceFile(path, data, mode, false, error);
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
  if (reader) return reader(path, error, errorNumber);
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
