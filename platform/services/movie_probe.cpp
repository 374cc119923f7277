/*
 * Opens a movie file under a deadline and reports whether it has a picture stream, and its size
 * and duration. libavformat's interrupt callback compares the steady clock with the deadline, so a
 * slow open or stream scan is abandoned once time is up. On success the caller may keep the open
 * context; otherwise it is closed here.
 */
#include "platform/services/movie_probe.h"

#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/media/media_libraries.h"

namespace platform::services {
namespace {

using SteadyClock = std::chrono::steady_clock;

int interruptAtDeadline(void* opaque) {
  // A nonzero return tells libavformat to abort the blocking operation.
  return SteadyClock::now() >= *static_cast<SteadyClock::time_point*>(opaque) ? 1 : 0;
}

}  // namespace

MovieProbe probeMovie(const std::string& path, double timeoutSeconds, AVFormatContext** keep) {
  MovieProbe probe;
  // Not playable while the media libraries cannot be used, and why.
  if (!media::checkMediaLibraries(media::kFileLibraries, &probe.error)) return probe;
  // A timeout of 5.0 becomes a steady-clock duration added to now.
  auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                           std::chrono::duration<double>(timeoutSeconds));
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) {
    probe.error = "out of memory";
    return probe;
  }
  ctx->interrupt_callback.callback = interruptAtDeadline;
  // The callback reads a local variable, so it must not stay set once this function returns.
  ctx->interrupt_callback.opaque = &deadline;
  int rc = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);  // frees ctx on failure
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    probe.error = text;
    return probe;
  }
  rc = avformat_find_stream_info(ctx, nullptr);
  int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A failed stream scan and a missing video stream end in the same error.
  if (rc < 0 || video < 0) {
    probe.error = "no picture in the file";
  } else {
    probe.loaded = true;
    probe.width = ctx->streams[video]->codecpar->width;
    probe.height = ctx->streams[video]->codecpar->height;
    // The duration is in AV_TIME_BASE units (microseconds): 12,500,000 gives 12.5 seconds. An
    // unknown duration stays 0.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
      probe.duration = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  if (probe.loaded && keep) {
    ctx->interrupt_callback = {};  // the deadline lives on this stack
    *keep = ctx;
    return probe;
  }
  // Closes the context on every path that does not hand it over, including a loaded probe when
  // keep is null.
  avformat_close_input(&ctx);
  return probe;
}

}  // namespace platform::services
