/*
 * Wraps a stru_XEffectMediaRecorder handle in C-style calls and attaches to it a RecorderSource
 * holding the started flag, the start time and a video frame count. The calls run in the order
 * setup, prepare, start, the write calls, stop, release. The write calls drop frames while the
 * source is not started and stamp missing timestamps from the start time. The message loop
 * forwards recorder messages to the callback and sends a closing stop when the last one delivered
 * was not an end.
 */
#include "engine/recorder/media_recorder.h"

extern "C" {
#include <libavutil/dict.h>
}

#include "engine/recorder/recorder_log.h"
#include "engine/recorder/recorder_utils.h"

#define P_IS_NULL() XREC_FAIL("p is null")

namespace {
// Yields nullptr for a null handle or one whose source was released; SOURCE_OR_FAIL turns that
// into -1.
RecorderSource* sourceOf(stru_XEffectMediaRecorder* h) {
  return h ? static_cast<RecorderSource*>(h->recorderSource) : nullptr;
}
}  // namespace

RecorderSource::RecorderSource() = default;

RecorderSource::~RecorderSource() {
  if (recorder) x_effect_media_recorder_destory(recorder);
}

int RecorderSource::startRecorder() {
  // A second start without a stop in between is refused with -1.
  if (started.load()) {
    XSRC_FAIL("%s alread start", "RecorderSource");
    return -1;
  }
  mCameraFrameNum.store(0);
  gettimeofday(&startTime, nullptr);
  started.store(1);
  return 0;
}

int64_t RecorderSource::getTimestamp() const {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Gives elapsed wall-clock milliseconds; the microsecond part may be negative. A start at
  // 10.900000 s and now at 12.100500 s give 2000000 − 799500 = 1200500 µs, which is 1200 ms.
  int64_t us = (now.tv_sec - startTime.tv_sec) * 1000000LL + (now.tv_usec - startTime.tv_usec);
  return us / 1000;
}

void RecorderSource::computationTimer() const {
  int64_t ms = getTimestamp();
  // Average frames per second since start, for example 300 frames in 10000 ms give 30; the value
  // is only logged.
  double fps = ms > 0 ? mCameraFrameNum.load() / (ms / 1000.0) : 0.0;
  XSRC_LOG("computationTimer numOfsecond:%lf,millisecondDiff:%ld,mCameraFrameNum:%lld", fps, static_cast<long>(ms),
           static_cast<long long>(mCameraFrameNum.load()));
}

int RecorderSource::writeEncodecAudio(const uint8_t* data, int size, int64_t timestamp, int flag) {
  if (!started.load()) return 0;
  // Timestamps below 1 are replaced by the milliseconds elapsed since start.
  if (timestamp < 1) timestamp = getTimestamp();
  return x_effect_media_recorder_writeEncodecAudio(recorder, data, size, timestamp, flag);
}

int RecorderSource::writeEncodecVideo(const uint8_t* data, int size, int64_t timestamp, int flag) {
  if (!started.load()) return 0;
  // Only video frames are counted, for the rate logged at stop.
  mCameraFrameNum.fetch_add(1);
  if (timestamp < 1) timestamp = getTimestamp();
  return x_effect_media_recorder_writeEncodecVideo(recorder, data, size, timestamp, flag);
}

int recorder_source_createRecoderSource(stru_XEffectMediaRecorder* h) {
  if (!h) return -1;
  // Creates the source once; later calls keep the existing one.
  if (!h->recorderSource) {
    h->recorderSource = new RecorderSource();
    XSRC_LOG("init RecorderSource");
  }
  return 0;
}

#define SOURCE_OR_FAIL(h)                    \
  RecorderSource* src = sourceOf(h);         \
  if (!src) {                                \
    XSRC_FAIL("mRecorderSource is null");    \
    return -1;                               \
  }

int recorder_source_setRecorderFrameParameters(int width, int height, stru_XEffectMediaRecorder* h) {
  SOURCE_OR_FAIL(h);
  src->width = width;
  src->height = height;
  // The source keeps the handle as the recorder its write calls go to.
  src->recorder = h;
  XSRC_LOG("setFrameParameters");
  return 0;
}

