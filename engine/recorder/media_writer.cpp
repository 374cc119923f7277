#include "engine/recorder/media_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "engine/graph/fresh_output_file.h"
#include "engine/recorder/recorder_log.h"
#include "engine/recorder/recorder_utils.h"
#include "platform/base/log.h"

namespace {

// Milliseconds by which the file's sound may stray from its stamps before it picks up at them
// again. Whole-millisecond stamps stray from the frames' own count by under a millisecond; beyond
// that the stamps moved (sound lost on the way, a capture clock that follows its device's pace or
// finds its origin earlier), and the file follows them as the push does: a count left to run on
// would place the sound up to the bound away from the push's, and turn the step back to the
// stamps into a hole of its own.
constexpr int64_t kAudioStrayMs = 2;
// Smallest and largest send buffer of a push, whatever its bitrate.
constexpr int64_t kMinSendBuffer = 16 * 1024;
constexpr int64_t kMaxSendBuffer = 256 * 1024;
// How often the write loop looks at the push's socket while no frame comes.
constexpr int64_t kStallCheckMs = platform::RunClock::kLookMs;
// Bound of the trailer after a close that aborted the push's pending I/O.
constexpr int64_t kAbortedTrailerMs = 1000;

// FFmpeg's own lines go to the log, not straight to standard error: a full pipe there would hold
// the push's thread in a blocking write for ever, and the stop with it. Addresses are masked.
void logFromLibrary(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > AV_LOG_WARNING) return;
  static thread_local int printPrefix = 1;
  char line[1024];
  va_list copy;
  va_copy(copy, vl);
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return;
  for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme)) {
    size_t begin = text.find_last_of(" \t'\"", scheme);
    begin = begin == std::string::npos ? 0 : begin + 1;
    size_t end = text.find_first_of(" \t'\"", scheme);
    if (end == std::string::npos) end = text.size();
    std::string masked = platform::maskUrl(std::string_view(text).substr(begin, end - begin));
    text.replace(begin, end - begin, masked);
    scheme = begin + masked.size();
  }
  platform::logf("[ffmpeg] %s", text.c_str());
}

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A server that goes away mid-push must fail the write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    avformat_network_init();
    // FFmpeg's informational lines can carry the full push address; keep only warnings.
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(logFromLibrary);
  });
}

// The writer's own clock: every deadline of its I/O, its close and its stall watch counts the
// time its thread had to run, so a process stopped mid-write (or a machine that slept) is not
// taken for a peer that stopped taking data.
int64_t writerNowMs(stru_av_outfile_info* w) { return w->runClock.look(x_utils_nowMs()); }

// Each blocking FFmpeg call gets its own deadline, never beyond the closing deadline.
void armDeadline(stru_av_outfile_info* w, int64_t boundMs) {
  int64_t d = writerNowMs(w) + boundMs;
  int64_t cd = w->closeDeadlineMs.load();
  if (cd && cd < d) d = cd;
  w->opDeadlineMs.store(d);
}
void armDeadline(stru_av_outfile_info* w) { armDeadline(w, x_utils_ioTimeoutMs()); }
// A write to a server that stops reading blocks once the (bounded) send buffer is full: it
// fails at this shorter bound, so the stall is reported within seconds.
void armWriteDeadline(stru_av_outfile_info* w) {
  armDeadline(w, std::min(x_utils_ioTimeoutMs(), x_utils_writeTimeoutMs()));
}

// The push is given up with `code`: marked once, and from then on every pending network call is
// cut short; the write loop then reports it as the push's failure.
void giveUpPush(stru_av_outfile_info* w, int code) {
  int none = 0;
  w->givenUp.compare_exchange_strong(none, code);
}

// The push is given up, or its peer acknowledged nothing for the stall bound while data waited.
bool pushStalled(stru_av_outfile_info* w) {
  const int64_t now = writerNowMs(w);  // also the write loop's look at its clock while idle
  if (w->givenUp.load()) return true;
  if (w->type != 0 || !w->started.load() || w->socketWatch.fd < 0) return false;
  const bool stalled = psw_stalled(&w->socketWatch, now, x_utils_stallMs());
  if (w->socketWatch.fd < 0) XREC_FAIL("push: its socket can no longer be read (%d): no stall watch from here on", errno);
  if (w->socketWatch.answers && !w->serverAnswers) {
    w->serverAnswers = true;
    XREC_LOG("push: the server answers the acknowledgement window");
  }
  if (!stalled) return false;
  XREC_FAIL("the push's peer took no data for %lld ms", static_cast<long long>(x_utils_stallMs()));
  giveUpPush(w, kWriterErrorStalled);
  return true;
}

// Keeps the push's server acknowledging what it reads a few times a second at the real rate
// (the stall watch's sign). Asked between two messages: everything the muxer holds goes out first.
void askServerWindow(stru_av_outfile_info* w) {
  if (w->type != 0 || w->socketWatch.fd < 0 || !w->oc->pb) return;
  const uint32_t window = psw_window_due(&w->socketWatch, writerNowMs(w));
  if (window == 0) return;
  armWriteDeadline(w);
  avio_flush(w->oc->pb);
  w->opDeadlineMs.store(0);
  if (w->oc->pb->error < 0) return;
  w->bytesWritten.store(w->oc->pb->bytes_written);
  switch (psw_ask_window(&w->socketWatch, window)) {
    case PswAsk::Sent:
      XREC_LOG("push: the server is asked to acknowledge every %u bytes (%s)", window,
               w->socketWatch.answers ? "it answers" : "no answer yet");
      break;
    case PswAsk::NotSent:
      break;
    case PswAsk::Broken:
      // The server would read the push's next bytes as the rest of the ask.
      XREC_FAIL("push: the acknowledgement window ask went out only in part: the stream is broken");
      giveUpPush(w, kWriterErrorBroken);
      break;
  }
}

