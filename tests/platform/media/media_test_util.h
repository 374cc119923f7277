/*
 * Decodes test output with libavcodec and draws synthetic pictures. H264Decoder gathers Annex B
 * bytes until they hold a slice, sends them as one packet and drains each decoded picture into
 * counters and luma means; finish flushes whatever the decoder still holds. AacDecoder sends each
 * call as one packet for AAC set up from a two-byte config. The drawing helpers write test
 * patterns through each plane's row stride, and splitLengthPrefixed turns a sample's four-byte
 * length framing back into NAL units.
 */
#pragma once
// Test helpers: decode H.264 / AAC with libavcodec's decoders and draw synthetic pictures.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/media/pixel_buffer.h"

namespace zvtest {

// Counts decoded pictures and decoder errors; keeps the last picture's luma.
class H264Decoder {
 public:
  H264Decoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx_ = avcodec_alloc_context3(codec);
    // AV_EF_EXPLODE makes the decoder fail on bitstream errors instead of concealing them, so
    // errors counts real faults.
    ctx_->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    // One decoding thread, so no frame threads hold pictures back between packets.
    ctx_->thread_count = 1;
    // If opening fails, ok_ stays false and feed and finish do nothing, so frames stays 0.
    ok_ = avcodec_open2(ctx_, codec, nullptr) == 0;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~H264Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  // Annex B bytes of one access unit, or parameter sets alone (kept for the next picture:
  // a packet without a slice is not a picture to the decoder).
  void feed(const uint8_t* data, size_t size) {
    if (!ok_) return;
    held_.insert(held_.end(), data, data + size);
    bool slice = false;
    // Scans for three-byte start codes (a four-byte code matches one byte later); NAL types 1 to 5
    // are slices.
    for (size_t i = 0; i + 4 < held_.size(); ++i) {
      if (held_[i] == 0 && held_[i + 1] == 0 && held_[i + 2] == 1) {
        int type = held_[i + 3] & 0x1F;
        if (type >= 1 && type <= 5) slice = true;
      }
    }
    // Parameter sets alone stay in held_ and go out with the next slice in one packet.
    if (!slice) return;
    std::vector<uint8_t> copy;
    copy.swap(held_);
    size = copy.size();
    // libavcodec may read past the end of a packet, so AV_INPUT_BUFFER_PADDING_SIZE zero bytes are
    // appended while size keeps the real length.
    copy.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = copy.data();
    packet_->size = static_cast<int>(size);
    // A refused packet counts as one error; drain still runs to collect any picture already
    // decoded.
    if (avcodec_send_packet(ctx_, packet_) < 0) ++errors;
    drain();
  }
  void finish() {
    if (!ok_) return;
    // A null packet puts the decoder in draining mode, and drain then collects the pictures it
    // held back until it reports end of stream.
    avcodec_send_packet(ctx_, nullptr);
    drain();
  }
  bool ok() const { return ok_; }
  int frames = 0;
  int errors = 0;
  int width = 0;
  int height = 0;
  double lastLumaMean = 0;
  std::vector<double> lumaMeans;  // every picture's, in order
  std::vector<bool> keyFrames;

 private:
  void drain() {
    for (;;) {
      int r = avcodec_receive_frame(ctx_, frame_);
      // EAGAIN means more input is needed and EOF that a flushed decoder is empty; neither is an
      // error.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) {
        ++errors;
        return;
      }
      // A picture decoded with error flags counts both as a frame and as an error.
      if (frame_->decode_error_flags) ++errors;
      ++frames;
      width = frame_->width;
      height = frame_->height;
      keyFrames.push_back(frame_->key_frame != 0);
      double sum = 0;
      for (int y = 0; y < frame_->height; ++y)
        for (int x = 0; x < frame_->width; ++x) sum += frame_->data[0][y * frame_->linesize[0] + x];
      lastLumaMean = sum / (frame_->width * frame_->height);
      lumaMeans.push_back(lastLumaMean);
      av_frame_unref(frame_);
    }
  }
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool ok_ = false;
  std::vector<uint8_t> held_;
};

