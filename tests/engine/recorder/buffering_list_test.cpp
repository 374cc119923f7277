// The delay line, its stored padding pictures and the silent frame.

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/recorder/buffering_list.h"
#include "platform/media/aac_encoder.h"
#include "platform/media/h264_compression_session.h"
#include "platform/media/pixel_buffer.h"
#include "tests/engine/recorder/live_video.h"
#include "tests/engine/recorder/recorder_test_support.h"

using namespace rectest;
using namespace platform::media;

namespace {

// A writer that never starts: what the delay line releases stays in its list for inspection.
struct ParkedWriter {
  // The directory lives as long as the writer, so the file it opens keeps a place on disk.
  zvtest::TempDir dir{"zvbuf"};
  stru_av_outfile_info* w = nullptr;
  ParkedWriter(int width, int height, int fps) {
    int error = 0;
    w = wf_openwithinfile(dir.path() + "/parked.mp4", 27, width, height, 500000, fps, 0, 86018, 131072, 2, 44100, 1,
                          1, 0, nullptr, &error);
  }
  // Closing with flag 0 ends the parked writer's lifetime along with the fixture's.
  ~ParkedWriter() { wf_close(w, 0); }
  // This reads the writer's packet list directly. Because its thread never starts, this list holds
  // exactly what the delay line released, in the order it was released.
  std::vector<const Packet*> packets() {
    std::vector<const Packet*> out;
    for (auto& p : w->list->packets) out.push_back(p.get());
    return out;
  }
};

// Annex B units used as a key frame and a P-frame. The tests push kIdr with flag 16 and kP with
// flag 0.
const std::vector<uint8_t> kIdr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xa0};
const std::vector<uint8_t> kP = {0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x03, 0x04};
const std::vector<uint8_t> kAac = {0x21, 0x10, 0x05, 0x00, 0xa0};

std::vector<int64_t> timestamps(PacketList* list) {
  std::vector<int64_t> out;
  for (auto& p : list->packets) out.push_back(p->timestamp);
  return out;
}

}  // namespace

TEST(BufferingList, FiveSecondDelayStartsFullOfPaddingAndShiftsRealFrames) {
  ParkedWriter parked(640, 480, 15);
  ASSERT_NE(parked.w, nullptr);
  BufferingList* l = buffering_list_create(640, 480, 15, 44100, 2, parked.w);
  ASSERT_NE(l, nullptr);
  // setSeconds returns 0 here for 640x480. The 800x600 test below shows a size where the delay
  // stays at 0.
  ASSERT_EQ(0, buffering_list_setSeconds(l, 5));
  EXPECT_EQ(1, buffering_list_pushVideo(l, kIdr.data(), static_cast<int>(kIdr.size()), 1000, 16));
  // 10 pictures from 1,000 ms at 500 ms steps (the first already released), 215 silent frames.
  auto video = timestamps(l->video);
  ASSERT_EQ(video.size(), 10u);
  EXPECT_EQ(video.front(), 1500);
  EXPECT_EQ(video[8], 5500);
  EXPECT_EQ(video.back(), 6000) << "the real key frame follows the padding";
  // 215 frames is five seconds of 1024-sample frames at 44100 Hz: 5 × 44100 / 1024 is about 215.3.
  EXPECT_EQ(packet_list_count(l->audio), 215);
  auto released = parked.packets();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0]->timestamp, 1000);
  // The single released packet is a padding picture stamped 1000, not the pushed kIdr, which now
  // waits at the tail as 6000.
  EXPECT_EQ(padding_video_isPadding(l->padding, released[0]->data.data(), released[0]->size()), 1);

  // Within 500 ms of a released padding picture nothing more leaves; the P-frame queues.
  EXPECT_EQ(1, buffering_list_pushVideo(l, kP.data(), static_cast<int>(kP.size()), 1066, 0));
  EXPECT_EQ(parked.packets().size(), 1u);
  // 6066 is the P-frame's 1066 plus the 5000 ms delay.
  EXPECT_EQ(timestamps(l->video).back(), 6066);
  // Audio flows one for one after the first padding picture went out.
  EXPECT_EQ(1, buffering_list_pushAudio(l, kAac.data(), static_cast<int>(kAac.size()), 1000));
  // The audio push is taken at once, so the writer's last packet is now audio.
  EXPECT_EQ(parked.packets().back()->isAudio, 1);

  // After a reset P-frames are dropped until the next key frame.
  ASSERT_EQ(0, buffering_list_reset(l));
  size_t queued = packet_list_count(l->video);
  buffering_list_pushVideo(l, kP.data(), static_cast<int>(kP.size()), 1600, 0);
  // The push released one queued packet, but the P-frame itself was dropped, so the queue is one
  // shorter.
  EXPECT_EQ(static_cast<size_t>(packet_list_count(l->video)), queued - 1) << "one left, none taken";
  buffering_list_pushVideo(l, kIdr.data(), static_cast<int>(kIdr.size()), 1700, 16);
  // The key frame pushed after the reset brings paddingMode back to 0.
  EXPECT_EQ(l->paddingMode.load(), 0);

  // Release with flag 1 hands everything to the writer, video in time order.
  size_t before = parked.packets().size();
  size_t held = static_cast<size_t>(packet_list_count(l->video) + packet_list_count(l->audio));
  buffering_list_release(l, 1);
  auto all = parked.packets();
  // Release with flag 1 moves every held video and audio packet to the writer, so the count grows
  // by exactly what was held.
  EXPECT_EQ(all.size(), before + held);
  int64_t last = -1;
  // Audio is skipped; only the video packets are required to be in strictly rising time order.
  for (size_t i = before; i < all.size(); ++i) {
    if (all[i]->isAudio) continue;
    EXPECT_GT(all[i]->timestamp, last);
    last = all[i]->timestamp;
  }
}

