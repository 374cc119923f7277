#include "platform/store/store_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/base/run_clock.h"
#include "platform/dispatch/clock.h"
#include "platform/store/file_util.h"
#include "platform/store/file_writer.h"

namespace platform::store {
namespace {

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The store of a user with no home folder, or whose data folder is refused, has no path.
constexpr const char* kNoPath =
    "no folder can be used for it (no home folder is known, or the data folder is not this user's alone: the log "
    "names it)";

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<StoreLock> StoreLock::acquire(const std::string& storePath, double timeoutSeconds,
                                            std::string* error) {
  if (storePath.empty()) {
    if (error) *error = kNoPath;
    return std::nullopt;
  }
  std::string lockPath = storePath + ".lock";
  if (!existingFolderIsPrivate(parentPath(storePath), error)) return std::nullopt;
  // Never through a link, and only a file of this user's: a lock file is written to by no one,
  // but opening one planted by another would create or hold their file.
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error)
      *error = errno == ELOOP ? lockPath + " is a link; left as it is"
                              : "cannot open " + lockPath + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    if (error)
      *error = lockPath + (S_ISREG(st.st_mode) ? " belongs to another user (uid " + std::to_string(st.st_uid) + ")"
                                               : std::string(" is not a file")) +
               "; left as it is";
    close(fd);
    return std::nullopt;
  }
  // Holders keep the lock for one read and one write, so a short poll is enough; the bound
  // keeps a stuck holder from hanging the caller. It counts only the time this thread could run:
  // a process stopped while it waited and continued later is not a holder that kept the lock.
  platform::RunDeadline deadline(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double, std::milli>(std::max(0.0, std::min(timeoutSeconds, 86400.0)) * 1000)));
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return StoreLock(fd);
    if (errno != EWOULDBLOCK && errno != EINTR) {
      if (error) *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
      break;
    }
    if (deadline.passed()) {
      if (error) *error = "another process holds " + lockPath;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  close(fd);
  return std::nullopt;
}

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

StoreLock::~StoreLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the flock
}

void removeStaleTemporaries(const std::string& storePath) {
  std::string dir = parentPath(storePath);
  std::string prefix = baseName(storePath) + ".tmp.";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  int removed = 0;
  while (dirent* entry = readdir(d)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (unlinkat(dirfd(d), entry->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  if (removed > 0) {
    logLevelf(LogLevel::Info, "[store] removed %d temporary file(s) of an interrupted write beside %s", removed,
              storePath.c_str());
  }
}

std::optional<std::string> moveAside(const std::string& path, std::string* error) {
  auto wall = static_cast<time_t>(dispatch::clock()->wallNow());
  struct tm utc;
  gmtime_r(&wall, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::string base = path + ".broken-" + stamp;
  std::string aside = base;
  for (int n = 1; exists(aside); ++n) aside = base + "-" + std::to_string(n);
  if (rename(path.c_str(), aside.c_str()) != 0) {
    if (error) *error = "cannot move " + path + " aside: " + std::strerror(errno);
    return std::nullopt;
  }
  return aside;
}

StoreDocument readStoreDocument(const std::string& path, const char* who,
                                const std::function<bool(const Json&)>& valid, BrokenFile broken) {
  StoreDocument out;
  std::string error;
  if (path.empty()) {
    out.error = kNoPath;
    return out;
  }
  // A file in a folder others can change is neither read nor replaced.
  if (!existingFolderIsPrivate(parentPath(path), &out.error)) return out;
  // Nor is a file another user put there (while the folder was open to others) read.
  if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
    out.error = path + " belongs to another user (uid " + std::to_string(st.st_uid) + "); left as it is";
    return out;
  }
  int errorNumber = 0;
  auto text = readWholeFile(path, &error, &errorNumber);
  if (!text) {
    if (errorNumber == ENOENT || errorNumber == ENOTDIR) {
      out.readable = true;  // no file yet
    } else {
      out.error = error;
    }
    return out;
  }
  out.readable = true;
  if (text->empty()) return out;  // holds nothing to lose
  std::string why;
  auto parsed = parseJson(*text, &why);
  if (parsed && valid(*parsed)) {
    out.document = std::move(*parsed);
    return out;
  }
  if (broken == BrokenFile::Leave) {
    out.broken = true;
    return out;
  }
  if (parsed) why = "not the expected layout";
  auto aside = moveAside(path, &error);
  if (!aside) {
    // Not moved means the next write would replace it: treat it as unreadable.
    out.readable = false;
    out.error = error;
    return out;
  }
  logLevelf(LogLevel::Warn, "[%s] %s cannot be used (%s); kept as %s, starting empty", who, path.c_str(),
            why.c_str(), aside->c_str());
  return out;
}

}  // namespace platform::store
