#pragma once
// A user who presses everything: signs in, then walks the application breadth-first. On each
// screen it lists every visible, enabled control (buttons, switches, segments, cells, chips,
// bar items, alert buttons), taps each, types a set of texts into each field, turns pickers,
// scrolls lists, rotates the device and goes back; each new screen joins the queue with the
// path of taps that reached it. Screens the taps never reach are opened through the screen
// registry. Each camera then goes live from the set-up screen and its live screen is walked
// (chat lines, their popups, the panels). Then it taps at random, from a seed that it prints,
// for the given minutes. At the end it lists the screens and the parts (popups, panels, bars)
// it reached.
//
// Findings: the main thread not answering for over 2 s, a progress overlay that blocks every
// touch for over 10 s, an alert that no button dismisses, a screen with no control and no way
// back, an error-level log line. Each prints the path of taps and a PNG. A crash or sanitizer
// error ends the process; the last "act" line printed is the tap that did it.

#include <cstdint>
#include <memory>
#include <string>

struct ExplorerOptions {
  std::string account, password;
  std::string snapshotDir = "zvlive-explore";
  uint64_t seed = 0;
  double randomMinutes = 2;
  int tapsPerScreen = 30;  // in the walk; rotations and the way back come on top
};

// Runs on the main thread, driving the main run loop itself, until done or stopped; 0 when
// nothing was found.
int runExplorer(const ExplorerOptions& options);
// Ends the run after the action under way (any thread).
void stopExplorer();
