#include "platform/store/file_writer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/log.h"
#include "platform/store/file_util.h"

namespace platform::store {
namespace {

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A name no one can guess ahead, so that a planted file rarely even collides with it (O_EXCL
// refuses one that does).
uint64_t unguessable() {
  static std::atomic<uint64_t> serial{0};
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
    value = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
  return value ^ serial.fetch_add(0x9e3779b97f4a7c15ull);
}

}  // namespace

std::string whyNotPrivate(const struct stat& info, const std::string& what) {
  if (!S_ISDIR(info.st_mode)) return what + " is not a folder";
  if (info.st_uid != ::geteuid())
    return what + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  if (info.st_mode & (S_IWGRP | S_IWOTH))
    return what + " can be written by other users (mode " + octal(info.st_mode) + ")";
  return {};
}

bool existingFolderIsPrivate(const std::string& path, std::string* error, bool* missing) {
  if (missing) *missing = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A link at the folder's name is taken as the folder only when this user (or the system) made
  // it: one another user made may lead anywhere, to a folder of this user's too.
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0)
    return fail("the folder " + path + " is a link made by another user (uid " + std::to_string(link.st_uid) +
                "); it is not used");
  // Judged and tightened through one descriptor, so the folder changed is the folder judged.
  // What cannot be opened as a folder (a file; a folder this user may enter but not list) is
  // judged by name, and never changed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool opened = fd >= 0;
  struct stat info {};
  if (opened ? ::fstat(fd, &info) != 0 : ::stat(path.c_str(), &info) != 0) {
    const int cause = errno;
    if (opened) ::close(fd);
    if (cause == ENOENT) {
      if (missing) *missing = true;
      return true;
    }
    return fail("cannot use the folder " + path + ": " + std::strerror(cause));
  }
  // This user's own folder that others may write to (made under a umask of 002, or opened up by
  // hand), or read (made 0755 by an earlier version, or under a umask of 022), is given the mode
  // this program makes its folders with, in place: what is in it stays. A shared folder (the
  // sticky bit, as /tmp) is others' to use too: it is left as it is, and not used when others may
  // write to it.
  const bool tighten = S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) &&
                       !(info.st_mode & S_ISVTX);
  const bool writable = info.st_mode & (S_IWGRP | S_IWOTH);
  if (tighten && opened) {
    const mode_t was = info.st_mode;
    if (::fchmod(fd, 0700) == 0 && ::fstat(fd, &info) == 0)
      logLevelf(LogLevel::Warn, "[store] the folder %s could be %s by other users (mode %s): made private (0700)",
                path.c_str(), writable ? "written" : "read", octal(was).c_str());
  }
  if (opened) ::close(fd);
  std::string why = whyNotPrivate(info, "the folder " + path);
  if (why.empty()) return true;
  if (tighten) why += " and cannot be made private";
  return fail(why + "; it is not used");
}

bool makePrivateFolder(const std::string& path, std::string* error) {
  if (!makeDirectories(path, 0700, error)) return false;
  bool missing = false;
  if (!existingFolderIsPrivate(path, error, &missing)) return false;
  if (missing && error) *error = "the folder " + path + " went away";
  return !missing;
}

FileWriter::~FileWriter() { abort(); }

bool FileWriter::begin(const std::string& path, mode_t mode, std::string* error) {
  abort();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty() || path.back() == '/') return fail("no file name in \"" + path + "\"");
  // What stands at the name already is replaced only when it is this user's own.
  struct stat there {};
  if (::lstat(path.c_str(), &there) == 0 && there.st_uid != ::geteuid())
    return fail(path + " belongs to another user (uid " + std::to_string(there.st_uid) + "); left as it is");
  // "<name>.tmp.<pid>.<random>": what a killed writer leaves is known by its prefix.
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp.%d.%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(unguessable()));
    fresh_ = path + suffix;
    fd_ = ::open(fresh_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) return fail("cannot create " + fresh_ + ": " + std::strerror(errno));
  }
  if (fd_ < 0) return fail("cannot create a fresh file beside " + path);
  path_ = path;
  writeError_ = 0;
  // The mode asked for, whatever the umask.
  if (::fchmod(fd_, mode) != 0) {
    const std::string why = std::strerror(errno);
    abort();
    return fail("cannot set the mode of " + path + ": " + why);
  }
  return true;
}

bool FileWriter::write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (writeError_ != 0) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileWriter::commit(bool flush, std::string* error) {
  auto fail = [&](const std::string& what, int cause) {
    if (error) *error = what + " " + path_ + ": " + std::strerror(cause);
    abort();
    return false;
  };
  if (fd_ < 0) {
    if (error) *error = "nothing is being written";
    return false;
  }
  if (writeError_ != 0) return fail("cannot write", writeError_);
  if (flush && ::fsync(fd_) != 0) return fail("cannot write", errno);
  const int closed = ::close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (closed != 0) return fail("cannot write", closeError);
  // The rename puts the file in the place of whatever stands there: a link is replaced, not
  // followed.
  if (::rename(fresh_.c_str(), path_.c_str()) != 0) return fail("cannot rename over", errno);
  fresh_.clear();
  if (flush) {
    const int dir = ::open(parentPath(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

void FileWriter::abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!fresh_.empty()) ::unlink(fresh_.c_str());
  fresh_.clear();
}

bool writeFileWhole(const std::string& path, std::string_view data, mode_t mode, bool flush, std::string* error) {
  FileWriter writer;
  if (!writer.begin(path, mode, error)) return false;
  writer.write(data);
  return writer.commit(flush, error);
}

}  // namespace platform::store
