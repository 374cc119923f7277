/*
 * Runs one push writer and an optional local recording from the same encoded stream, and reports
 * both through a message queue. x_effect_media_recorder_init allocates the handle. prepare opens
 * the push writer and starts the local-recording thread, start starts the push, and the write
 * calls feed the push (through an optional delay line) and copy every packet into the local packet
 * list. The local thread waits for the codec configuration, then writes one MP4 per split from
 * that list. writerLock is held shared by writes and exclusive by stop and release, which detach
 * the writers before closing them. notify fills the queue, and nextMessage drains it on the
 * message-loop thread. The call order is init, prepare, start, the writes, stop, then release.
 */
#include "engine/recorder/media_recorder_core.h"

#include <filesystem>
#include <pthread.h>

extern "C" {
#include <libavutil/dict.h>
}

#include "engine/recorder/finished_recordings.h"
#include "engine/recorder/recorder_log.h"
#include "engine/recorder/recorder_utils.h"

namespace {

// Posts through the same notify path as the writers, with no extra pointer; arg2 defaults to 0.
void post(stru_XEffectMediaRecorder* h, int what, int arg1, int arg2 = 0, const char* text = nullptr) {
  x_effect_media_recorder_notify(h, what, arg1, arg2, nullptr, text);
}

// Ends the local recording without waiting for its thread: safe on any thread, also on the
// local-recording thread itself and on a local writer's own write thread. Storage running short
// is told whenever a local recording runs, also while its file is still being opened (or waits
// for its configuration): the streamer learns why the recording ended.
void endLocalNoWait(stru_XEffectMediaRecorder* h, int enough, bool abandon = false) {
  stru_MEDIAMANEGER* m = h->mtp;
  if (abandon) m->localAbandoned.store(1);
  // With a full disk, the recording counts even before its file opens, as long as the thread still
  // runs. Otherwise only an open file counts.
  const bool recording = m->secondFileOpen.load() || (enough && m->second_file_thread_runing.load());
  // Reported only while the push runs (status 3) and once per recording. exchange lets only the
  // first caller post, and second_file_prepare resets the flag.
  if (recording && h->mediaRecorderStatus.load() == 3 && !m->localEndReported.exchange(1))
    post(h, kRecorderMsgLocal, enough ? kRecorderLocalStorageFull : kRecorderLocalEnded);
  // Clearing the flag and waking both the configuration wait and the packet-list wait lets the
  // thread leave whichever wait it is in.
  m->second_file_thread_runing.store(0);
  m->configCond.notify_all();
  packet_list_broadcast(m->secondStreamlist);
}

// On a result of -2 it waits once for room, bounded by the I/O timeout, then retries once. The
// second result is returned whatever it is.
int pushFileVideo(stru_av_outfile_info* w, const Packet& p, int64_t ts) {
  int r = wf_push_video2(w, p.data.data(), p.size(), ts, p.flag);
  if (r == -2 && wf_wait_room(w, x_utils_nowMs() + x_utils_ioTimeoutMs()))
    r = wf_push_video2(w, p.data.data(), p.size(), ts, p.flag);
  return r;
}

// Same as pushFileVideo, for sound, which carries no key flag.
int pushFileAudio(stru_av_outfile_info* w, const Packet& p, int64_t ts) {
  int r = wf_push_audio3(w, p.data.data(), p.size(), ts);
  if (r == -2 && wf_wait_room(w, x_utils_nowMs() + x_utils_ioTimeoutMs()))
    r = wf_push_audio3(w, p.data.data(), p.size(), ts);
  return r;
}

// Returns a started writer for name, opened with the settings stored by prepare and no metadata.
// Every failure posts kRecorderMsgLocalFailed with a code and returns nullptr.
stru_av_outfile_info* secondFileStart(stru_XEffectMediaRecorder* h, const std::string& name) {
  stru_MEDIAMANEGER* m = h->mtp;
  // The file's folders are made private or refused; the file itself is created fresh by the
  // writer, never opened where something stands.
  if (x_utils_createDirs(std::filesystem::path(name).parent_path().string() + "/") != 0) {
    XREC_FAIL("local file outside a recordings directory that can be used");
    post(h, kRecorderMsgLocalFailed, kWriterErrorOpen);
    return nullptr;
  }
  // A failed removal is only logged; the open is still tried.
  if (x_utils_isFileExist(name) && x_utils_removeFile(name) != 0) XREC_FAIL("remove file error");
  const media_outfile_info& i = m->info;
  int error = 0;
  stru_av_outfile_info* w =
      wf_openwithinfile(name, i.videoCodecId, i.width, i.height, i.videoBitrate, i.frameRate, i.rotation,
                        i.audioCodecId, i.audioBitrate, i.channels, i.sampleRate, i.videoEncoded, i.audioEncoded,
                        i.reserved, nullptr, &error);
  if (!w) {
    // A zero error is replaced by kWriterErrorContext.
    post(h, kRecorderMsgLocalFailed, error ? error : kWriterErrorContext);
    return nullptr;
  }
  // The writer's own messages enter the same queue through notify. A kRecorderMsgLocalFailed among
  // them therefore abandons the recording.
  wf_set_notify(w, x_effect_media_recorder_notify, h);
  if (int r = wf_start(w); r != 0) {
    post(h, kRecorderMsgLocalFailed, r);
    wf_close(w, 0);
    return nullptr;
  }
  return w;
}

// How often a local recording without pictures looks for the push's verdict on them.
constexpr int64_t kVerdictLookMs = 100;

// A nonzero flag counts as a key frame without parsing; only a zero flag makes the bytes get
// examined.
bool isKey(const Packet& p) { return p.flag != 0 || x_utils_isKeyFrame(p.data.data(), p.data.size()); }

bool listEmpty(PacketList* list) {
  std::lock_guard lock(list->mutex);
  return list->packets.empty();
}

// Body of the local-recording thread. Each pass of the outer loop writes one file: it picks a
// name, waits for the configuration, opens and fills the file, then closes it. In split mode a
// held key frame starts the next pass.
void second_file_write_run(stru_XEffectMediaRecorder* h) {
  pthread_setname_np(pthread_self(), "zv.rec.second");
  stru_MEDIAMANEGER* m = h->mtp;
  PacketList* list = m->secondStreamlist;
  XREC_LOG("second_file_write_run start");
  // The key frame that ended the previous file, carried over as the first picture of the next one.
  std::unique_ptr<Packet> held;
  // Taken once for the whole thread, so every file's configuration deadline is counted from the
  // thread's start, not from that file's.
  const int64_t waitStart = x_utils_nowMs();
  // A plain stop still writes what was handed over: the key frame held at a split and the
  // queue, also when the stop comes before the first file opened. A failure or a full disk
  // writes nothing more.
  auto running = [m] { return m->second_file_thread_runing.load() != 0; };
  auto leftToWrite = [&] { return !m->localAbandoned.load() && (held || !listEmpty(list)); };
  // After a stop, passes go on while a held frame or queued packets remain, unless the recording
  // was abandoned.
  while (running() || leftToWrite()) {
    std::string name = m->localPath;
    // Split mode means localPath named a directory, and a fresh name is made from it for every
    // file.
    if (m->splitFlag && x_utils_create_filename(m->localPath, &name) != 0) {
      XREC_FAIL("x_utils_create_filename us errir");
      break;
    }
    // Names go by the second: never let a new file take the name of one that is not copied yet.
    if (m->splitFlag && x_utils_isFileExist(name)) {
      // Drops the last four characters as the extension. For example, if clip.mp4 exists,
      // clip-1.mp4 is tried, then clip-2.mp4, until a free name is found.
      std::string stem = name.substr(0, name.size() - 4);
      for (int n = 1; x_utils_isFileExist(name); ++n) name = stem + "-" + std::to_string(n) + ".mp4";
    }
    XREC_LOG("get current file name is %s", name.c_str());
    std::vector<uint8_t> videoConfig, audioConfig;
    bool noPictures = false;
    {
      std::unique_lock lock(m->configMutex);
      XREC_LOG("start second file wait");
      for (;;) {
        bool v = !m->videoConfig.empty(), a = !m->audioConfig.empty();
        // Stopped: start with what has arrived rather than wait for the rest.
        if (!m->second_file_thread_runing.load()) break;
        // The deadline depends on when the wait began, when the first picture reached the push,
        // and whether the camera is still starting. pictureArrived and keepConfig wake this wait
        // so it is recomputed.
        int64_t left = x_utils_configDeadlineMs(waitStart, m->firstPictureMs.load(), m->cameraStarting.load() != 0) -
                       x_utils_nowMs();
        // Video configuration is required. Sound configuration is waited for only until the
        // deadline; after that the file starts with video alone.
        if (v && (a || left <= 0)) break;
        // A recording is pictures: sound alone is no file. The push waits for the same pictures
        // and, without them, fails and says so: this recording then ends without a failure of its
        // own, which would tell the streamer the broadcast went on. Its wait ends about when the
        // push's does, either first: it waits for the push's verdict, within the I/O bound.
        if (left <= 0) {
          // Past the deadline without pictures, the wait polls every kVerdictLookMs. It gives up
          // as soon as the push reports it lacked pictures, or once it is an I/O timeout late;
          // with a 5000 ms timeout that is at left <= -5000.
          if (m->pushLackedPictures.load() || left <= -x_utils_ioTimeoutMs()) {
            noPictures = true;
            break;
          }
          left = kVerdictLookMs;
        }
        // Woken by keepConfig, pictureArrived, notify's lack-of-pictures signal or endLocalNoWait,
        // and otherwise by the timeout.
        m->configCond.wait_for(lock, std::chrono::milliseconds(left));
      }
      // The copies are taken under the lock, so later configuration updates do not change this
      // file's headers.
      videoConfig = m->videoConfig;
      audioConfig = m->audioConfig;
    }
    if (noPictures) {
      XREC_FAIL("no picture configuration within %lld ms: no local file", static_cast<long long>(x_utils_configWaitMs()));
      if (!m->pushLackedPictures.load()) post(h, kRecorderMsgLocalFailed, kWriterErrorNoVideo);
      break;
    }
    // Empty video configuration here means the wait ended on a stop before it arrived.
    if (videoConfig.empty() || (!running() && !leftToWrite())) break;
    XREC_LOG("start second file");
    stru_av_outfile_info* file = secondFileStart(h, name);
    if (!file) break;
    wf_write_video_header(file, videoConfig.data(), static_cast<int>(videoConfig.size()));
    if (!audioConfig.empty())
      wf_write_audio_header(file, audioConfig.data(), static_cast<int>(audioConfig.size()));
    else
      wf_start_available(file);
    // Set only once the headers are written, so endLocalNoWait treats the recording as a file from
    // here on.
    m->secondFileOpen.store(1);

    // Timestamps are rebased so each file starts at base. For example, with base 1000 and a first
    // packet at 61000, the offset is 60000 and that packet is written at 1000.
    const int64_t base = m->secondTimeBase.load();
    const int64_t splitMs = x_utils_splitDurationMs();
    int64_t offset = 0;
    bool first = true;
    if (held) {
      offset = held->timestamp - base;
      first = false;
      pushFileVideo(file, *held, held->timestamp - offset);
      held.reset();
    }
    for (;;) {
      std::unique_ptr<Packet> p;
      {
        std::unique_lock lock(list->mutex);
        // Waits for a packet or a stop. After a stop, the queue is drained and the loop ends only
        // when it is empty.
        list->cond.wait(lock, [&] { return !list->packets.empty() || !m->second_file_thread_runing.load(); });
        if (list->packets.empty()) break;
        p = std::move(list->packets.front());
        list->packets.pop_front();
        // The list's own video count, which is separate from the manager's videoCount.
        if (!p->isAudio) --list->videoCount;
      }
      if (first) {
        offset = p->timestamp - base;
        first = false;
      }
      int64_t reduced = p->timestamp - offset;
      if (p->isAudio) {
        pushFileAudio(file, *p, reduced);
      } else if (m->splitFlag && isKey(*p) && reduced >= splitMs && m->second_file_thread_runing.load()) {
        held = std::move(p);
        break;
      } else {
        pushFileVideo(file, *p, reduced);
      }
    }
    // Closed with its queue written, so a split or a stop loses no tail. Only a file finished
    // as a regular MP4 is reported finished. One that could not be completed, or was written
    // whole but could not be finished (a full disk has no room for the finishing copy), is
    // reported as a failure, once; one cut short (a failed encoder, whose error the push
    // reported) is closed as fragments without a word more. Each stays for the next start's
    // finisher. A writer that failed (its header could not be written) has reported its own code.
    const bool reported = wf_failed(file);
    const bool cut = m->localCut.load() != 0;
    // The third argument is false only for a cut recording.
    const int closed = wf_close(file, 1, !cut);
    const bool complete = closed == 0 && !reported && !cut;
    if (complete) {
      // Handed on as finished before the message that carries its path is posted.
      avgraph::reportFinishedRecording(name);
      post(h, kRecorderMsgLocal, kRecorderLocalFinished, 0, name.c_str());
    }
    // Cleared before a failure is posted. The notify that follows abandons the recording but, with
    // no file open, adds no "local ended" message to the failure.
    m->secondFileOpen.store(0);
    if (!complete && !reported && !cut)
      post(h, kRecorderMsgLocalFailed, closed == kWriterLeftInFragments ? kWriterErrorUnfinished : kWriterErrorWrites);
    // Any file that is not complete ends the thread, so no further split files follow it.
    if (!complete) {
      XREC_LOG("%s not finished: kept for the next start", name.c_str());
      break;
    }
    XREC_LOG("second file closed,strMtp->second_file_thread_runing:%d", m->second_file_thread_runing.load());
  }
  // Clearing the flag stops the write calls from queuing more. The held frame and anything left in
  // the list are dropped.
  m->second_file_thread_runing.store(0);
  held.reset();
  packet_list_flush(list);
  XREC_LOG("second_file_write_run end.......................");
}

void clearQueue(XRecorderMessageQueue& q) {
  std::lock_guard lock(q.mutex);
  q.messages.clear();
}

}  // namespace

