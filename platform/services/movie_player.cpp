/*
 * Opens a movie off the main thread and plays it on the main run loop. The constructor posts the
 * probe and the decoder setup to the global queue, and hands the result back on the main queue to
 * opened(). opened() copies what was learnt and starts a play asked meanwhile. play() shows one
 * picture at once, then schedules a repeating timer at the movie's frame rate; each tick decodes
 * the next picture through Decoder. At the end the movie rewinds for RepeatMode::One, or stops and
 * calls onFinished. rewind_ makes the next play after a stop start from the beginning.
 */
#include "platform/services/movie_player.h"

#include <cairo.h>

#include <atomic>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "platform/media/media_libraries.h"
#include "platform/services/journal.h"
#include "platform/services/movie_probe.h"

namespace platform::services {

// The open file and its picture decoder, turning each decoded picture into an image.
struct MoviePlayer::Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  // The frame and the packet are allocated once and reused for every picture. open() fails if
  // either allocation failed.
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  int stream = -1;
  // The default when the stream gives no usable average rate: 15 pictures a second, about 67 ms
  // apart.
  double fps = 15;
  // Set once the file has no more packets and the decoder was sent the end signal.
  bool draining = false;

  // These calls accept null members, so a decoder whose open failed part-way is destroyed the same
  // way.
  ~Decoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Takes the file the probe kept open.
  bool open(AVFormatContext* file) {
    // The decoder owns the file from here, even when open fails, so the destructor closes it.
    format = file;
    if (!format || !frame || !packet) return false;
    const AVCodec* decoder = nullptr;
    // The best video stream also yields its decoder. A file without one, or with no decoder for
    // it, fails.
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    const AVRational rate = format->streams[stream]->avg_frame_rate;
    // A rate of 30000/1001 gives about 29.97. A zero or unknown rate keeps the default.
    if (rate.num > 0 && rate.den > 0) fps = av_q2d(rate);
    return true;
  }

  void rewind() {
    // Seeks the picture stream back to timestamp 0 and flushes the decoder, so no picture from
    // before the seek comes out. Clearing draining lets reading start again.
    av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    draining = false;
  }

  // The next picture, or nullptr at the end of the movie (or on a broken file).
  ui::ImagePtr next() {
    // Pulls decoded pictures first, and reads packets only when the decoder asks for input
    // (EAGAIN).
    for (;;) {
      int got = avcodec_receive_frame(codec, frame);
      if (got == 0) return image();
      if (got != AVERROR(EAGAIN)) return nullptr;  // the end, or a decoding fault
      if (draining) return nullptr;
      if (av_read_frame(format, packet) < 0) {
        draining = true;
        // A null packet makes the decoder give out what it still holds. draining then stops
        // further reads, so the loop ends after the last picture.
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      // Packets of other streams are discarded, and each packet is unreferenced so the same packet
      // serves every read.
      av_packet_unref(packet);
    }
  }

  ui::ImagePtr image() {
    // The cached scaler is reused while the size and pixel format stay the same, and rebuilt when
    // they change. The output keeps the frame's size.
    const int w = frame->width, h = frame->height;
    // The fast converter leaves the last columns of a width that is not a multiple of 8 unset;
    // accurate rounding takes the path that converts every column.
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                  SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Cairo's ARGB32 holds each pixel as a native-endian 32-bit word, which on a little-endian
    // machine is the BGRA byte order the scaler writes.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (!scaler || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    // Cairo asks for a flush before its pixels are written directly and for mark_dirty afterwards.
    cairo_surface_flush(surface);
    uint8_t* dst[] = {cairo_image_surface_get_data(surface)};
    // The surface's own row length is used, because it may exceed 4 × width.
    const int dstStride[] = {cairo_image_surface_get_stride(surface)};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, dstStride);
    cairo_surface_mark_dirty(surface);
    // Unreferenced so that the next receive can refill the same frame.
    av_frame_unref(frame);
    return std::make_shared<const ui::Image>(surface, 1.0);
  }
};

// What the worker learnt opening the file.
struct MoviePlayer::Opened {
  MovieProbe probe;
  std::unique_ptr<Decoder> decoder;  // null when the file has no picture it can decode
};

namespace {

// Counts the opens posted but not yet finished on the worker, across all players.
std::atomic<int> gOpens{0};

}  // namespace

int MoviePlayer::opensUnderWay() { return gOpens.load(); }

MoviePlayer::MoviePlayer(std::string path) : path_(std::move(path)) {
  // Marked as outside work, so a manual clock waits for the open rather than stepping past it.
  auto work = std::make_shared<dispatch::ExternalWork>();
  // The task holds only a weak pointer to alive_, which dies with the player. That check on the
  // main thread is what makes the captured this usable.
  std::weak_ptr<int> alive = alive_;
  // The deadline for the open is read once here, 5 seconds by default.
  const double timeout = Settings::number("services.movie_open_timeout_seconds", 5.0);
  gOpens.fetch_add(1);
  dispatch::globalQueue().async([this, alive, work, path = path_, timeout] {
    auto result = std::make_shared<Opened>();
    if (std::string error; !media::checkMediaLibraries(&error)) {
      // A missing library leaves the probe unloaded with its message, so opened() logs it and the
      // player cannot play.
      result->probe.error = error;
    } else {
      AVFormatContext* file = nullptr;
      result->probe = probeMovie(path, timeout, &file);
      if (result->probe.loaded) {
        result->decoder = std::make_unique<Decoder>();
        // A file that probed as loaded but cannot be decoded stays loaded with no decoder; play()
        // then records decode_failed.
        if (!result->decoder->open(file)) result->decoder.reset();
      }
    }
    // Decremented on the worker before the reply is posted, so opensUnderWay falls as soon as the
    // file work ends.
    gOpens.fetch_sub(1);
    // A player destroyed meanwhile drops what was opened with this task, on the main thread.
    dispatch::mainQueue().async([this, alive, work, result] {
      // The work ends whether or not the player is alive, so a manual clock is never left waiting.
      work->end();
      if (alive.lock()) opened(std::move(*result));
    });
  });
}