bool setExtradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, bytes.data(), bytes.size());
  par->extradata_size = static_cast<int>(bytes.size());
  return true;
}

bool addVideoStream(stru_av_outfile_info* w) {
  AVStream* st = avformat_new_stream(w->oc, nullptr);
  if (!st) return false;
  st->id = 0;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->width = w->width;
  par->height = w->height;
  par->bit_rate = w->videoBitrate;
  par->format = AV_PIX_FMT_YUV420P;
  if (!setExtradata(par, w->videoConfig)) return false;
  int fps = w->frameRate > 0 ? w->frameRate : 15;
  st->time_base = AVRational{1, fps};
  st->avg_frame_rate = AVRational{fps, 1};
  av_dict_set_int(&st->metadata, "rotate", w->rotation, 0);
  w->videoSt = st;
  return true;
}

bool addAudioStream(stru_av_outfile_info* w) {
  AVStream* st = avformat_new_stream(w->oc, nullptr);
  if (!st) return false;
  st->id = 1;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_AAC;
  par->sample_rate = w->sampleRate > 0 ? w->sampleRate : 44100;
  av_channel_layout_default(&par->ch_layout, w->channels > 0 ? w->channels : 2);
  par->frame_size = 1024;
  par->bit_rate = w->audioBitrate;
  par->format = AV_SAMPLE_FMT_S16;
  if (!setExtradata(par, w->audioConfig)) return false;
  st->time_base = AVRational{1, par->sample_rate};
  w->audioSt = st;
  return true;
}

void report(stru_av_outfile_info* w, int code, int ffmpegResult) {
  if (w->notify) w->notify(w->notifyRecorder, w->type == 0 ? 109 : 120, code, ffmpegResult, nullptr, nullptr);
}

// Streams are created once the configurations are known, so a stream that never sent one
// (a refused microphone) is left out instead of holding the push back.
bool writeHeader(stru_av_outfile_info* w) {
  bool haveVideo, haveAudio;
  {
    std::lock_guard lock(w->list->mutex);
    haveVideo = w->videoHardHeadInit.load() != 0;
    haveAudio = w->audioHardHeadInit.load() != 0;
    if ((haveVideo && !addVideoStream(w)) || (haveAudio && !addAudioStream(w))) {
      XREC_FAIL("open outfile failed.");
      return false;
    }
  }
  if (!haveVideo || !haveAudio)
    XREC_LOG("starting %s with %s only", w->type == 0 ? "push" : "file", haveVideo ? "video" : "audio");
  armDeadline(w);
  AVDictionary* opts = nullptr;
  // A network output cannot seek back to patch duration and size into the header.
  if (w->type == 0) av_dict_set(&opts, "flvflags", "no_duration_filesize", 0);
  // A file is written as fragments, one per key frame, each on disk as soon as it is complete:
  // a process killed mid-recording leaves a file that plays up to its last fragment. The clean
  // close turns it into a regular MP4. The index is written at once, before any frame (a disk
  // that cannot take it fails the file at its start), so it cannot say where each stream begins:
  // the muxer puts each stream's first frame at the file's start, stretched to the second. The
  // finishing copy puts a sound's first frame back at its time (wf_defragment_mp4).
  if (w->type == 1) av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  int ret = avformat_write_header(w->oc, &opts);
  av_dict_free(&opts);
  w->opDeadlineMs.store(0);
  if (ret < 0) {
    XREC_FAIL("write file header error.  %d", ret);
    w->headerResult = ret;
    return false;
  }
  if (w->oc->pb) w->bytesWritten.store(w->oc->pb->bytes_written);
  XREC_LOG("open outfile success.");
  return true;
}

// A failed write of the I/O layer (a full disk, a broken connection) stays in the I/O
// context's error and does not always come back from the muxer: count it as a failure too.
// The push's packets come in the order the push chose (see releaseHeld) and go straight
// to the muxer; the file's are interleaved by the muxer.
int interleavedWrite(stru_av_outfile_info* w, AVPacket* pkt) {
  armWriteDeadline(w);
  int ret = w->type == 0 ? av_write_frame(w->oc, pkt) : av_interleaved_write_frame(w->oc, pkt);
  w->opDeadlineMs.store(0);
  if (w->oc->pb) {
    if (ret >= 0 && w->oc->pb->error < 0) ret = w->oc->pb->error;
    // What left the muxer's buffer: for the push, bytes the socket took.
    w->bytesWritten.store(w->oc->pb->bytes_written);
  }
  return ret;
}

// How far the push's sound may be behind a picture when the picture goes out (ms): the sound
// written so far reaches at least this close to the picture's time. Correctly stamped sound comes
// to the writer some 70 ms after it began (a whole AAC frame, the encoder's frame of delay and its
// frame of priming), a picture some 10: a picture held until the sound had reached its very time
// would wait that difference out on its way to the audience.
constexpr int64_t kPushSoundLagMs = 40;

// How far the push's sound written so far reaches (ms): the newest audio frame's stamp and its
// length, 1024 samples.
int64_t pushSoundReachedMs(const stru_av_outfile_info* w) {
  const int rate = w->sampleRate > 0 ? w->sampleRate : 44100;
  return w->audioWrittenMs == INT64_MIN ? INT64_MIN : w->audioWrittenMs + 1024 * 1000 / rate;
}