int recorder_source_prepareRecorder(stru_XEffectMediaRecorder* h, int fps) {
  SOURCE_OR_FAIL(h);
  src->started.store(0);
  src->mCameraFrameNum.store(0);
  src->startTime = {};
  src->frameRate = static_cast<float>(fps);
  // Frame interval in ms: 25 fps gives 40, and a non-positive rate gives 0.
  src->frameInterval = fps > 0 ? 1000.0f / static_cast<float>(fps) : 0.0f;
  return 0;
}

int recorder_source_startRecorder(stru_XEffectMediaRecorder* h) {
  SOURCE_OR_FAIL(h);
  // The underlying recorder is started only while the source is stopped; if the source is already
  // started, startRecorder then refuses with -1.
  if (!src->started.load() && x_effect_media_recorder_start(h) != 0) {
    XSRC_FAIL("%s x_effect_media_recorder_start failed", "RecorderSource");
    return -1;
  }
  return src->startRecorder();
}

int recorder_source_stopRecorder(stru_XEffectMediaRecorder* h, int sendMessage, int flag) {
  SOURCE_OR_FAIL(h);
  // exchange lets only the call that finds the source started stop the recorder, so a repeated
  // stop only clears the count.
  if (src->started.exchange(0)) {
    src->computationTimer();
    x_effect_media_recorder_stop(h, sendMessage, flag);
  }
  src->mCameraFrameNum.store(0);
  return 0;
}

int recorder_source_releaseRecoderSource(stru_XEffectMediaRecorder* h) {
  SOURCE_OR_FAIL(h);
  recorder_source_stopRecorder(h, 1, 0);
  // The source is detached before it is deleted, so later calls on this handle find no source and
  // return -1.
  h->recorderSource = nullptr;
  delete src;
  return 0;
}

int recorder_source_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                      int64_t timestamp, int flag) {
  SOURCE_OR_FAIL(h);
  return src->writeEncodecAudio(data, size, timestamp, flag);
}

int recorder_source_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                      int64_t timestamp, int flag) {
  SOURCE_OR_FAIL(h);
  return src->writeEncodecVideo(data, size, timestamp, flag);
}

stru_XEffectMediaRecorder* mediaRecorder_setup(MediaRecorderCallback callback, void* user) {
  stru_XEffectMediaRecorder* h = x_effect_media_recorder_init();
  if (!h) {
    P_IS_NULL();
    return nullptr;
  }
  // The callback receives the user pointer with every message sent from the loop.
  h->loopBody = mediaRecorder_message_loop;
  h->callback = callback;
  h->user = user;
  recorder_source_createRecoderSource(h);
  return h;
}

int mediaRecorder_prepare(stru_XEffectMediaRecorder* h, const std::string& url, const std::string& localPath,
                          int width, int height, int videoBitrate, int frameRate, int rotation, int audioBitrate,
                          int channels, int sampleRate, int videoEncoded, int audioEncoded, int reserved,
                          const char* const* keys, const char* const* values, int count) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  AVDictionary* dict = nullptr;
  // Null keys or values are skipped; av_dict_set with flags 0 replaces an earlier entry with the
  // same key, so the last duplicate wins.
  if (keys && values && count >= 1) {
    for (int i = 0; i < count; ++i) {
      if (!keys[i] || !values[i]) continue;
      XREC_LOG("k:%s,v:%s", keys[i], values[i]);
      av_dict_set(&dict, keys[i], values[i], 0);
    }
  }
  int r = x_effect_media_recorder_prepare(h, url, localPath, width, height, videoBitrate, frameRate, rotation,
                                          audioBitrate, channels, sampleRate, videoEncoded, audioEncoded, reserved,
                                          dict);
  // The source is prepared with this frame rate and size whatever prepare returned, and the frame
  // and disk-full counters restart.
  recorder_source_prepareRecorder(h, frameRate);
  recorder_source_setRecorderFrameParameters(width, height, h);
  h->entryVideoFrames.store(0);
  h->diskFull.store(0);
  av_dict_free(&dict);
  return r;
}

int mediaRecorder_start(stru_XEffectMediaRecorder* h) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  h->entryVideoFrames.store(0);
  h->diskFull.store(0);
  return recorder_source_startRecorder(h);
}

