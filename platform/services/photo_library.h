#pragma once
// The photo library's saved-videos album: a folder under the data directory
// ("services.photo_library_dir"). A video is compatible when libavformat opens it as a movie
// within "services.movie_open_timeout_seconds"; writing copies the file into the album on a
// worker thread and completes there. Tests can make every write fail.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services {

class PhotoLibrary {
 public:
  // (asset address of the saved copy, or nothing; the error text when it failed).
  using WriteCompletion = std::function<void(const std::optional<std::string>& assetURL, const std::string& error)>;

  static PhotoLibrary& shared();

  // False, with why in *why when given, for a file that is not a movie libavformat opens (or
  // while the media libraries cannot be used).
  bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path, std::string* why = nullptr) const;
  void writeVideoAtPathToSavedPhotosAlbum(const std::string& path, WriteCompletion completion);

  // The album folder (made on the first write, made private when others could write to it);
  // empty, with why, when the data folder cannot be used.
  std::string albumDirectory(std::string* why = nullptr) const;
  // Files saved so far in this run, by asset address.
  size_t savedCount() const;

  void setFailWritesForTests(bool fail);
  void resetForTests();

 private:
  mutable std::mutex mutex_;
  bool failWrites_ = false;
  size_t saved_ = 0;
};

}  // namespace platform::services
