#include "platform/services/photo_library.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "platform/services/journal.h"
#include "platform/services/movie_probe.h"
#include "platform/store/directories.h"

namespace platform::services {

namespace fs = std::filesystem;

PhotoLibrary& PhotoLibrary::shared() {
  static PhotoLibrary library;
  return library;
}

std::string PhotoLibrary::albumDirectory() const {
  const std::string name = Settings::string("services.photo_library_dir", "photos");
  return (fs::path(AppDirectories::data()) / fs::path(name).filename()).string();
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
  const std::string album = albumDirectory();
  bool fail;
  {
    std::lock_guard lock(mutex_);
    fail = failWrites_;
  }
  dispatch::globalQueue().async([this, path, album, fail, completion = std::move(completion)] {
    std::optional<std::string> asset;
    std::string error;
    std::error_code ec;
    if (fail) {
      error = "the photo library refused the video";
    } else if (fs::create_directories(album, ec); ec) {
      error = ec.message();
    } else {
      const fs::path target = fs::path(album) / fs::path(path).filename();
      fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        error = ec.message();
      } else {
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