TEST(BufferingList, SizesWithoutPicturesNeverDelayAndMuteSendsSilence) {
  ParkedWriter parked(800, 600, 15);
  BufferingList* l = buffering_list_create(800, 600, 15, 44100, 2, parked.w);
  ASSERT_NE(l, nullptr);
  buffering_list_setSeconds(l, 5);
  // For 800x600 the delay stays at 0, so the pushes below return 0, unlike the 1 returned while
  // delaying.
  EXPECT_EQ(l->seconds.load(), 0);
  EXPECT_EQ(0, buffering_list_pushVideo(l, kIdr.data(), static_cast<int>(kIdr.size()), 1000, 16));
  EXPECT_EQ(0, buffering_list_pushAudio(l, kAac.data(), static_cast<int>(kAac.size()), 1000));
  buffering_list_setMute(l, 1);
  EXPECT_EQ(1, buffering_list_pushAudio(l, kAac.data(), static_cast<int>(kAac.size()), 1023));
  auto out = parked.packets();
  ASSERT_EQ(out.size(), 1u);
  const SilentFrameSet* silent = silent_frame_find(44100, 2);
  ASSERT_NE(silent, nullptr);
  // The only packet in the writer is the muted push, and it carries the silent frame's bytes
  // rather than kAac.
  EXPECT_EQ(out[0]->data, std::vector<uint8_t>(silent->data, silent->data + silent->size));
  buffering_list_release(l, 0);
  // Release with flag 0 adds nothing to the writer.
  EXPECT_EQ(parked.packets().size(), 1u);
}

TEST(BufferingList, SilentFramesAreValidAacFromOurEncoder) {
  for (int rate : {44100, 22050, 48000}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(rate) + "/" + std::to_string(channels));
      const SilentFrameSet* s = silent_frame_find(rate, channels);
      ASSERT_NE(s, nullptr);
      // Each stored silent frame must match what the encoder itself produces for that rate and
      // channel count.
      EXPECT_EQ(std::vector<uint8_t>(s->data, s->data + s->size), AacEncoder::silentFrame(rate, channels, 131072));
      EXPECT_FALSE(s->size == 16 && std::all_of(s->data, s->data + 16, [](uint8_t b) { return b == 0; }));
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
      AVCodecContext* ctx = avcodec_alloc_context3(codec);
      auto asc = AacEncoder::audioSpecificConfig(rate, channels);
      // The two-byte configuration is given to the decoder with libavcodec's required zeroed
      // padding; avcodec_free_context frees this extradata.
      ctx->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(ctx->extradata, asc.data(), 2);
      ctx->extradata_size = 2;
      ctx->err_recognition = AV_EF_EXPLODE;
      ASSERT_EQ(0, avcodec_open2(ctx, codec, nullptr));
      AVPacket* pkt = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      std::vector<uint8_t> bytes(s->data, s->data + s->size);
      // The vector is padded as libavcodec requires, while pkt->size keeps only the frame's real
      // length.
      bytes.resize(s->size + AV_INPUT_BUFFER_PADDING_SIZE);
      pkt->data = bytes.data();
      pkt->size = static_cast<int>(s->size);
      EXPECT_EQ(0, avcodec_send_packet(ctx, pkt));
      EXPECT_EQ(0, avcodec_receive_frame(ctx, frame));
      // A clean decode under AV_EF_EXPLODE gives one AAC frame of 1024 samples.
      EXPECT_EQ(frame->nb_samples, 1024);
      av_frame_free(&frame);
      av_packet_free(&pkt);
      avcodec_free_context(&ctx);
    }
  }
}