// The wait of one picture between its hand-over and the socket.
void noteVideoLeftMuxer(stru_av_outfile_info* w, const Packet& p) {
  const int64_t wait = x_utils_nowMs() - p.queuedMs;
  ++w->waitCount;
  w->waitSumMs += wait;
  w->waitMaxMs = std::max(w->waitMaxMs, wait);
}

int writeVideoNow(stru_av_outfile_info* w, const Packet& p) {
  if (!w->videoSt) return -1;
  const uint8_t* data = p.data.data();
  bool key = x_utils_isKeyFrame(data, p.data.size()) || p.flag != 0;
  AVStream* st = w->videoSt;
  int64_t pts;
  if (w->type == 0) {
    pts = av_rescale_q(p.timestamp, AVRational{1, 1000}, st->time_base);
  } else {
    int fps = w->frameRate > 0 ? w->frameRate : 15;
    int64_t index = static_cast<int64_t>(p.timestamp * fps / 1000.0 + 0.5);
    int64_t bump = w->lastIndex > index ? 100 : 0;
    w->lastIndex = index;
    pts = av_rescale_q(index, AVRational{1, fps}, st->time_base) + bump;
    if (pts <= w->lastVideoPts) pts = w->lastVideoPts + 1;
    w->lastVideoPts = pts;
  }
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return -1;
  pkt->data = const_cast<uint8_t*>(data);
  pkt->size = p.size();
  pkt->pts = pkt->dts = pts;
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  pkt->stream_index = st->index;
  int ret = interleavedWrite(w, pkt);
  av_packet_free(&pkt);
  if (ret < 0 && w->type == 0 && w->videoRefused++ == 0)
    XREC_FAIL("video av_write_frame error %d: picture stamped %lld left out", ret, static_cast<long long>(p.timestamp));
  if (ret < 0) {
    if (++w->failCount == 100) {
      XREC_FAIL("100 video writes failed in a row (%d)", ret);
      report(w, kWriterErrorWrites, ret);
    }
  } else {
    w->failCount = 0;
  }
  w->lastIndex += 1;
  return ret;
}

// One AAC frame of the push that will not reach the viewer.
void countAudioLeftOut(stru_av_outfile_info* w) {
  if (w->type == 0 && w->audioCounters) w->audioCounters->writerDropped.fetch_add(avgraph::AudioCounters::kFramesPerPacket);
}

int writeAudioNow(stru_av_outfile_info* w, const Packet& p) {
  AVStream* st = w->audioSt;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return -1;
  if (w->type == 0) {
    pkt->pts = av_rescale_q(p.timestamp, AVRational{1, 1000}, st->time_base);
  } else {
    // The file keeps the push's clock: frames follow one another by their 1024 samples, and
    // start again at the stamp once it strays from them by more than the stamps' rounding,
    // either way. Ahead: sound lost on the way, and the file has the push's hole, of its length.
    // Behind: the capture clock moved its origin earlier, and the frames from there on sit at
    // their true times, as the push's do.
    const int rate = st->codecpar->sample_rate;
    const int64_t byClock = (p.timestamp * rate + 500) / 1000;
    if (w->audioNextSample == INT64_MIN)
      w->audioNextSample = byClock;
    else if (std::llabs(byClock - w->audioNextSample) > kAudioStrayMs * rate / 1000)
      w->audioNextSample = std::max(byClock, w->audioNextSample - 1024 + 1);  // past the frame before
    pkt->pts = av_rescale_q(w->audioNextSample, AVRational{1, rate}, st->time_base);
    w->audioNextSample += 1024;
  }
  pkt->dts = pkt->pts;
  pkt->data = const_cast<uint8_t*>(p.data.data());
  pkt->size = p.size();
  pkt->flags |= AV_PKT_FLAG_KEY;
  pkt->stream_index = st->index;
  int ret = interleavedWrite(w, pkt);
  av_packet_free(&pkt);
  if (ret < 0) {
    XREC_FAIL("audio av_interleaved_write_frame error. %d", ret);
    countAudioLeftOut(w);
  } else if (w->type == 0) {
    // A hole in the stamps sent is sound the viewer never gets, whichever stage lost it.
    const int64_t missing = w->audioGaps.sent(p.timestamp, st->codecpar->sample_rate, w->audioCounters.get());
    if (missing > 0 && w->audioCounters && w->audioCounters->gaps.load() <= 10)
      XREC_FAIL("audio hole before %lld ms: %lld AAC frames never sent", static_cast<long long>(p.timestamp),
                static_cast<long long>(missing));
  }
  return ret;
}

