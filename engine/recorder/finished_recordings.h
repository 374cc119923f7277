#pragma once
// One process-wide listener for local recordings the recorder has closed complete. It hears
// every finished file, whether or not the session that made it (or the screen that owned that
// session) is still there, so a recording never depends on a screen to be kept.

#include <functional>
#include <string>

namespace avgraph {

// Called on the recorder's local-recording thread with the file's path; it must not block.
using FinishedRecordingListener = std::function<void(const std::string& path)>;

// Replaces the listener (empty: none).
void setFinishedRecordingListener(FinishedRecordingListener listener);
void reportFinishedRecording(const std::string& path);

enum class CutRecording { Finished, NoRoom, Failed };
// A local recording whose writing was cut off (a full disk, a process that ended mid-write) is
// left in fragments without its last ones: this writes it as a regular MP4 in place (its index
// written), from what it holds up to the cut. NoRoom when the disk cannot hold the copy besides
// "recorder.min_free_bytes"; Failed (the file left as it was) when it cannot be read or written,
// or while the media libraries cannot be used (logged, with the library and why).
CutRecording finishCutRecording(const std::string& path);

}  // namespace avgraph
