#pragma once
// The recorder core: the push output (main writer), the recording on the device (MP4 files
// written from the same encoded streams by the local-recording thread) and the numbered
// messages through which both report.
//
// Messages (what, arg1): 0 new run of the queue; 101 started; 102 stopped; 109 push failed
// (error code); 120 local file failed (error code); 122 with 121 storage nearly full, with 102
// local recording ended, with 123 a local file finished (its path as text).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/recorder/buffering_list.h"
#include "engine/recorder/media_writer.h"
#include "engine/recorder/packet_list.h"

struct AVDictionary;

inline constexpr int kRecorderMsgNew = 0;
inline constexpr int kRecorderMsgStarted = 101;
inline constexpr int kRecorderMsgStopped = 102;
inline constexpr int kRecorderMsgInfo = kWriterMsgInfo;  // arg1: kWriterInfoCameraStarting
inline constexpr int kRecorderMsgPushFailed = 109;
inline constexpr int kRecorderMsgLocalFailed = 120;
inline constexpr int kRecorderMsgLocal = 122;
inline constexpr int kRecorderLocalStorageFull = 121;
inline constexpr int kRecorderLocalEnded = 102;
inline constexpr int kRecorderLocalFinished = 123;

struct media_outfile_info {
  int videoCodecId = 0, width = 0, height = 0, videoBitrate = 0, frameRate = 0, rotation = 0;
  int audioCodecId = 0, audioBitrate = 0, channels = 0, sampleRate = 0;
  int videoEncoded = 1, audioEncoded = 1, reserved = 0;
};

struct XRecorderMessage {
  int what = 0, arg1 = 0, arg2 = 0;
  bool hasText = false;
  std::string text;
};

struct XRecorderMessageQueue {
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<XRecorderMessage> messages;
  bool abort = true;
};

struct stru_MEDIAMANEGER {
  std::string url;        // push address
  std::string localPath;  // resolved local path under the recordings directory, or empty
  // Guards ofile, buffering and secondStreamlist: delivering threads hold it shared while they
  // queue, stop and release take it exclusively before they close or free any of them.
  std::shared_mutex writerLock;
  stru_av_outfile_info* ofile = nullptr;
  std::atomic<int> running{0};
  media_outfile_info info;
  std::atomic<int64_t> videoCount{0};
  std::atomic<int> dropFlag{0};
  std::atomic<int64_t> secondTimeBase{0};

  PacketList* secondStreamlist = nullptr;
  std::atomic<int> second_file_thread_runing{0};
  std::atomic<int> secondFileOpen{0};
  std::atomic<int> localEndReported{0};
  std::atomic<int> localAbandoned{0};  // ended by a failure or a full disk: nothing more is written
  std::atomic<int> localCut{0};        // cut short (an encoder failed): its file is not finished
  // The push failed for want of the pictures' (or any) configuration: the local recording, which
  // waits for the same pictures, then ends without a failure of its own.
  std::atomic<int> pushLackedPictures{0};
  int splitFlag = 0;
  std::mutex configMutex;
  std::condition_variable configCond;
  std::vector<uint8_t> videoConfig, audioConfig;
  std::mutex secondJoinMutex;
  std::thread secondThread;

  // The pictures come from a camera still starting (set before start), and when the first one
  // reached the push's encoder (steady ms, 0: not yet): the configuration waits count from it.
  std::atomic<int> cameraStarting{0};
  std::atomic<int64_t> firstPictureMs{0};

  BufferingList* buffering = nullptr;
  // The push's sound counters, handed to its writer when it opens.
  std::shared_ptr<avgraph::AudioCounters> audioCounters;
};

using XRecorderMessageCallback = void (*)(void* user, int what, int arg1, const char* text);