// Writes what the push holds that may go now, in the order of the stamps where both streams have
// something: a sound frame at once, after the pictures stamped up to it; a picture once the sound
// written reaches to within kPushSoundLagMs of it, or once the newest packet of any stream is past
// it by the interleaving bound (a microphone that stopped never holds the pictures longer). The
// first packet waits for the other stream's first in the same way: the container takes no stamp
// below its first one. The first sound waits longer for the first picture, as long as the push
// waits for the pictures' configuration: a loaded machine's first encode can take a second or
// more, and a first picture stamped before the sound sent would be refused, the key frame every
// viewer needs. `all` lets everything out (the end).
void releaseHeld(stru_av_outfile_info* w, bool all = false) {
  const int64_t bound = x_utils_maxInterleaveMs();
  // As long as the push waits for the pictures' configuration from its start (no picture yet).
  const int64_t firstPictureWait = x_utils_configDeadlineMs(0, 0, w->awaitingCamera.load() != 0);
  for (;;) {
    const Packet* a = w->heldAudio.empty() ? nullptr : w->heldAudio.front().get();
    const Packet* v = w->heldVideo.empty() ? nullptr : w->heldVideo.front().get();
    if (!a && !v) return;
    const bool pictureFirst = v && (!a || v->timestamp <= a->timestamp);
    const Packet& next = pictureFirst ? *v : *a;
    const bool late = next.timestamp < w->lastAnyMs - bound;
    bool go;
    if (!w->pushStarted) {
      // Both streams' first packets, or the one stream there is.
      const bool soundForFirstPicture = !pictureFirst && w->videoSt;
      const bool waitedEnough =
          soundForFirstPicture ? next.timestamp < w->lastAnyMs - std::max(bound, firstPictureWait) : late;
      go = all || waitedEnough || (a && v) || (a ? !w->videoSt : !w->audioSt);
    } else if (pictureFirst && !a) {
      const int64_t reached = pushSoundReachedMs(w);
      go = all || late || !w->audioSt || (reached != INT64_MIN && v->timestamp <= reached + kPushSoundLagMs);
    } else {
      go = true;
    }
    if (!go) return;
    w->pushStarted = true;
    if (pictureFirst) {
      writeVideoNow(w, *v);
      noteVideoLeftMuxer(w, *v);
      w->heldVideo.pop_front();
    } else {
      writeAudioNow(w, *a);
      w->audioWrittenMs = std::max(w->audioWrittenMs, a->timestamp);
      w->heldAudio.pop_front();
    }
  }
}

void trackPushWait(stru_av_outfile_info* w, const Packet& p) {
  if (w->type != 0) return;
  w->lastAnyMs = std::max(w->lastAnyMs, p.timestamp);
  releaseHeld(w);
}

// The push holds each frame in the writer until it may go (releaseHeld); the file's go to the
// muxer at once.
int writeVideo(stru_av_outfile_info* w, Packet& p) {
  if (!w->videoSt) return -1;
  if (w->type != 0) return writeVideoNow(w, p);
  w->heldVideo.push_back(std::make_unique<Packet>(std::move(p)));
  return 0;
}

int writeAudio(stru_av_outfile_info* w, Packet& p) {
  if (!w->audioSt) return -1;
  if (w->type != 0) return writeAudioNow(w, p);
  if (p.timestamp <= w->lastAudioMs) {
    // The push carries the stamps as they are, and its muxer takes each stream's stamps only
    // rising. A frame whose stamp is not past the last one is left out: moved on, its sound would
    // play over the frame before or late against the pictures; the frames after it keep theirs.
    countAudioLeftOut(w);
    if (w->audioOutOfOrder++ == 0)
      XREC_FAIL("audio frame stamped %lld after %lld left out", static_cast<long long>(p.timestamp),
                static_cast<long long>(w->lastAudioMs));
    return -1;
  }
  w->lastAudioMs = p.timestamp;
  w->heldAudio.push_back(std::make_unique<Packet>(std::move(p)));
  return 0;
}

void failWriter(stru_av_outfile_info* w, int code, int ffmpegResult = 0) {
  w->failed.store(1);
  w->accepting.store(0);
  packet_list_flush(w->list);
  report(w, code, ffmpegResult);
}

void write_run(stru_av_outfile_info* w) {
  pthread_setname_np(pthread_self(), w->type == 0 ? "zv.rec.push" : "zv.rec.file");
  XREC_LOG("write_run start");
  PacketList* list = w->list;
  {
    std::unique_lock lock(list->mutex);
    auto ready = [w] {
      bool v = w->videoHardHeadInit.load(), a = w->audioHardHeadInit.load();
      return w->stopRequested.load() || (v && a) || (w->forceStart.load() && (v || a));
    };
    w->runClock.forgetLooks();  // asleep until a configuration comes: no stall
    // The first picture may be slow to come (a camera starting, a loaded machine): the wait is
    // counted from it, and the streamer is told once the push starts later than usual.
    bool toldStarting = false;
    while (!ready()) {
      const int64_t now = x_utils_nowMs();
      const bool camera = w->awaitingCamera.load() != 0;
      const int64_t first = w->firstPictureMs.load();
      int64_t left = x_utils_configDeadlineMs(w->startMs, first, camera) - now;
      if (left <= 0) break;
      const int64_t usual = w->startMs + x_utils_configWaitMs() - now;
      if (camera && first == 0 && !toldStarting) {
        if (usual <= 0) {
          toldStarting = true;
          XREC_LOG("no picture yet after %lld ms: the camera is still starting",
                   static_cast<long long>(x_utils_configWaitMs()));
          if (w->notify) w->notify(w->notifyRecorder, kWriterMsgInfo, kWriterInfoCameraStarting, 0, nullptr, nullptr);
        } else {
          left = std::min(left, usual);
        }
      }
      list->cond.wait_for(lock, std::chrono::milliseconds(left));
    }
  }
  // A close before any configuration (or one that drops the queue) writes nothing; a close
  // that lets the queue out starts with what has arrived.
  bool anyConfig = w->videoHardHeadInit.load() || w->audioHardHeadInit.load();
  if (w->dropQueued.load() || (w->stopRequested.load() && !anyConfig)) {
    w->accepting.store(0);
    packet_list_flush(list);
    w->running.store(0);
    return;
  }
  if (!w->videoHardHeadInit.load() && !w->audioHardHeadInit.load()) {
    XREC_FAIL("no stream configuration within %lld ms", static_cast<long long>(x_utils_nowMs() - w->startMs));
    failWriter(w, kWriterErrorNoConfig);
    w->running.store(0);
    return;
  }
  // A broadcast is pictures: sound alone (an encoder that gives none) would look live to the
  // streamer while the audience sees nothing.
  if (w->type == 0 && w->picturesAsked && !w->videoHardHeadInit.load()) {
    XREC_FAIL("no picture configuration within %lld ms: the push does not start with sound alone",
              static_cast<long long>(x_utils_nowMs() - w->startMs));
    failWriter(w, kWriterErrorNoVideo);
    w->running.store(0);
    return;
  }
  if (!writeHeader(w)) {
    failWriter(w, kWriterErrorContext, w->headerResult);
    w->running.store(0);
    return;
  }
  w->started.store(1);
  if (w->type == 0) psw_attach(&w->socketWatch, w->socketWatch.fd, writerNowMs(w));
  for (;;) {
    std::unique_ptr<Packet> p;
    {
      std::unique_lock lock(list->mutex);
      // Woken now and then without a frame, so a stall is seen even when frames stop coming.
      while (list->packets.empty() && !w->stopRequested.load() && !pushStalled(w))
        list->cond.wait_for(lock, std::chrono::milliseconds(kStallCheckMs));
      int64_t cd = w->closeDeadlineMs.load();
      if (w->givenUp.load() || w->dropQueued.load() || (cd && writerNowMs(w) > cd) || list->packets.empty()) break;
      p = std::move(list->packets.front());
      list->packets.pop_front();
      if (!p->isAudio) --list->videoCount;
      w->idle.store(0);
    }
    if (p->isAudio)
      writeAudio(w, *p);
    else
      writeVideo(w, *p);
    trackPushWait(w, *p);
    askServerWindow(w);
    w->idle.store(1);
    list->cond.notify_all();  // room for producers waiting on a full list
    if (pushStalled(w)) break;
  }
  // A close that lets the queue out lets the held pictures out too.
  if (!w->givenUp.load() && !w->dropQueued.load()) releaseHeld(w, true);
  if (const int code = w->givenUp.load()) {
    // Reported once, as the push's failure; the close then skips what the peer would not take.
    w->ioRunning.store(0);
    failWriter(w, code);
  }
  w->accepting.store(0);
  packet_list_flush(list);
  w->running.store(0);
}

