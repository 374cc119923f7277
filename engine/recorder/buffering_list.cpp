/*
 * Holds encoded video and audio in two packet lists in front of the writer: each push stores the
 * new frame under the mutex and hands the oldest held one to the writer. A reset fills the lists
 * with padding pictures and silent AAC frames stamped from their own clocks. Video then waits for
 * a key frame, and audio waits for a padding picture to leave. Release drains what is left,
 * interleaved, and frees the list.
 */
#include "engine/recorder/buffering_list.h"

#include <cstring>

#include "engine/recorder/padding_frames_data.h"
#include "engine/recorder/recorder_log.h"
#include "engine/recorder/recorder_utils.h"

const PaddingPictureSet* padding_pictures_find(int width, int height) {
  for (const auto& p : zv_recorder_data::kPaddingPictures)
    if (p.width == width && p.height == height) return &p;
  return nullptr;
}

const SilentFrameSet* silent_frame_find(int sampleRate, int channels) {
  for (const auto& s : zv_recorder_data::kSilentFrames)
    if (s.sampleRate == sampleRate && s.channels == channels) return &s;
  return nullptr;
}

// Returns nullptr for a size without stored pictures; the list then runs without padding, and
// setSeconds keeps its delay at 0.
PaddingVideo* padding_video_create(int width, int height, int frameRate) {
  const PaddingPictureSet* set = padding_pictures_find(width, height);
  if (!set) return nullptr;
  auto* s = new PaddingVideo();
  s->width = width;
  s->height = height;
  s->frameRate = frameRate;
  s->a = set->a;
  s->aSize = set->aSize;
  s->b = set->b;
  s->bSize = set->bSize;
  return s;
}

void padding_video_destroy(PaddingVideo* source) { delete source; }

int padding_video_getFrame(PaddingVideo* source, const uint8_t** data, int* size, int64_t* timestamp, int index) {
  if (!source || !data || !size || !timestamp) return -1;
  // Even indices give picture a and odd ones give b; each call stamps the current clock, then
  // moves it on 500 ms, which is two pictures per second.
  bool a = index % 2 == 0;
  *data = a ? source->a : source->b;
  *size = static_cast<int>(a ? source->aSize : source->bSize);
  *timestamp = source->clock;
  source->clock += 500;
  return 0;
}

int padding_video_isPadding(const PaddingVideo* source, const uint8_t* data, int size) {
  if (!source) return -1;
  // A frame is recognised as padding only by equal length and equal bytes 5 to 8; frames under 9
  // bytes never match.
  if (!data || size < 9) return 0;
  auto same = [&](const uint8_t* pic, size_t len) {
    return static_cast<size_t>(size) == len && std::memcmp(data + 5, pic + 5, 4) == 0;
  };
  return same(source->a, source->aSize) || same(source->b, source->bSize) ? 1 : 0;
}

void padding_video_resetTime(PaddingVideo* source, int64_t time) {
  if (!source) return;
  source->clock = source->lastInput = time;
}

int64_t padding_video_advanceTime(PaddingVideo* source, int64_t inputTime) {
  if (!source) return -1;
  // Moves the clock by how much input time grew, never backwards. With lastInput 1000 and clock
  // 4000, an input of 1040 gives 4040; a later input of 1020 leaves the clock at 4040 and sets
  // lastInput to 1020.
  if (inputTime > source->lastInput) source->clock += inputTime - source->lastInput;
  source->lastInput = inputTime;
  return source->clock;
}

SilentAac* silent_aac_create(int sampleRate, int channels) {
  if (sampleRate <= 0) return nullptr;
  const SilentFrameSet* set = silent_frame_find(sampleRate, channels);
  if (!set) {
    XREC_FAIL("no silent frame for %d Hz, %d channels", sampleRate, channels);
    return nullptr;
  }
  auto* s = new SilentAac();
  s->sampleRate = sampleRate;
  s->channels = channels;
  s->frame = set->data;
  s->size = set->size;
  return s;
}

void silent_aac_destroy(SilentAac* source) { delete source; }

int silent_aac_getFrame(SilentAac* source, const uint8_t** data, int* size, int64_t* timestamp) {
  if (!source || !data || !size || !timestamp) return -1;
  *data = source->frame;
  *size = static_cast<int>(source->size);
  *timestamp = source->clock;
  // Steps by one AAC frame of 1024 samples, cast to whole milliseconds: at 44100 Hz the step is
  // 23.22 ms, and the clock gains 23.
  source->clock = static_cast<int64_t>(source->clock + 1024.0 / source->sampleRate * 1000.0);
  return 0;
}

int silent_aac_frameCount(const SilentAac* source, int seconds) {
  if (!source) return -1;
  // Truncates: 3 seconds at 44100 Hz gives 132300 / 1024 = 129 frames.
  return static_cast<int>(static_cast<double>(seconds) * source->sampleRate / 1024.0);
}

