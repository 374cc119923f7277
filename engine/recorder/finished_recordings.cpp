/*
 * Keeps the single listener in a mutex-guarded global. reportFinishedRecording copies it under the
 * lock and calls the copy after unlocking, so a listener may replace itself without deadlock.
 * finishCutRecording checks the media libraries, the file size and the free disk space before
 * rewriting the file in place.
 */
#include "engine/recorder/finished_recordings.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/recorder/media_writer.h"
#include "engine/recorder/recorder_utils.h"
#include "platform/base/log.h"
#include "platform/media/media_libraries.h"

namespace avgraph {

namespace {
std::mutex gMutex;
FinishedRecordingListener gListener;
}  // namespace

void setFinishedRecordingListener(FinishedRecordingListener listener) {
  std::lock_guard lock(gMutex);
  gListener = std::move(listener);
}

void reportFinishedRecording(const std::string& path) {
  FinishedRecordingListener listener;
  {
    std::lock_guard lock(gMutex);
    listener = gListener;
  }
  if (listener) listener(path);
}

CutRecording finishCutRecording(const std::string& path) {
  if (std::string why; !platform::media::checkMediaLibraries(platform::media::kFileLibraries, &why)) {
    platform::logf("the recording cannot be finished now (%s): %s", why.c_str(), path.c_str());
    return CutRecording::Failed;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return CutRecording::Failed;
  const int64_t free = x_utils_getFreeDiskSizeAt(path);
  // A negative free size skips this check. Otherwise 500 MB free for a 300 MB file leaves 200 MB,
  // which gives NoRoom if that is below the minimum.
  if (free >= 0 && free - static_cast<int64_t>(size) < x_utils_minFreeBytes()) return CutRecording::NoRoom;
  return wf_defragment_mp4(path, true) == 0 ? CutRecording::Finished : CutRecording::Failed;
}

}  // namespace avgraph