// closeBoundMs bounds the output's own close (a network output says goodbye to its peer).
void wf_free(stru_av_outfile_info* w, int64_t closeBoundMs) {
  if (!w) return;
  if (w->oc) {
    if (!(w->oc->oformat->flags & AVFMT_NOFILE) && w->oc->pb) {
      // A push that went well ends in order, so the server reads it to its end; a failed one
      // is simply dropped.
      const int held = w->type == 0 && !w->failed.load() ? psw_hold(&w->socketWatch) : -1;
      armDeadline(w, std::min(closeBoundMs, x_utils_ioTimeoutMs()));
      avgraph::closeOutputFile(&w->oc->pb);
      psw_close_held(held, std::min(closeBoundMs, kAbortedTrailerMs));
    }
    avformat_free_context(w->oc);
    w->oc = nullptr;
  }
  packet_list_destroy(w->list);
  delete w;
  XREC_LOG("close finish.");
}

}  // namespace

int wf_interrupt_cb(void* writer) {
  auto* w = static_cast<stru_av_outfile_info*>(writer);
  if (!w) return 1;
  if (!w->ioRunning.load()) return 1;
  // Called only on the thread doing the writer's I/O (the write thread, or the closer after
  // it joined), so the socket watch is never read from two threads.
  if (pushStalled(w)) return 1;
  int64_t now = writerNowMs(w);
  int64_t d = w->opDeadlineMs.load();
  return d && now > d ? 1 : 0;
}

