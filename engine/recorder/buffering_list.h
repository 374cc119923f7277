#pragma once
// The delay line in front of the push writer: frames are held back a number of seconds; the
// gap at the start and after a reset is filled with stored padding pictures (two per second)
// and silent AAC frames. Mute replaces every audio frame leaving it by the silent frame.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/recorder/media_writer.h"
#include "engine/recorder/packet_list.h"

struct PaddingVideo {
  int width = 0, height = 0, frameRate = 0;
  const uint8_t* a = nullptr;
  size_t aSize = 0;
  const uint8_t* b = nullptr;
  size_t bSize = 0;
  int64_t clock = 0;      // padding clock, ms
  int64_t lastInput = 0;  // last input time, ms
};

struct SilentAac {
  int sampleRate = 0, channels = 0;
  const uint8_t* frame = nullptr;
  size_t size = 0;
  int64_t clock = 0;
  int64_t lastInput = 0;
};

struct BufferingList {
  PacketList* audio = nullptr;
  PacketList* video = nullptr;
  stru_av_outfile_info* writer = nullptr;
  std::mutex mutex;
  std::atomic<int> seconds{0};
  int width = 0, height = 0, frameRate = 0, sampleRate = 0;
  std::atomic<int> mute{0};
  PaddingVideo* padding = nullptr;
  SilentAac* silent = nullptr;
  std::atomic<int> paddingMode{0};
  std::atomic<int> audioWaits{0};
  std::atomic<int> lastReleasePadding{0};
  int64_t lastReleaseTime = 0;
};

BufferingList* buffering_list_create(int width, int height, int frameRate, int sampleRate, int channels,
                                     stru_av_outfile_info* writer);
int buffering_list_setSeconds(BufferingList* list, int seconds);
int buffering_list_setMute(BufferingList* list, int mute);
int buffering_list_reset(BufferingList* list);
int buffering_list_pushVideo(BufferingList* list, const uint8_t* data, int size, int64_t timestamp, int flag);
int buffering_list_pushAudio(BufferingList* list, const uint8_t* data, int size, int64_t timestamp);
// Flag 1 hands what is held to the writer, interleaved by time; 0 drops it. Frees the list.
void buffering_list_release(BufferingList* list, int flag);
int buffering_list_putPacket(PacketList* list, const uint8_t* data, int size, int64_t timestamp, int flag,
                             bool audio);

PaddingVideo* padding_video_create(int width, int height, int frameRate);
void padding_video_destroy(PaddingVideo* source);
int padding_video_getFrame(PaddingVideo* source, const uint8_t** data, int* size, int64_t* timestamp, int index);
int padding_video_isPadding(const PaddingVideo* source, const uint8_t* data, int size);
void padding_video_resetTime(PaddingVideo* source, int64_t time);
int64_t padding_video_advanceTime(PaddingVideo* source, int64_t inputTime);

SilentAac* silent_aac_create(int sampleRate, int channels);
void silent_aac_destroy(SilentAac* source);
int silent_aac_getFrame(SilentAac* source, const uint8_t** data, int* size, int64_t* timestamp);
int silent_aac_frameCount(const SilentAac* source, int seconds);
void silent_aac_resetTime(SilentAac* source, int64_t time);
int64_t silent_aac_advanceTime(SilentAac* source, int64_t inputTime);

// The stored pictures and silent frames (generated at build time with the live encoders).
struct PaddingPictureSet {
  int width, height;
  const uint8_t* a;
  size_t aSize;
  const uint8_t* b;
  size_t bSize;
};
struct SilentFrameSet {
  int sampleRate, channels;
  const uint8_t* data;
  size_t size;
};
const PaddingPictureSet* padding_pictures_find(int width, int height);
const SilentFrameSet* silent_frame_find(int sampleRate, int channels);