// Both objects are allocated or neither is. The queue starts aborted, so notify discards every
// message until prepare opens it.
stru_XEffectMediaRecorder* x_effect_media_recorder_init() {
  auto* h = new (std::nothrow) stru_XEffectMediaRecorder();
  if (!h) {
    XREC_FAIL("stru_XEffectMediaRecorder malloc error");
    return nullptr;
  }
  h->mtp = new (std::nothrow) stru_MEDIAMANEGER();
  if (!h->mtp) {
    XREC_FAIL("stru_MEDIAMANEGER malloc error");
    delete h;
    return nullptr;
  }
  XREC_LOG("msg_queue_init");
  return h;
}

void x_effect_media_recorder_notify(void* handle, int what, int arg1, int arg2, void*, const char* text) {
  auto* h = static_cast<stru_XEffectMediaRecorder*>(handle);
  if (!h) return;
  XREC_LOG("[x_effect_media_recorder_notify] msgType:%d,ext1:%d", what, arg1);
  {
    std::lock_guard lock(h->queue.mutex);
    // Messages posted after release sets abort are dropped, but the side effects below still run.
    if (!h->queue.abort) {
      XRecorderMessage msg;
      msg.what = what;
      msg.arg1 = arg1;
      msg.arg2 = arg2;
      if (text) {
        msg.hasText = true;
        msg.text = text;
      }
      h->queue.messages.push_back(std::move(msg));
    }
  }
  h->queue.cond.notify_all();
  // Any local failure, whether from a writer or from this file, abandons the local recording, so
  // nothing more is written to it.
  if (what == kRecorderMsgLocalFailed && h->mtp) endLocalNoWait(h, 0, true);
  // A push failing for want of pictures or configuration releases the local thread's configuration
  // wait, which then ends without a failure of its own.
  if (what == kRecorderMsgPushFailed && (arg1 == kWriterErrorNoVideo || arg1 == kWriterErrorNoConfig) && h->mtp) {
    h->mtp->pushLackedPictures.store(1);
    h->mtp->configCond.notify_all();
  }
}

