#pragma once
// Screen tests: a window on a manual clock, with the hands of a user: tap a view or a button
// by its title, type into a field, press an alert's button, turn the device, step virtual
// time, and write a snapshot under <build>/snapshots/.

#include <memory>
#include <string>

#include "platform/dispatch/clock.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace testsupport {

namespace ui = platform::ui;

class UiHarness {
 public:
  // Installs a manual clock and a fresh window as the key window; settings, application,
  // device and alert state go back to their defaults.
  UiHarness();
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  const std::shared_ptr<ui::Window>& window() const { return window_; }
  const std::shared_ptr<platform::dispatch::ManualClock>& clock() const { return clock_; }

  // Puts a screen on the window as its root and lets it appear.
  void show(const std::shared_ptr<ui::ViewController>& screen);
  // Steps virtual time, firing timers and animation completions in order.
  void step(double seconds);
  // Runs what is due now and the pending layout and display pass.
  void settle();

  // A touch at the centre of the view, through the window's hit testing (so hidden, covered or
  // non-interactive views do not get it). True when the touch landed on the view or inside it.
  bool tap(ui::View* view);
  // The visible, enabled button with this title on the window (nullptr when none), and a tap on it.
  ui::Button* findButton(const std::string& title) const;
  bool tapButton(const std::string& title);
  // The first visible label on the window showing this text.
  ui::Label* findLabel(const std::string& text) const;
  // Text of every visible label and button title, in tree order (for assertions on a screen).
  std::vector<std::string> visibleTexts() const;

  // Focuses the field and types the text character by character, as the keyboard does.
  void type(ui::TextField& field, const std::string& text);
  void type(ui::TextView& view, const std::string& text);

  // Taps a button of the alert drawn in front (an alert controller's, or a stand-alone alert's),
  // where it is drawn, through the window's hit test. False when no alert in front has it.
  bool pressAlertButton(const std::string& title);
  std::shared_ptr<ui::AlertController> alert() const;

  // Turns the device; the interface follows when the screen in front allows it.
  void rotate(ui::Orientation o);

  // Writes the key window to <build>/snapshots/<name>.png; returns the path.
  std::string snapshot(const std::string& name);
  static std::string snapshotDir();

 private:
  std::shared_ptr<platform::dispatch::ManualClock> clock_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace testsupport
