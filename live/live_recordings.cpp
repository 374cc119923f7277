/*
 * Connects the engine's recording hooks to the application's recordings keeper, with the documents
 * directory as the place where recordings are kept and removed. Each of the two registration
 * functions installs one callback: one in the engine, one in the keeper.
 */
#include "live/live_recordings.h"

#include "engine/recorder/finished_recordings.h"
#include "foundation/shell/recordings_keeper.h"
#include "platform/store/directories.h"

namespace zvlive {

std::string recordingsDirectory() { return platform::AppDirectories::documents(); }

bool removeRecording(const std::string& path) { return ZVRecordingsKeeper::removeRecording(path, recordingsDirectory()); }

void keepFinishedRecordings() {
  avgraph::setFinishedRecordingListener(
      [](const std::string& path) { ZVRecordingsKeeper::shared()->recordingFinished(path); });
}

void finishCutRecordingsWithTheEngine() {
  ZVRecordingsKeeper::setCutRecordingFinisher([](const std::string& path) {
    // The engine's three outcomes map one to one; any other value falls out of the switch and
    // counts as Failed.
    switch (avgraph::finishCutRecording(path)) {
      case avgraph::CutRecording::Finished:
        return ZVRecordingsKeeper::Finish::Finished;
      case avgraph::CutRecording::NoRoom:
        return ZVRecordingsKeeper::Finish::NoRoom;
      case avgraph::CutRecording::Failed:
        break;
    }
    return ZVRecordingsKeeper::Finish::Failed;
  });
}

}  // namespace zvlive