// Blocks on the queue. After an abort it still returns the remaining messages in order, and
// returns false only once the queue is empty.
bool x_effect_media_recorder_nextMessage(stru_XEffectMediaRecorder* h, XRecorderMessage* out) {
  std::unique_lock lock(h->queue.mutex);
  h->queue.cond.wait(lock, [&] { return !h->queue.messages.empty() || h->queue.abort; });
  if (h->queue.messages.empty()) return false;
  *out = std::move(h->queue.messages.front());
  h->queue.messages.pop_front();
  return true;
}

int x_effect_media_recorder_prepare(stru_XEffectMediaRecorder* h, const std::string& url,
                                    const std::string& localPath, int width, int height, int videoBitrate,
                                    int frameRate, int rotation, int audioBitrate, int channels, int sampleRate,
                                    int videoEncoded, int audioEncoded, int reserved, const AVDictionary* metadata) {
  if (!h) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return -1;
  }
  stru_MEDIAMANEGER* m = h->mtp;
  if (!m) {
    XREC_FAIL("strMtp is null");
    return -1;
  }
  XREC_LOG("func:%s,line:%d enter", __func__, __LINE__);
  {
    // Each run's queue is emptied, reopened, and begun with a kRecorderMsgNew message (what 0).
    std::lock_guard lock(h->queue.mutex);
    h->queue.messages.clear();
    h->queue.abort = false;
    h->queue.messages.push_back(XRecorderMessage{});
  }
  h->loopFlag.store(1);
  {
    std::lock_guard lock(h->loopThreadMutex);
    // The loop thread is created once per handle, only if loopBody is set. A failure to create it
    // is only logged, and prepare continues.
    if (!h->loopThread.joinable() && h->loopBody) {
      try {
        h->loopThread = std::thread(h->loopBody, h);
      } catch (...) {
        XREC_FAIL("create the msg loop thread failed");
      }
    }
  }
  XREC_LOG("msg_queue_start");
  // A writer that is still open means stop was not called since the last prepare.
  if (m->ofile) {
    XREC_FAIL("file already init ");
    post(h, kRecorderMsgPushFailed, kWriterErrorContext);
    return -1;
  }
  m->running.store(0);
  m->secondTimeBase.store(0);
  m->pushLackedPictures.store(0);
  {
    std::lock_guard lock(m->configMutex);
    // Cleared so that this run's local thread waits for fresh configuration instead of using the
    // previous run's.
    m->videoConfig.clear();
    m->audioConfig.clear();
  }
  m->url = url;
  // Set again only if second_file_prepare accepts the path.
  m->localPath.clear();
  media_outfile_info& i = m->info;
  i = media_outfile_info{};
  i.videoCodecId = 27;  // kept for the log only; streams are described by named codec ids
  i.width = width;
  i.height = height;
  i.videoBitrate = videoBitrate;
  i.frameRate = frameRate;
  i.rotation = rotation;
  i.audioCodecId = 86018;
  i.audioBitrate = audioBitrate;
  i.channels = channels;
  i.sampleRate = sampleRate;
  i.videoEncoded = videoEncoded;
  i.audioEncoded = audioEncoded;
  i.reserved = reserved;
  // Set before the address is checked. A failed open leaves status 1 with no writer, so start then
  // returns -1 at its ofile check.
  h->mediaRecorderStatus.store(1);
  if (!x_utils_is_network(url)) {
    XREC_FAIL("push address is not a network address");
    post(h, kRecorderMsgPushFailed, kWriterErrorOpen);
    return -1;
  }
  XREC_LOG("push to %s", x_utils_maskUrl(url).c_str());
  int error = 0;
  stru_av_outfile_info* w = wf_openwithinfile(url, i.videoCodecId, width, height, videoBitrate, frameRate, rotation,
                                              i.audioCodecId, audioBitrate, channels, sampleRate, videoEncoded,
                                              audioEncoded, reserved, metadata, &error);
  if (!w) {
    post(h, kRecorderMsgPushFailed, error ? error : kWriterErrorContext);
    return -1;
  }
  wf_set_notify(w, x_effect_media_recorder_notify, h);
  // Counters set by setAudioCounters after this point reach only the next prepare's writer.
  w->audioCounters = m->audioCounters;
  {
    // Published under the exclusive lock, so a delivering thread sees either no writer or the
    // whole one.
    std::unique_lock lock(m->writerLock);
    m->ofile = w;
  }
  // The local recording starts only once the push writer is open. Its outcome is reported by
  // message and does not change the return value.
  x_effect_media_second_file_prepare(h, localPath);
  return 0;
}