namespace {
std::atomic<int> gDecodeErrors{0};
// FFmpeg log levels grow less severe as the number rises, so this counts error, fatal and panic
// messages. The counter is global and the callback is process-wide, so only one decode at a time
// can be counted correctly.
void countErrors(void*, int level, const char*, va_list) {
  if (level <= AV_LOG_ERROR) gDecodeErrors.fetch_add(1);
}

// Decodes the packets in order; the number of clean pictures, -1 on any error.
int decodeClean(const std::vector<std::vector<uint8_t>>& packets) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // Strict error checks make the decoder fail, rather than conceal, on bitstream and buffer
  // faults.
  ctx->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) != 0) return -1;
  gDecodeErrors.store(0);
  av_log_set_callback(countErrors);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int good = 0;
  bool failed = false;
  // Every frame received counts as good, but a frame with decode_error_flags marks the whole run
  // as failed.
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      if (frame->decode_error_flags) failed = true;
      ++good;
    }
  };
  for (const auto& p : packets) {
    std::vector<uint8_t> bytes = p;
    bytes.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    pkt->data = bytes.data();
    pkt->size = static_cast<int>(p.size());
    if (avcodec_send_packet(ctx, pkt) < 0) failed = true;
    drain();
  }
  // Sending a null packet flushes the decoder, so pictures it still holds come out in the final
  // drain.
  avcodec_send_packet(ctx, nullptr);
  drain();
  // The default log callback is restored before returning, so later decodes elsewhere are not
  // counted.
  av_log_set_callback(av_log_default_callback);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  // A run counts as -1 if any send failed, any frame was flagged or any error was logged;
  // otherwise the number of pictures is returned.
  return failed || gDecodeErrors.load() ? -1 : good;
}
}  // namespace

TEST(PaddingPictures, DecodeUnderTheLiveParameterSetsBetweenLiveFrames) {
  struct Case {
    int width, height;
    double fps;
    int bitrate;
  } cases[] = {{320, 240, 15, 300000}, {360, 640, 15, 600000}, {640, 480, 15, 800000},
               {1280, 720, 15, 1500000}, {1920, 1080, 15, 3000000}, {640, 480, 25, 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
    const PaddingPictureSet* set = padding_pictures_find(c.width, c.height);
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t> a(set->a, set->a + set->aSize), b(set->b, set->b + set->bSize);
    EXPECT_EQ(a[4] & 31, 5);
    EXPECT_EQ(b[4] & 31, 5);
    // A and B differ in bytes 5 to 8, so they can be told apart.
    EXPECT_NE(std::memcmp(a.data() + 5, b.data() + 5, 4), 0) << "A and B tell apart by bytes 5 to 8";
    LiveVideo live = encodeLiveVideo(c.width, c.height, static_cast<int>(c.fps), c.bitrate, 4);
    ASSERT_EQ(live.frames.size(), 4u);
    std::vector<std::vector<uint8_t>> packets;
    // The live parameter sets go in front of padding picture A in a single packet, so the padding
    // decodes under the live encoder's sets.
    std::vector<uint8_t> first = live.config;
    first.insert(first.end(), a.begin(), a.end());
    packets.push_back(first);
    packets.push_back(b);
    packets.push_back(a);
    for (auto& f : live.frames) packets.push_back(f);
    // Seven pictures are expected: three padding pictures (A, B, A) followed by the four live
    // frames.
    EXPECT_EQ(decodeClean(packets), 7);
  }
}
