#include "live/live_recordings.h"

#include <filesystem>
#include <system_error>

#include "platform/base/log.h"
#include "platform/store/directories.h"

namespace zvlive {

namespace fs = std::filesystem;

std::string recordingsDirectory() { return platform::AppDirectories::documents(); }

bool removeRecording(const std::string& path) {
  std::error_code ec;
  const fs::path file(path);
  const fs::path dir = fs::weakly_canonical(recordingsDirectory(), ec);
  const bool regular = fs::is_regular_file(fs::symlink_status(file, ec));
  const bool inside = !ec && fs::weakly_canonical(file.parent_path(), ec) == dir;
  if (!regular || !inside) {
    platform::logf("Failed to remove temporary video file: %s (not a recording)", path.c_str());
    return false;
  }
  if (!fs::remove(file, ec) || ec) {
    platform::logf("Failed to remove temporary video file: %s", ec ? ec.message().c_str() : path.c_str());
    return false;
  }
  return true;
}

}  // namespace zvlive