stru_av_outfile_info* wf_openwithinfile(const std::string& path, int videoCodecId, int width, int height,
                                        int videoBitrate, int frameRate, int rotation, int audioCodecId,
                                        int audioBitrate, int channels, int sampleRate, int /*videoEncoded*/,
                                        int audioEncoded, int /*reserved*/, const AVDictionary* metadata,
                                        int* error) {
  if (error) *error = 0;
  if (path.empty()) return nullptr;
  initOnce();
  auto* w = new (std::nothrow) stru_av_outfile_info();
  if (!w) {
    XREC_FAIL("stru_av_outfile_info is null.");
    return nullptr;
  }
  w->fileName = path;
  w->videoCodecId = videoCodecId;
  w->picturesAsked = width > 0 && height > 0;
  if (width > 0) w->width = width;
  if (height > 0) w->height = height;
  if (videoBitrate > 0) w->videoBitrate = videoBitrate;
  if (frameRate > 0) w->frameRate = frameRate;
  w->rotation = rotation;
  w->audioCodecId = audioCodecId;
  w->audioBitrate = audioBitrate;
  w->channels = channels;
  w->sampleRate = sampleRate;
  w->audioHardencoder = audioEncoded;
  w->list = packet_list_create();
  bool network = x_utils_is_network(path) != 0;
  w->type = network ? 0 : 1;
  const char* muxer = network ? "flv" : "mp4";
  int ret = avformat_alloc_output_context2(&w->oc, nullptr, muxer, path.c_str());
  if (ret < 0 || !w->oc || !w->list) {
    XREC_FAIL("avformat_alloc_output_context2 is error:%d", ret);
    if (error) *error = kWriterErrorContext;
    wf_free(w, x_utils_ioTimeoutMs());
    return nullptr;
  }
  w->oc->debug |= FF_FDEBUG_TS;
  if (metadata) av_dict_copy(&w->oc->metadata, metadata, 0);
  std::time_t now = std::time(nullptr);
  char buf[32];
  ctime_r(&now, buf);  // 24 characters and a newline
  av_dict_set(&w->oc->metadata, "start_time", buf, 0);
  w->oc->interrupt_callback.callback = wf_interrupt_cb;
  w->oc->interrupt_callback.opaque = w;

  // A stream waits at most this long for the other in the muxer, so a gap in one (a paused
  // camera, an interrupted microphone) never holds the other back.
  w->oc->max_interleave_delta = x_utils_maxInterleaveMs() * 1000;
  // Fragments reach the file as soon as they are complete.
  if (!network) w->oc->flush_packets = 1;
  AVDictionary* opts = nullptr;
  // Only the protocols this output needs: an address can never reach another one.
  av_dict_set(&opts, "protocol_whitelist", network ? "rtmp,http,tcp" : "file", 0);
  if (network) {
    // A socket buffer of a couple of seconds at the stream's rate: a server that stops reading
    // blocks the writes soon, instead of after the kernel's default megabytes.
    const double bytesPerSecond = (std::max(videoBitrate, 0) + std::max(audioBitrate, 0)) / 8.0;
    // The kernel doubles what it is asked for (its own bookkeeping): ask for half.
    const int64_t buffer = std::clamp<int64_t>(static_cast<int64_t>(bytesPerSecond * x_utils_sendBufferSeconds() / 2),
                                               kMinSendBuffer, kMaxSendBuffer);
    av_dict_set_int(&opts, "send_buffer_size", buffer, 0);
  }
  const int port = network ? psw_port_of_url(path) : -1;
  const std::set<int> before = psw_sockets_to_port(port);
  if (network) {
    armDeadline(w);
    ret = avio_open2(&w->oc->pb, path.c_str(), AVIO_FLAG_WRITE, &w->oc->interrupt_callback, &opts);
    w->opDeadlineMs.store(0);
  } else {
    // A recording is created, never found: nothing that holds its name (a link, dangling or
    // not) is opened or followed.
    std::string why;
    ret = avgraph::openFreshOutput(w->oc, path, 0600, &why);
    if (ret < 0) XREC_FAIL("%s", why.c_str());
  }
  av_dict_free(&opts);
  if (ret >= 0 && port > 0) {
    // The push's socket is the one that connected to its port during the open.
    std::set<int> opened;
    for (int fd : psw_sockets_to_port(port))
      if (!before.count(fd)) opened.insert(fd);
    if (opened.size() == 1)
      w->socketWatch.fd = *opened.begin();
    else
      XREC_LOG("push socket not found (%zu candidates): no stall watch", opened.size());
  }
  if (ret < 0) {
    XREC_FAIL("could not open '%s' (%d)", network ? x_utils_maskUrl(path).c_str() : path.c_str(), ret);
    if (error) *error = kWriterErrorOpen;
    wf_free(w, x_utils_ioTimeoutMs());
    return nullptr;
  }
  XREC_LOG("'%s' opened.", network ? x_utils_maskUrl(path).c_str() : path.c_str());
  return w;
}

void wf_set_notify(stru_av_outfile_info* w, wf_notify_fn fn, void* recorder) {
  if (!w) return;
  w->notify = fn;
  w->notifyRecorder = recorder;
}

int wf_start(stru_av_outfile_info* w) {
  if (!w) return -1;
  if (w->running.load() || w->failed.load()) return w->failed.load() ? -1 : 0;
  w->startMs = x_utils_nowMs();
  w->running.store(1);
  w->accepting.store(1);
  try {
    w->thread = std::thread(write_run, w);
  } catch (...) {
    XREC_FAIL("pthread_create error.");
    w->running.store(0);
    w->accepting.store(0);
    w->failed.store(1);
    return -1;
  }
  return 0;
}

void wf_await_camera(stru_av_outfile_info* w) {
  if (w) w->awaitingCamera.store(1);
}

void wf_picture_arrived(stru_av_outfile_info* w) {
  if (!w) return;
  int64_t none = 0;
  if (w->firstPictureMs.compare_exchange_strong(none, x_utils_nowMs())) packet_list_broadcast(w->list);
}

void wf_start_available(stru_av_outfile_info* w) {
  if (!w) return;
  w->forceStart.store(1);
  packet_list_broadcast(w->list);
}

namespace {
int writeConfig(stru_av_outfile_info* w, const uint8_t* data, int size, bool video) {
  if (!w) {
    XREC_FAIL("ofile is null");
    return -1;
  }
  if (!data || size < 1) return 0;
  {
    std::lock_guard lock(w->list->mutex);
    if (w->started.load()) {
      XREC_LOG("%s configuration after the header is ignored", video ? "video" : "audio");
      return 0;
    }
    (video ? w->videoConfig : w->audioConfig).assign(data, data + size);
    (video ? w->videoHardHeadInit : w->audioHardHeadInit).store(1);
  }
  w->list->cond.notify_all();
  return 0;
}
}  // namespace

int wf_write_video_header(stru_av_outfile_info* w, const uint8_t* data, int size) {
  return writeConfig(w, data, size, true);
}

int wf_write_audio_header(stru_av_outfile_info* w, const uint8_t* data, int size) {
  return writeConfig(w, data, size, false);
}

int wf_push_video2(stru_av_outfile_info* w, const uint8_t* data, int size, int64_t timestamp, int flag) {
  if (!w || w->failed.load()) return -1;
  return wf_push_videolist(w->list, data, size, timestamp, flag);
}

int wf_push_audio3(stru_av_outfile_info* w, const uint8_t* data, int size, int64_t timestamp) {
  if (!w || w->failed.load()) return -1;
  return wf_push_audiolist(w->list, data, size, timestamp);
}

bool wf_accepting(const stru_av_outfile_info* w) { return w && w->accepting.load() && !w->failed.load(); }

int wf_video_queued(stru_av_outfile_info* w) { return w ? packet_list_videoCount(w->list) : -1; }

