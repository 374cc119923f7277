#include "platform/services/photo_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "platform/services/journal.h"
#include "platform/services/movie_probe.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"
#include "platform/store/file_writer.h"

namespace platform::services {

namespace fs = std::filesystem;

namespace {

// A whole copy at `target` or none: the bytes go through the store's file writer (a fresh name
// in the album, renamed into place once every byte is on the disk), so a copy that cannot finish
// (a full disk, a size limit) leaves nothing behind and a link at the name is never followed.
bool copyWhole(const std::string& source, const std::string& target, std::string* error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot open " + source + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = source + " is not a file";
    ::close(in);
    return false;
  }
  store::FileWriter out;
  bool ok = out.begin(target, info.st_mode & 0777, error);
  std::vector<char> buffer(ok ? 1 << 20 : 0);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + source + ": " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (!out.write(buffer.data(), static_cast<size_t>(n))) {
      break;  // the commit names the cause
    }
  }
  ::close(in);
  // The album's copy becomes the only one once the recording is removed: it is on the disk first.
  return ok && out.commit(true, error);
}

// The album is made, or made private, only inside a data folder that is this user's alone.
bool albumReady(const std::string& album, std::string* error) {
  return store::existingFolderIsPrivate(store::parentPath(album), error) && store::makePrivateFolder(album, error);
}

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
  static PhotoLibrary library;
  return library;
}

std::string PhotoLibrary::albumDirectory(std::string* why) const {
  const std::string name = Settings::string("services.photo_library_dir", "photos");
  std::string error;
  const std::string data = AppDirectories::data(&error);
  if (data.empty()) {
    if (why) *why = "the photo library has no folder: " + error;
    return {};
  }
  return (fs::path(data) / fs::path(name).filename()).string();
}

bool PhotoLibrary::videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path, std::string* why) const {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    if (why) *why = "not a file";
    return false;
  }
  MovieProbe probe = probeMovie(path, Settings::number("services.movie_open_timeout_seconds", 5.0));
  if (why) *why = probe.error;
  return probe.loaded;
}

void PhotoLibrary::writeVideoAtPathToSavedPhotosAlbum(const std::string& path, WriteCompletion completion) {
  std::string albumError;
  const std::string album = albumDirectory(&albumError);
  bool fail;
  {
    std::lock_guard lock(mutex_);
    fail = failWrites_;
  }
  dispatch::globalQueue().async([this, path, album, albumError, fail, completion = std::move(completion)] {
    std::optional<std::string> asset;
    std::string error = albumError;
    if (fail) {
      error = "the photo library refused the video";
    } else if (!album.empty() && albumReady(album, &error)) {
      const fs::path target = fs::path(album) / fs::path(path).filename();
      if (copyWhole(path, target.string(), &error)) {
        asset = "assets-library://asset/" + target.filename().string();
        std::lock_guard lock(mutex_);
        ++saved_;
      }
    }
    record("photo_library", asset ? "write" : "write_failed", asset ? *asset : error);
    if (completion) completion(asset, error);
  });
}

size_t PhotoLibrary::savedCount() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

void PhotoLibrary::setFailWritesForTests(bool fail) {
  std::lock_guard lock(mutex_);
  failWrites_ = fail;
}

void PhotoLibrary::resetForTests() {
  std::lock_guard lock(mutex_);
  failWrites_ = false;
  saved_ = 0;
}

}  // namespace platform::services