void silent_aac_resetTime(SilentAac* source, int64_t time) {
  if (!source) return;
  source->clock = source->lastInput = time;
}

int64_t silent_aac_advanceTime(SilentAac* source, int64_t inputTime) {
  if (!source) return -1;
  if (inputTime > source->lastInput) source->clock += inputTime - source->lastInput;
  source->lastInput = inputTime;
  return source->clock;
}

int buffering_list_putPacket(PacketList* list, const uint8_t* data, int size, int64_t timestamp, int flag,
                             bool audio) {
  if (!list || !data || size < 1) return -1;
  auto p = std::make_unique<Packet>();
  // The bytes are copied into the packet, so the caller may reuse its buffer once this returns.
  p->data.assign(data, data + size);
  p->isAudio = audio ? 1 : 0;
  p->timestamp = timestamp;
  p->flag = flag;
  return packet_list_put(list, std::move(p));
}

BufferingList* buffering_list_create(int width, int height, int frameRate, int sampleRate, int channels,
                                     stru_av_outfile_info* writer) {
  if (!writer) return nullptr;
  SilentAac* silent = silent_aac_create(sampleRate, channels);
  if (!silent) return nullptr;
  auto* l = new BufferingList();
  l->audio = packet_list_create();
  l->video = packet_list_create();
  l->writer = writer;
  l->width = width;
  l->height = height;
  l->frameRate = frameRate;
  l->sampleRate = sampleRate;
  l->padding = padding_video_create(width, height, frameRate);
  l->silent = silent;
  return l;
}

int buffering_list_setSeconds(BufferingList* list, int seconds) {
  if (!list) return -1;
  std::lock_guard lock(list->mutex);
  // Without padding pictures the delay is forced to 0, which lets the push paths use padding
  // without a null check.
  list->seconds.store(list->padding ? seconds : 0);
  return 0;
}

int buffering_list_setMute(BufferingList* list, int mute) {
  if (!list) return -1;
  list->mute.store(mute ? 1 : 0);
  return 0;
}

namespace {
void resetLocked(BufferingList* l) {
  // Flushing drops every held packet, but the oldest one first sets the matching clock, so the new
  // padding starts where the dropped stream began. The logged count adds one for the packet
  // already taken.
  int seconds = l->seconds.load();
  if (auto oldest = packet_list_get(l->video)) {
    padding_video_resetTime(l->padding, oldest->timestamp);
    XREC_LOG("remain video frame count:%d ; %lld!", packet_list_count(l->video) + 1,
             static_cast<long long>(oldest->timestamp));
    packet_list_flush(l->video);
  }
  if (auto oldest = packet_list_get(l->audio)) {
    silent_aac_resetTime(l->silent, oldest->timestamp);
    XREC_LOG("remain audio frame count:%d ; %lld!", packet_list_count(l->audio) + 1,
             static_cast<long long>(oldest->timestamp));
    packet_list_flush(l->audio);
  }
  int audioCount = silent_aac_frameCount(l->silent, seconds);
  for (int i = 0; i < audioCount; ++i) {
    const uint8_t* d = nullptr;
    int n = 0;
    int64_t ts = 0;
    silent_aac_getFrame(l->silent, &d, &n, &ts);
    buffering_list_putPacket(l->audio, d, n, ts, 0, true);
  }
  // Two padding pictures for each second of delay, stamped 500 ms apart; video padding carries
  // flag 1 and audio padding flag 0.
  int videoCount = 2 * seconds;
  for (int i = 0; i < videoCount; ++i) {
    const uint8_t* d = nullptr;
    int n = 0;
    int64_t ts = 0;
    padding_video_getFrame(l->padding, &d, &n, &ts, i);
    buffering_list_putPacket(l->video, d, n, ts, 1, false);
  }
  XREC_LOG("audioPadding: %d ; videoPadding: %d;; %lld %lld", audioCount, videoCount,
           static_cast<long long>(l->silent->clock), static_cast<long long>(l->padding ? l->padding->clock : 0));
  // From here pushVideo stores no real frame until a key frame arrives, and pushAudio drops audio
  // until a padding picture leaves the list.
  l->paddingMode.store(1);
  l->audioWaits.store(1);
}

void queueAudio(BufferingList* l, const Packet& p) {
  // Mute swaps the payload for the silent frame but keeps the packet's timestamp.
  if (l->mute.load())
    wf_push_audio3(l->writer, l->silent->frame, static_cast<int>(l->silent->size), p.timestamp);
  else
    wf_push_audio3(l->writer, p.data.data(), p.size(), p.timestamp);
}
}  // namespace

int buffering_list_reset(BufferingList* list) {
  if (!list) return -1;
  // A delay under one second makes this a no-op; the delay is read before the lock is taken.
  if (list->seconds.load() < 1) return 0;
  std::lock_guard lock(list->mutex);
  resetLocked(list);
  return 0;
}

