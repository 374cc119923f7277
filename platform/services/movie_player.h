#pragma once
// The movie player of the intro screen. It plays nothing: it checks that the file opens as a
// movie (libavformat, with a deadline), keeps what it learnt (duration, picture size) and how
// it was configured, and follows play / pause / stop. Each step is recorded in the journal
// ("movie").

#include <string>

namespace platform::services {

class MoviePlayer {
 public:
  enum class ControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
  enum class RepeatMode { None = 0, One = 1 };
  enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
  enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };

  // Opens the file at once; a file that does not open leaves a player that cannot play.
  explicit MoviePlayer(std::string path);

  const std::string& path() const { return path_; }
  bool isLoaded() const { return loaded_; }
  const std::string& loadError() const { return loadError_; }
  double durationSeconds() const { return duration_; }
  int width() const { return width_; }
  int height() const { return height_; }

  ControlStyle controlStyle = ControlStyle::Embedded;
  bool shouldAutoplay = true;
  RepeatMode repeatMode = RepeatMode::None;
  bool fullscreen = false;
  ScalingMode scalingMode = ScalingMode::AspectFit;

  // A player whose file did not open stays stopped.
  void play();
  void pause();
  void stop();
  PlaybackState playbackState() const { return state_; }
  int playCount() const { return plays_; }

 private:
  std::string path_;
  bool loaded_ = false;
  std::string loadError_;
  double duration_ = 0;
  int width_ = 0, height_ = 0;
  PlaybackState state_ = PlaybackState::Stopped;
  int plays_ = 0;
};

}  // namespace platform::services
