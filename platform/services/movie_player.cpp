#include "platform/services/movie_player.h"

#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/journal.h"

namespace platform::services {
namespace {

using SteadyClock = std::chrono::steady_clock;

int interruptAtDeadline(void* opaque) {
  return SteadyClock::now() >= *static_cast<SteadyClock::time_point*>(opaque) ? 1 : 0;
}

}  // namespace

MoviePlayer::MoviePlayer(std::string path) : path_(std::move(path)) {
  const double timeout = Settings::number("services.movie_open_timeout_seconds", 5.0);
  auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                           std::chrono::duration<double>(timeout));
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) {
    loadError_ = "out of memory";
  } else {
    ctx->interrupt_callback.callback = interruptAtDeadline;
    ctx->interrupt_callback.opaque = &deadline;
    int rc = avformat_open_input(&ctx, path_.c_str(), nullptr, nullptr);  // frees ctx on failure
    if (rc < 0) {
      char text[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(rc, text, sizeof text);
      loadError_ = text;
    } else {
      rc = avformat_find_stream_info(ctx, nullptr);
      int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      if (rc < 0 || video < 0) {
        loadError_ = "no picture in the file";
      } else {
        loaded_ = true;
        width_ = ctx->streams[video]->codecpar->width;
        height_ = ctx->streams[video]->codecpar->height;
        if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
          duration_ = static_cast<double>(ctx->duration) / AV_TIME_BASE;
      }
      avformat_close_input(&ctx);
    }
  }
  if (loaded_) {
    record("movie", "open", path_ + " " + std::to_string(width_) + "x" + std::to_string(height_));
  } else {
    logf("[MoviePlayer] cannot open %s: %s", path_.c_str(), loadError_.c_str());
    record("movie", "open_failed", path_ + ": " + loadError_);
  }
}

void MoviePlayer::play() {
  if (!loaded_ || state_ == PlaybackState::Playing) return;
  state_ = PlaybackState::Playing;
  ++plays_;
  record("movie", "play",
         "control=" + std::to_string(static_cast<int>(controlStyle)) +
             " repeat=" + std::to_string(static_cast<int>(repeatMode)) +
             " scaling=" + std::to_string(static_cast<int>(scalingMode)) + (fullscreen ? " fullscreen" : ""));
}

void MoviePlayer::pause() {
  if (state_ != PlaybackState::Playing) return;
  state_ = PlaybackState::Paused;
  record("movie", "pause");
}

void MoviePlayer::stop() {
  if (state_ == PlaybackState::Stopped) return;
  state_ = PlaybackState::Stopped;
  record("movie", "stop");
}

}  // namespace platform::services