struct stru_XEffectMediaRecorder {
  std::atomic<int> mediaRecorderStatus{0};  // 0 new, 1 prepared, 3 running, 4 stopped
  std::atomic<int> IsDestory{0};
  stru_MEDIAMANEGER* mtp = nullptr;
  void* recorderSource = nullptr;  // the entry layer's RecorderSource
  XRecorderMessageQueue queue;
  std::mutex loopThreadMutex;
  std::thread loopThread;
  std::atomic<int> loopFlag{0};
  void (*loopBody)(stru_XEffectMediaRecorder*) = nullptr;
  XRecorderMessageCallback callback = nullptr;
  void* user = nullptr;
  // Entry-layer state: free-space check counter and flag, last delivered message.
  std::atomic<int64_t> entryVideoFrames{0};
  std::atomic<int> diskFull{0};
  std::atomic<int> lastDelivered{-1};
  std::atomic<int> freeOnLoopExit{0};  // released from its own message callback
};

stru_XEffectMediaRecorder* x_effect_media_recorder_init();
int x_effect_media_recorder_prepare(stru_XEffectMediaRecorder* h, const std::string& url,
                                    const std::string& localPath, int width, int height, int videoBitrate,
                                    int frameRate, int rotation, int audioBitrate, int channels, int sampleRate,
                                    int videoEncoded, int audioEncoded, int reserved, const AVDictionary* metadata);
int x_effect_media_recorder_start(stru_XEffectMediaRecorder* h);
int x_effect_media_recorder_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                              int64_t timestamp, int flag);
int x_effect_media_recorder_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                              int64_t timestamp, int flag);
int x_effect_media_recorder_stop(stru_XEffectMediaRecorder* h, int sendMessage, int flag);
int x_effect_media_recorder_release(stru_XEffectMediaRecorder* h);
int x_effect_media_recorder_destory(stru_XEffectMediaRecorder* h);
// Frees a released handle (the message loop does this when it was released from a callback).
void x_effect_media_recorder_free(stru_XEffectMediaRecorder* h);
void x_effect_media_recorder_notify(void* h, int what, int arg1, int arg2, void* unused, const char* text);
int64_t x_effect_media_recorder_getWriteBytes(stru_XEffectMediaRecorder* h);
void x_effect_media_recorder_setBufferSeconds(stru_XEffectMediaRecorder* h, int seconds);
void x_effect_media_recorder_resetBufferList(stru_XEffectMediaRecorder* h);
void x_effect_media_recorder_setMuteValue(stru_XEffectMediaRecorder* h, int value);
// Where the next push counts the sound it leaves out and the holes in what it sends.
// The pictures come from a camera that may take seconds to give its first one (before start).
void x_effect_media_recorder_awaitCamera(stru_XEffectMediaRecorder* h);
// The push's first picture reached its encoder. Any thread.
void x_effect_media_recorder_pictureArrived(stru_XEffectMediaRecorder* h);
void x_effect_media_recorder_setAudioCounters(stru_XEffectMediaRecorder* h,
                                              std::shared_ptr<avgraph::AudioCounters> counters);

void x_effect_media_second_file_prepare(stru_XEffectMediaRecorder* h, const std::string& path);
int x_effect_media_second_file_stopDisk(stru_XEffectMediaRecorder* h, int enough);
// Ends the local recording for want of space without waiting for its thread, so a delivering
// thread (the H.264 output) never stalls on it; stop or release joins the thread later.
int x_effect_media_second_file_endDisk(stru_XEffectMediaRecorder* h);
// Ends the local recording without finishing its file (what it holds was cut short: an encoder
// failed): never reported finished, left for the next start's finisher. Does not wait.
int x_effect_media_second_file_abandon(stru_XEffectMediaRecorder* h);
int x_effect_media_second_file_release(stru_XEffectMediaRecorder* h);

// The message loop's side of the queue: waits for the next message; false when the queue was
// aborted and is empty.
bool x_effect_media_recorder_nextMessage(stru_XEffectMediaRecorder* h, XRecorderMessage* out);
