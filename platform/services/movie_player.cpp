#include "platform/services/movie_player.h"

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/journal.h"
#include "platform/services/movie_probe.h"

namespace platform::services {

MoviePlayer::MoviePlayer(std::string path) : path_(std::move(path)) {
  MovieProbe probe = probeMovie(path_, Settings::number("services.movie_open_timeout_seconds", 5.0));
  loaded_ = probe.loaded;
  loadError_ = probe.error;
  width_ = probe.width;
  height_ = probe.height;
  duration_ = probe.duration;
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
