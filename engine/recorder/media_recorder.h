/*
 * Declares the entry layer over the recorder core. The mediaRecorder_* functions take the core
 * handle, which mediaRecorder_setup returns after it is given a MediaRecorderCallback and a user
 * pointer. The recorder_source_* functions drive the RecorderSource that belongs to the same
 * handle. RecorderSource holds the core handle, the frame size, a started flag and a camera-frame
 * counter that are shared across threads, and the frame rate, interval and start time.
 */
#pragma once
// The recorder's entry functions, called by the output session: one handle per recorder, a
// message-loop thread that hands every recorder message to the callback, and RecorderSource,
// which gates writes on a started flag and stamps buffers that come without a time.

#include <cstdint>
#include <string>
#include <sys/time.h>

#include "engine/recorder/media_recorder_core.h"

// (user data, what, arg1, text); the text is valid only during the call.
using MediaRecorderCallback = void (*)(void* user, int what, int arg1, const char* text);

// The atomic members make the implicit copy constructor and copy assignment deleted, so a
// RecorderSource cannot be copied.
class RecorderSource {
 public:
  RecorderSource();
  ~RecorderSource();
  int startRecorder();
  int64_t getTimestamp() const;
  void computationTimer() const;
  int writeEncodecAudio(const uint8_t* data, int size, int64_t timestamp, int flag);
  int writeEncodecVideo(const uint8_t* data, int size, int64_t timestamp, int flag);

  int32_t width = 0, height = 0;
  stru_XEffectMediaRecorder* recorder = nullptr;
  // Atomic, so it can be read and set from different threads without a lock.
  std::atomic<int> started{0};
  // Atomic 64-bit counter, bumped and read without a lock.
  std::atomic<int64_t> mCameraFrameNum{0};
  float frameRate = 15.0f;
  // Defaults to about 66.67 ms, one frame at the default 15 fps. It is a separate field, so
  // assigning frameRate alone leaves it unchanged.
  float frameInterval = 1000.0f / 15.0f;
  // Zero-initialised by the empty braces until it is set.
  struct timeval startTime {};
};

stru_XEffectMediaRecorder* mediaRecorder_setup(MediaRecorderCallback callback, void* user);
// keys and values are arrays of C strings passed with a count. The other parameters carry the same
// stream settings that the core's prepare takes.
int mediaRecorder_prepare(stru_XEffectMediaRecorder* h, const std::string& url, const std::string& localPath,
                          int width, int height, int videoBitrate, int frameRate, int rotation, int audioBitrate,
                          int channels, int sampleRate, int videoEncoded, int audioEncoded, int reserved,
                          const char* const* keys, const char* const* values, int count);
int mediaRecorder_start(stru_XEffectMediaRecorder* h);
int mediaRecorder_stop(stru_XEffectMediaRecorder* h, int sendMessage, int flag);
int mediaRecorder_release(stru_XEffectMediaRecorder* h);
int mediaRecorder_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size, int64_t timestamp,
                                    int flag);
int mediaRecorder_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size, int64_t timestamp,
                                    int flag);
int64_t mediaRecorder_getWriteBytes(stru_XEffectMediaRecorder* h);
void mediaRecorder_resetBufferList(stru_XEffectMediaRecorder* h);
void mediaRecorder_setBufferSeconds(stru_XEffectMediaRecorder* h, int seconds);
void mediaRecorder_setMuteValue(stru_XEffectMediaRecorder* h, int value);
// See x_effect_media_recorder_awaitCamera and x_effect_media_recorder_pictureArrived.
void mediaRecorder_awaitCamera(stru_XEffectMediaRecorder* h);
void mediaRecorder_pictureArrived(stru_XEffectMediaRecorder* h);
// The local recording ends unfinished (see x_effect_media_second_file_abandon).
void mediaRecorder_abandonLocal(stru_XEffectMediaRecorder* h);
void mediaRecorder_message_loop(stru_XEffectMediaRecorder* h);
void mediaRecorder_message_loop_send(stru_XEffectMediaRecorder* h, int what, int arg1, int arg2, const char* text);

int recorder_source_createRecoderSource(stru_XEffectMediaRecorder* h);
int recorder_source_setRecorderFrameParameters(int width, int height, stru_XEffectMediaRecorder* h);
int recorder_source_prepareRecorder(stru_XEffectMediaRecorder* h, int fps);
int recorder_source_startRecorder(stru_XEffectMediaRecorder* h);
int recorder_source_stopRecorder(stru_XEffectMediaRecorder* h, int sendMessage, int flag);
int recorder_source_releaseRecoderSource(stru_XEffectMediaRecorder* h);
int recorder_source_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                      int64_t timestamp, int flag);
int recorder_source_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                      int64_t timestamp, int flag);