int x_effect_media_recorder_start(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return -1;
  }
  stru_MEDIAMANEGER* m = h->mtp;
  if (h->mediaRecorderStatus.load() != 1) {
    XREC_FAIL("strXEffectMediaRecorder->mediaRecorderStatus:%d", h->mediaRecorderStatus.load());
    return -1;
  }
  // Shared, because start only uses the writer; stop's exclusive lock cannot close it meanwhile.
  std::shared_lock lock(m->writerLock);
  if (!m->ofile) {
    XREC_FAIL("strMtp ofile is null");
    return -1;
  }
  // Camera flags set before start, possibly before a writer existed, are replayed on the writer
  // here.
  if (m->cameraStarting.load()) wf_await_camera(m->ofile);
  if (m->firstPictureMs.load()) wf_picture_arrived(m->ofile);
  int r = wf_start(m->ofile);
  if (r != 0) {
    post(h, kRecorderMsgPushFailed, r);
    return -1;
  }
  // Counting and dropping restart with the push. The first frame after a configuration therefore
  // still sets secondTimeBase.
  m->videoCount.store(0);
  m->dropFlag.store(0);
  m->running.store(1);
  h->mediaRecorderStatus.store(3);
  post(h, kRecorderMsgStarted, 0);
  return 0;
}