bool wf_wait_room(stru_av_outfile_info* w, int64_t deadlineMs) {
  if (!w) return false;
  // The time left until the deadline, counted on the time this thread could run (a process
  // stopped while it waited is no writer that fell behind).
  platform::RunDeadline bound(std::chrono::milliseconds(std::max<int64_t>(0, deadlineMs - x_utils_nowMs())));
  std::unique_lock lock(w->list->mutex);
  while (w->list->videoCount > kMaxQueuedVideo || static_cast<int>(w->list->packets.size()) > kMaxQueuedPackets) {
    if (!w->accepting.load()) return false;
    const int64_t left = bound.nextWaitMs();
    if (left <= 0) return false;
    w->list->cond.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(left, 100)));
  }
  return true;
}

int64_t wf_bytes_written(const stru_av_outfile_info* w) { return w ? w->bytesWritten.load() : -1; }

int wf_close(stru_av_outfile_info* w, int flag, bool finish) {
  if (!w) return -1;
  XREC_LOG("stop:wf_close start wf_getcout:%d,encode_end:%d %d", packet_list_count(w->list), w->idle.load(),
           w->running.load());
  w->closeDeadlineMs.store(writerNowMs(w) + x_utils_ioTimeoutMs());
  if (flag == 0) {
    w->dropQueued.store(1);
    if (w->type == 0) w->ioRunning.store(0);
  }
  w->stopRequested.store(1);
  packet_list_broadcast(w->list);
  if (w->thread.joinable()) w->thread.join();
  // The queue is gone; the trailer still goes out, within a short bound after an abort. A push
  // that failed (a dead or stalled peer) sends nothing more: its pending I/O stays cut short,
  // so its close ends at once instead of after another I/O time-out.
  const bool deadPush = w->type == 0 && w->failed.load();
  const bool aborted = !w->ioRunning.load() || deadPush;
  if (!deadPush) w->ioRunning.store(1);
  int result = 0;
  bool trailerWritten = false;
  if (w->started.load() && !deadPush) {
    XREC_LOG("av_write_trailer begin...");
    armDeadline(w, aborted ? std::min<int64_t>(x_utils_ioTimeoutMs(), kAbortedTrailerMs) : x_utils_ioTimeoutMs());
    int r = av_write_trailer(w->oc);
    if (r >= 0 && w->oc->pb) {
      avio_flush(w->oc->pb);
      if (w->oc->pb->error < 0) r = w->oc->pb->error;
    }
    w->opDeadlineMs.store(0);
    if (r < 0 && aborted) {
      XREC_LOG("trailer not written: the close aborted the output (%d)", r);
    } else if (r < 0) {
      XREC_FAIL("av_write_trailer failed %d", r);
      result = -1;
    } else {
      trailerWritten = true;
    }
    XREC_LOG("av_write_trailer end...");
  }
  if (w->waitCount > 0)
    XREC_LOG("push wait from hand-over to socket: %lld video frames, %.1f ms on average, %lld ms at most",
             static_cast<long long>(w->waitCount), double(w->waitSumMs) / double(w->waitCount),
             static_cast<long long>(w->waitMaxMs));
  if (w->videoRefused > 0)
    XREC_FAIL("%lld pictures left out: the muxer refused them", static_cast<long long>(w->videoRefused));
  if (w->audioOutOfOrder > 0)
    XREC_FAIL("%lld audio frames left out for stamps not past the last", static_cast<long long>(w->audioOutOfOrder));
  if (w->type == 0 && w->audioCounters && w->audioSt)
    XREC_LOG("push %s", w->audioCounters->summary(w->audioSt->codecpar->sample_rate).c_str());
  const bool file = w->type == 1;
  const std::string path = w->fileName;
  wf_free(w, aborted ? kAbortedTrailerMs : x_utils_ioTimeoutMs());
  // The fragments become the regular MP4 that players and the photo library expect. Should
  // that fail (a full disk has no room for the copy), the fragmented file stays: it plays as it
  // is, but it is not finished.
  if (file && trailerWritten && result == 0) {
    if (!finish) return kWriterLeftInFragments;
    if (wf_defragment_mp4(path) != 0) {
      XREC_FAIL("%s stays fragmented", path.c_str());
      return kWriterLeftInFragments;
    }
  }
  return result;
}

bool wf_failed(const stru_av_outfile_info* w) { return w && w->failed.load(); }

namespace {

// Whether every picture and sound stream of `in` is described well enough to be copied as it is.
bool copyParametersComplete(const AVFormatContext* in) {
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* par = in->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0 || par->extradata_size <= 0))
      return false;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
        (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 || par->extradata_size <= 0))
      return false;
  }
  return in->nb_streams > 0;
}

// The finisher's copy is created fresh beside the recording. What stands at its name is a copy a
// killed finisher left, and is removed when it is this user's; anything else (another user's
// name) is left as it is and the recording stays in fragments.
int openFinishingCopy(AVFormatContext* out, const std::string& temp) {
  struct stat st {};
  if (::lstat(temp.c_str(), &st) == 0 && st.st_uid == ::geteuid() && !S_ISDIR(st.st_mode)) ::unlink(temp.c_str());
  std::string why;
  const int ret = avgraph::openFreshOutput(out, temp, 0600, &why);
  if (ret < 0) XREC_FAIL("%s", why.c_str());
  return ret;
}

}  // namespace

