#include "engine/recorder/finished_recordings.h"

#include <mutex>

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

}  // namespace avgraph
