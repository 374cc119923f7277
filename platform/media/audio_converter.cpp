/*
 * Sets up a libswresample context from two interleaved integer formats and runs PCM through it.
 * create maps each format's channel count to the default layout and its sample width to an
 * interleaved sample format, then tunes and initialises the filter. convertComplete converts and
 * then drains the filter into the same output. convert passes one piece through and leaves the
 * filter's delay for the next call; maxOutputBytes sizes an output buffer for it.
 */
#include "platform/media/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform::media {

namespace {
// Any width other than 8 or 16 maps to signed 32-bit; isValid admits only 8, 16 and 32.
AVSampleFormat sampleFormat(int bits) {
  switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    default: return AV_SAMPLE_FMT_S32;
  }
}
}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::create(const AudioFormat& in, const AudioFormat& out,
                                                       std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::unique_ptr<AudioConverter>();
  };
  if (!in.isValid() || !out.isValid()) return fail("invalid audio format");
  std::unique_ptr<AudioConverter> c(new AudioConverter());
  c->in_ = in;
  c->out_ = out;
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, in.channels);
  av_channel_layout_default(&outLayout, out.channels);
  SwrContext* swr = nullptr;
  int r = swr_alloc_set_opts2(&swr, &outLayout, sampleFormat(out.bitsPerChannel), out.sampleRate,
                              &inLayout, sampleFormat(in.bitsPerChannel), in.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (r < 0 || !swr) {
    swr_free(&swr);
    return fail("cannot allocate the resampler");
  }
  // High-quality filter: a longer filter and linear interpolation between phases.
  av_opt_set_int(swr, "filter_size", 32, 0);
  av_opt_set_int(swr, "linear_interp", 1, 0);
  if (swr_init(swr) < 0) {
    swr_free(&swr);
    return fail("cannot initialise the resampler");
  }
  c->swr_ = swr;
  return c;
}

AudioConverter::~AudioConverter() { swr_free(&swr_); }

size_t AudioConverter::convertComplete(const uint8_t* in, size_t inBytes, uint8_t* out,
                                       size_t outCapacity) {
  const size_t inFrameBytes = in_.bytesPerFrame();
  const size_t outFrameBytes = out_.bytesPerFrame();
  // An input shorter than one frame, or an output with room for less than one, gives 0. Frame
  // counts round down: 4098 bytes of 16-bit stereo (4 bytes a frame) make 1024 frames, and the
  // last 2 bytes are not read.
  if (!in || !out || inBytes < inFrameBytes || outCapacity < outFrameBytes) return 0;
  const int inFrames = static_cast<int>(inBytes / inFrameBytes);
  int outFrames = static_cast<int>(outCapacity / outFrameBytes);
  const uint8_t* inPlanes[1] = {in};
  uint8_t* outPlanes[1] = {out};
  int got = swr_convert(swr_, outPlanes, outFrames, inPlanes, inFrames);
  if (got < 0) return 0;
  // Drain what the filter still holds, as far as there is room.
  while (got < outFrames) {
    uint8_t* tail[1] = {out + static_cast<size_t>(got) * outFrameBytes};
    // A null input asks the resampler for the samples it holds; the loop stops when none come
    // back.
    int more = swr_convert(swr_, tail, outFrames - got, nullptr, 0);
    if (more <= 0) break;
    got += more;
  }
  return static_cast<size_t>(got) * outFrameBytes;
}

long AudioConverter::convert(const uint8_t* in, size_t inBytes, uint8_t* out, size_t outCapacity) {
  const size_t inFrameBytes = in_.bytesPerFrame();
  const size_t outFrameBytes = out_.bytesPerFrame();
  // An output capacity below one frame is not rejected here; it leaves room for 0 frames.
  if (!in || !out || inBytes < inFrameBytes) return -1;
  const uint8_t* inPlanes[1] = {in};
  uint8_t* outPlanes[1] = {out};
  const int got = swr_convert(swr_, outPlanes, static_cast<int>(outCapacity / outFrameBytes), inPlanes,
                              static_cast<int>(inBytes / inFrameBytes));
  return got < 0 ? -1 : static_cast<long>(static_cast<size_t>(got) * outFrameBytes);
}

size_t AudioConverter::maxOutputBytes(size_t inBytes) const {
  // Frames are counted from whole input frames; swr_get_out_samples adds those the filter holds.
  const int frames = swr_get_out_samples(swr_, static_cast<int>(inBytes / in_.bytesPerFrame()));
  return frames > 0 ? static_cast<size_t>(frames) * out_.bytesPerFrame() : 0;
}

}  // namespace platform::media