namespace {
// Writes are refused on a null handle or manager, and after destory or release set IsDestory.
bool refuseWrite(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return true;
  }
  if (h->IsDestory.load()) {
    XREC_FAIL("IsDestory is true");
    return true;
  }
  return false;
}

// Holds the lock that keeps the main writer alive for a delivering thread; false when the
// recorder refuses writes or has no writer.
bool lockWriter(stru_XEffectMediaRecorder* h, std::shared_lock<std::shared_mutex>* lock) {
  if (refuseWrite(h)) return false;
  *lock = std::shared_lock(h->mtp->writerLock);
  if (!h->mtp->ofile) {
    XREC_FAIL("strMtp->ofile is null");
    return false;
  }
  return true;
}

void keepConfig(stru_MEDIAMANEGER* m, std::vector<uint8_t>& slot, const uint8_t* data, int size) {
  {
    std::lock_guard lock(m->configMutex);
    // The configuration is copied under configMutex, and waiters are woken after it is released.
    slot.assign(data, data + size);
  }
  m->configCond.notify_all();
}
}  // namespace

void x_effect_media_recorder_awaitCamera(stru_XEffectMediaRecorder* h) {
  if (h && h->mtp) h->mtp->cameraStarting.store(1);
}

void x_effect_media_recorder_pictureArrived(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) return;
  stru_MEDIAMANEGER* m = h->mtp;
  int64_t none = 0;
  // Only the first call records a time. For example, calls at 5000 ms and then 5200 ms leave
  // firstPictureMs at 5000, and the second call returns here.
  if (!m->firstPictureMs.compare_exchange_strong(none, x_utils_nowMs())) return;
  {
    std::shared_lock lock(m->writerLock);
    wf_picture_arrived(m->ofile);
  }
  // Notified under configMutex, so a waiter that has just checked the deadline cannot miss the
  // change.
  std::lock_guard lock(m->configMutex);
  m->configCond.notify_all();
}