int mediaRecorder_stop(stru_XEffectMediaRecorder* h, int sendMessage, int flag) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  // Disk-full is set before stopping so that the write path skips further disk checks.
  h->diskFull.store(1);
  return recorder_source_stopRecorder(h, sendMessage, flag);
}

int mediaRecorder_release(stru_XEffectMediaRecorder* h) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  recorder_source_releaseRecoderSource(h);
  x_effect_media_recorder_release(h);
  return 0;
}

int mediaRecorder_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size, int64_t timestamp,
                                    int flag) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  return recorder_source_writeEncodecAudio(h, data, size, timestamp, flag);
}

int mediaRecorder_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size, int64_t timestamp,
                                    int flag) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  // Frames are counted from 1, and frames 10, 20, 30 and so on check the free disk. When the check
  // reports under 1, the exchange lets only one caller run x_effect_media_second_file_endDisk, and
  // the frame is still passed on.
  int64_t n = h->entryVideoFrames.fetch_add(1) + 1;
  if (n % 10 == 0 && !h->diskFull.load() && x_utils_checkFreeDisk() < 1 && !h->diskFull.exchange(1))
    x_effect_media_second_file_endDisk(h);
  return recorder_source_writeEncodecVideo(h, data, size, timestamp, flag);
}

int64_t mediaRecorder_getWriteBytes(stru_XEffectMediaRecorder* h) {
  if (!h) {
    P_IS_NULL();
    return -1;
  }
  return x_effect_media_recorder_getWriteBytes(h);
}

void mediaRecorder_resetBufferList(stru_XEffectMediaRecorder* h) {
  if (!h) return P_IS_NULL();
  x_effect_media_recorder_resetBufferList(h);
}

void mediaRecorder_setBufferSeconds(stru_XEffectMediaRecorder* h, int seconds) {
  if (!h) return P_IS_NULL();
  x_effect_media_recorder_setBufferSeconds(h, seconds);
}

void mediaRecorder_setMuteValue(stru_XEffectMediaRecorder* h, int value) {
  if (!h) return P_IS_NULL();
  x_effect_media_recorder_setMuteValue(h, value);
}

void mediaRecorder_awaitCamera(stru_XEffectMediaRecorder* h) {
  if (!h) return P_IS_NULL();
  x_effect_media_recorder_awaitCamera(h);
}

void mediaRecorder_pictureArrived(stru_XEffectMediaRecorder* h) {
  if (!h) return P_IS_NULL();
  x_effect_media_recorder_pictureArrived(h);
}

void mediaRecorder_abandonLocal(stru_XEffectMediaRecorder* h) {
  if (!h) return P_IS_NULL();
  x_effect_media_second_file_abandon(h);
}

void mediaRecorder_message_loop_send(stru_XEffectMediaRecorder* h, int what, int arg1, int arg2, const char* text) {
  XREC_LOG("what:%d,arg1:%d,arg2:%d", what, arg1, arg2);
  // arg2 is logged but not passed to the callback.
  if (h && h->callback) h->callback(h->user, what, arg1, text);
}

void mediaRecorder_message_loop(stru_XEffectMediaRecorder* h) {
  if (!h) return P_IS_NULL();
  XRecorderMessage msg;
  while (x_effect_media_recorder_nextMessage(h, &msg)) {
    // lastDelivered records each delivered message so the check after the loop can tell whether
    // the stream already ended.
    h->lastDelivered.store(msg.what);
    mediaRecorder_message_loop_send(h, msg.what, msg.arg1, msg.arg2, msg.hasText ? msg.text.c_str() : nullptr);
  }
  // Aborted with nothing left: a receiver that never heard the end hears it now.
  int last = h->lastDelivered.load();
  // Nothing more is sent when the last message was a stop, a push failure or -1.
  if (last != kRecorderMsgStopped && last != kRecorderMsgPushFailed && last != -1) {
    h->lastDelivered.store(kRecorderMsgStopped);
    mediaRecorder_message_loop_send(h, kRecorderMsgStopped, 0, 0, nullptr);
  }
  XREC_LOG("messsage_loop_n break;");
  // With freeOnLoopExit set, the loop frees the handle itself, so the handle must not be used once
  // the loop returns.
  if (h->freeOnLoopExit.load()) x_effect_media_recorder_free(h);
}