int wf_defragment_mp4(const std::string& path, bool cut) {
  const std::string temp = path + ".part";
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  int ret = avformat_open_input(&in, path.c_str(), nullptr, nullptr);
  // A copy needs only what the file's header says of each stream. Probing decodes pictures and
  // sound (about 100 ms of CPU for a 20 s recording): it runs only when the header leaves out a
  // picture's size or the sound's rate.
  if (ret >= 0 && !copyParametersComplete(in)) ret = avformat_find_stream_info(in, nullptr);
  if (ret >= 0) ret = avformat_alloc_output_context2(&out, nullptr, "mp4", temp.c_str());
  std::vector<int> map;
  if (ret >= 0) {
    av_dict_copy(&out->metadata, in->metadata, 0);
    for (unsigned i = 0; i < in->nb_streams && ret >= 0; ++i) {
      AVStream* src = in->streams[i];
      const AVMediaType type = src->codecpar->codec_type;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        map.push_back(-1);
        continue;
      }
      AVStream* dst = avformat_new_stream(out, nullptr);
      if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) {
        ret = AVERROR(ENOMEM);
        break;
      }
      dst->codecpar->codec_tag = 0;
      // The header gives no frame length for AAC; every AAC frame written here holds 1024 samples.
      if (dst->codecpar->codec_id == AV_CODEC_ID_AAC && dst->codecpar->frame_size == 0)
        dst->codecpar->frame_size = 1024;
      dst->time_base = src->time_base;
      dst->avg_frame_rate = src->avg_frame_rate;
      av_dict_copy(&dst->metadata, src->metadata, 0);
      map.push_back(dst->index);
    }
  }
  if (ret >= 0) ret = openFinishingCopy(out, temp);
  // Only a copy made here is renamed over the recording or removed.
  const bool made = ret >= 0;
  // The copy's index says where each stream begins (an edit of its list): counted in the sound's
  // samples, not the default milliseconds, so a sound that began between two of them keeps its
  // place.
  AVDictionary* headerOptions = nullptr;
  for (unsigned i = 0; out && i < out->nb_streams; ++i)
    if (out->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && out->streams[i]->codecpar->sample_rate > 0) {
      av_dict_set_int(&headerOptions, "movie_timescale", out->streams[i]->codecpar->sample_rate, 0);
      break;
    }
  if (ret >= 0) ret = avformat_write_header(out, &headerOptions);
  av_dict_free(&headerOptions);
  // Each sound stream's first frame, held until its second shows where it began (see below).
  std::vector<AVPacket*> firstSound(in ? in->nb_streams : 0, nullptr);
  std::vector<bool> soundPlaced(firstSound.size(), false);
  auto writeCopy = [&](AVPacket* p, int target) {
    av_packet_rescale_ts(p, in->streams[p->stream_index]->time_base, out->streams[target]->time_base);
    p->stream_index = target;
    p->pos = -1;
    return av_interleaved_write_frame(out, p);
  };
  AVPacket* pkt = ret >= 0 ? av_packet_alloc() : nullptr;
  int64_t copied = 0;
  while (pkt && ret >= 0) {
    int r = av_read_frame(in, pkt);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      // The last fragment of a cut file ends mid-way.
      if (!cut || copied == 0) ret = r;
      break;
    }
    const int target = pkt->stream_index < static_cast<int>(map.size()) ? map[pkt->stream_index] : -1;
    if (target >= 0 && cut && (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
      av_packet_unref(pkt);
      break;
    }
    const unsigned source = static_cast<unsigned>(pkt->stream_index);
    if (target >= 0 && source < firstSound.size() && !soundPlaced[source] &&
        in->streams[source]->codecpar->codec_id == AV_CODEC_ID_AAC) {
      // The recording put the sound's first frame at its start, stretched to the second (its
      // index was written before any frame): it goes back to one frame's length before the
      // second, where the recording's writer placed it.
      ++copied;
      if (!firstSound[source]) {
        // Kept as read; the next frames are read into a packet of their own.
        firstSound[source] = pkt;
        pkt = av_packet_alloc();
        if (!pkt) ret = AVERROR(ENOMEM);
        continue;
      }
      soundPlaced[source] = true;
      AVPacket* first = firstSound[source];
      const AVCodecParameters* par = in->streams[source]->codecpar;
      const int64_t frame = av_rescale_q(par->frame_size > 0 ? par->frame_size : 1024,
                                         AVRational{1, std::max(1, par->sample_rate)}, in->streams[source]->time_base);
      if (first->dts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->dts - first->dts > frame) {
        first->dts = pkt->dts - frame;
        first->pts = first->dts;
      }
      ret = writeCopy(first, target);
      av_packet_free(&firstSound[source]);
      if (ret >= 0) ret = writeCopy(pkt, target);
      av_packet_unref(pkt);
      continue;
    }
    if (target >= 0) {
      ++copied;
      ret = writeCopy(pkt, target);
    }
    av_packet_unref(pkt);
  }
  // A sound of one frame only stays where it stood.
  for (unsigned i = 0; i < firstSound.size(); ++i) {
    if (firstSound[i] && ret >= 0) ret = writeCopy(firstSound[i], map[i]);
    av_packet_free(&firstSound[i]);
  }
  av_packet_free(&pkt);
  if (ret >= 0 && copied == 0 && cut) ret = AVERROR_INVALIDDATA;
  if (ret >= 0) ret = av_write_trailer(out);
  if (out) {
    if (const int closed = avgraph::closeOutputFile(&out->pb); ret >= 0 && closed < 0) ret = closed;
    avformat_free_context(out);
  }
  avformat_close_input(&in);
  if (ret >= 0 && std::rename(temp.c_str(), path.c_str()) != 0) ret = AVERROR(errno);
  if (ret < 0 && made) std::remove(temp.c_str());
  return ret < 0 ? -1 : 0;
}