void x_effect_media_recorder_setAudioCounters(stru_XEffectMediaRecorder* h,
                                              std::shared_ptr<avgraph::AudioCounters> counters) {
  if (h && h->mtp) h->mtp->audioCounters = std::move(counters);
}

int x_effect_media_recorder_writeEncodecAudio(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                              int64_t timestamp, int flag) {
  std::shared_lock<std::shared_mutex> lock;
  if (!lockWriter(h, &lock)) return -1;
  stru_MEDIAMANEGER* m = h->mtp;
  // Empty or missing data is ignored and returns 0, not an error.
  if (!data || size < 1) return 0;
  // Flag 2 carries the sound configuration. It is written as the push's header and kept for the
  // local files even before start, since running is not checked here.
  if (flag == 2) {
    wf_write_audio_header(m->ofile, data, size);
    XREC_LOG("audio write header");
    if (m->secondStreamlist) keepConfig(m, m->audioConfig, data, size);
    return 0;
  }
  if (!m->running.load()) return 0;
  // A frame the push cannot take (its queue full, the writer failed) never reaches the viewer.
  bool taken = false;
  // The delay line takes the frame first. Only if it does not is the frame pushed directly, and it
  // counts as taken when either accepts it.
  if (wf_accepting(m->ofile))
    taken = buffering_list_pushAudio(m->buffering, data, size, timestamp) > 0 ||
            wf_push_audio3(m->ofile, data, size, timestamp) == 0;
  // Each dropped packet adds kFramesPerPacket to the counter.
  if (!taken && m->audioCounters) m->audioCounters->writerDropped.fetch_add(avgraph::AudioCounters::kFramesPerPacket);
  // The local copy does not depend on whether the push took the frame.
  if (m->second_file_thread_runing.load()) wf_push_audiolist(m->secondStreamlist, data, size, timestamp);
  return 0;
}

int x_effect_media_recorder_writeEncodecVideo(stru_XEffectMediaRecorder* h, const uint8_t* data, int size,
                                              int64_t timestamp, int flag) {
  std::shared_lock<std::shared_mutex> lock;
  if (!lockWriter(h, &lock)) return -1;
  stru_MEDIAMANEGER* m = h->mtp;
  if (!data || size < 1) return 0;
  if (flag == 2) {
    // Flag 2 carries the picture configuration. videoCount becomes 1, so the next frame makes
    // count 2 and sets secondTimeBase. After start reset it to 0, the second frame sets it
    // instead.
    m->videoCount.store(1);
    wf_write_video_header(m->ofile, data, size);
    if (m->secondStreamlist) keepConfig(m, m->videoConfig, data, size);
    return 0;
  }
  // Counted before the running check, so frames before start also advance the count.
  int64_t count = m->videoCount.fetch_add(1) + 1;
  if (count == 2) m->secondTimeBase.store(timestamp);
  if (!m->running.load()) return 0;
  if (wf_accepting(m->ofile)) {
    bool key = x_utils_isKeyFrame(data, static_cast<size_t>(size));
    bool drop = false;
    // Drops are decided only at key frames. A key frame arriving while 200 or more pictures are
    // queued starts a drop, and every frame is then dropped until a key frame finds the queue
    // below 200. A dropped run therefore ends just before a key frame.
    if (key) {
      if (wf_video_queued(m->ofile) >= 200) {
        m->dropFlag.store(1);
        drop = true;
      } else {
        m->dropFlag.store(0);
      }
    } else if (m->dropFlag.load()) {
      drop = true;
    }
    if (drop) {
      XREC_LOG("abandoned frame flag:%d", flag);
    } else if (buffering_list_pushVideo(m->buffering, data, size, timestamp, flag) <= 0) {
      wf_push_video2(m->ofile, data, size, timestamp, flag);
    }
  }
  // The local copy gets every frame, including frames the push dropped.
  if (m->second_file_thread_runing.load())
    wf_push_videolist(m->secondStreamlist, data, size, timestamp, flag);
  return 0;
}