int buffering_list_pushVideo(BufferingList* list, const uint8_t* data, int size, int64_t timestamp, int flag) {
  if (!list || !data) return -1;
  if (list->seconds.load() < 1) return 0;
  std::lock_guard lock(list->mutex);
  // A zero padding clock means nothing has been seeded yet: both clocks start at this frame's
  // timestamp before the padding is laid down.
  if (list->padding->clock == 0) {
    padding_video_resetTime(list->padding, timestamp);
    silent_aac_resetTime(list->silent, timestamp);
    resetLocked(list);
  }
  // A frame counts as key when it has at least 5 bytes and either x_utils_isKeyFrame accepts it or
  // flag is 1 or more; in padding mode other frames are not stored.
  bool key = size >= 5 && (x_utils_isKeyFrame(data, static_cast<size_t>(size)) || flag >= 1);
  if (!list->paddingMode.load() || key) {
    list->paddingMode.store(0);
    buffering_list_putPacket(list->video, data, size, padding_video_advanceTime(list->padding, timestamp), flag,
                             false);
  }
  // While padding is leaving, releases are spaced 500 ms apart in input time to match the padding
  // rate; a frame stored above simply stays held.
  if (list->lastReleasePadding.load() && timestamp - list->lastReleaseTime < 500) return 1;
  list->lastReleaseTime = timestamp;
  if (auto oldest = packet_list_get(list->video)) {
    bool padding = padding_video_isPadding(list->padding, oldest->data.data(), oldest->size()) == 1;
    list->lastReleasePadding.store(padding ? 1 : 0);
    // The first padding picture to leave lets audio in again.
    if (padding) list->audioWaits.store(0);
    wf_push_video2(list->writer, oldest->data.data(), oldest->size(), oldest->timestamp, oldest->flag);
  } else {
    XREC_LOG("pop from video packet list error...");
    // With the list empty, the new frame goes straight to the writer.
    wf_push_video2(list->writer, data, size, timestamp, flag);
  }
  return 1;
}

int buffering_list_pushAudio(BufferingList* list, const uint8_t* data, int size, int64_t timestamp) {
  if (!list || !data) return -1;
  // With mute on, audio passes through the list even at zero delay, so queueAudio can replace it
  // with the silent frame.
  if (list->seconds.load() < 1 && !list->mute.load()) return 0;
  // While audio waits, the frame is dropped rather than stored, and 1 is still returned.
  if (list->audioWaits.load()) return 1;
  std::lock_guard lock(list->mutex);
  // In padding mode real audio is not stored, yet each call still sends out one held frame.
  if (!list->paddingMode.load())
    buffering_list_putPacket(list->audio, data, size, silent_aac_advanceTime(list->silent, timestamp), 0, true);
  if (auto oldest = packet_list_get(list->audio)) {
    queueAudio(list, *oldest);
  } else {
    XREC_LOG("pop from audio packet list error...");
    Packet p;
    p.data.assign(data, data + size);
    p.timestamp = timestamp;
    p.isAudio = 1;
    queueAudio(list, p);
  }
  return 1;
}

void buffering_list_release(BufferingList* list, int flag) {
  if (!list) return;
  {
    std::lock_guard lock(list->mutex);
    XREC_LOG("release buffering list:[%d %d]...", packet_list_count(list->video), packet_list_count(list->audio));
    int64_t videoTaken = 0;
    // One audio frame lasts audioSeconds, so after k of them about k·audioSeconds·frameRate video
    // frames are due. At 48000 Hz and 24 fps that is k·0.512: k = 2, 3 and 4 each take a video
    // frame (1.024 > 0, 1.536 > 1, 2.048 > 2), and k = 5 does not (2.56 < 3). Once audio is empty,
    // every pass takes video.
    double audioSeconds = 1024.0 / (list->sampleRate > 0 ? list->sampleRate : 44100);
    for (int k = 2; packet_list_count(list->video) > 0 || packet_list_count(list->audio) > 0; ++k) {
      if (packet_list_count(list->audio) == 0 || k * audioSeconds * list->frameRate > static_cast<double>(videoTaken)) {
        if (auto v = packet_list_get(list->video)) {
          ++videoTaken;
          // With any flag other than 1, every packet is still popped and discarded.
          if (flag == 1) wf_push_video2(list->writer, v->data.data(), v->size(), v->timestamp, v->flag);
        }
      }
      if (auto a = packet_list_get(list->audio)) {
        if (flag == 1) queueAudio(list, *a);
      }
    }
  }
  // The mutex lives inside the list, so its lock scope must close before the list is freed.
  packet_list_destroy(list->video);
  packet_list_destroy(list->audio);
  padding_video_destroy(list->padding);
  silent_aac_destroy(list->silent);
  delete list;
}
