#pragma once
// The movie player of the intro screen. It opens the file as a movie on a worker (libavformat,
// with a deadline, and the picture decoder), so the main thread never waits on the file or on
// loading FFmpeg, then keeps on the main thread what it learnt (duration, picture size) and how
// it was configured, and while playing decodes the pictures into its view, one per frame
// interval on the run loop's clock. At the end it starts over (RepeatMode::One) or stops and
// calls onFinished. Each step is recorded in the journal ("movie"). Made, used and destroyed on
// the main thread. The media libraries are checked on the worker before the file is opened: a
// missing or broken one leaves a player that cannot play, with the library named in loadError.

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/image_view.h"

namespace platform::services {

class MoviePlayer {
 public:
  enum class ControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
  enum class RepeatMode { None = 0, One = 1 };
  enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
  enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };

  // Starts opening the file; a file that does not open leaves a player that cannot play.
  explicit MoviePlayer(std::string path);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens still running on workers, of players alive or not: the quit waits for them to end
  // before the process does (they load libraries and read files). Any thread.
  static int opensUnderWay();

  const std::string& path() const { return path_; }
  // Until the open has ended, the player is neither loaded nor failed.
  bool isOpening() const { return opening_; }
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

  // A player whose file did not open stays stopped; a play asked while the file is opening
  // starts when it is open (pause and stop take the ask back).
  void play();
  void pause();
  void stop();
  PlaybackState playbackState() const { return state_; }
  int playCount() const { return plays_; }
  // Times the movie reached its end and started over.
  int loopCount() const { return loops_; }
  // Pictures shown since the player was made.
  int framesShown() const { return framesShown_; }

  // The view the pictures are shown in, scaled as scalingMode says (made on first use; main
  // thread).
  std::shared_ptr<platform::ui::ImageView> view();
  // Called when the movie reached its end and does not repeat.
  std::function<void()> onFinished;

 private:
  std::string path_;
  bool opening_ = true;
  bool playAsked_ = false;
  bool loaded_ = false;
  std::string loadError_;
  double duration_ = 0;
  int width_ = 0, height_ = 0;
  PlaybackState state_ = PlaybackState::Stopped;
  int plays_ = 0;
  int loops_ = 0;
  int framesShown_ = 0;

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<platform::ui::ImageView> view_;
  platform::dispatch::Timer timer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // ties the frame timer to this player
  bool rewind_ = false;  // the next play starts from the beginning

  struct Opened;
  void opened(Opened result);
  void showNextFrame();
  void reachedEnd();
};

}  // namespace platform::services
