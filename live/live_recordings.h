#pragma once
// Where the engine writes a broadcast's local recordings, and their removal once the photo
// library holds a copy.

#include <string>

namespace zvlive {

// The application's documents directory.
std::string recordingsDirectory();
// Removes the file when it is a regular file directly inside the recordings directory;
// anything else is left alone and logged. True when it was removed.
bool removeRecording(const std::string& path);
// Every recording the engine finishes from now on goes to the application's recordings
// keeper, whether or not a screen still listens to that engine.
void keepFinishedRecordings();
// Recordings an earlier run left unfinished get their index written by the engine's finisher when
// the keeper finds them at start (before the application's launch).
void finishCutRecordingsWithTheEngine();

}  // namespace zvlive
