#include "foundation/shell/recordings_keeper.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "foundation/shell/streamer_notice.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/services/photo_library.h"
#include "platform/store/directories.h"

namespace fs = std::filesystem;

namespace {

std::mutex gSharedMutex;
std::shared_ptr<ZVRecordingsKeeper> gSharedKeeper;
ZVRecordingsKeeper::CutRecordingFinisher gFinisher;

// The canonical form of a file directly inside `folder`, or empty.
std::string insideFolder(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const fs::path file(path);
  const fs::path dir = fs::weakly_canonical(folder, ec);
  if (ec) return {};
  const fs::path parent = fs::weakly_canonical(file.parent_path(), ec);
  if (ec || parent != dir || !fs::is_regular_file(fs::symlink_status(file, ec)) || ec) return {};
  return (parent / file.filename()).string();
}

// The engine writes a recording as fragments and turns it into a regular MP4 (one index, no
// fragments) only when it completes it; a file that still holds fragments, or has no index,
// was left unfinished. Top-level boxes only: 32-bit size and type, a 64-bit size after them
// when the size is 1, to the end of the file when it is 0.
bool finishedMovie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const uint64_t total = static_cast<uint64_t>(in.tellg());
  uint64_t at = 0;
  bool index = false;
  while (at + 8 <= total) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
    uint64_t size = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) | (uint64_t{head[2]} << 8) | head[3];
    const std::string type(reinterpret_cast<char*>(head) + 4, 4);
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head) + 8, 8)) return false;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      if (size < 16) return false;
    } else if (size == 0) {
      size = total - at;
    } else if (size < 8) {
      return false;
    }
    if (type == "moof" || type == "mfra") return false;
    index |= type == "moov";
    if (size > total - at) return false;  // cut short
    at += size;
  }
  return index && at == total;
}

}  // namespace

std::shared_ptr<ZVRecordingsKeeper> ZVRecordingsKeeper::create(const std::string& folder) {
  return std::shared_ptr<ZVRecordingsKeeper>(
      new ZVRecordingsKeeper(folder.empty() ? platform::AppDirectories::documents() : folder));
}

std::shared_ptr<ZVRecordingsKeeper> ZVRecordingsKeeper::shared() {
  std::lock_guard lock(gSharedMutex);
  if (!gSharedKeeper) gSharedKeeper = create();
  return gSharedKeeper;
}

void ZVRecordingsKeeper::install(std::shared_ptr<ZVRecordingsKeeper> keeper) {
  std::lock_guard lock(gSharedMutex);
  gSharedKeeper = std::move(keeper);
}

void ZVRecordingsKeeper::setCutRecordingFinisher(CutRecordingFinisher finisher) {
  std::lock_guard lock(gSharedMutex);
  gFinisher = std::move(finisher);
}

bool ZVRecordingsKeeper::removeRecording(const std::string& path, const std::string& folder) {
  if (insideFolder(path, folder).empty()) {
    platform::logf("Failed to remove temporary video file: %s (not a recording)", path.c_str());
    return false;
  }
  std::error_code ec;
  if (!fs::remove(path, ec) || ec) {
    platform::logf("Failed to remove temporary video file: %s", ec ? ec.message().c_str() : path.c_str());
    return false;
  }
  return true;
}

void ZVRecordingsKeeper::recordingFinished(const std::string& path) { handOver(path, false); }

bool ZVRecordingsKeeper::handOver(const std::string& path, bool left) {
  const std::string file = insideFolder(path, folder_);
  {
    // The engine and the screen that still listens may both report one file; the second
    // report finds it saved and gone.
    std::lock_guard lock(mutex_);
    if (file.empty() && saved_.count(path)) return false;
  }
  if (file.empty()) {
    platform::logf("recording not kept: %s is not a file of %s", path.c_str(), folder_.c_str());
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    if (kept_.count(file) || !handedOver_.insert(file).second) return false;
    ++pending_;
  }
  // The compatibility check opens the movie: never on the caller's (engine or main) thread.
  auto self = shared_from_this();
  platform::dispatch::globalQueue().async([self, file, left] { self->save(file, left); });
  return true;
}

void ZVRecordingsKeeper::save(const std::string& path, bool left) {
  if (!finishedMovie(path)) {
    CutRecordingFinisher finisher;
    if (left) {
      std::lock_guard lock(gSharedMutex);
      finisher = gFinisher;
    }
    const Finish finish = finisher ? finisher(path) : Finish::Failed;
    if (finish == Finish::NoRoom)
      platform::logf("the recording was not finished and the disk has no room to finish it now; kept unfinished "
                     "until a start with room: %s", path.c_str());
    else if (finish == Finish::Failed || !finishedMovie(path))
      platform::logf("the recording was not finished, kept as it is: %s", path.c_str());
    else
      platform::logf("the recording was not finished; finished now, up to where it was cut: %s", path.c_str());
    if (finish != Finish::Finished || !finishedMovie(path)) {
      {
        std::lock_guard lock(mutex_);
        kept_.insert(path);
      }
      saveEnded(path);
      return;
    }
  }
  auto& library = platform::services::PhotoLibrary::shared();
  if (std::string why; !library.videoAtPathIsCompatibleWithSavedPhotosAlbum(path, &why)) {
    platform::logf("the recording cannot be saved to the photo library (%s), kept: %s", why.c_str(), path.c_str());
    tellSaveFailed(path, "录像文件无法读取");
    saveEnded(path);
    return;
  }
  auto self = shared_from_this();
  library.writeVideoAtPathToSavedPhotosAlbum(
      path, [self, path](const std::optional<std::string>& asset, const std::string& error) {
        // Removed only once the library holds its copy.
        if (asset) {
          removeRecording(path, self->folder_);
          std::lock_guard lock(self->mutex_);
          self->saved_.insert(path);
        } else {
          platform::logf("saving the recording failed (%s), kept: %s", error.c_str(), path.c_str());
          const bool full = zv::diskFullAt(platform::services::PhotoLibrary::shared().albumDirectory());
          self->tellSaveFailed(path, full ? "存储空间已满" : "相册无法写入");
        }
        platform::logf("assetURL:%s", asset ? asset->c_str() : "(null)");
        self->saveEnded(path);
      });
}

void ZVRecordingsKeeper::tellSaveFailed(const std::string& path, const std::string& cause) {
  {
    // Once per file: a later start that fails again says it again.
    std::lock_guard lock(mutex_);
    if (!toldFailed_.insert(path).second) return;
  }
  zv::tellStreamer("录像未能保存到相册（" + cause + "），录像文件已保留：" + fs::path(path).filename().string());
}

void ZVRecordingsKeeper::saveEnded(const std::string& path) {
  std::lock_guard lock(mutex_);
  handedOver_.erase(path);
  --pending_;
  idle_.notify_all();
}

size_t ZVRecordingsKeeper::saveLeftRecordings() {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".mp4" && it->is_regular_file(ec)) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  // Counted by each hand-over itself: a save that ends meanwhile leaves the set of files in hand.
  size_t handed = 0;
  for (const auto& path : found) {
    platform::logf("recording left by an earlier run: %s", path.c_str());
    if (handOver(path, true)) ++handed;
  }
  return handed;
}

bool ZVRecordingsKeeper::waitForSaves(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [this] { return pending_ == 0; });
}

size_t ZVRecordingsKeeper::pendingSaves() const {
  std::lock_guard lock(mutex_);
  return pending_;
}
