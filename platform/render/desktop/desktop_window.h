#pragma once
// A desktop window standing in for the device's screen: it shows the key window as the
// renderer draws it, sized to the key window's points at a scale (so it follows rotation),
// and turns mouse and keyboard into touches, typing and device events. Everything runs on
// the main run loop: a repeating timer at the display rate polls the window's events and
// presents a frame only when the display generation moved.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::render::desktop {

class DesktopWindow {
 public:
  struct Options {
    // Pixels per point; <= 0: the main screen's scale ("ui.screen_scale").
    double scale = 0;
    std::string title = "zvlive";
    // Closing the window; by default it stops the main run loop.
    std::function<void()> onClose;
  };

  // Opens the desktop window (the video driver comes from SDL_VIDEODRIVER); nullptr with
  // *error when there is no display.
  static std::unique_ptr<DesktopWindow> open(const Options& options, std::string* error);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Polls and presents from a repeating main-run-loop timer, `framesPerSecond` times a second
  // (<= 0: the display's refresh rate, else 60).
  void start(double framesPerSecond = 0);
  void stop();
  // One turn of the timer: every waiting event, then a frame when the display moved.
  void pump();

  double scale() const { return scale_; }
  uint32_t windowId() const;
  // The window's size in pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  // Frames presented so far, and the last one read back from the window (0xAARRGGBB, rows
  // top to bottom; alpha as the window keeps it).
  uint64_t presentCount() const { return presents_; }
  std::vector<uint32_t> presentedPixels() const;

 private:
  DesktopWindow() = default;
  struct Sdl;
  void handle(const void* event);
  void present();
  void updateTextInput();
  ui::Point toPoints(int x, int y) const;

  std::unique_ptr<Sdl> sdl_;
  Options options_;
  double scale_ = 1;
  uint64_t presents_ = 0;
  uint64_t presentedGeneration_ = 0;
  bool presentedOnce_ = false;
  bool mouseDown_ = false;
  bool textInputOn_ = false;
  bool backgrounded_ = false;
  struct TimerHolder;
  std::shared_ptr<TimerHolder> timer_;
};

}  // namespace platform::render::desktop