int x_effect_media_recorder_stop(stru_XEffectMediaRecorder* h, int sendMessage, int flag) {
  if (!h || !h->mtp) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return -1;
  }
  stru_MEDIAMANEGER* m = h->mtp;
  XREC_LOG("func:%s,line:%d enter", __func__, __LINE__);
  BufferingList* buffering;
  stru_av_outfile_info* w;
  {
    // After this no delivering thread can reach the writer or the delay line.
    std::unique_lock lock(m->writerLock);
    m->running.store(0);
    buffering = m->buffering;
    m->buffering = nullptr;
    w = m->ofile;
    m->ofile = nullptr;
  }
  buffering_list_release(buffering, flag);
  if (w) wf_close(w, flag);
  // enough 0 does not abandon the recording, so the local thread writes what is queued and is
  // joined here.
  x_effect_media_second_file_stopDisk(h, 0);
  // Stopped is posted only when asked for and only if the push had started.
  if (sendMessage && h->mediaRecorderStatus.load() == 3) post(h, kRecorderMsgStopped, 0);
  h->mediaRecorderStatus.store(4);
  XREC_LOG("func:%s exit", __func__);
  return 0;
}

int x_effect_media_recorder_destory(stru_XEffectMediaRecorder* h) {
  if (!h) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return -1;
  }
  // Only sets the flag: writes, buffer settings and byte counts are refused afterwards, and
  // nothing is closed.
  h->IsDestory.store(1);
  return 0;
}

int x_effect_media_recorder_release(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) {
    XREC_FAIL("strXEffectMediaRecorder is null");
    return -1;
  }
  // Stopping first closes the writers before the local thread and the queue are torn down.
  x_effect_media_recorder_stop(h, 0, 0);
  h->IsDestory.store(1);
  x_effect_media_second_file_release(h);
  h->loopFlag.store(0);
  {
    std::lock_guard lock(h->queue.mutex);
    h->queue.abort = true;
  }
  h->queue.cond.notify_all();
  {
    std::lock_guard lock(h->loopThreadMutex);
    if (h->loopThread.joinable()) {
      // Released from a message callback: the loop ends by itself after this delivery.
      if (h->loopThread.get_id() == std::this_thread::get_id()) {
        h->loopThread.detach();
        h->callback = nullptr;  // its receiver is going away
        h->freeOnLoopExit.store(1);
        return 0;
      }
      // After the join no loop thread remains, so the handle can be freed here.
      h->loopThread.join();
    }
  }
  x_effect_media_recorder_free(h);
  return 0;
}

// Expects no thread to be using the handle any more. The queue is emptied before both objects are
// deleted.
void x_effect_media_recorder_free(stru_XEffectMediaRecorder* h) {
  clearQueue(h->queue);
  XREC_LOG("msg_queue_destroy");
  delete h->mtp;
  h->mtp = nullptr;
  delete h;
}

int64_t x_effect_media_recorder_getWriteBytes(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) return -1;
  if (h->IsDestory.load()) {
    XREC_FAIL("IsDestory is true");
    return -1;
  }
  // The shared lock keeps stop from closing the writer while its byte count is read.
  std::shared_lock lock(h->mtp->writerLock);
  if (!h->mtp->ofile) {
    XREC_FAIL("strMtp->ofile is null");
    return -1;
  }
  return wf_bytes_written(h->mtp->ofile);
}

void x_effect_media_recorder_setBufferSeconds(stru_XEffectMediaRecorder* h, int seconds) {
  if (refuseWrite(h)) return;
  stru_MEDIAMANEGER* m = h->mtp;
  // Exclusive, because the delay line may be created and published here. It is created once, when
  // seconds is at least 1, from the stored settings and the push writer.
  std::unique_lock lock(m->writerLock);
  if (!m->ofile) {
    XREC_FAIL("strMtp->ofile is null");
    return;
  }
  if (seconds >= 1 && !m->buffering) {
    const media_outfile_info& i = m->info;
    m->buffering = buffering_list_create(i.width, i.height, i.frameRate, i.sampleRate, i.channels, m->ofile);
  }
  // Called for any value of seconds, including when no delay line exists.
  buffering_list_setSeconds(m->buffering, seconds);
}

void x_effect_media_recorder_resetBufferList(stru_XEffectMediaRecorder* h) {
  if (refuseWrite(h)) return;
  std::shared_lock lock(h->mtp->writerLock);
  buffering_list_reset(h->mtp->buffering);
}

void x_effect_media_recorder_setMuteValue(stru_XEffectMediaRecorder* h, int value) {
  if (refuseWrite(h)) return;
  std::shared_lock lock(h->mtp->writerLock);
  buffering_list_setMute(h->mtp->buffering, value);
}