void MoviePlayer::opened(Opened result) {
  // Ends the state in which play() only remembers the ask.
  opening_ = false;
  loaded_ = result.probe.loaded;
  loadError_ = result.probe.error;
  width_ = result.probe.width;
  height_ = result.probe.height;
  duration_ = result.probe.duration;
  decoder_ = std::move(result.decoder);
  if (loaded_) {
    record("movie", "open", path_ + " " + std::to_string(width_) + "x" + std::to_string(height_));
  } else {
    logf("[MoviePlayer] cannot open %s: %s", path_.c_str(), loadError_.c_str());
    record("movie", "open_failed", path_ + ": " + loadError_);
  }
  // exchange clears the ask before play runs, so a play asked during the open starts once. A pause
  // or stop meanwhile has already cleared it.
  if (std::exchange(playAsked_, false)) play();
}

MoviePlayer::~MoviePlayer() { timer_.invalidate(); }

std::shared_ptr<ui::ImageView> MoviePlayer::view() {
  if (!view_) {
    view_ = std::make_shared<ui::ImageView>();
    view_->setBackgroundColor(ui::Color::black());
  }
  // Indexed by ScalingMode's values 0 to 3, in the same order: AspectFit (1) gives ScaleAspectFit.
  static constexpr ui::ContentMode kModes[] = {ui::ContentMode::Center, ui::ContentMode::ScaleAspectFit,
                                               ui::ContentMode::ScaleAspectFill, ui::ContentMode::ScaleToFill};
  // Applied on every call, so a scalingMode changed later takes effect at the next view() call.
  view_->setContentMode(kModes[static_cast<int>(scalingMode)]);
  return view_;
}

void MoviePlayer::play() {
  if (opening_) {
    // Only the ask is kept; opened() replays it.
    playAsked_ = true;
    return;
  }
  // A player whose open failed, or one already playing, ignores play.
  if (!loaded_ || state_ == PlaybackState::Playing) return;
  if (!decoder_) {
    logf("[MoviePlayer] cannot decode %s", path_.c_str());
    record("movie", "decode_failed", path_);
    return;
  }
  // After a stop or an end the next play starts over; after a pause it continues from where it
  // was.
  if (rewind_) decoder_->rewind();
  rewind_ = false;
  state_ = PlaybackState::Playing;
  ++plays_;
  record("movie", "play",
         "control=" + std::to_string(static_cast<int>(controlStyle)) +
             " repeat=" + std::to_string(static_cast<int>(repeatMode)) +
             " scaling=" + std::to_string(static_cast<int>(scalingMode)) + (fullscreen ? " fullscreen" : ""));
  // The first picture shows at once. A movie without any picture is stopped here, and no timer is
  // scheduled.
  showNextFrame();
  if (state_ != PlaybackState::Playing) return;
  // At 25 pictures a second the timer repeats every 0.04 s, one picture per tick, tied to alive_.
  timer_ = dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(1.0 / decoder_->fps), true, alive_,
                                                   [this] { showNextFrame(); });
}

void MoviePlayer::pause() {
  playAsked_ = false;
  // Acts only while playing: the timer stops and the decoder keeps its position.
  if (state_ != PlaybackState::Playing) return;
  state_ = PlaybackState::Paused;
  timer_.invalidate();
  record("movie", "pause");
}

void MoviePlayer::stop() {
  playAsked_ = false;
  if (state_ == PlaybackState::Stopped) return;
  state_ = PlaybackState::Stopped;
  timer_.invalidate();
  rewind_ = true;
  record("movie", "stop");
}

void MoviePlayer::showNextFrame() {
  ui::ImagePtr picture = decoder_->next();
  if (!picture) {
    // reachedEnd either rewinds, leaving the player playing so the first picture is decoded at
    // once, or stops.
    reachedEnd();
    if (state_ != PlaybackState::Playing) return;
    picture = decoder_->next();
    if (!picture) {  // a movie without a single picture cannot loop
      stop();
      return;
    }
  }
  // Counted even when no view was made.
  ++framesShown_;
  if (view_) view_->setImage(std::move(picture));
}

void MoviePlayer::reachedEnd() {
  if (repeatMode == RepeatMode::One) {
    ++loops_;
    decoder_->rewind();
    record("movie", "loop");
    return;
  }
  // The decoder is left at the end; rewind_ makes the next play start over.
  state_ = PlaybackState::Stopped;
  timer_.invalidate();
  rewind_ = true;
  record("movie", "end");
  // Called last, after the state is already Stopped, so it may call play() again.
  if (onFinished) onFinished();
}

}  // namespace platform::services
