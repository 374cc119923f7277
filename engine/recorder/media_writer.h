#pragma once
// The writer over FFmpeg: already encoded H.264 and AAC into FLV (a network address, the push)
// or MP4 (a local file). Delivering threads only copy frames into the writer's bounded list;
// the writer's own thread does all container, network and file work, each blocking call bounded
// by the interrupt callback's deadline.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graph/audio_counters.h"
#include "engine/recorder/packet_list.h"
#include "engine/recorder/push_socket_watch.h"
#include "platform/base/run_clock.h"

struct AVFormatContext;
struct AVStream;
struct AVDictionary;

// Failure reporter: (recorder, what, arg1, arg2, unused, text).
using wf_notify_fn = void (*)(void* recorder, int what, int arg1, int arg2, void* unused, const char* text);

inline constexpr int kWriterErrorContext = -1;      // the output context cannot be created
inline constexpr int kWriterErrorOpen = -100;       // the output cannot be opened
inline constexpr int kWriterErrorAudioCodec = -103;
inline constexpr int kWriterErrorWrites = -105;     // one hundred video writes in a row failed
inline constexpr int kWriterErrorNoConfig = -106;   // no stream configuration ever arrived
inline constexpr int kWriterErrorStalled = -107;    // the push's peer stopped taking data
inline constexpr int kWriterErrorBroken = -108;     // the push's stream broke mid-message
inline constexpr int kWriterErrorNoVideo = -109;    // pictures were asked for and none came
inline constexpr int kWriterErrorUnfinished = -110; // a local file written whole but not finished
// An information to the reporter (what, arg1): the camera has given no picture within the usual
// wait, and the push still waits for it.
inline constexpr int kWriterMsgInfo = 108;
inline constexpr int kWriterInfoCameraStarting = 203;

struct stru_av_outfile_info {
  int type = 0;  // 0 FLV (network), 1 MP4
  std::string fileName;
  AVFormatContext* oc = nullptr;
  AVStream* videoSt = nullptr;
  AVStream* audioSt = nullptr;
  int videoCodecId = 0, width = 480, height = 360, frameRate = 15, videoBitrate = 400000, rotation = 0;
  int audioCodecId = 0, channels = 2, sampleRate = 44100, audioBitrate = 0;
  int videoHardencoder = 1, audioHardencoder = 1;
  bool picturesAsked = true;  // opened with a picture size: a push never goes out without pictures
  std::atomic<int> videoHardHeadInit{0}, audioHardHeadInit{0};
  std::vector<uint8_t> videoConfig, audioConfig;  // guarded by the list's mutex until started

  PacketList* list = nullptr;
  std::thread thread;
  std::atomic<int> running{0}, idle{1};
  std::atomic<int> started{0};    // container header written
  std::atomic<int> accepting{0};  // write thread up and not failed
  std::atomic<int> failed{0};
  std::atomic<int> ioRunning{1};
  std::atomic<int> stopRequested{0}, dropQueued{0}, forceStart{0};
  // The I/O and close deadlines are on runClock (the time the writer's thread had to run).
  platform::RunClock runClock;
  std::atomic<int64_t> opDeadlineMs{0}, closeDeadlineMs{0};
  // The configuration wait: from the start, or from the first picture where a camera gives the
  // pictures (it may take seconds to start).
  int64_t startMs = 0;
  std::atomic<int> awaitingCamera{0};
  std::atomic<int64_t> firstPictureMs{0};  // steady ms; 0: none yet

  int64_t lastIndex = 0, lastVideoPts = -1;
  int64_t audioNextSample = INT64_MIN;  // the file's next sound frame, in samples (none yet)
  int failCount = 0;
  int headerResult = 0;                  // FFmpeg's result when the header failed
  // The push interleaves its streams itself: the frames held back (pictures until the sound has
  // come near their time, everything until both streams have begun), and the wait of each picture
  // between its hand-over and the socket so far. Write thread only.
  std::deque<std::unique_ptr<Packet>> heldVideo, heldAudio;
  bool pushStarted = false;
  // lastAudioMs: the newest audio stamp taken (the push's audio goes past it); audioWrittenMs: the
  // newest written.
  int64_t lastAudioMs = INT64_MIN, audioWrittenMs = INT64_MIN, lastAnyMs = INT64_MIN;
  int64_t waitCount = 0, waitSumMs = 0, waitMaxMs = 0;
  int64_t audioOutOfOrder = 0;  // the push's audio frames left out for a stamp not past the last
  int64_t videoRefused = 0;     // the push's pictures its muxer refused (stamped before its first packet)
  // Where the push counts the sound it leaves out and the holes in what it sends (set before
  // wf_start; may be null), and the stamps sent so far. Write thread only after the start.
  std::shared_ptr<avgraph::AudioCounters> audioCounters;
  avgraph::AudioGapWatch audioGaps;
  std::atomic<int64_t> bytesWritten{0};  // bytes that left the muxer (the push: into the socket)
  // The push's socket, read on the writing thread (its loop and the interrupt callback).
  PushSocketWatch socketWatch;
  bool serverAnswers = false;  // its first answer to the acknowledgement window was logged
  // The push given up (kWriterErrorStalled, kWriterErrorBroken; 0 while it goes on): from then on
  // every pending network call is cut short.
  std::atomic<int> givenUp{0};

