#pragma once
// File, directory, address and free-space helpers of the recorder, and the tunables it reads
// from the "recorder" settings.

#include <cstddef>
#include <cstdint>
#include <string>

// Tunables (settings section "recorder"); read on each use so tests can patch them.
int64_t x_utils_configWaitMs();      // how long a writer waits for a missing stream configuration
int64_t x_utils_cameraStartMs();     // least wait for the first picture of a camera still starting
// When the wait for the stream configurations ends: x_utils_configWaitMs() after the start, or
// after the first picture (steady ms, 0: none yet); where the pictures come from the engine's
// camera, which starts with the push (camera and first encode), no earlier than
// x_utils_cameraStartMs() after the start, whenever its first picture came.
int64_t x_utils_configDeadlineMs(int64_t startMs, int64_t firstPictureMs, bool cameraStarting);
int64_t x_utils_ioTimeoutMs();       // bound of every RTMP open, write and close
int64_t x_utils_writeTimeoutMs();    // bound of one write to the push (a server that stops reading)
int64_t x_utils_maxInterleaveMs();   // longest a stream waits for the other in the muxer
int64_t x_utils_stallMs();           // the push fails when its peer acknowledged nothing this long
double x_utils_sendBufferSeconds();  // the push's socket send buffer, in seconds at its bitrate
int64_t x_utils_splitDurationMs();   // length of one local recording file
int64_t x_utils_minFreeBytes();      // below this the local recording ends

// The directory that holds every local recording: the one set by the caller, else the setting
// "recorder.recordings_dir", else the application's documents directory. It is made when
// missing and must be this user's alone (one of this user's that others could write to is made
// private, 0700). Empty, with *why naming the folder and the cause, when it cannot be used: it
// belongs to another user, is a shared folder, cannot be made, or no data folder can be used.
void x_utils_setRecordingsDirectory(const std::string& dir);
std::string x_utils_recordingsDirectory(std::string* why = nullptr);
// The absolute, normalised form of `path` when it lies under the recordings directory
// (symbolic links resolved as far as the path exists); empty when it does not, or when there is
// no recordings directory that can be used.
std::string x_utils_pathInRecordings(const std::string& path);

// Makes (mode 0700) or checks every directory of `path` below the recordings directory, never
// outside it: -1, with *why, when one cannot be made or is not this user's alone.
int x_utils_createDirs(const std::string& path, std::string* why = nullptr);
// Whether anything holds the name: a file, a folder or a link (dangling or not).
int x_utils_isFileExist(const std::string& path);
int x_utils_removeFile(const std::string& path);
int x_utils_is_network(const std::string& path);
// The local path names a directory (generated names, split files) when its last component
// ends in "/" or has no ".".
bool x_utils_isDirectoryPath(const std::string& path);
int x_utils_create_filename(const std::string& directory, std::string* out);
// Free bytes on the filesystem that holds the recordings; -1 when it cannot be measured.
int64_t x_utils_getFreeDiskSize();
int64_t x_utils_getFreeDiskSizeAt(const std::string& path);
// -1 when less than the minimum is free, else 1 (also when it cannot be measured).
int x_utils_checkFreeDisk();

// Push address for logs: scheme, host and application only.
std::string x_utils_maskUrl(const std::string& url);
// An access unit holds an IDR slice (any NAL unit of type 5 behind a 3- or 4-byte start code).
bool x_utils_isKeyFrame(const uint8_t* data, size_t size);
int64_t x_utils_nowMs();  // steady clock
