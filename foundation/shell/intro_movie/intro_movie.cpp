// Draws the intro's movie and encodes it as H.264 in MP4: the application's name over a dark
// gradient, with a ring that grows and turns once. Run by the build; its only argument is the
// file to write.

#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>

#include "resources/tools/picture_tools.h"

namespace {

// 2 s at 15 fps is 30 frames of 180×320.
constexpr int kWidth = 180, kHeight = 320, kFps = 15, kFrames = 2 * kFps;

void drawFrame(cairo_t* cr, int index) {
  // Dividing by kFrames - 1 makes frame 0 give t = 0 and frame 29 give exactly 1.
  const double t = static_cast<double>(index) / (kFrames - 1);  // 0..1 over the movie
  // Every frame repaints the whole surface, so nothing drawn earlier shows through; the pattern is
  // destroyed once painted.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.10, 0.16, 0.36);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.55, 0.20, 0.45);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);

  cairo_new_path(cr);  // the last frame's text left a current point behind
  const double cx = kWidth / 2.0, cy = kHeight * 0.38;
  pictures::colour(cr, 0xffffff, 0.25 + 0.5 * t);
  cairo_set_line_width(cr, 6);
  // The ring's radius grows from 24 to 44 while its opacity rises from 0.25 to 0.75.
  cairo_arc(cr, cx, cy, 24 + 20 * t, 0, 2 * M_PI);
  cairo_stroke(cr);
  // A dot running once round the ring.
  const double a = -M_PI / 2 + 2 * M_PI * t;
  pictures::colour(cr, 0xffd24a);
  // The dot's centre uses the same radius as the ring, so it stays on the stroke.
  cairo_arc(cr, cx + (24 + 20 * t) * std::cos(a), cy + (24 + 20 * t) * std::sin(a), 7, 0, 2 * M_PI);
  cairo_fill(cr);

  // Opacity 0.2 + 1.2t reaches 1 at t = 2/3, so from frame 20 (20/29 ≈ 0.69) the text is fully
  // opaque.
  pictures::centredText(cr, "岚舟直播伴侣", cx, kHeight * 0.62, 22, 0xffffff, std::min(1.0, 0.2 + 1.2 * t));
}

// Returns false so callers can write `return fail(...)`.
bool fail(const char* what) {
  std::fprintf(stderr, "intro_movie: %s\n", what);
  return false;
}

// Sends one frame, or null to start the flush, then drains every ready packet; EAGAIN means the
// encoder wants more input and EOF means the flush is complete.
bool writeFrame(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame, AVPacket* packet) {
  if (avcodec_send_frame(codec, frame) < 0) return fail("cannot encode a frame");
  for (;;) {
    int got = avcodec_receive_packet(codec, packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return fail("encoder failed");
    packet->duration = 1;  // one frame each, so the last one counts in the movie's length
    // Packet times are in 1/15 s; the muxer may pick its own stream time base in
    // avformat_write_header, so each packet is converted.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return fail("cannot write a packet");
  }
}

// The order is needed: codec settings before avcodec_open2, stream parameters after it (so they
// carry the opened encoder's headers), then file, header, frames, flush, trailer.
bool encode(const char* path, AVFormatContext* format, AVCodecContext* codec, AVFrame* frame, AVPacket* packet,
            SwsContext* scaler, cairo_surface_t* surface) {
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (!stream) return fail("cannot add a stream");
  codec->width = kWidth;
  codec->height = kHeight;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = AVRational{1, kFps};
  codec->framerate = AVRational{kFps, 1};
  // A keyframe every 15 frames is one per second; with no B-frames, packets leave in display
  // order.
  codec->gop_size = kFps;
  codec->max_b_frames = 0;
  codec->thread_count = 1;  // the same bytes on every build
  // Containers such as MP4 want the codec headers once in the stream description rather than
  // repeated in the data.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(codec->priv_data, "preset", "veryfast", 0);
  av_opt_set(codec->priv_data, "crf", "28", 0);
  if (avcodec_open2(codec, codec->codec, nullptr) < 0) return fail("cannot open the H.264 encoder");
  if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return fail("cannot describe the stream");
  stream->time_base = codec->time_base;
  if (avio_open(&format->pb, path, AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
  if (avformat_write_header(format, nullptr) < 0) return fail("cannot write the header");

  frame->format = codec->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  // Allocates the three YUV 4:2:0 planes for the frame.
  if (av_frame_get_buffer(frame, 0) < 0) return fail("out of memory");
  cairo_t* cr = cairo_create(surface);
  bool ok = true;
  for (int i = 0; i < kFrames && ok; ++i) {
    drawFrame(cr, i);
    // cairo must finish its drawing before its pixel memory is read directly.
    cairo_surface_flush(surface);
    // The encoder may still reference the previous frame's buffer; this gives the frame a buffer
    // of its own before it is overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    const uint8_t* src[] = {cairo_image_surface_get_data(surface)};
    // cairo's row stride can exceed 4 × width, so the real stride is handed to the scaler.
    const int srcStride[] = {cairo_image_surface_get_stride(surface)};
    sws_scale(scaler, src, srcStride, 0, kHeight, frame->data, frame->linesize);
    // In the 1/15 s time base the frame index is the timestamp.
    frame->pts = i;
    ok = ok && writeFrame(codec, format, stream, frame, packet);
  }
  cairo_destroy(cr);
  // The null frame drains the frames the encoder still holds.
  ok = ok && writeFrame(codec, format, stream, nullptr, packet);
  ok = ok && av_write_trailer(format) >= 0;
  // The file is closed even when the flush or trailer failed.
  avio_closep(&format->pb);
  return ok;
}

}  // namespace

// Exits with 2 on wrong usage, 1 on failure and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <movie.mp4>\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are no news in a build
  const AVCodec* h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  // The comma operator logs through fail and then returns 1.
  if (!h264) return fail("no H.264 encoder"), 1;
  AVFormatContext* format = nullptr;
  // Its result is not checked here; a null context stops the run at the check below.
  avformat_alloc_output_context2(&format, nullptr, "mp4", argv[1]);
  AVCodecContext* codec = avcodec_alloc_context3(h264);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // cairo's ARGB32 is B, G, R, A in memory on this little-endian machine.
  SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  // Short-circuiting runs encode only when every allocation succeeded.
  const bool ok = format && codec && frame && packet && scaler &&
                  encode(argv[1], format, codec, frame, packet, scaler, surface);
  cairo_surface_destroy(surface);
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  // This does not close the file; encode closes it through avio_closep.
  avformat_free_context(format);
  // A failed run leaves no partial movie for the build to pick up.
  if (!ok) std::remove(argv[1]);
  return ok ? 0 : 1;
}
