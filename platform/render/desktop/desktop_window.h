#pragma once
// A desktop window standing in for the device's screen: it shows the key window as the
// renderer draws it, sized to the key window's points at a scale (so it follows rotation),
// and turns mouse and keyboard into touches, typing and device events. Everything runs on
// the main run loop: a repeating timer at the display rate polls the window's events and
// presents a frame only when the display generation moved.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

struct SDL_Rect;
struct SDL_Surface;

namespace platform::ui {
class TextField;
class WebView;
}

namespace platform::render::desktop {

class DesktopWindow {
 public:
  // What one presented frame cost on the main thread: drawing the tree (with the layout and
  // display passes it runs first), and handing the pixels to the window.
  struct FrameTiming {
    double renderSeconds = 0;
    double uploadSeconds = 0;
    // The main thread's processor time for both (the wall times above include waiting for a
    // processor on a busy machine).
    double cpuSeconds = 0;
  };
  struct Options {
    // Pixels per point; <= 0: the main screen's scale ("ui.screen_scale"), made smaller where
    // the window would not fit the display's usable area (then refitted at each rotation).
    double scale = 0;
    std::string title = "zvlive";
    // Closing the window or Ctrl+Q; by default it stops the main run loop.
    std::function<void()> onClose;
    // Told after every presented frame (measurements).
    std::function<void(const FrameTiming&)> onFrame;
  };

  // Opens the desktop window (the video driver comes from SDL_VIDEODRIVER); nullptr with
  // *error when there is no display.
  static std::unique_ptr<DesktopWindow> open(const Options& options, std::string* error);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Polls and presents from a main-run-loop timer, `framesPerSecond` times a second (<= 0: the
  // display's refresh rate, else 60); a turn slower than that delays the next one.
  void start(double framesPerSecond = 0);
  void stop();
  // One turn of the timer: every waiting event, then a frame when the display moved.
  void pump();

  // Pixels per point now: the window can be resized, and the picture scales with it (kept
  // whole and centred when the window's shape differs).
  double scale() const { return scale_; }
  uint32_t windowId() const;
  // The window's size in pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  // Frames presented so far, and the last one read back from the window (0xAARRGGBB, rows
  // top to bottom; alpha as the window keeps it).
  uint64_t presentCount() const { return presents_; }
  // The short note the window shows at its foot over the picture (Ctrl+R tells where the device
  // turned), "" when none shows. It is the window's own, not a view of the application's.
  const std::string& note() const { return note_; }
  std::vector<uint32_t> presentedPixels() const;

 private:
  DesktopWindow() = default;
  struct Sdl;
  void handle(const void* event);
  void present();
  void scheduleNextTurn(std::chrono::nanoseconds delay);
  void updateTextInput();
  // Ctrl+R: the device turns; the note says so, and whether the screen in front turned with it.
  void turnDevice();
  void showNote(std::string text);
  // Draws the note over the window's picture.
  void drawNote(SDL_Surface* target);
  // What a page gets of the keyboard beyond Backspace and Return (those go as to fields).
  void keyToPage(ui::WebView& web, int sym);
  void typeIntoPage(ui::WebView& web, const char* text);
  // Clipboard text into the focused editor or page (Ctrl+V, Shift+Insert, a middle click).
  void paste(const std::string& text);
  void pastePrimarySelection(ui::Point at);
  // Offers the focused editor's selection as the primary selection.
  void offerSelection();
  ui::Point toPoints(int x, int y) const;
  // The largest scale up to the screen's at which `points` fits the display's usable area.
  double fitScale(ui::Size points) const;
  // Gives the window the size of `points` at the current scale, on the display.
  void resizeTo(ui::Size points);
  // `wanted` (pixels, the window's own rectangle) moved the least that puts it inside the usable
  // area of the window's display.
  SDL_Rect placedOnDisplay(SDL_Rect wanted) const;
  void userResized();
  void close();

  std::unique_ptr<Sdl> sdl_;
  Options options_;
  double scale_ = 1;
  bool fixedScale_ = false;
  ui::Size shownPoints_;
  // Where the picture sits in the window (pixels).
  int offsetX_ = 0, offsetY_ = 0;
  uint64_t presents_ = 0;
  uint64_t presentedGeneration_ = 0;
  bool presentedOnce_ = false;
  bool mouseDown_ = false;
  bool textInputOn_ = false;
  bool backgrounded_ = false;
  std::string offeredSelection_;
  std::string note_;
  std::chrono::nanoseconds noteUntil_{0};
  struct TimerHolder;
  std::shared_ptr<TimerHolder> timer_;
};

}  // namespace platform::render::desktop
