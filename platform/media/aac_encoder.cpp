/*
 * Wraps libavcodec's AAC encoder. create checks the format, opens the codec for planar float at
 * the given rate and bit rate, and allocates one reusable frame of 1024 samples. encode converts
 * each block of interleaved 16-bit samples into that frame, stamps it with a running sample count
 * and pulls out at most one packet; flush sends the end of stream and collects the rest. The codec
 * objects live in Codec and are freed together with the encoder; silentFrame and
 * audioSpecificConfig are static and use no instance.
 */
#include "platform/media/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace platform::media {

struct AacEncoder::Codec {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Each libav free call leaves its pointer null and treats a null one as nothing to free, so a
  // Codec left partly set up by a failed create is freed as well.
  ~Codec() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

namespace {
std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

int AacEncoder::samplingFrequencyIndex(int sampleRate) {
  switch (sampleRate) {
    case 48000: return 3;
    case 44100: return 4;
    case 22050: return 7;
    case 11025: return 10;
    case 8000: return 11;
    default: return 15;
  }
}

// Two bytes: 5 bits of object type, 4 bits of frequency index, 4 bits of channel configuration,
// then 3 zero bits. Example, 48000 Hz stereo: index 3 gives (2 << 3) | 1 = 0x11 and (1 << 7) | (2
// << 3) = 0x90.
std::array<uint8_t, 2> AacEncoder::audioSpecificConfig(int sampleRate, int channels) {
  const int index = samplingFrequencyIndex(sampleRate);
  const int objectType = 2;  // AAC LC
  return {static_cast<uint8_t>((objectType << 3) | (index >> 1)),
          static_cast<uint8_t>(((index & 1) << 7) | ((channels & 0x0F) << 3))};
}

std::unique_ptr<AacEncoder> AacEncoder::create(int sampleRate, int channels, int bitRate,
                                               std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::unique_ptr<AacEncoder>();
  };
  if (sampleRate < 8000 || sampleRate > 96000) return fail("unsupported sample rate");
  if (channels < 1 || channels > 2) return fail("unsupported channel count");
  if (bitRate <= 0) return fail("invalid bit rate");
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) return fail("no AAC encoder");
  std::unique_ptr<AacEncoder> enc(new AacEncoder());
  enc->sampleRate_ = sampleRate;
  enc->channels_ = channels;
  enc->bitRate_ = bitRate;
  enc->codec_ = std::make_unique<Codec>();
  Codec& c = *enc->codec_;
  c.ctx = avcodec_alloc_context3(codec);
  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  if (!c.ctx || !c.frame || !c.packet) return fail("out of memory");
  c.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c.ctx->sample_rate = sampleRate;
  av_channel_layout_default(&c.ctx->ch_layout, channels);
  c.ctx->bit_rate = bitRate;
  c.ctx->profile = FF_PROFILE_AAC_LOW;
  c.ctx->time_base = AVRational{1, sampleRate};
  c.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  if (int r = avcodec_open2(c.ctx, codec, nullptr); r < 0) return fail("cannot open AAC encoder: " + avError(r));
  // Rejected unless the opened codec takes exactly kFramesPerPacket samples a frame, since encode
  // always fills exactly that many.
  if (c.ctx->frame_size != kFramesPerPacket) return fail("unexpected AAC frame size");
  c.frame->format = AV_SAMPLE_FMT_FLTP;
  c.frame->sample_rate = sampleRate;
  c.frame->nb_samples = kFramesPerPacket;
  av_channel_layout_copy(&c.frame->ch_layout, &c.ctx->ch_layout);
  if (int r = av_frame_get_buffer(c.frame, 0); r < 0) return fail("cannot allocate frame: " + avError(r));
  return enc;
}

AacEncoder::~AacEncoder() = default;

bool AacEncoder::receive(std::vector<uint8_t>* packet, bool* produced) {
  Codec& c = *codec_;
  int r = avcodec_receive_packet(c.ctx, c.packet);
  // No packet ready yet, or the stream is drained: this is success with *produced left untouched.
  if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
  if (r < 0) return false;
  packet->assign(c.packet->data, c.packet->data + c.packet->size);
  *produced = true;
  av_packet_unref(c.packet);
  return true;
}

bool AacEncoder::encode(const int16_t* pcm, size_t frames, std::vector<uint8_t>* packet,
                        bool* produced) {
  *produced = false;
  if (!pcm || frames != static_cast<size_t>(kFramesPerPacket) || !packet) return false;
  Codec& c = *codec_;
  if (av_frame_make_writable(c.frame) < 0) return false;
  for (int ch = 0; ch < channels_; ++ch) {
    float* dst = reinterpret_cast<float*>(c.frame->data[ch]);
    // Samples are split per channel and scaled to floats: -32768 becomes -1.0 and 32767 about
    // 0.99997.
    for (int i = 0; i < kFramesPerPacket; ++i) dst[i] = pcm[i * channels_ + ch] * (1.0f / 32768.0f);
  }
  // pts counts samples in the 1/sampleRate time base: 0, 1024, 2048 and on.
  c.frame->pts = nextPts_;
  nextPts_ += kFramesPerPacket;
  if (avcodec_send_frame(c.ctx, c.frame) < 0) return false;
  return receive(packet, produced);
}

bool AacEncoder::flush(std::vector<std::vector<uint8_t>>* packets) {
  Codec& c = *codec_;
  // A null frame starts draining; packets are then taken until none comes out.
  if (avcodec_send_frame(c.ctx, nullptr) < 0) return false;
  for (;;) {
    std::vector<uint8_t> p;
    bool produced = false;
    if (!receive(&p, &produced)) return false;
    if (!produced) return true;
    if (packets) packets->push_back(std::move(p));
  }
}

std::vector<uint8_t> AacEncoder::silentFrame(int sampleRate, int channels, int bitRate) {
  auto enc = create(sampleRate, channels, bitRate);
  if (!enc) return {};
  std::vector<int16_t> zeros(static_cast<size_t>(kFramesPerPacket) * channels, 0);
  std::vector<uint8_t> packet;
  // The first packet is the delayed one; the packets after it are steady-state silence.
  for (int i = 0; i < 4; ++i) {
    bool produced = false;
    std::vector<uint8_t> p;
    if (!enc->encode(zeros.data(), kFramesPerPacket, &p, &produced)) return {};
    if (produced) packet = std::move(p);
  }
  return packet;
}

}  // namespace platform::media