  wf_notify_fn notify = nullptr;
  void* notifyRecorder = nullptr;
};

// Opens the output (metadata may be null). Returns the writer, or null with *error set to -1
// or -100 (0 when nothing more specific is known).
stru_av_outfile_info* wf_openwithinfile(const std::string& path, int videoCodecId, int width, int height,
                                        int videoBitrate, int frameRate, int rotation, int audioCodecId,
                                        int audioBitrate, int channels, int sampleRate, int videoEncoded,
                                        int audioEncoded, int reserved, const AVDictionary* metadata,
                                        int* error);
void wf_set_notify(stru_av_outfile_info* w, wf_notify_fn fn, void* recorder);
// Starts the write thread, which writes the header once both configurations are in (or, after
// the configuration wait, with the one that came: a file, or a push with pictures and no sound;
// a push opened with a picture size never goes out with sound alone, it fails with
// kWriterErrorNoVideo). 0, or -1 when the thread cannot start.
int wf_start(stru_av_outfile_info* w);
// The pictures come from a camera, which may take seconds to give its first one: before it, the
// configuration wait lasts x_utils_cameraStartMs() at least. Before wf_start.
void wf_await_camera(stru_av_outfile_info* w);
// The push's first picture reached its encoder: the configuration wait now ends
// x_utils_configWaitMs() after it. Any thread.
void wf_picture_arrived(stru_av_outfile_info* w);
// Start with whatever configuration has arrived, without waiting for the other.
void wf_start_available(stru_av_outfile_info* w);
int wf_write_video_header(stru_av_outfile_info* w, const uint8_t* data, int size);
int wf_write_audio_header(stru_av_outfile_info* w, const uint8_t* data, int size);
int wf_push_video2(stru_av_outfile_info* w, const uint8_t* data, int size, int64_t timestamp, int flag);
int wf_push_audio3(stru_av_outfile_info* w, const uint8_t* data, int size, int64_t timestamp);
// Frames may be queued: the write thread runs and the writer has not failed.
bool wf_accepting(const stru_av_outfile_info* w);
int wf_video_queued(stru_av_outfile_info* w);
// Waits until the list has room for a video packet or the deadline (steady ms) passes, the time
// to it counted on the time the waiting thread could run.
bool wf_wait_room(stru_av_outfile_info* w, int64_t deadlineMs);
// Bytes that left the muxer: for the push, bytes the socket took (its send buffer is bounded).
int64_t wf_bytes_written(const stru_av_outfile_info* w);
// The writer failed (its header could not be written, or it was given up); it already reported.
bool wf_failed(const stru_av_outfile_info* w);
// What wf_close answers beside 0 (closed; an MP4 file finished as a regular MP4) and -1 (the
// output could not be completed: its header, trailer or last data failed to be written).
inline constexpr int kWriterLeftInFragments = 1;  // an MP4 file whole as fragments, not finished

// Flag 1 writes what is queued first (within the I/O deadline); 0 drops it and aborts pending
// network I/O. Writes the trailer when the header was written, then frees the writer; an MP4
// file, written as fragments, then becomes a regular MP4 when `finish` (else, or when that fails,
// kWriterLeftInFragments: it plays as it is, and the next start's finisher mends it).
int wf_close(stru_av_outfile_info* w, int flag, bool finish = true);
// Rewrites a fragmented MP4 as a regular one in place (stream copy beside it, then a rename).
// 0, or -1 with the file left as it was. With `cut` (a file whose writing was cut off), a read
// error ends the copy: what was read before it is kept, when that is anything.
int wf_defragment_mp4(const std::string& path, bool cut = false);
int wf_interrupt_cb(void* writer);