class AacDecoder {
 public:
  AacDecoder(const uint8_t config[2]) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    ctx_ = avcodec_alloc_context3(codec);
    // The two config bytes go into zeroed, padded extradata, which the codec context frees along
    // with itself.
    ctx_->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx_->extradata, config, 2);
    ctx_->extradata_size = 2;
    ctx_->err_recognition = AV_EF_EXPLODE;
    ok_ = avcodec_open2(ctx_, codec, nullptr) == 0;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~AacDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  void feed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    copy.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = copy.data();
    packet_->size = static_cast<int>(size);
    // Each call is one packet; a refused packet is an error and nothing is drained.
    if (avcodec_send_packet(ctx_, packet_) < 0) {
      ++errors;
      return;
    }
    for (;;) {
      int r = avcodec_receive_frame(ctx_, frame_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) {
        ++errors;
        break;
      }
      ++frames;
      // samples sums nb_samples over every decoded frame, while sampleRate and channels keep the
      // last frame's values.
      samples += frame_->nb_samples;
      sampleRate = frame_->sample_rate;
      channels = frame_->ch_layout.nb_channels;
      av_frame_unref(frame_);
    }
  }
  bool ok() const { return ok_; }
  int frames = 0;
  int errors = 0;
  int64_t samples = 0;
  int sampleRate = 0;
  int channels = 0;

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool ok_ = false;
};

// A moving gradient with a square that travels one pixel per frame: cheap, yet not static.
inline void drawNV12(platform::media::PixelBuffer& pic, int frame) {
  for (int y = 0; y < pic.height(); ++y) {
    uint8_t* row = pic.planeData(0) + y * pic.bytesPerRow(0);
    for (int x = 0; x < pic.width(); ++x) {
      // The square is 64 by 64 over rows 32 to 95, starting at column frame % width; e.g. frame 3
      // covers columns 3 to 66.
      bool square = x >= frame % pic.width() && x < frame % pic.width() + 64 && y >= 32 && y < 96;
      // Outside the square, luma runs 16 to 143 along diagonals that shift by two per frame; e.g.
      // frame 3 at x=5, y=0 gives 16 + 11 = 27.
      row[x] = square ? 235 : static_cast<uint8_t>(16 + ((x + y + frame * 2) & 0x7F));
    }
  }
  for (int y = 0; y < pic.planeHeight(1); ++y) {
    uint8_t* row = pic.planeData(1) + y * pic.bytesPerRow(1);
    for (int x = 0; x < pic.planeWidth(1); ++x) {
      // Interleaved chroma: Cb runs 128 to 159 and Cr 97 to 128, both moving with the frame.
      row[2 * x] = static_cast<uint8_t>(128 + ((x + frame) & 0x1F));
      row[2 * x + 1] = static_cast<uint8_t>(128 - ((y + frame) & 0x1F));
    }
  }
}

inline void fillBGRA(platform::media::PixelBuffer& pic, uint8_t b, uint8_t g, uint8_t r) {
  for (int y = 0; y < pic.height(); ++y) {
    uint8_t* row = pic.planeData(0) + y * pic.bytesPerRow(0);
    for (int x = 0; x < pic.width(); ++x) {
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = r;
      // Alpha is always opaque.
      row[4 * x + 3] = 255;
    }
  }
}

// NAL units of a length-prefixed (4-byte big-endian) buffer; empty when the framing is broken.
inline std::vector<std::vector<uint8_t>> splitLengthPrefixed(const uint8_t* p, size_t n) {
  std::vector<std::vector<uint8_t>> units;
  size_t off = 0;
  while (off + 4 <= n) {
    // Reads the big-endian length; e.g. 00 00 00 02 AA BB gives one unit {AA, BB}, and off ends at
    // 6.
    size_t len = (size_t(p[off]) << 24) | (size_t(p[off + 1]) << 16) | (size_t(p[off + 2]) << 8) | p[off + 3];
    // A zero length or one running past the end fails the whole buffer, and so do one to three
    // trailing bytes, through the check below.
    if (len == 0 || off + 4 + len > n) return {};
    units.emplace_back(p + off + 4, p + off + 4 + len);
    off += 4 + len;
  }
  if (off != n) return {};
  return units;
}

}  // namespace zvtest