void x_effect_media_second_file_prepare(stru_XEffectMediaRecorder* h, const std::string& path) {
  stru_MEDIAMANEGER* m = h->mtp;
  // An empty path means no local recording: no thread is started and no message is posted.
  if (path.empty()) {
    XREC_LOG("dis_path is null ,not save second file");
    return;
  }
  std::string why;
  if (x_utils_recordingsDirectory(&why).empty()) {
    XREC_FAIL("no recordings folder can be used, not recording: %s", why.c_str());
    post(h, kRecorderMsgLocalFailed, kWriterErrorOpen);
    return;
  }
  std::string inside = x_utils_pathInRecordings(path);
  if (inside.empty()) {
    XREC_FAIL("local path is outside the recordings directory, not recording");
    post(h, kRecorderMsgLocalFailed, kWriterErrorOpen);
    return;
  }
  // A directory path switches on split mode, where each file gets a generated name.
  m->splitFlag = x_utils_isDirectoryPath(path) ? 1 : 0;
  m->localPath = inside;
  // The per-recording flags are reset so this recording can report its end and be abandoned or cut
  // once more.
  m->localEndReported.store(0);
  m->localAbandoned.store(0);
  m->localCut.store(0);
  {
    std::unique_lock lock(m->writerLock);
    // The list is created once and kept across runs. It is published under the exclusive lock
    // because writers read the pointer under the shared lock.
    if (!m->secondStreamlist) m->secondStreamlist = packet_list_create();
    if (!m->secondStreamlist) {
      XREC_FAIL("create secondStreamlist list failed ");
      return;
    }
  }
  std::lock_guard join(m->secondJoinMutex);
  // Any earlier local thread is joined before a new one starts, and its leftover packets are
  // flushed.
  if (m->secondThread.joinable()) m->secondThread.join();
  packet_list_flush(m->secondStreamlist);
  // Set before the thread exists, so writes start feeding the list at once and the thread's loop
  // sees a running recording.
  m->second_file_thread_runing.store(1);
  try {
    m->secondThread = std::thread(second_file_write_run, h);
  } catch (...) {
    // The failure message goes through notify, which also marks the recording abandoned.
    m->second_file_thread_runing.store(0);
    XREC_FAIL("pthread_create file_write_run error.");
    post(h, kRecorderMsgLocalFailed, kWriterErrorContext);
  }
}

int x_effect_media_second_file_endDisk(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) return -1;
  XREC_FAIL("status:%d enough:1", h->mediaRecorderStatus.load());
  // Posts storage full at most once, abandons the recording and returns without joining.
  endLocalNoWait(h, 1, true);
  return 0;
}

int x_effect_media_second_file_abandon(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) return -1;
  XREC_FAIL("local recording cut short, left unfinished (status:%d)", h->mediaRecorderStatus.load());
  // Set before ending, so the file closes as fragments and is neither reported finished nor
  // failed.
  h->mtp->localCut.store(1);
  endLocalNoWait(h, 0, true);
  return 0;
}

int x_effect_media_second_file_stopDisk(stru_XEffectMediaRecorder* h, int enough) {
  if (!h || !h->mtp) return -1;
  stru_MEDIAMANEGER* m = h->mtp;
  if (m->secondFileOpen.load())
    XREC_FAIL("status:%d enough:%d", h->mediaRecorderStatus.load(), enough);
  else
    XREC_LOG("strMtp oSecondFile 0");
  // Only a full disk abandons the recording. A plain stop leaves the queue to be written before
  // the thread exits.
  endLocalNoWait(h, enough, enough != 0);
  std::lock_guard join(m->secondJoinMutex);
  if (m->secondThread.joinable()) {
    // When called on the local thread itself, the thread is detached instead of joined.
    if (m->secondThread.get_id() == std::this_thread::get_id())
      m->secondThread.detach();
    else
      m->secondThread.join();
  }
  return 0;
}

int x_effect_media_second_file_release(stru_XEffectMediaRecorder* h) {
  if (!h || !h->mtp) return -1;
  stru_MEDIAMANEGER* m = h->mtp;
  // Cleared first, so no further packets are queued while the thread ends.
  m->second_file_thread_runing.store(0);
  x_effect_media_second_file_stopDisk(h, 0);
  // The exclusive lock keeps writers from using the list while it is destroyed. The configuration
  // is cleared so a later prepare waits afresh.
  std::unique_lock lock(m->writerLock);
  packet_list_destroy(m->secondStreamlist);
  m->secondStreamlist = nullptr;
  std::lock_guard cfg(m->configMutex);
  m->videoConfig.clear();
  m->audioConfig.clear();
  return 0;
}
